/*
 * Picks the lexical dialect from the DBMS name the ODBC driver reports, by a case-insensitive
 * substring search, and gives each dialect a display name. An unrecognised name, a closed
 * connection or a failed SQLGetInfo all give Standard.
 */
#include "sqltool/sql_dialect.h"

#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "odbc/odbc.h"

namespace kestrel {

namespace {
// Only the characters of name are folded to lower case, so word must be given in lower case;
// "MariaDB" matches "mariadb".
bool mentions(std::string_view name, std::string_view word) {
  return std::search(name.begin(), name.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != name.end();
}
}  // namespace

SqlDialect sqlDialectOfDbmsName(std::string_view name) {
  if (mentions(name, "postgres")) return SqlDialect::PostgreSQL;
  if (mentions(name, "mariadb") || mentions(name, "mysql")) return SqlDialect::MariaDB;
  if (mentions(name, "sqlite")) return SqlDialect::SQLite;
  return SqlDialect::Standard;
}

SqlDialect sqlDialectOf(const OdbcConnection& connection) {
  if (!connection.isConnected()) return SqlDialect::Standard;
  SQLCHAR name[256] = {0};
  SQLSMALLINT length = 0;
  // One byte less than the zeroed buffer is offered, so even a cut name still ends with a NUL.
  SQLRETURN rc = SQLGetInfo(connection.handle(), SQL_DBMS_NAME, name, sizeof name - 1, &length);
  if (!SQL_SUCCEEDED(rc)) return SqlDialect::Standard;
  return sqlDialectOfDbmsName(reinterpret_cast<const char*>(name));
}

std::string_view sqlDialectName(SqlDialect dialect) {
  switch (dialect) {
    case SqlDialect::SQLite:
      return "SQLite";
    case SqlDialect::PostgreSQL:
      return "PostgreSQL";
    case SqlDialect::MariaDB:
      return "MariaDB";
    case SqlDialect::Standard:
      break;
  }
  return "standard SQL";
}

}  // namespace kestrel
