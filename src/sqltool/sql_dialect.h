#pragma once
// Which lexical rules of SQL the statement splitter follows: the quoting,
// comments and client commands of the database at the other end of the
// connection, as its own command-line client reads them.

#include <string_view>

namespace kestrel {

class OdbcConnection;

enum class SqlDialect {
  Standard,    // quotes '...' and "...", comments -- and /* */
  SQLite,      // also `...` and [...]; CREATE TRIGGER bodies end at END;
  PostgreSQL,  // also $tag$...$tag$, E'...', nested /* */, BEGIN ATOMIC, \commands
  MariaDB,     // backslash escapes, `...`, # comments, DELIMITER
};

// The dialect of a database by the name its driver reports (SQL_DBMS_NAME).
SqlDialect sqlDialectOfDbmsName(std::string_view name);
// The dialect of an open connection; Standard when the driver does not say.
SqlDialect sqlDialectOf(const OdbcConnection& connection);
std::string_view sqlDialectName(SqlDialect dialect);

}  // namespace kestrel
