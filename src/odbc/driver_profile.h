#pragma once
// What the program knows about the database behind a connection: the kind,
// recognised once when the connection is made, and every way in which
// reading and writing have to differ for it. Every driver special case of
// the program reads this profile; supporting another driver means filling
// in its profile here and nowhere else.

#include <string>

#include "odbc/column_value.h"

namespace kestrel {

enum class DatabaseProduct { Other, SQLite, PostgreSQL, MariaDB };

struct DriverProfile {
  DatabaseProduct product = DatabaseProduct::Other;
  // SQL_DBMS_NAME as the driver reports it; empty when it does not say.
  std::string dbmsName;

  // Writing rows in sets: an INSERT may carry several rows in one VALUES
  // list, with at most this many parameters in one statement (0: one row
  // per statement).
  bool multiRowValues = false;
  int parameterLimit = 0;
  // The driver sends column-wise parameter arrays as one command (not used
  // by the writer: multi-row VALUES is as fast and reports its count).
  bool columnWiseArrays = false;

  // The database's own identifier of a stored row, selected and compared
  // as text, and what is compared with it so that a new row in a slot that
  // another client freed is never taken for the row read (empty: nothing).
  std::string rowIdentifier;
  std::string rowVersion;

  // The driver narrows numbers it reads and cuts some it is sent: integers
  // are fetched as text, doubles and timestamps are sent as text.
  bool numbersAsText = false;
  // REAL values are selected through quote() to keep every digit.
  bool realSelectedAsText = false;

  // The run's transaction is the database's BEGIN, COMMIT and ROLLBACK
  // with autocommit on, not autocommit off and SQLTransact.
  bool transactionBySql = false;

  // UPDATE counts only the rows whose stored values changed, so a count of
  // 0 needs a look at the row.
  bool updateCountsChangedRowsOnly = false;
  // What makes that look see the row as stored now rather than in the
  // transaction's snapshot (appended to the SELECT).
  std::string currentRowReadSuffix;

  // What the database keeps beyond its column types.
  ValueLimits valueLimits;
};

// The profile for a product name as SQL_DBMS_NAME reports it.
DriverProfile driverProfileFor(const std::string& dbmsName);

// Whether a driver library (the path odbcinst.ini or odbc.ini names) is
// psqlODBC, which takes its rollback level from the connection string.
bool isPsqlOdbcLibrary(const std::string& library);

}  // namespace kestrel
