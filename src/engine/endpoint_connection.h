#pragma once
// The connection of one side of a copy definition and its policy: connect
// on demand, fail, and the run's transaction.
//
// Every ODBC failure goes through fail(): the driver's message as an error
// line, then the connection is closed, so the next statement reconnects.
// Changing statements (anything not starting with SELECT or DECLARE) are not
// executed while the option NoUpdate is set; ListSQL lists every execution.
// Inside a run's transaction (beginTransaction to endTransaction) the
// changes are committed every MaxBeforeCommit changed rows when that option
// is above 0, else once at the end; whatever is not committed when the run
// fails or the connection is closed is rolled back, with a line saying so.

#include <cstdint>
#include <string>

#include "base/message_log.h"
#include "engine/run_options.h"
#include "odbc/driver_profile.h"
#include "odbc/odbc.h"

namespace kestrel {

class EndpointConnection {
 public:
  EndpointConnection();
  EndpointConnection(const EndpointConnection&) = delete;
  EndpointConnection& operator=(const EndpointConnection&) = delete;
  ~EndpointConnection();

  void setDataSource(const std::string& dataSource, const std::string& userId,
                     const std::string& password, MessageLog& log);
  // Reads NoUpdate, ListSQL and MaxBeforeCommit.
  void setOptions(const RunOptions& options);

  bool connect();
  void disconnect();
  bool isConnected() const { return odbc_.isConnected(); }
  // Writes the environment's lastError as an error line, disconnects, false.
  bool fail();
  // Whether the driver reports the connection as lost (SQL_ATTR_CONNECTION_DEAD).
  bool connectionLost();

  enum class OnFailure {
    Disconnect,  // as fail()
    // Only the driver's message is written: the connection and the cursor
    // being walked stay (a refused DELETE). Unless the driver reports the
    // connection lost; then isConnected() tells that nothing more can be
    // done on this side.
    KeepConnection,
    // Nothing is written and the connection stays (unless lost): the caller
    // finds out which row failed, and why, by sending the rows one by one.
    Silent,
  };
  // Connects when needed, lists the statement (with the rows it carries),
  // and executes it; a changing statement under NoUpdate is not sent. A
  // changing statement executed counts `rows` uncommitted changes.
  bool execute(SqlRequest& request, OdbcStatement& statement,
               OnFailure onFailure = OnFailure::Disconnect, std::int32_t rows = 1);
  // A statement of the program's own (BEGIN, a probe): neither listed nor
  // counted, and a failure leaves its message in lastError only.
  bool executeQuietly(const std::string& text);
  bool executeQuietly(SqlRequest& request, OdbcStatement& statement);

  // The run's transaction on this side: autocommit off from here on (also
  // for a connection made later in the run); the SQLite driver keeps
  // autocommit and the database's own BEGIN is used instead
  // (DriverProfile::transactionBySql).
  bool beginTransaction();
  // Commits when `success`, else rolls back what is not committed (with the
  // line saying so when there was anything); then autocommit is on again, so
  // that a connection kept for the next run holds no open transaction. False
  // when the commit failed.
  bool endTransaction(bool success);
  bool inTransaction() const { return inTransaction_; }
  // Commits when MaxBeforeCommit rows have been changed since the last
  // commit; false (after fail()) when the commit fails. Called only once a
  // change has been checked: a wrong change is never committed.
  bool commitWhenDue();
  // How many more rows may be changed before a commit falls due (a large
  // number when MaxBeforeCommit is 0).
  std::int32_t changesBeforeCommit() const;
  // Rows a writer holds to send in one statement: not sent yet, but rolled
  // back (dropped) like sent ones when the run fails.
  void holdChanges(std::int32_t rows) { held_ += rows; }
  // Rolls back a failed probe inside the transaction and begins anew.
  void rollBackProbe();
  void executeCommitStatement();
  void commitPending();

  OdbcConnection& odbc() { return odbc_; }
  const OdbcConnection& odbc() const { return odbc_; }
  const DriverProfile& profile() const { return odbc_.profile(); }
  const std::string& dataSource() const { return dataSource_; }
  void setTableName(const std::string& table) { table_ = table; }
  MessageLog& log() const { return *log_; }
  bool doUpdate() const { return doUpdate_; }

 private:
  void rollBack();
  bool startConnectionTransaction();
  bool commitConnection(bool again);
  bool rollBackConnection();
  bool leaveConnectionTransaction();

  std::string dataSource_, userId_, password_;
  std::string table_;  // for the rollback line
  MessageLog* log_ = nullptr;
  OdbcConnection odbc_;
  // Changed rows since the last commit that count towards MaxBeforeCommit.
  std::int32_t pendingChanges_ = 0;
  // Changing statements executed (rows sent) since the last commit or rollback.
  std::int32_t uncommitted_ = 0;
  std::int32_t held_ = 0;
  bool inTransaction_ = false;
  std::int32_t maxBeforeCommit_ = 0;
  bool doUpdate_ = true;
  bool listSql_ = false;
};

}  // namespace kestrel
