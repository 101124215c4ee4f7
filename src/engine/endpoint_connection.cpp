#include "engine/endpoint_connection.h"

#include <sqlext.h>

#include <algorithm>
#include <limits>

#include "engine/statement_texts.h"

namespace kestrel {

EndpointConnection::EndpointConnection() {
  // Every failure of a copy run is written to the log; a box would stop an
  // unattended run until someone answered it.
  odbc_.silent = true;
  // A run ends its transaction at the first failed change.
  odbc_.rollBackTransactionOnError = true;
}

EndpointConnection::~EndpointConnection() { odbc_.disconnect(); }

void EndpointConnection::setDataSource(const std::string& dataSource, const std::string& userId,
                                       const std::string& password, MessageLog& log) {
  dataSource_ = dataSource;
  userId_ = userId;
  password_ = password;
  log_ = &log;
}

void EndpointConnection::setOptions(const RunOptions& options) {
  doUpdate_ = !options.noUpdate;
  listSql_ = options.listSql;
  maxBeforeCommit_ = options.maxBeforeCommit;
}

bool EndpointConnection::connect() {
  OdbcEnvironment& environment = odbcEnvironment();
  // The engine reports through the log; no ODBC message box may wait for a
  // click in the middle of an unattended run.
  if (!environment.isOpen() && !environment.open(true)) {
    log_->AddLine("Cannot open ODBC program interface", Error);
    return false;
  }
  if (odbc_.isConnected()) return true;
  log_->AddLine("Connecting to " + dataSource_, Normal);
  if (!odbc_.connect(dataSource_, userId_, password_)) return fail();
  // A connection made during the run's transaction joins it.
  if (inTransaction_ && !startConnectionTransaction()) return fail();
  return true;
}

void EndpointConnection::disconnect() {
  if (!odbc_.isConnected()) return;
  // Closing would drop the uncommitted changes anyway (or, with some
  // drivers, refuse); they are rolled back first, and the log says so.
  if (inTransaction_) rollBack();
  log_->AddLine("Disconnecting from " + dataSource_, Normal);
  odbc_.disconnect();
}

bool EndpointConnection::fail() {
  log_->AddLine(odbcEnvironment().lastError(), Error);
  disconnect();
  return false;
}

bool EndpointConnection::connectionLost() {
  if (!odbc_.isConnected()) return true;
  // Asked only after a failed statement: drivers that cannot tell answer
  // with an error, and the connection then counts as alive.
  SQLUINTEGER dead = SQL_CD_FALSE;
  SQLRETURN rc = SQLGetConnectAttr(odbc_.handle(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

bool EndpointConnection::execute(SqlRequest& request, OdbcStatement& statement, OnFailure onFailure,
                                 std::int32_t rows) {
  if (!connect()) return false;
  if (listSql_) log_->AddLine(listedStatement(dataSource_, request.text, rows), Note);
  const bool changing = isChangingStatement(request.text);
  if (changing && !doUpdate_) return true;
  if (!odbc_.execute(request, statement)) {
    if (onFailure == OnFailure::Disconnect || connectionLost())
      fail();
    else if (onFailure == OnFailure::KeepConnection)
      log_->AddLine(odbcEnvironment().lastError(), Error);
    return false;
  }
  // A change is committed by commitWhenDue once the caller has checked it:
  // a DELETE or UPDATE that changed the wrong number of rows must never be
  // committed.
  if (changing) {
    pendingChanges_ += rows;
    uncommitted_ += rows;
  }
  return true;
}

bool EndpointConnection::executeQuietly(const std::string& text) {
  SqlRequest request;
  request.text = text;
  OdbcStatement statement;
  return odbc_.execute(request, statement);
}

bool EndpointConnection::executeQuietly(SqlRequest& request, OdbcStatement& statement) {
  return odbc_.execute(request, statement);
}

bool EndpointConnection::commitWhenDue() {
  if (maxBeforeCommit_ <= 0 || pendingChanges_ < maxBeforeCommit_) return true;
  pendingChanges_ = 0;
  if (!odbc_.isConnected()) return true;
  if (!commitConnection(true)) return fail();
  uncommitted_ = 0;
  return true;
}

std::int32_t EndpointConnection::changesBeforeCommit() const {
  if (maxBeforeCommit_ <= 0) return std::numeric_limits<std::int32_t>::max();
  return std::max<std::int32_t>(maxBeforeCommit_ - pendingChanges_, 1);
}

bool EndpointConnection::beginTransaction() {
  inTransaction_ = true;
  uncommitted_ = 0;
  pendingChanges_ = 0;
  held_ = 0;
  // A connection kept from an earlier run that refuses is closed; the next
  // statement connects anew (and reports what still fails).
  if (odbc_.isConnected() && !startConnectionTransaction()) disconnect();
  return true;
}

bool EndpointConnection::endTransaction(bool success) {
  if (!inTransaction_) return true;
  bool ok = true;
  if (odbc_.isConnected()) {
    if (!success) {
      rollBack();
    } else if (commitConnection(false)) {
      uncommitted_ = 0;
    } else {
      log_->AddLine(odbcEnvironment().lastError(), Error);
      rollBack();
      ok = false;
    }
  } else if (!success && held_ > 0) {
    // Rows held but never sent on a connection that is gone.
    rollBack();
  }
  inTransaction_ = false;
  uncommitted_ = 0;
  pendingChanges_ = 0;
  held_ = 0;
  // Back to the driver's autocommit, so that nothing stays open in a
  // transaction until the next run; a connection that refuses is closed.
  if (odbc_.isConnected() && !leaveConnectionTransaction()) disconnect();
  return ok;
}

void EndpointConnection::rollBackProbe() {
  if (!inTransaction_) return;
  // Inside a transaction PostgreSQL refuses everything after a failed
  // statement; nothing has been changed yet, so it is rolled back (and on
  // SQLite, whose failed statement leaves the transaction as it was, begun
  // anew).
  rollBackConnection();
  if (profile().transactionBySql) executeQuietly("BEGIN");
}

bool EndpointConnection::startConnectionTransaction() {
  if (profile().transactionBySql) return executeQuietly("BEGIN");
  return odbc_.setOption(SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
}

bool EndpointConnection::commitConnection(bool again) {
  if (!profile().transactionBySql) return odbc_.transact(SQL_COMMIT);
  return executeQuietly("COMMIT") && (!again || executeQuietly("BEGIN"));
}

bool EndpointConnection::rollBackConnection() {
  if (profile().transactionBySql) return executeQuietly("ROLLBACK");
  return odbc_.transact(SQL_ROLLBACK);
}

bool EndpointConnection::leaveConnectionTransaction() {
  // SQLite's transaction has ended with its COMMIT or ROLLBACK.
  if (profile().transactionBySql) return true;
  return odbc_.setOption(SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
}

void EndpointConnection::rollBack() {
  if (odbc_.isConnected()) rollBackConnection();
  if (uncommitted_ + held_ > 0)
    log_->AddLine("Changes not committed to " + table_ + " in " + dataSource_ + " were rolled back",
                  Error);
  uncommitted_ = 0;
  pendingChanges_ = 0;
  held_ = 0;
}

void EndpointConnection::executeCommitStatement() {
  if (!odbc_.isConnected()) return;
  executeQuietly("COMMIT");
}

void EndpointConnection::commitPending() {
  if (pendingChanges_ <= 0) return;
  pendingChanges_ = 0;
  if (odbc_.isConnected() && (inTransaction_ ? commitConnection(true) : odbc_.transact(SQL_COMMIT)))
    uncommitted_ = 0;
}

}  // namespace kestrel
