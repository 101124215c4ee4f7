/*
 * Implements one document's ODBC work: connect and disconnect, executing one statement, running a
 * whole source through the dialect's splitter, and binding and fetching the last result as grid
 * text. The only handle reused across calls is statement_. Each execute() allocates a fresh
 * statement on it and clears the previous bindings, so bindResult() and fetchRows() always refer
 * to the most recent successful execute(). mutex_ guards the statement handle and bindings against
 * cancel(), which can come from another thread, and it also guards sourceName_. Row count, column
 * count, the connected flag and the dialect are atomics, so other threads can read them without
 * locking.
 */
#include "sqltool/connection_document.h"

#include <sqlext.h>

#include <chrono>

#include "sqltool/grid_format.h"

namespace kestrel {

ConnectionDocument::ConnectionDocument(LineSink& log) : log_(log) {
  // The grid fetches with SQLFetch itself, into the typed buffers.
  connection_.integersAsText = false;
}

ConnectionDocument::~ConnectionDocument() {
  // Takes the lock so that a concurrent cancel() never uses the handle while it is being freed.
  std::lock_guard lock(mutex_);
  statement_.drop();
  connection_.disconnect();
}

bool ConnectionDocument::open(const std::string& source, const std::string& user,
                              const std::string& password) {
  // The environment is opened once, on first use, and stays open across reconnects.
  if (!environment_.isOpen() && !environment_.open(true)) {
    log_.addLine(environment_.lastError(), 3);
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    bindings_.clear();
    // Old bindings point into the statement being dropped, so they are cleared first, and both
    // happen under the lock.
    statement_.drop();
  }
  bool connected = connection_.connect(source, user, password);
  // Taken from the connection rather than from the result, so the flag matches the real state even
  // after a failed connect.
  connected_ = connection_.isConnected();
  rowCount_ = -1;
  resultColumns_ = 0;
  if (!connected) {
    log_.addLine(environment_.lastError(), 3);
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    sourceName_ = source;
  }
  // Detected anew on every successful connect, because each source can be a different kind of
  // database.
  dialect_ = sqlDialectOf(connection_);
  log_.addLine("ODBC source " + source + " connection opened.", 2);
  return true;
}

void ConnectionDocument::close() {
  if (!connection_.isConnected()) return;
  {
    std::lock_guard lock(mutex_);
    bindings_.clear();
    statement_.drop();
  }
  connection_.disconnect();
  connected_ = false;
  rowCount_ = -1;
  resultColumns_ = 0;
  log_.addLine("ODBC connection closed", 2);
}

std::string ConnectionDocument::sourceName() const {
  std::lock_guard lock(mutex_);
  return sourceName_;
}

bool ConnectionDocument::allocateStatement() {
  std::lock_guard lock(mutex_);
  bindings_.clear();
  // Bindings from the previous result are cleared before the handle they point into is
  // reallocated.
  return statement_.allocate(&connection_);
}

SQLRETURN ConnectionDocument::execDirect(const std::string& text) {
  return SQLExecDirect(statement_.handle(),
                       reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                       static_cast<SQLINTEGER>(text.size()));
}

// The native error of the statement's first diagnostic, left in place for
// the error text that follows.
int ConnectionDocument::nativeError() {
  SQLINTEGER native = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagField(SQL_HANDLE_STMT, statement_.handle(), 1, SQL_DIAG_NATIVE,
                                     &native, 0, nullptr)))
    return 0;
  return native;
}

bool ConnectionDocument::execute(const std::string& text) {
  fetchFailed_ = false;
  rowCount_ = -1;
  resultColumns_ = 0;
  // Resetting before any check means a failed execute leaves no result: fetchRows() returns 0 with
  // finished set, and hasResult() looks at 0 columns and a row count of -1.
  resultEnded_ = true;
  if (!connection_.isConnected()) {
    environment_.setLastError("No ODBC connection is open");
    log_.addLine(environment_.lastError(), 3);
    return false;
  }
  // The statement is executed here rather than through the connection's
  // execute so that its handle is known while the driver works on it: cancel()
  // needs it from the window thread.
  bool executed = allocateStatement();
  if (executed) {
    SQLRETURN rc = execDirect(text);
    if (rc == SQL_ERROR && dialect() == SqlDialect::MariaDB && nativeError() == 1295) {
      // MariaDB's driver sends every statement through the server's
      // prepared-statement protocol, which does not take some commands
      // (EXECUTE of a PREPAREd statement, among others); the server had
      // refused it before running anything. Inside a compound statement the
      // server runs it as its own client would send it.
      log_.addLine(
          "The driver cannot send this command as it is; it is run inside BEGIN NOT ATOMIC ... END",
          2);
      // A fresh statement for the retry; its result replaces the refused one. Example: "EXECUTE s"
      // is sent as "BEGIN NOT ATOMIC EXECUTE s; END".
      allocateStatement();
      rc = execDirect("BEGIN NOT ATOMIC " + text + "; END");
    }
    // A searched UPDATE or DELETE that matched no row is no failure.
    executed = rc == SQL_NO_DATA_FOUND ||
               environment_.check(rc, connection_.handle(), statement_.handle());
    // Sets lastError() to "OK" for a no-data result, the same text the success path logs.
    if (rc == SQL_NO_DATA_FOUND) environment_.setLastError("OK");
  }
  if (!executed) {
    log_.addLine(environment_.lastError(), 3);
    return false;
  }
  // Only a successful execute() opens the result for fetchRows().
  resultEnded_ = false;
  rowCount_ = statement_.rowCount();
  resultColumns_ = statement_.resultColumnCount();
  log_.addLine("OK", 2);
  return true;
}

