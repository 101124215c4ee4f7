#include "odbc/driver_profile.h"

namespace kestrel {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

DriverProfile driverProfileFor(const std::string& dbmsName) {
  DriverProfile p;
  p.dbmsName = dbmsName;
  if (startsWith(dbmsName, "SQLite")) {
    p.product = DatabaseProduct::SQLite;
    // Before 3.32 a statement takes at most 999 parameters.
    p.multiRowValues = true;
    p.parameterLimit = 999;
    // Every table has a rowid, except WITHOUT ROWID ones (and views, whose
    // rowid reads NULL). A deleted row's rowid may be given to a new row,
    // but the run's transaction (BEGIN) keeps the read lock of its walk, so
    // another client cannot commit a change to the file in between (in WAL
    // mode the run's first change after one is refused as a stale snapshot).
    p.rowIdentifier = "_ROWID_";
    // The driver writes a double parameter as 15-digit text and a timestamp
    // with milliseconds, and narrows integers it reads without a word
    // (4294967296 reads as 0).
    p.numbersAsText = true;
    // The driver reads a REAL through SQLite's 15-digit text.
    p.realSelectedAsText = true;
    // With autocommit off the driver reads a whole result set into memory
    // even with StepAPI=1 (measured: 84 MB for 300,000 rows of 200 bytes,
    // against 6 MB with autocommit on).
    p.transactionBySql = true;
    // SQLite stores NaN as NULL, and keeps a decimal with a fraction, or
    // beyond 64-bit integers, as a double: 15 significant digits survive.
    p.valueLimits.holdsNaN = false;
    p.valueLimits.decimalDigits = 15;
  } else if (startsWith(dbmsName, "PostgreSQL")) {
    p.product = DatabaseProduct::PostgreSQL;
    // psqlODBC refuses a VALUES list of 1000 rows of 8 columns; 100 such
    // rows work, and more rows per statement gain little.
    p.multiRowValues = true;
    p.parameterLimit = 1000;
    // psqlODBC executes arrays set by set (measured 1.6 times a prepared
    // statement per row, against 14 times for multi-row VALUES).
    p.columnWiseArrays = false;
    // SQLSpecialColumns returns nothing; every table has a ctid (views do
    // not). VACUUM frees the slot of a row another client deleted and a new
    // row may take its ctid: xmin, the inserting transaction, tells the new
    // row from the one read.
    p.rowIdentifier = "ctid";
    p.rowVersion = "CAST(xmin AS TEXT)";
  } else if (startsWith(dbmsName, "MariaDB") || startsWith(dbmsName, "MySQL")) {
    p.product = DatabaseProduct::MariaDB;
    p.multiRowValues = true;
    p.parameterLimit = 1000;
    // Connector/ODBC sends column-wise arrays as one command, but returns
    // only the total count and no status per set.
    p.columnWiseArrays = true;
    // Connector/ODBC counts only rows whose values changed (UPDATE ... SET
    // X=1 on a row holding 1 reports 0); the DSN key Option=2 makes it
    // count matched rows.
    p.updateCountsChangedRowsOnly = true;
    // Under REPEATABLE READ a plain SELECT reads the transaction's snapshot,
    // which still holds a row another client has deleted since; a locking
    // read sees the row as it is now.
    p.currentRowReadSuffix = " FOR UPDATE";
    // MariaDB and MySQL refuse NaN and the infinities.
    p.valueLimits.holdsNaN = p.valueLimits.holdsInfinity = false;
  } else {
    // Of another driver nothing is known: an UPDATE that reports no row is
    // looked at before the run fails.
    p.updateCountsChangedRowsOnly = true;
  }
  return p;
}

bool isPsqlOdbcLibrary(const std::string& library) {
  const std::string::size_type slash = library.rfind('/');
  return library.find("psqlodbc", slash == std::string::npos ? 0 : slash) != std::string::npos;
}

}  // namespace kestrel
