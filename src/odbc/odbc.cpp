/*
 * Wraps the ODBC environment, connection and statement handles that the rest of the program talks
 * to the database through. The environment is one per process and keeps a list of connected
 * OdbcConnections; each connection keeps a list of its allocated OdbcStatements, so closing the
 * environment disconnects every connection and disconnecting drops every statement before its
 * handle is freed. Every ODBC call's return code goes through OdbcEnvironment::check, which
 * records the driver's message and may show it. A SqlRequest carries statement text, options and
 * owned parameter buffers, and is prepared once per statement allocation. Fetching fills the bound
 * BoundValues and applies the driver profile's fix-ups.
 */
#include "odbc/odbc.h"

#include <odbcinst.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/platform.h"

namespace kestrel {

namespace detail {

// Each handle kind is freed with its matching ODBC 2 call; for a statement SQL_DROP frees the
// handle together with its bindings.
void EnvironmentHandleTraits::free(Handle handle) noexcept { SQLFreeEnv(handle); }
void ConnectionHandleTraits::free(Handle handle) noexcept { SQLFreeConnect(handle); }
void StatementHandleTraits::free(Handle handle) noexcept { SQLFreeStmt(handle, SQL_DROP); }

}  // namespace detail

namespace {

// Empty text becomes a null pointer so that a catalog call gets no argument for that pattern
// rather than an empty one.
SQLCHAR* textOrNull(const std::string& text) {
  return text.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// The ODBC 2 signatures take non-const SQLCHAR*; the text stays zero-terminated, so SQL_NTS may be
// passed with it.
SQLCHAR* sqlText(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// Clamped so that a size beyond SQLINTEGER's range never turns into a negative length in the cast.
SQLINTEGER sqlLength(const std::string& text) {
  return static_cast<SQLINTEGER>(
      std::min<size_t>(text.size(), std::numeric_limits<SQLINTEGER>::max()));
}

// A key missing from the section, or a failed read, gives an empty string; the zeroed buffer cuts
// values at 1023 bytes.
std::string profileString(const std::string& section, const char* key, const char* file) {
  char value[1024] = {};
  if (SQLGetPrivateProfileString(section.c_str(), key, "", value, sizeof value, file) <= 0)
    return {};
  return value;
}

// The connection string that opens the data source with psqlODBC's rollback
// of the whole transaction on an error, or empty where that does not apply:
// another driver, a DSN that sets its own level, or a name or credential
// that a connection string could not carry unquoted.
std::string transactionRollbackConnectString(const std::string& dataSource,
                                             const std::string& userId,
                                             const std::string& password) {
  // The DSN section's Driver key holds either a library path or the name of a registered driver.
  std::string library = profileString(dataSource, "Driver", "odbc.ini");
  // The DSN names a registered driver or gives its library.
  if (!library.empty() && library.find('/') == std::string::npos) {
    // A value without a slash is looked up as a section of odbcinst.ini; when that section has no
    // Driver key, the name itself is kept and the psqlODBC test runs on it.
    std::string registered = profileString(library, "Driver", "odbcinst.ini");
    if (!registered.empty()) library = registered;
  }
  if (!isPsqlOdbcLibrary(library)) return {};
  // A DSN that sets Protocol chooses its own rollback level, which this string would override.
  if (!profileString(dataSource, "Protocol", "odbc.ini").empty()) return {};
  // Example: a password "a;b" would end the PWD value at ';' and start a new key, and blanks at
  // either end may not survive the parse, so no string is built and the plain SQLConnect runs.
  for (const std::string* text : {&dataSource, &userId, &password}) {
    if (text->find_first_of(";{}") != std::string::npos) return {};
    if (!text->empty() && (text->front() == ' ' || text->back() == ' ')) return {};
  }
  // Level 1 of "Protocol": roll back the transaction; the version before it
  // is not used by current drivers.
  return "DSN=" + dataSource + ";UID=" + userId + ";PWD=" + password + ";Protocol=7.4-1";
}

// Stops at the first zero byte or at capacity, whichever comes first, so a buffer the driver
// filled without a terminator is never read past its end.
std::string bufferText(const SQLCHAR* buffer, size_t capacity) {
  const char* chars = reinterpret_cast<const char*>(buffer);
  return std::string(chars, strnlen(chars, capacity));
}

// Starts at 1 and only counts up, so the 0 that SqlRequest::clear stores never matches a
// statement's allocation number.
uint64_t nextAllocation() {
  static uint64_t counter = 0;
  return ++counter;
}

// Removes every occurrence of the pointer, not only the first.
template <typename T>
void removeFrom(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Registering the same pointer twice keeps one entry, so the close loops that take back() until
// the list is empty end once each item removes itself.
template <typename T>
void addTo(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

// kTableTypeAll, or no flag at all, gives an empty list, which textOrNull hands to SQLTables as
// null. Example: kTableTypeTable | kTableTypeView gives "'TABLE','VIEW'", in the order of kTypes
// whatever the order of the bits.
std::string tableTypeList(unsigned typeFlags) {
  if (typeFlags & kTableTypeAll) return {};
  static const std::pair<unsigned, const char*> kTypes[] = {
      {kTableTypeTable, "'TABLE'"},
      {kTableTypeView, "'VIEW'"},
      {kTableTypeSystemTable, "'SYSTEM TABLE'"},
      {kTableTypeAlias, "'ALIAS'"},
      {kTableTypeSynonym, "'SYNONYM'"},
  };
  std::string list;
  for (const auto& [bit, name] : kTypes) {
    if (!(typeFlags & bit)) continue;
    if (!list.empty()) list += ",";
    list += name;
  }
  return list;
}

// A negative precision counts as 0. Character types declare one more than their precision.
// Example: a DECIMAL(20) bound as SQL_C_CHAR declares 20, bound as SQL_C_DOUBLE declares min(20,
// 15) = 15; a text-bound decimal of precision 0 declares 0.
SQLULEN parameterColumnSize(const ColumnDescription& d) {
  SQLULEN precision = static_cast<SQLULEN>(std::max<int32_t>(d.precision, 0));
  if (isCharacterSqlType(d.sqlType)) return precision + 1;
  if (d.sqlType == SQL_NUMERIC || d.sqlType == SQL_DECIMAL) {
    // Decimal text is exact at any precision: the column's own is declared.
    if (d.bindingType == SQL_C_CHAR && precision > 0) return precision;
    return std::min<SQLULEN>(precision, 15);
  }
  return precision;
}

// The text that a double or timestamp parameter is sent as where the
// driver's own conversion would cut it: doubles with 17 significant digits
// (the infinities as a number too large for a double, which SQLite reads as
// one), timestamps with every digit of the fraction (at least three). False
// for NULL and for every other type, which are sent as they are.
static bool fullTextForm(const BoundValue& value, std::string& text) {
  // NULL keeps its typed binding, whose indicator already carries SQL_NULL_DATA.
  if (value.isNull()) return false;
  char buffer[64];
  double number = 0;
  TimestampValue t;
  // Example of the double form: 0.1 is sent as "0.10000000000000001", which reads back as the same
  // double.
  if (value.getDouble(number)) {
    if (std::isinf(number))
      text = number > 0 ? "9e999" : "-9e999";
    else
      text.assign(buffer,
                  static_cast<size_t>(std::snprintf(buffer, sizeof buffer, "%.17g", number)));
    return true;
  }
  if (value.getTimestamp(t)) {
    // The fraction is printed as nine digits and trailing zeros are dropped down to 23 characters,
    // so milliseconds always remain: fraction 500000000 gives "...12:00:00.500", fraction
    // 123456000 gives "...12:00:00.123456".
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%09lu", t.year,
                          t.month, t.day, t.hour, t.minute, t.second,
                          static_cast<unsigned long>(t.fraction % 1000000000u));
    text.assign(buffer, static_cast<size_t>(n));
    while (text.size() > 23 && text.back() == '0') text.pop_back();
    return true;
  }
  return false;
}

// Room for any 64-bit integer or a real written out by SQLite.
constexpr size_t kIntegerTextBytes = 64;

// Built on the first call and shared by every caller for the rest of the process.
OdbcEnvironment& odbcEnvironment() {
  static OdbcEnvironment environment;
  return environment;
}

// Closing first disconnects every registered connection. silent_ is stored before check runs, so
// an allocation failure already honours it; after a failure the handle is reset and isOpen reads
// false.
bool OdbcEnvironment::open(bool silent) {
  close();
  silent_ = silent;
  SQLRETURN rc = SQLAllocEnv(handle_.receive());
  if (!check(rc, SQL_NULL_HDBC, SQL_NULL_HSTMT)) {
    handle_.reset();
    return false;
  }
  return true;
}

// Each disconnect unregisters its connection, so taking back() again and again empties the list
// without invalidated iterators. With no handle left there is nothing to free, which counts as
// success.
bool OdbcEnvironment::close() {
  while (!connections_.empty()) connections_.back()->disconnect();
  if (!handle_) return true;
  return SQLFreeEnv(handle_.release()) == SQL_SUCCESS;
}

// The first implicit use opens non-silently, so failures are shown.
bool OdbcEnvironment::openImplicitly() { return isOpen() || open(false); }

// Each call advances the driver manager's enumeration by one source. At the end the stored name
// and description are cleared; an error also gives nullopt, told apart only through lastError_.
// Names longer than 32 bytes come back cut to the buffer.
std::optional<std::string> OdbcEnvironment::nextDataSource() {
  if (!openImplicitly()) return std::nullopt;
  SQLCHAR name[33] = {0};
  SQLCHAR description[256] = {0};
  SQLSMALLINT nameLength = 0;
  SQLSMALLINT descriptionLength = 0;
  SQLRETURN rc = SQLDataSources(handle_.get(), SQL_FETCH_NEXT, name, sizeof name, &nameLength,
                                description, sizeof description, &descriptionLength);
  if (rc == SQL_NO_DATA_FOUND) {
    dataSourceName_.clear();
    dataSourceDescription_.clear();
    return std::nullopt;
  }
  if (!check(rc, SQL_NULL_HDBC, SQL_NULL_HSTMT)) return std::nullopt;
  dataSourceName_ = bufferText(name, sizeof name);
  dataSourceDescription_ = bufferText(description, sizeof description);
  return dataSourceName_;
}

// SQL_SUCCESS returns true with "OK" as the last error. SQL_SUCCESS_WITH_INFO returns true but
// still records and may show the driver's message; every other code, SQL_NO_DATA_FOUND included,
// returns false, so callers that expect it test for it before calling check. The message is the
// first diagnostic of the most specific handle passed.
bool OdbcEnvironment::check(SQLRETURN rc, SQLHDBC hdbc, SQLHSTMT hstmt, bool callerSilent) {
  if (rc == SQL_SUCCESS) {
    lastError_ = "OK";
    return true;
  }
  SQLCHAR state[6] = {0};
  SQLINTEGER nativeError = 0;
  SQLCHAR message[513] = {0};
  SQLSMALLINT length = 0;
  SQLRETURN errorRc =
      SQLError(handle_.get(), hdbc, hstmt, state, &nativeError, message, sizeof message, &length);
  if (errorRc == SQL_SUCCESS || errorRc == SQL_SUCCESS_WITH_INFO)
    lastError_ = bufferText(message, sizeof message - 1);
  else
    lastError_ = "Undefined error";
  if (!silent_ && !callerSilent)
    programMessageBox().show(lastError_, "ODBC error", BoxIcon::Warning);
  return rc == SQL_SUCCESS_WITH_INFO;
}

void OdbcEnvironment::registerConnection(OdbcConnection* connection) {
  addTo(connections_, connection);
}

void OdbcEnvironment::unregisterConnection(OdbcConnection* connection) {
  removeFrom(connections_, connection);
}

// preparedAllocation_ 0 matches no statement allocation, so the next prepared execution prepares
// again.
void SqlRequest::clear() {
  text.clear();
  prepare = false;
  prepared = false;
  maxRows = 0;
  queryTimeout = 0;
  maxLength = 0;
  parameters_.clear();
  preparedAllocation_ = 0;
}

// Each parameter is held by unique_ptr so that its buffer keeps its address when the list grows;
// SQLSetParam holds that address until execution. The given number replaces the description's.
BoundValue& SqlRequest::addParameter(int16_t number, const ColumnDescription& description) {
  ColumnDescription d = description;
  d.number = number;
  parameters_.push_back(std::make_unique<BoundValue>(d));
  return *parameters_.back();
}

// Options are set on the allocated but unconnected handle, since a login timeout only acts before
// connecting; any option that fails frees the handle and the connect is abandoned.
bool OdbcConnection::connect(const std::string& dataSource, const std::string& userId,
                             const std::string& password) {
  if (!environment_->openImplicitly()) return false;
  if (isConnected()) disconnect();
  OdbcEnvironment& env = *environment_;
  SQLRETURN rc = SQLAllocConnect(env.handle(), handle_.receive());
  if (!env.check(rc, SQL_NULL_HDBC, SQL_NULL_HSTMT, silent)) {
    handle_.reset();
    return false;
  }
  if ((setLoginTimeout && !setOption(SQL_LOGIN_TIMEOUT, static_cast<uint32_t>(loginTimeout))) ||
      (setAccessMode && !setOption(SQL_ACCESS_MODE, SQL_MODE_READ_WRITE)) ||
      (setAutocommit && !setOption(SQL_AUTOCOMMIT, autocommit ? 1 : 0))) {
    handle_.reset();
    return false;
  }
  const std::string connectString =
      rollBackTransactionOnError ? transactionRollbackConnectString(dataSource, userId, password)
                                 : std::string();
  // With no connect string, rc stays SQL_ERROR so that the plain SQLConnect below runs.
  rc = SQL_ERROR;
  if (!connectString.empty()) {
    rc = SQLDriverConnect(handle_.get(), nullptr, sqlText(connectString), SQL_NTS, nullptr, 0,
                          nullptr, SQL_DRIVER_NOPROMPT);
  }
  // Where the string does not connect, the plain connect reports why.
  if (!SQL_SUCCEEDED(rc)) {
    rc = SQLConnect(handle_.get(), sqlText(dataSource), SQL_NTS, sqlText(userId), SQL_NTS,
                    sqlText(password), SQL_NTS);
  }
  // A failed connect is disconnected before its handle is freed.
  if (!env.check(rc, handle_.get(), SQL_NULL_HSTMT, silent)) {
    SQLDisconnect(handle_.get());
    handle_.reset();
    return false;
  }
  // Registered only once connected, so the environment's close loop only meets live connections. A
  // driver that does not report its DBMS name gets the profile for an empty name, which is the
  // Other product.
  env.registerConnection(this);
  char name[128] = {0};
  SQLSMALLINT length = 0;
  rc = SQLGetInfo(handle_.get(), SQL_DBMS_NAME, name, sizeof name, &length);
  profile_ = driverProfileFor(SQL_SUCCEEDED(rc) ? std::string(name) : std::string());
  return true;
}

// Only for floating bindings on a driver whose profile selects REAL as text. Example: name "x"
// gives CASE WHEN typeof(x)='real' THEN quote(x) ELSE x END, so integers and text stored in the
// same column are selected as they are. The name goes in as given, so it must already be a valid
// expression.
std::string columnSelectText(const OdbcConnection& connection, const std::string& name,
                             const ColumnDescription& description) {
  bool floating = description.bindingType == SQL_C_DOUBLE || description.bindingType == SQL_C_FLOAT;
  if (!floating || !connection.profile().realSelectedAsText) return name;
  return "CASE WHEN typeof(" + name + ")='real' THEN quote(" + name + ") ELSE " + name + " END";
}

// Unregistering first and dropping each statement (drop unregisters it) empties both lists before
// the handle goes.
void OdbcConnection::disconnect() {
  if (!handle_) return;
  environment_->unregisterConnection(this);
  while (!statements_.empty()) statements_.back()->drop();
  // With autocommit off, a driver refuses to disconnect inside an open
  // transaction and the handle could then never be freed; the uncommitted
  // work is rolled back, as closing the connection would do anyway.
  if (SQLDisconnect(handle_.get()) == SQL_ERROR) {
    SQLTransact(environment_->handle(), handle_.get(), SQL_ROLLBACK);
    SQLDisconnect(handle_.get());
  }
  handle_.reset();
}

// Goes through the ODBC 2 call with the value widened to SQLULEN; failure is reported through
// check.
bool OdbcConnection::setOption(int option, uint32_t value) {
  SQLRETURN rc = SQLSetConnectOption(handle_.get(), static_cast<SQLUSMALLINT>(option),
                                     static_cast<SQLULEN>(value));
  return environment_->check(rc, handle_.get(), SQL_NULL_HSTMT, silent);
}

// allocate drops any earlier handle and its bound columns; clearing noResult_ lets fetch call
// SQLFetch on the catalog result.
bool OdbcConnection::queryTables(OdbcStatement& statement, const std::string& qualifier,
                                 const std::string& owner, const std::string& tableName,
                                 unsigned typeFlags) {
  if (!statement.allocate(this)) return false;
  std::string types = tableTypeList(typeFlags);
  SQLRETURN rc = SQLTables(statement.handle(), textOrNull(qualifier), SQL_NTS, textOrNull(owner),
                           SQL_NTS, textOrNull(tableName), SQL_NTS, textOrNull(types), SQL_NTS);
  if (!environment_->check(rc, handle_.get(), statement.handle(), silent)) return false;
  statement.noResult_ = false;
  return true;
}

bool OdbcConnection::queryColumns(OdbcStatement& statement, const std::string& qualifier,
                                  const std::string& owner, const std::string& tableName,
                                  const std::string& columnName) {
  if (!statement.allocate(this)) return false;
  SQLRETURN rc =
      SQLColumns(statement.handle(), textOrNull(qualifier), SQL_NTS, textOrNull(owner), SQL_NTS,
                 textOrNull(tableName), SQL_NTS, textOrNull(columnName), SQL_NTS);
  if (!environment_->check(rc, handle_.get(), statement.handle(), silent)) return false;
  statement.noResult_ = false;
  return true;
}

bool OdbcConnection::querySpecialColumns(OdbcStatement& statement, const std::string& qualifier,
                                         const std::string& owner, const std::string& tableName) {
  if (!statement.allocate(this)) return false;
  // Asks for the best row identifier valid for the current row, leaving out columns that may be
  // NULL.
  SQLRETURN rc = SQLSpecialColumns(statement.handle(), SQL_BEST_ROWID, textOrNull(qualifier),
                                   SQL_NTS, textOrNull(owner), SQL_NTS, textOrNull(tableName),
                                   SQL_NTS, SQL_SCOPE_CURROW, SQL_NO_NULLS);
  if (!environment_->check(rc, handle_.get(), statement.handle(), silent)) return false;
  statement.noResult_ = false;
  return true;
}

// Statement options are set only when positive, so 0 keeps the driver's default.
bool OdbcConnection::bindRequest(SqlRequest& request, OdbcStatement& statement) {
  if (request.maxRows > 0 && !statement.setOption(SQL_MAX_ROWS, request.maxRows)) return false;
  if (request.queryTimeout > 0 && !statement.setOption(SQL_QUERY_TIMEOUT, request.queryTimeout))
    return false;
  if (request.maxLength > 0 && !statement.setOption(SQL_MAX_LENGTH, request.maxLength))
    return false;
  for (const auto& parameter : request.parameters_) {
    const ColumnDescription& d = parameter->description;
    SQLRETURN rc;
    // For a numbersAsText driver a double or timestamp is bound as SQL_C_CHAR to its sentText,
    // with the indicator set to its byte count; sentText is not assigned again until the next
    // binding, so the address handed to the driver stays valid through execution.
    if (profile_.numbersAsText && fullTextForm(*parameter, parameter->sentText())) {
      *parameter->sentIndicator() = static_cast<SQLLEN>(parameter->sentText().size());
      rc = SQLSetParam(statement.handle(), static_cast<SQLUSMALLINT>(d.number), SQL_C_CHAR,
                       d.sqlType, parameterColumnSize(d), d.scale, parameter->sentText().data(),
                       parameter->sentIndicator());
    } else {
      rc = SQLSetParam(statement.handle(), static_cast<SQLUSMALLINT>(d.number), d.bindingType,
                       d.sqlType, parameterColumnSize(d), d.scale, parameter->data(),
                       parameter->odbcIndicator());
    }
    if (!environment_->check(rc, handle_.get(), statement.handle(), silent)) return false;
  }
  return true;
}

// A prepared request is reused only on the very statement allocation it was prepared on: the same
// OdbcStatement allocated again (for a catalog query, say) has a new allocation number and the
// request is prepared afresh.
bool OdbcConnection::execute(SqlRequest& request, OdbcStatement& statement) {
  if (!isConnected()) return false;
  if (!environment_->openImplicitly()) return false;
  OdbcEnvironment& env = *environment_;
  SQLRETURN rc;
  if (request.prepare) {
    bool current = request.prepared && statement.connection_ == this && statement.isAllocated() &&
                   request.preparedAllocation_ == statement.allocation_;
    if (current) {
      // A result set left open by the previous execution would make the
      // driver refuse to execute again; closing it keeps the bindings.
      SQLFreeStmt(statement.handle(), SQL_CLOSE);
      // A driver may take a parameter's length when the parameter is bound
      // rather than when the statement runs (the SQLite driver does so for
      // binary values): the parameters are bound again for every execution.
      if (!bindRequest(request, statement)) return false;
    } else {
      // Cleared before the steps, so a failure partway leaves the request marked unprepared.
      request.prepared = false;
      if (!statement.allocate(this)) return false;
      rc = SQLPrepare(statement.handle(), sqlText(request.text), sqlLength(request.text));
      if (!env.check(rc, handle_.get(), statement.handle(), silent)) return false;
      if (!bindRequest(request, statement)) return false;
      request.prepared = true;
      request.preparedAllocation_ = statement.allocation_;
    }
    rc = SQLExecute(statement.handle());
  } else {
    // Direct execution allocates a new handle every time, which drops the previous result and
    // bound columns.
    if (!statement.allocate(this)) return false;
    if (!bindRequest(request, statement)) return false;
    rc = SQLExecDirect(statement.handle(), sqlText(request.text), sqlLength(request.text));
  }
  if (!env.check(rc, handle_.get(), statement.handle(), silent)) return false;
  statement.noResult_ = false;
  return true;
}

// kind is passed through unchecked as the ODBC completion type (SQL_COMMIT or SQL_ROLLBACK).
bool OdbcConnection::transact(int kind) {
  if (!isConnected()) return false;
  if (!environment_->openImplicitly()) return false;
  SQLRETURN rc =
      SQLTransact(environment_->handle(), handle_.get(), static_cast<SQLUSMALLINT>(kind));
  return environment_->check(rc, handle_.get(), SQL_NULL_HSTMT, silent);
}

void OdbcConnection::registerStatement(OdbcStatement* statement) { addTo(statements_, statement); }

void OdbcConnection::unregisterStatement(OdbcStatement* statement) {
  removeFrom(statements_, statement);
}

// Any earlier handle is dropped together with its column buffers. The new handle gets a fresh
// allocation number, and noResult_ stays true until a query runs.
bool OdbcStatement::allocate(OdbcConnection* connection) {
  if (connection == nullptr || !connection->isConnected()) return false;
  drop();
  SQLRETURN rc = SQLAllocStmt(connection->handle(), handle_.receive());
  if (!connection->environment().check(rc, connection->handle(), SQL_NULL_HSTMT,
                                       connection->silent)) {
    handle_.reset();
    return false;
  }
  connection->registerStatement(this);
  connection_ = connection;
  noResult_ = true;
  allocation_ = nextAllocation();
  return true;
}

// Unlike release, drop also discards the bound columns and the integer-text mode.
void OdbcStatement::drop() {
  if (!handle_) return;
  if (connection_) connection_->unregisterStatement(this);
  // The handle goes before the buffers that it may still write into.
  handle_.reset();
  // Cleared only after the handle is freed, since the driver holds the addresses of these buffers.
  columns_.clear();
  connection_ = nullptr;
  noResult_ = true;
  integerTexts_ = false;
}

// Frees the handle but keeps the bound BoundValues, so pointers returned by bindColumn still hold
// the last fetched row.
void OdbcStatement::release() {
  if (!handle_) return;
  if (connection_) connection_->unregisterStatement(this);
  handle_.reset();
  connection_ = nullptr;
  noResult_ = true;
}

// An error and a statement without result columns both give 0.
int16_t OdbcStatement::resultColumnCount() {
  if (!handle_) return 0;
  SQLSMALLINT count = 0;
  SQLRETURN rc = SQLNumResultCols(handle_.get(), &count);
  if (!environment().check(rc, connectionHandle(), handle_.get(), connectionSilent())) return 0;
  return count;
}

// The binding fields are cleared so that completeBinding derives them from this description alone;
// a type it cannot bind fails with a message stored as the last error, without a message box.
// Precision is clamped to the int32 range.
bool OdbcStatement::describeColumn(int16_t number, ColumnDescription& description) {
  if (!handle_) return false;
  SQLCHAR name[128] = {0};
  SQLSMALLINT nameLength = 0;
  SQLSMALLINT sqlType = 0;
  SQLULEN precision = 0;
  SQLSMALLINT scale = 0;
  SQLSMALLINT nullable = 0;
  SQLRETURN rc = SQLDescribeCol(handle_.get(), static_cast<SQLUSMALLINT>(number), name, sizeof name,
                                &nameLength, &sqlType, &precision, &scale, &nullable);
  if (!environment().check(rc, connectionHandle(), handle_.get(), connectionSilent())) return false;
  description.number = number;
  description.name = bufferText(name, sizeof name - 1);
  description.sqlType = sqlType;
  description.precision = static_cast<int32_t>(
      std::min<SQLULEN>(precision, static_cast<SQLULEN>(std::numeric_limits<int32_t>::max())));
  description.scale = scale;
  description.nullable = nullable == SQL_NULLABLE;
  description.bindingType = 0;
  description.bindingLength = 0;
  if (!completeBinding(description)) {
    environment().setLastError("Column '" + description.name + "' has the SQL type " +
                               std::to_string(sqlType) + ", which cannot be bound");
    return false;
  }
  return true;
}

// A given description is used as it is, except that its number is replaced.
BoundValue* OdbcStatement::bindColumn(int16_t number, const ColumnDescription* description) {
  if (!handle_) return nullptr;
  ColumnDescription d;
  if (description)
    d = *description;
  else if (!describeColumn(number, d))
    return nullptr;
  d.number = number;
  auto value = std::make_unique<BoundValue>(d);
  SQLRETURN rc;
  // The 64 zero bytes are bound through sentText's data, so that string must keep its size until
  // the handle is freed; integerTexts_ makes each fetch read the text into the typed buffer.
  if (connection_ && connection_->profile_.numbersAsText && connection_->integersAsText &&
      valueClassOf(d.bindingType) == ValueClass::Integer) {
    // SQLite keeps any integer in any column, and its driver narrows what
    // does not fit the buffer without a word (4294967296 reads as 0): the
    // value is fetched as text and checked.
    value->sentText().assign(kIntegerTextBytes, '\0');
    rc = SQLBindCol(handle_.get(), static_cast<SQLUSMALLINT>(number), SQL_C_CHAR,
                    value->sentText().data(), static_cast<SQLLEN>(value->sentText().size()),
                    value->sentIndicator());
    integerTexts_ = true;
  } else {
    rc = SQLBindCol(handle_.get(), static_cast<SQLUSMALLINT>(number), d.bindingType, value->data(),
                    value->bufferSize(), value->odbcIndicator());
  }
  if (!environment().check(rc, connectionHandle(), handle_.get(), connectionSilent()))
    return nullptr;
  columns_.push_back(std::move(value));
  return columns_.back().get();
}

// Character buffers are blanked before each fetch, so bytes past a shorter value hold blanks
// rather than the previous row's bytes. After an error noResult_ is set, so later fetches report
// EndOfData.
FetchResult OdbcStatement::fetch() {
  if (!handle_) return FetchResult::Error;
  if (noResult_) return FetchResult::EndOfData;
  for (const auto& column : columns_) {
    if (column->description.bindingType == SQL_C_CHAR && column->description.bindingLength > 0)
      std::memset(column->data(), ' ', static_cast<size_t>(column->description.bindingLength));
  }
  SQLRETURN rc = SQLFetch(handle_.get());
  if (rc == SQL_NO_DATA_FOUND) {
    noResult_ = true;
    return FetchResult::EndOfData;
  }
  if (!environment().check(rc, connectionHandle(), handle_.get(), connectionSilent())) {
    noResult_ = true;
    return FetchResult::Error;
  }
  for (const auto& column : columns_) {
    // Only SQL_DECIMAL columns are normalised; NUMERIC text is left as fetched.
    if (column->description.sqlType == SQL_DECIMAL) normaliseDecimalText(*column);
  }
  if (integerTexts_ && !readIntegerTexts()) {
    noResult_ = true;
    return FetchResult::Error;
  }
  return FetchResult::Row;
}

// Columns bound the usual way have an empty sentText and are skipped. A NULL indicator makes the
// typed value NULL.
bool OdbcStatement::readIntegerTexts() {
  for (const auto& column : columns_) {
    std::string& text = column->sentText();
    if (text.empty() || valueClassOf(column->description.bindingType) != ValueClass::Integer)
      continue;
    SQLLEN length = *column->sentIndicator();
    if (length == SQL_NULL_DATA) {
      column->setNull();
      continue;
    }
    // The length is capped at 63 bytes because the driver writes a terminating zero into the
    // 64-byte buffer; a negative length other than NULL reads as empty text.
    std::string_view fetched(
        text.data(), length < 0 ? 0 : std::min(static_cast<size_t>(length), text.size() - 1));
    // A value that is no integer or does not fit stops the fetch with a message naming value and
    // column, so a narrowed value is never copied.
    if (!readIntegerText(*column, fetched)) {
      environment().setLastError("Value " + std::string(fetched) + " of column " +
                                 column->description.name + " does not fit its " +
                                 sqlTypeName(column->description.sqlType) +
                                 " type; it is not copied narrowed");
      return false;
    }
  }
  return true;
}

bool OdbcStatement::setOption(int option, uint32_t value) {
  if (!handle_) return false;
  SQLRETURN rc = SQLSetStmtOption(handle_.get(), static_cast<SQLUSMALLINT>(option),
                                  static_cast<SQLULEN>(value));
  return environment().check(rc, connectionHandle(), handle_.get(), connectionSilent());
}

// The cursor name is first read into 24 bytes. The returned length is the full name's, so a name
// of 30 characters gives a length of 30, the buffer grows to 31 bytes and is read again.
bool OdbcStatement::appendWhereCurrentOf(std::string& text) {
  if (!handle_) return false;
  std::vector<SQLCHAR> name(24, 0);
  SQLSMALLINT length = 0;
  SQLRETURN rc =
      SQLGetCursorName(handle_.get(), name.data(), static_cast<SQLSMALLINT>(name.size()), &length);
  if (!environment().check(rc, connectionHandle(), handle_.get(), connectionSilent())) return false;
  // A cut cursor name would address no cursor or another one: a longer name
  // is read again in full.
  if (length >= static_cast<SQLSMALLINT>(name.size())) {
    name.assign(static_cast<size_t>(length) + 1, 0);
    rc = SQLGetCursorName(handle_.get(), name.data(), static_cast<SQLSMALLINT>(name.size()),
                          &length);
    if (!environment().check(rc, connectionHandle(), handle_.get(), connectionSilent()))
      return false;
  }
  size_t size = std::min(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), name.size() - 1);
  text += " WHERE CURRENT OF ";
  text += bufferText(name.data(), size);
  return true;
}

// Both no handle and an error give -1. The driver's count is clamped, so any negative count reads
// as -1 and a count beyond 2147483647 reads as that value.
int32_t OdbcStatement::rowCount() {
  if (!handle_) return -1;
  SQLLEN count = 0;
  SQLRETURN rc = SQLRowCount(handle_.get(), &count);
  if (!environment().check(rc, connectionHandle(), handle_.get(), connectionSilent())) return -1;
  return static_cast<int32_t>(std::clamp<SQLLEN>(count, -1, std::numeric_limits<int32_t>::max()));
}

}  // namespace kestrel