bool ConnectionDocument::run(SourceLines& lines, const RunHooks& hooks, RunCounts* counts) {
  RunCounts ignored;
  RunCounts& count = counts ? *counts : ignored;
  // The caller's counts are reset, so they describe only this run. Example: three statements where
  // the second fails and the hook says continue give run 3, failed 1, and a false return.
  count = {};
  StatementSplitter splitter(dialect());
  bool allSucceeded = true;
  for (;;) {
    SqlPiece piece = splitter.next(lines, &log_);
    if (piece.kind == SqlPiece::Kind::End) break;
    if (piece.kind != SqlPiece::Kind::Statement) {
      reportSkipped(piece, log_);
      ++count.skipped;
      continue;
    }
    // The time covers execute() only, including its logging and any MariaDB retry, and not the
    // splitting.
    auto started = std::chrono::steady_clock::now();
    bool succeeded = execute(piece.text);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ++count.run;
    if (!succeeded) reportFailure(piece, log_);
    // Called for failures too, with the row count that execute() reset to -1.
    if (hooks.afterStatement) hooks.afterStatement(succeeded, rowCount(), seconds);
    if (succeeded) continue;
    ++count.failed;
    allSucceeded = false;
    // Without a continueAfterError hook, the first failure ends the run.
    if (!hooks.continueAfterError || !hooks.continueAfterError(lastError())) break;
  }
  return allSucceeded;
}

void ConnectionDocument::reportSkipped(const SqlPiece& piece, LineSink& log) {
  const std::string line = std::to_string(piece.line);
  if (piece.kind == SqlPiece::Kind::EmptyStatement)
    log.addLine("Empty statement in line " + line + " skipped", 2);
  else if (piece.kind == SqlPiece::Kind::ClientCommand)
    log.addLine("psql command in line " + line + " skipped, it is no SQL: " + piece.text, 2);
}

void ConnectionDocument::reportFailure(const SqlPiece& piece, LineSink& log) {
  log.addLine("The statement that failed begins in line " + std::to_string(piece.line), 3);
  if (piece.questionMark)
    log.addLine(
        "The statement holds a '?' outside quotes, which the ODBC driver takes for a parameter "
        "marker; wagtail sends no parameters. Write the operator as a function call, or "
        "put the statement into a function",
        2);
}

std::vector<std::string> ConnectionDocument::bindResult() {
  std::vector<std::string> titles;
  bindings_.clear();
  fetchFailed_ = false;
  if (!statement_.isAllocated()) return titles;
  int16_t count = statement_.resultColumnCount();
  // ODBC numbers columns from 1. A column that is skipped leaves no title and no binding, so
  // titles and bindings_ stay in the same order and cells line up with their titles.
  for (int16_t number = 1; number <= count; ++number) {
    ColumnDescription description;
    if (!statement_.describeColumn(number, description) || !chooseGridBinding(description))
      continue;
    BoundValue* value = statement_.bindColumn(number, &description);
    if (!value) continue;
    bindings_.push_back(value);
    titles.push_back(description.name);
  }
  return titles;
}

size_t ConnectionDocument::fetchRows(size_t maxRows, std::vector<std::string>& cells,
                                     bool& finished) {
  finished = false;
  size_t fetched = 0;
  if (resultEnded_ || !statement_.isAllocated() || bindings_.empty()) {
    finished = true;
    return 0;
  }
  while (fetched < maxRows) {
    SQLRETURN rc = SQLFetch(statement_.handle());
    if (rc == SQL_NO_DATA_FOUND) {
      finished = true;
      break;
    }
    if (!environment_.check(rc, connection_.handle(), statement_.handle())) {
      log_.addLine(environment_.lastError(), 3);
      fetchFailed_ = true;
      finished = true;
      break;
    }
    for (BoundValue* value : bindings_) {
      // Decimal text is adjusted in its buffer before formatting.
      if (value->description.sqlType == SQL_DECIMAL) dropDecimalPoint(*value);
      cells.push_back(formatGridValue(*value));
    }
    ++fetched;
  }
  // Once finished, later calls return 0 at once without calling SQLFetch again.
  if (finished) resultEnded_ = true;
  return fetched;
}

void ConnectionDocument::discardResult() {
  std::lock_guard lock(mutex_);
  bindings_.clear();
  // Drops the statement too, under the same lock that cancel() takes.
  statement_.drop();
  resultEnded_ = true;
}

void ConnectionDocument::cancel() {
  std::lock_guard lock(mutex_);
  // Holding the lock stops the handle from being dropped or reallocated during SQLCancel; with no
  // statement it does nothing.
  if (statement_.isAllocated()) SQLCancel(statement_.handle());
}

}  // namespace kestrel
