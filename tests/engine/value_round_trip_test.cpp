// Values between the three drivers: a replication copies each edge value
// unchanged (or fails the row where the target cannot hold it), and a second
// run over unchanged data changes nothing; a value that a target column's
// type cannot hold is never narrowed on its way.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "engine_run_fixture.h"

namespace kestrel::test {
namespace {

// The Error-level line of a failed run; NarrowingTest expects it beside the line naming the
// refused value.
const char kFailed[] = "Processing could not be performed";
// The Normal-level statistics of a run that wrote nothing; a second run printing it shows that
// every target row compared equal to its source row.
const char kNothingChanged[] = "Output table statistics: 0 deleted, 0 updated and 0 inserted.";

// PostgreSQL keeps upper-case names only when they are quoted.
std::string named(DatabaseKind kind, const std::string& name) {
  return kind == DatabaseKind::PostgreSQL ? "\"" + name + "\"" : name;
}

// QUOTE=DOUBLE is added only for PostgreSQL, the one kind whose names named() quotes; the other
// kinds get an empty string, so their script lines are unchanged.
std::string quoteOption(DatabaseKind kind) {
  return kind == DatabaseKind::PostgreSQL ? " QUOTE=DOUBLE" : "";
}

// A table of the database under test, dropped at the end of the test (the
// SQLite files go with their folder).
class TestTable {
 public:
  // Member order matters: db_ is moved in first, name_ reads db_.kind, and drop_ reads db_ and
  // sqlName(), which uses name_. SQLite tables keep the bare prefix and list nothing to drop,
  // since their files go with the test's folder; the other kinds take a name from
  // uniqueTableName(prefix), and that name, quoted as SQL, is listed for dropping.
  TestTable(TestDatabase db, const std::string& prefix)
      : db_(std::move(db)),
        name_(db_.kind == DatabaseKind::SQLite ? prefix : uniqueTableName(prefix)),
        drop_(db_, db_.kind == DatabaseKind::SQLite ? std::vector<std::string>{}
                                                    : std::vector<std::string>{sqlName()}) {}
  const TestDatabase& db() const { return db_; }
  const std::string& name() const { return name_; }
  // The name as SQL text, quoted for PostgreSQL; name() stays bare for the script's TABLE='...'
  // option.
  std::string sqlName() const { return named(db_.kind, name_); }

 private:
  TestDatabase db_;
  std::string name_;
  // Declared last, so it is built after name_, from which its table list is made.
  DropTablesAtEnd drop_;
};

// The same five columns in each database's own words: integer key, double, timestamp,
// decimal(38,10) and varchar(20). MariaDB's DATETIME(6) keeps the six fraction digits of row 4,
// and PostgreSQL quotes every name so it stays upper-case.
std::string roundTripColumns(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::SQLite:
      return "(K INTEGER PRIMARY KEY, F DOUBLE, TS TIMESTAMP, N DECIMAL(38,10), V VARCHAR(20))";
    case DatabaseKind::PostgreSQL:
      return "(\"K\" integer PRIMARY KEY, \"F\" double precision, \"TS\" timestamp, "
             "\"N\" numeric(38,10), \"V\" varchar(20))";
    case DatabaseKind::MariaDB:
      return "(K INTEGER PRIMARY KEY, F DOUBLE, TS DATETIME(6), N DECIMAL(38,10), V VARCHAR(20))";
  }
  // Reached only for a kind outside the switch; the empty column list would then make the CREATE
  // TABLE fail at its ASSERT.
  return "";
}

// One row per edge value; the other columns are NULL.
const std::vector<std::string> kRoundTripRows = {
    "1, 1.7976931348623157e308, NULL, NULL, NULL",
    "2, 123456789.123456789, NULL, NULL, NULL",
    "3, -4.9406564584124654e-324, NULL, NULL, NULL",
    "4, NULL, '1997-01-28 13:05:00.123456', NULL, NULL",
    "5, NULL, '2000-02-29 23:59:59', NULL, NULL",
    "6, NULL, NULL, 1.5, NULL",
    "7, NULL, NULL, -1234.5678901234, NULL",
    "8, NULL, NULL, NULL, 'text'"};

// The values as the test reads them back: the doubles with every digit
// (SQLite's own text has 15), everything else as text.
std::string roundTripSelect(const TestTable& table) {
  // c quotes a column name only for PostgreSQL, so one SELECT text serves all three kinds.
  const DatabaseKind kind = table.db().kind;
  auto c = [&](const char* name) { return named(kind, name); };
  // How F is read decides how many digits come back. In SQLite, quote() is used, and the CASE
  // gives NULL for any F not stored as a real. MariaDB's CAST gives F as text, and PostgreSQL's
  // column is read as it is.
  std::string f = kind == DatabaseKind::SQLite    ? "CASE WHEN typeof(F)='real' THEN quote(F) END"
                  : kind == DatabaseKind::MariaDB ? "CAST(F AS CHAR)"
                                                  : c("F");
  // ORDER BY 1 sorts on K, so sent and arrived rows pair up by index in the comparison loop.
  return "SELECT " + c("K") + ", " + f + ", " + c("TS") + ", " + c("N") + ", " + c("V") + " FROM " +
         table.sqlName() + " ORDER BY 1";
}

// Whether two cells read from different databases hold one value: numbers
// as numbers (each database writes its own digits and zeros), timestamps
// without the zeros that end a fraction, texts as they are.
bool sameCell(const std::optional<std::string>& a, const std::optional<std::string>& b,
              std::size_t column) {
  // Two NULLs match; a NULL against any value does not.
  if (!a || !b) return !a && !b;
  // Columns 1 and 3 are F and N in roundTripSelect's order.
  if (column == 1 || column == 3) {
    char* endA = nullptr;
    char* endB = nullptr;
    // strtod leaves its end pointer at the first character it could not read, so a text read
    // wholly as a number leaves it on the terminating NUL.
    double x = std::strtod(a->c_str(), &endA), y = std::strtod(b->c_str(), &endB);
    // A cell that is not wholly a number falls back to an exact text comparison.
    if (*endA != '\0' || *endB != '\0') return *a == *b;
    // strtod reads "NaN" as a NaN, which never equals itself, so two NaNs are matched through
    // isnan; "1.5" and "1.5000000000" read as the same double and match.
    return (std::isnan(x) && std::isnan(y)) || x == y;
  }
  // Column 2 is TS.
  if (column == 2) {
    auto trimmed = [](std::string t) {
      // The dot is added first so that a whole-second value such as "13:05:00" does not lose the
      // zeros of its seconds; it also keeps t from becoming empty before back() is called.
      if (t.find('.') == std::string::npos) t += ".";
      while (t.back() == '0') t.pop_back();
      // Worked case: "2000-02-29 23:59:59.000000" loses its zeros and then its dot, and
      // "2000-02-29 23:59:59" gains a dot and loses it again, so both compare equal.
      if (t.back() == '.') t.pop_back();
      return t;
    };
    return trimmed(*a) == trimmed(*b);
  }
  // K and V must match exactly as text.
  return *a == *b;
}

// Renders rows for failure messages: cells joined by '|', one line per row, and "NULL" for a
// missing cell.
std::string image(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "|" : "") + row[i].value_or("NULL");
    text += "\n";
  }
  return text;
}

// The parameter is (source kind, target kind).
class RoundTripTest : public ::testing::TestWithParam<std::tuple<DatabaseKind, DatabaseKind>> {};

// Creates and fills the source table, copies it into an empty target, compares the two cell by
// cell, checks that the doubles are exact, then runs again and expects no change.
TEST_P(RoundTripTest, ValuesArriveUnchangedAndASecondRunChangesNothing) {
  const auto [fromKind, toKind] = GetParam();
  KESTREL_REQUIRE_DATABASE(fromKind);
  KESTREL_REQUIRE_DATABASE(toKind);
  OdbcTestFolder folder;
  EngineRun engine(folder);
  // SQLite source and target use the folder's two separate SQLite files, so a SQLite-to-SQLite run
  // still copies between two databases.
  auto database = [&](DatabaseKind kind, const char* sqlite) {
    return kind == DatabaseKind::SQLite ? folder.sqlite(sqlite) : folder.database(kind);
  };
  TestTable from(database(fromKind, OdbcTestFolder::kSqliteA), "KT_RT_FROM");
  TestTable to(database(toKind, OdbcTestFolder::kSqliteB), "KT_RT_TO");
  std::vector<std::string> statements = {"CREATE TABLE " + from.sqlName() + " " +
                                         roundTripColumns(fromKind)};
  // A copy, so the rows added for some pairs go after rows 1 to 8 and kRoundTripRows stays as
  // written for the check of doubles further down.
  std::vector<std::string> rows = kRoundTripRows;
  // Only PostgreSQL keeps NaN; into the others it is refused (see below).
  if (fromKind == DatabaseKind::PostgreSQL && toKind == DatabaseKind::PostgreSQL)
    rows.push_back("9, 'NaN', NULL, NULL, NULL");
  // MariaDB keeps no infinity; SQLite reads one from a number too large.
  if (fromKind != DatabaseKind::MariaDB && toKind != DatabaseKind::MariaDB)
    rows.push_back(fromKind == DatabaseKind::SQLite ? "10, -9e999, NULL, NULL, NULL"
                                                    : "10, '-Infinity', NULL, NULL, NULL");
  // Each row gets its own INSERT; all of them go in one execSql call, whose empty result the
  // ASSERT requires.
  for (const std::string& row : rows)
    statements.push_back("INSERT INTO " + from.sqlName() + " VALUES (" + row + ")");
  ASSERT_EQ(execSql(from.db(), statements), "");
  // The target starts empty, so the first run only inserts.
  ASSERT_EQ(execSql(to.db(), {"CREATE TABLE " + to.sqlName() + " " + roundTripColumns(toKind)}),
            "");

  // One copy definition, RT: source and target tables, UPDATE=KEYS on the target and K as the key
  // that matches rows; COPY lines without TO= name a column present under the same name on both
  // sides.
  std::string script = "COPYDEFINITION: RT\n";
  script += "  FROM " + connectionPart(from.db()) + " TABLE='" + from.name() + "'" +
            quoteOption(fromKind) + "\n";
  script += "  TO " + connectionPart(to.db()) + " TABLE='" + to.name() + "' UPDATE=KEYS" +
            quoteOption(toKind) + "\n";
  script += "  COPY K KEY=YES\n  COPY F\n  COPY TS\n  COPY N\n  COPY V\n";
  // load must succeed before any run; on failure the transcript shows the engine's lines.
  ASSERT_TRUE(engine.load(script)) << engine.transcript();
  ASSERT_TRUE(engine.runAll()) << engine.transcript();

  std::vector<Row> sent, arrived;
  // The expected side is read back from the source rather than taken from kRoundTripRows, so each
  // database's own rendering of a value is what the arrived cell is compared against.
  ASSERT_EQ(querySql(from.db(), roundTripSelect(from), &sent), "");
  ASSERT_EQ(querySql(to.db(), roundTripSelect(to), &arrived), "");
  // A missing or extra row fails here, before the loop below indexes arrived by sent's positions.
  ASSERT_EQ(arrived.size(), sent.size()) << image(arrived);
  // Cell by cell through sameCell; the column index c follows roundTripSelect's order K, F, TS, N,
  // V.
  for (std::size_t r = 0; r < sent.size(); ++r) {
    for (std::size_t c = 0; c < sent[r].size(); ++c)
      EXPECT_TRUE(sameCell(sent[r][c], arrived[r][c], c))
          << "row " << r + 1 << " column " << c << "\nsent:\n"
          << image(sent) << "arrived:\n"
          << image(arrived);
  }

  // And the doubles are the very ones the rows were written with.
  for (std::size_t r = 0; r < 3; ++r) {
    // Rows 1 to 3 are the ones with a double in F, and arrived[r] holds key r + 1 because both
    // sides are ordered by K.
    const std::string& row = kRoundTripRows[r];
    ASSERT_TRUE(arrived[r][1]) << row;
    // Parsing starts after the first comma: strtod skips the space and stops at the next comma, so
    // "2, 123456789.123456789, ..." gives that number rounded to a double, and the arrived text
    // must read as the same double.
    EXPECT_EQ(std::strtod(arrived[r][1]->c_str(), nullptr),
              std::strtod(row.c_str() + row.find(',') + 1, nullptr))
        << row;
  }

  // The second run sees unchanged source and target data.
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  EXPECT_TRUE(engine.hasLine(kNothingChanged, Normal)) << engine.transcript();
}

// Every ordered pair of kinds, a kind with itself included, with test names such as
// SQLite_to_MariaDB.
INSTANTIATE_TEST_SUITE_P(Drivers, RoundTripTest,
                         ::testing::Combine(::testing::ValuesIn(allDatabaseKinds()),
                                            ::testing::ValuesIn(allDatabaseKinds())),
                         [](const auto& info) {
                           return databaseKindName(std::get<0>(info.param)) + "_to_" +
                                  databaseKindName(std::get<1>(info.param));
                         });

// A timestamp kept at fewer fraction digits than its source has counts as
// unchanged: MariaDB's DATETIME keeps whole seconds.
TEST(KeptPrecisionTest, TimestampCutByTheTargetIsNotUpdatedAgain) {
  KESTREL_REQUIRE_DATABASE(DatabaseKind::PostgreSQL);
  KESTREL_REQUIRE_DATABASE(DatabaseKind::MariaDB);
  OdbcTestFolder folder;
  EngineRun engine(folder);
  TestTable from(folder.database(DatabaseKind::PostgreSQL), "KT_KP_FROM");
  TestTable to(folder.database(DatabaseKind::MariaDB), "KT_KP_TO");
  // One fraction below half a second and one above it, so both rows are covered whichever way the
  // target cuts the fraction.
  ASSERT_EQ(
      execSql(from.db(), {"CREATE TABLE " + from.sqlName() + " (\"K\" integer, \"TS\" timestamp)",
                          "INSERT INTO " + from.sqlName() +
                              " VALUES (1, '1997-01-28 13:05:00.123456'), "
                              "(2, '1997-01-28 13:05:00.654321')"}),
      "");
  // DATETIME without a precision, so the target keeps no fraction digits.
  ASSERT_EQ(execSql(to.db(), {"CREATE TABLE " + to.sqlName() + " (K INTEGER, TS DATETIME)"}), "");
  std::string script = "COPYDEFINITION: KP\n  FROM " + connectionPart(from.db()) + " TABLE='" +
                       from.name() + "' QUOTE=DOUBLE\n  TO " + connectionPart(to.db()) +
                       " TABLE='" + to.name() + "' UPDATE=KEYS\n  COPY K KEY=YES\n  COPY TS\n";
  ASSERT_TRUE(engine.load(script)) << engine.transcript();
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  // The target as the first run left it, printed only if the check below fails.
  const std::string kept = tableImage(to.db(), "SELECT K, TS FROM " + to.sqlName() + " ORDER BY K");
  // The source still has six fraction digits and the target none, yet the second run must report
  // no change.
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  EXPECT_TRUE(engine.hasLine(kNothingChanged, Normal)) << kept << "\n" << engine.transcript();

  // A real change still is one.
  ASSERT_EQ(execSql(from.db(), {"UPDATE " + from.sqlName() +
                                " SET \"TS\" = '1997-01-28 13:05:01.5' WHERE \"K\" = 1"}),
            "");
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  EXPECT_TRUE(
      engine.hasLine("Output table statistics: 0 deleted, 1 updated and 0 inserted.", Normal))
      << engine.transcript();
}

// Decimal keys match as numbers in the temporary file: a key kept as
// 1.5000000000 by one database is the key 1.5 of another.
class DecimalKeyTest : public ::testing::TestWithParam<std::tuple<DatabaseKind, DatabaseKind>> {};

TEST_P(DecimalKeyTest, SecondRunFindsEveryKey) {
  const auto [fromKind, toKind] = GetParam();
  KESTREL_REQUIRE_DATABASE(fromKind);
  KESTREL_REQUIRE_DATABASE(toKind);
  OdbcTestFolder folder;
  EngineRun engine(folder);
  auto database = [&](DatabaseKind kind, const char* sqlite) {
    return kind == DatabaseKind::SQLite ? folder.sqlite(sqlite) : folder.database(kind);
  };
  TestTable from(database(fromKind, OdbcTestFolder::kSqliteA), "KT_DK_FROM");
  TestTable to(database(toKind, OdbcTestFolder::kSqliteB), "KT_DK_TO");
  // The same DECIMAL(38,10) key and VARCHAR value in each database, with names quoted for
  // PostgreSQL.
  auto columns = [](DatabaseKind kind) {
    return " (" + named(kind, "N") + " DECIMAL(38,10), " + named(kind, "V") + " VARCHAR(10))";
  };
  // Keys 1.5, -2.25 and 3: a fraction, a negative and a whole number, each of which one database
  // may print with trailing zeros and another without.
  ASSERT_EQ(execSql(from.db(), {"CREATE TABLE " + from.sqlName() + columns(fromKind),
                                "INSERT INTO " + from.sqlName() +
                                    " VALUES (1.5, 'a'), (-2.25, 'b'), (3, 'c')"}),
            "");
  ASSERT_EQ(execSql(to.db(), {"CREATE TABLE " + to.sqlName() + columns(toKind)}), "");
  std::string script = "COPYDEFINITION: DK\n  FROM " + connectionPart(from.db()) + " TABLE='" +
                       from.name() + "'" + quoteOption(fromKind) + "\n  TO " +
                       connectionPart(to.db()) + " TABLE='" + to.name() + "' UPDATE=KEYS" +
                       quoteOption(toKind) + "\n  COPY N KEY=YES\n  COPY V\n";
  ASSERT_TRUE(engine.load(script)) << engine.transcript();
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  // The first run must insert all three rows.
  ASSERT_TRUE(
      engine.hasLine("Output table statistics: 0 deleted, 0 updated and 3 inserted.", Normal))
      << engine.transcript();
  // Only if each key read from the target matches its source key as a number does this second run
  // report no change.
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  EXPECT_TRUE(engine.hasLine(kNothingChanged, Normal)) << engine.transcript();
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, DecimalKeyTest,
    ::testing::Values(std::tuple{DatabaseKind::PostgreSQL, DatabaseKind::SQLite},
                      std::tuple{DatabaseKind::SQLite, DatabaseKind::PostgreSQL},
                      std::tuple{DatabaseKind::MariaDB, DatabaseKind::SQLite},
                      std::tuple{DatabaseKind::SQLite, DatabaseKind::MariaDB}),
    [](const auto& info) {
      return databaseKindName(std::get<0>(info.param)) + "_to_" +
             databaseKindName(std::get<1>(info.param));
    });

// A target key that the source key's type cannot hold matches no source
// row: narrowed to 16 bits, 70000 would be the source's 4464.
TEST(KeyFitTest, TargetKeyBeyondTheSourceTypeIsNoSourceKey) {
  // Both sides are SQLite files of the folder, so no database needs to be available.
  OdbcTestFolder folder;
  EngineRun engine(folder);
  const TestDatabase from = folder.sqlite(OdbcTestFolder::kSqliteA);
  const TestDatabase to = folder.sqlite(OdbcTestFolder::kSqliteB);
  ASSERT_EQ(execSql(from, {"CREATE TABLE A (K SMALLINT, V VARCHAR(10))",
                           "INSERT INTO A VALUES (4464, 'source')"}),
            "");
  // 70000 - 65536 = 4464, so 70000 cut to 16 bits would equal the source key.
  ASSERT_EQ(execSql(to, {"CREATE TABLE B (K INTEGER, V VARCHAR(10))",
                         "INSERT INTO B VALUES (70000, 'target')"}),
            "");
  ASSERT_TRUE(engine.load("COPYDEFINITION: KF\n  FROM " + connectionPart(from) + " TABLE=A\n  TO " +
                          connectionPart(to) +
                          " TABLE=B UPDATE=KEYS\n  COPY K KEY=YES\n  COPY V\n"))
      << engine.transcript();
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  // The target's 70000 matches no source key, so it is deleted and the source's 4464 is inserted.
  EXPECT_TRUE(
      engine.hasLine("Output table statistics: 1 deleted, 0 updated and 1 inserted.", Normal))
      << engine.transcript();
  // Afterwards B holds only the source row.
  EXPECT_EQ(tableImage(to, "SELECT K, V FROM B"), "4464|source");
}

// SQLite keeps any value in any column; its driver would read 4294967296
// from an INTEGER column as 0, 70000 from a SMALLINT as 4464, 1.9 as 1,
// '12abc' as 12 and 'abc' or a blob as NULL. Such a source value stops the
// run with a line naming the value, the column and the row's key.
struct SqliteReadCase {
  // The case's test name and printed name.
  const char* name;
  // The declared type of source column S.
  const char* type;
  const char* value;  // as SQL
  // The type as the error line names it.
  const char* typeName;
  const char* shown;  // as the line shows it
  const char* how;    // "narrowed" for a number beyond the type, else "changed"
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const SqliteReadCase& c, std::ostream* out) { *out << c.name; }

class SqliteReadTest : public ::testing::TestWithParam<SqliteReadCase> {};

TEST_P(SqliteReadTest, ValueThatIsNoneOfTheColumnTypeIsNeverReadChanged) {
  OdbcTestFolder folder;
  EngineRun engine(folder);
  const TestDatabase from = folder.sqlite(OdbcTestFolder::kSqliteA);
  const TestDatabase to = folder.sqlite(OdbcTestFolder::kSqliteB);
  const SqliteReadCase& c = GetParam();
  // Row 1 holds a 7 that fits, row 2 the case's value, so the expected line names key K=2.
  ASSERT_EQ(execSql(from, {"CREATE TABLE A (K INTEGER, S " + std::string(c.type) + ")",
                           std::string("INSERT INTO A VALUES (1, 7), (2, ") + c.value + ")"}),
            "");
  // The expected line names table A and the source's data source, so the value is refused while it
  // is read, not while it is written.
  ASSERT_EQ(execSql(to, {"CREATE TABLE B (K INTEGER, S DOUBLE)"}), "");
  ASSERT_TRUE(engine.load("COPYDEFINITION: SR\n  FROM " + connectionPart(from) + " TABLE=A\n  TO " +
                          connectionPart(to) +
                          " TABLE=B UPDATE=KEYS\n  COPY K KEY=YES\n  COPY S\n"))
      << engine.transcript();
  // The stopped run makes runAll return false.
  EXPECT_FALSE(engine.runAll()) << engine.transcript();
  EXPECT_TRUE(engine.hasLine(std::string("Value ") + c.shown + " of column S does not fit its " +
                                 c.typeName + " type; it is not copied " + c.how +
                                 " in table A in data source " + from.dsn + " (row with key K=2)",
                             Error))
      << engine.transcript();
  // Nothing reaches B, not even row 1 with its valid 7.
  EXPECT_EQ(tableImage(to, "SELECT K, S FROM B"), "");
}

// shown is the value as SQL text: a quoted string keeps its quotes, and the blob appears as its
// literal inside quotes.
INSTANTIATE_TEST_SUITE_P(
    Types, SqliteReadTest,
    ::testing::Values(
        SqliteReadCase{"Integer", "INTEGER", "4294967296", "INTEGER", "4294967296", "narrowed"},
        SqliteReadCase{"Smallint", "SMALLINT", "-70000", "SMALLINT", "-70000", "narrowed"},
        SqliteReadCase{"Tinyint", "TINYINT", "300", "TINYINT", "300", "narrowed"},
        SqliteReadCase{"Fraction", "INTEGER", "1.9", "INTEGER", "1.9", "changed"},
        SqliteReadCase{"Text", "INTEGER", "'abc'", "INTEGER", "'abc'", "changed"},
        SqliteReadCase{"NumberWithText", "INTEGER", "'12abc'", "INTEGER", "'12abc'", "changed"},
        // The driver gives a blob in an integer column as its SQL literal.
        SqliteReadCase{"Blob", "INTEGER", "x'3132'", "INTEGER", "'X'3132''", "changed"}),
    [](const auto& info) { return std::string(info.param.name); });

// A value the target column's type cannot hold fails the row with a line
// naming the column and the value; nothing narrowed reaches the target.
struct NarrowingCase {
  // The case's test name and printed name.
  const char* name;
  DatabaseKind from;
  DatabaseKind to;
  const char* sourceType;  // the source column S, in the source's words
  const char* sourceValue;
  const char* targetType;  // the target column X, in the target's words
  const char* typeName;    // as the error line names the target's type
  const char* shown;       // the value as the error line shows it
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const NarrowingCase& c, std::ostream* out) { *out << c.name; }

class NarrowingTest : public ::testing::TestWithParam<NarrowingCase> {};

TEST_P(NarrowingTest, ValueBeyondTheTargetTypeFailsTheRow) {
  const NarrowingCase& c = GetParam();
  KESTREL_REQUIRE_DATABASE(c.from);
  KESTREL_REQUIRE_DATABASE(c.to);
  OdbcTestFolder folder;
  EngineRun engine(folder);
  auto database = [&](DatabaseKind kind, const char* sqlite) {
    return kind == DatabaseKind::SQLite ? folder.sqlite(sqlite) : folder.database(kind);
  };
  TestTable from(database(c.from, OdbcTestFolder::kSqliteA), "KT_NW_FROM");
  TestTable to(database(c.to, OdbcTestFolder::kSqliteB), "KT_NW_TO");
  auto n = [&](DatabaseKind kind, const char* name) { return named(kind, name); };
  // Row 1 carries the case's value, row 2 a plain 1.
  ASSERT_EQ(execSql(from.db(), {"CREATE TABLE " + from.sqlName() + " (" + n(c.from, "K") +
                                    " INTEGER, " + n(c.from, "S") + " " + c.sourceType + ")",
                                "INSERT INTO " + from.sqlName() + " VALUES (1, " + c.sourceValue +
                                    "), (2, 1)"}),
            "");
  ASSERT_EQ(execSql(to.db(), {"CREATE TABLE " + to.sqlName() + " (" + n(c.to, "K") + " INTEGER, " +
                              n(c.to, "X") + " " + c.targetType + ")"}),
            "");
  // COPY S TO=X writes source column S into target column X, which is why the error line names S
  // for the value and X for the column.
  std::string script = "COPYDEFINITION: NW\n  FROM " + connectionPart(from.db()) + " TABLE='" +
                       from.name() + "'" + quoteOption(c.from) + "\n  TO " +
                       connectionPart(to.db()) + " TABLE='" + to.name() + "' UPDATE=KEYS" +
                       quoteOption(c.to) + "\n  COPY K KEY=YES\n  COPY S TO=X\n";
  ASSERT_TRUE(engine.load(script)) << engine.transcript();
  EXPECT_FALSE(engine.runAll()) << engine.transcript();
  // The line names the value as shown, S, the target type as the engine names it, X, the bare
  // table name, the target's data source and the key of row 1.
  EXPECT_TRUE(engine.hasLine(std::string("Value ") + c.shown +
                                 " of column S does not fit and cannot be written to the " +
                                 c.typeName + " column X of table " + to.name() +
                                 " in data source " + to.db().dsn + " (row with key K=1)",
                             Error))
      << engine.transcript();
  // The run as a whole also reports failure.
  EXPECT_TRUE(engine.hasLine(kFailed, Error)) << engine.transcript();
  // The target stays empty: neither the refused row nor row 2 is written.
  EXPECT_EQ(tableImage(to.db(), "SELECT " + n(c.to, "X") + " FROM " + to.sqlName()), "")
      << engine.transcript();
}

// A target already holding what narrowing would have left of the source
// value (from an earlier version's run) is no equal value: the update is
// tried and refused, and the run says so.
class NarrowedTargetTest : public ::testing::TestWithParam<DatabaseKind> {};

TEST_P(NarrowedTargetTest, IsUpdatedAndTheValueRefused) {
  KESTREL_REQUIRE_DATABASE(GetParam());
  OdbcTestFolder folder;
  EngineRun engine(folder);
  const DatabaseKind kind = GetParam();
  const TestDatabase from = folder.sqlite(OdbcTestFolder::kSqliteA);
  TestTable to(kind == DatabaseKind::SQLite ? folder.sqlite(OdbcTestFolder::kSqliteB)
                                            : folder.database(kind),
               "KT_NT_TO");
  // 4294967296 is 2^32, beyond any INTEGER column.
  ASSERT_EQ(execSql(from, {"CREATE TABLE A (K INTEGER, S BIGINT)",
                           "INSERT INTO A VALUES (1, 4294967296)"}),
            "");
  // The target already holds 2147483647 under key 1, the value narrowing would have left.
  ASSERT_EQ(execSql(to.db(), {"CREATE TABLE " + to.sqlName() + " (" + named(kind, "K") +
                                  " INTEGER, " + named(kind, "X") + " INTEGER)",
                              "INSERT INTO " + to.sqlName() + " VALUES (1, 2147483647)"}),
            "");
  ASSERT_TRUE(engine.load("COPYDEFINITION: NT\n  FROM " + connectionPart(from) + " TABLE=A\n  TO " +
                          connectionPart(to.db()) + " TABLE='" + to.name() + "' UPDATE=KEYS" +
                          quoteOption(kind) + "\n  COPY K KEY=YES\n  COPY S TO=X\n"))
      << engine.transcript();
  // The update is tried and refused with the same line a fresh write would give, and the run
  // fails.
  EXPECT_FALSE(engine.runAll()) << engine.transcript();
  EXPECT_TRUE(
      engine.hasLine("Value 4294967296 of column S does not fit and cannot be written to "
                     "the INTEGER column X of table " +
                         to.name() + " in data source " + to.db().dsn + " (row with key K=1)",
                     Error))
      << engine.transcript();
  // The target keeps its old value.
  EXPECT_EQ(tableImage(to.db(), "SELECT " + named(kind, "X") + " FROM " + to.sqlName()),
            "2147483647");
}

INSTANTIATE_TEST_SUITE_P(Drivers, NarrowedTargetTest, ::testing::ValuesIn(allDatabaseKinds()),
                         [](const auto& info) { return databaseKindName(info.param); });

using K = DatabaseKind;
// typeName is how the error line names the target type and need not match the declared words:
// MariaDB's FLOAT shows as REAL, PostgreSQL's double precision as FLOAT, and SQLite's DECIMAL as
// VARCHAR; 1e39 is shown as 1e+39.
INSTANTIATE_TEST_SUITE_P(
    Targets, NarrowingTest,
    ::testing::Values(NarrowingCase{"SQLite_Integer", K::SQLite, K::SQLite, "BIGINT", "4294967296",
                                    "INTEGER", "INTEGER", "4294967296"},
                      NarrowingCase{"SQLite_Smallint", K::SQLite, K::SQLite, "INTEGER", "70000",
                                    "SMALLINT", "SMALLINT", "70000"},
                      NarrowingCase{"SQLite_Tinyint", K::SQLite, K::SQLite, "INTEGER", "300",
                                    "TINYINT", "TINYINT", "300"},
                      NarrowingCase{"SQLite_NaN", K::PostgreSQL, K::SQLite, "double precision",
                                    "'NaN'", "DOUBLE", "DOUBLE", "NaN"},
                      // SQLite keeps a decimal as a double: 15 significant digits.
                      NarrowingCase{"SQLite_Decimal", K::PostgreSQL, K::SQLite, "numeric(38,10)",
                                    "1234567890.123456789", "DECIMAL(38,10)", "VARCHAR",
                                    "1234567890.1234567890"},
                      NarrowingCase{"PostgreSQL_Integer", K::SQLite, K::PostgreSQL, "BIGINT",
                                    "4294967296", "integer", "INTEGER", "4294967296"},
                      NarrowingCase{"PostgreSQL_Smallint", K::SQLite, K::PostgreSQL, "INTEGER",
                                    "-70000", "smallint", "SMALLINT", "-70000"},
                      NarrowingCase{"PostgreSQL_Real", K::SQLite, K::PostgreSQL, "DOUBLE", "1e39",
                                    "real", "REAL", "1e+39"},
                      NarrowingCase{"MariaDB_Integer", K::SQLite, K::MariaDB, "BIGINT",
                                    "-4294967296", "INT", "INTEGER", "-4294967296"},
                      NarrowingCase{"MariaDB_Smallint", K::SQLite, K::MariaDB, "INTEGER", "70000",
                                    "SMALLINT", "SMALLINT", "70000"},
                      NarrowingCase{"MariaDB_Tinyint", K::SQLite, K::MariaDB, "INTEGER", "300",
                                    "TINYINT", "TINYINT", "300"},
                      NarrowingCase{"MariaDB_Float", K::SQLite, K::MariaDB, "DOUBLE", "1e39",
                                    "FLOAT", "REAL", "1e+39"},
                      NarrowingCase{"MariaDB_Infinity", K::PostgreSQL, K::MariaDB,
                                    "double precision", "'-Infinity'", "DOUBLE", "DOUBLE",
                                    "-Infinity"},
                      // Text into numbers and dates: all of it must be one value.
                      NarrowingCase{"SQLite_TextIntoInteger", K::SQLite, K::SQLite, "VARCHAR(20)",
                                    "'abc'", "INTEGER", "INTEGER", "'abc'"},
                      NarrowingCase{"SQLite_NumberWithTextIntoSmallint", K::SQLite, K::SQLite,
                                    "VARCHAR(20)", "'12abc'", "SMALLINT", "SMALLINT", "'12abc'"},
                      NarrowingCase{"SQLite_FractionIntoInteger", K::SQLite, K::SQLite,
                                    "VARCHAR(20)", "'1.9'", "INTEGER", "INTEGER", "'1.9'"},
                      NarrowingCase{"SQLite_EmptyIntoDouble", K::SQLite, K::SQLite, "VARCHAR(20)",
                                    "''", "DOUBLE", "DOUBLE", "''"},
                      NarrowingCase{"SQLite_TextIntoDate", K::SQLite, K::SQLite, "VARCHAR(20)",
                                    "'abc'", "DATE", "DATE", "'abc'"},
                      NarrowingCase{"SQLite_NumberIntoTimestamp", K::SQLite, K::SQLite,
                                    "VARCHAR(20)", "'1.5x'", "TIMESTAMP", "TIMESTAMP", "'1.5x'"},
                      NarrowingCase{"PostgreSQL_TextIntoInteger", K::SQLite, K::PostgreSQL,
                                    "VARCHAR(20)", "'abc'", "integer", "INTEGER", "'abc'"},
                      NarrowingCase{"PostgreSQL_FractionIntoSmallint", K::SQLite, K::PostgreSQL,
                                    "VARCHAR(20)", "'1.9'", "smallint", "SMALLINT", "'1.9'"},
                      NarrowingCase{"PostgreSQL_NumberWithTextIntoDouble", K::SQLite, K::PostgreSQL,
                                    "VARCHAR(20)", "'1.5x'", "double precision", "FLOAT", "'1.5x'"},
                      NarrowingCase{"PostgreSQL_TextIntoDate", K::SQLite, K::PostgreSQL,
                                    "VARCHAR(20)", "'abc'", "date", "DATE", "'abc'"},
                      NarrowingCase{"PostgreSQL_NumberIntoTimestamp", K::SQLite, K::PostgreSQL,
                                    "VARCHAR(20)", "'1.5x'", "timestamp", "TIMESTAMP", "'1.5x'"},
                      NarrowingCase{"MariaDB_EmptyIntoInteger", K::SQLite, K::MariaDB,
                                    "VARCHAR(20)", "''", "INT", "INTEGER", "''"},
                      NarrowingCase{"MariaDB_NumberWithTextIntoSmallint", K::SQLite, K::MariaDB,
                                    "VARCHAR(20)", "'12abc'", "SMALLINT", "SMALLINT", "'12abc'"},
                      NarrowingCase{"MariaDB_NumberWithTextIntoDouble", K::SQLite, K::MariaDB,
                                    "VARCHAR(20)", "'1.5x'", "DOUBLE", "DOUBLE", "'1.5x'"},
                      NarrowingCase{"MariaDB_TextIntoDate", K::SQLite, K::MariaDB, "VARCHAR(20)",
                                    "'abc'", "DATE", "DATE", "'abc'"},
                      NarrowingCase{"MariaDB_NumberIntoTimestamp", K::SQLite, K::MariaDB,
                                    "VARCHAR(20)", "'1.5x'", "DATETIME", "TIMESTAMP", "'1.5x'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Text that is all one value of the target's type arrives as that value,
// on every driver.
struct ArrivalCase {
  // The case's test name and printed name.
  const char* name;
  // The target kind; the source is always SQLite.
  DatabaseKind to;
  // The declared type of target column X, in the target's words.
  const char* targetType;
  const char* sourceValue;  // SQL, into a VARCHAR source column
  const char* arrives;      // the target column read back as text
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const ArrivalCase& c, std::ostream* out) { *out << c.name; }

class ArrivalTest : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(ArrivalTest, WholeValueTextArrivesAsItsValue) {
  const ArrivalCase& c = GetParam();
  KESTREL_REQUIRE_DATABASE(c.to);
  OdbcTestFolder folder;
  EngineRun engine(folder);
  const TestDatabase from = folder.sqlite(OdbcTestFolder::kSqliteA);
  TestTable to(c.to == DatabaseKind::SQLite ? folder.sqlite(OdbcTestFolder::kSqliteB)
                                            : folder.database(c.to),
               "KT_AR_TO");
  ASSERT_EQ(execSql(from, {"CREATE TABLE A (K INTEGER, S VARCHAR(30))",
                           std::string("INSERT INTO A VALUES (1, ") + c.sourceValue + ")"}),
            "");
  ASSERT_EQ(execSql(to.db(), {"CREATE TABLE " + to.sqlName() + " (" + named(c.to, "K") +
                              " INTEGER, " + named(c.to, "X") + " " + c.targetType + ")"}),
            "");
  ASSERT_TRUE(engine.load("COPYDEFINITION: AR\n  FROM " + connectionPart(from) + " TABLE=A\n  TO " +
                          connectionPart(to.db()) + " TABLE='" + to.name() + "' UPDATE=KEYS" +
                          quoteOption(c.to) + "\n  COPY K KEY=YES\n  COPY S TO=X\n"))
      << engine.transcript();
  // The first run inserts the converted value.
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  // Worked cases: ' 12 ' arrives as 12, '12.000' as 12, '1e3' into MariaDB's INT as 1000, and
  // '-1.25e2' as -125, which SQLite prints as -125.0.
  EXPECT_EQ(tableImage(to.db(), "SELECT " + named(c.to, "X") + " FROM " + to.sqlName()), c.arrives);
  // The source still holds text and the target a number; compared as values they must show no
  // change.
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  EXPECT_TRUE(engine.hasLine(kNothingChanged, Normal)) << engine.transcript();
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ArrivalTest,
    ::testing::Values(
        ArrivalCase{"SQLite_Integer", K::SQLite, "INTEGER", "' 12 '", "12"},
        ArrivalCase{"SQLite_WholeDecimal", K::SQLite, "INTEGER", "'12.000'", "12"},
        ArrivalCase{"SQLite_Double", K::SQLite, "DOUBLE", "'-1.25e2'", "-125.0"},
        ArrivalCase{"SQLite_Date", K::SQLite, "DATE", "'2000-02-29'", "2000-02-29"},
        ArrivalCase{"PostgreSQL_Integer", K::PostgreSQL, "integer", "' 12 '", "12"},
        ArrivalCase{"PostgreSQL_Double", K::PostgreSQL, "double precision", "'-1.25e2'", "-125"},
        ArrivalCase{"PostgreSQL_Date", K::PostgreSQL, "date", "'2000-02-29'", "2000-02-29"},
        ArrivalCase{"MariaDB_Integer", K::MariaDB, "INT", "'1e3'", "1000"},
        ArrivalCase{"MariaDB_Double", K::MariaDB, "DOUBLE", "'-1.25e2'", "-125"},
        ArrivalCase{"MariaDB_Date", K::MariaDB, "DATE", "'2000-02-29'", "2000-02-29"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes arrive exactly in every driver's binary type: all 256 byte values,
// NUL among them.
class BinaryTest : public ::testing::TestWithParam<DatabaseKind> {};

TEST_P(BinaryTest, BlobArrivesByteForByte) {
  const DatabaseKind kind = GetParam();
  KESTREL_REQUIRE_DATABASE(kind);
  OdbcTestFolder folder;
  EngineRun engine(folder);
  const TestDatabase from = folder.sqlite(OdbcTestFolder::kSqliteA);
  TestTable to(kind == DatabaseKind::SQLite ? folder.sqlite(OdbcTestFolder::kSqliteB)
                                            : folder.database(kind),
               "KT_BIN_TO");
  // hex lists every byte from 00 to ff in order, 512 hex digits in all.
  std::string hex;
  for (int i = 0; i < 256; ++i) {
    char pair[3];
    // "%02x" gives two lower-case digits; pair has room for them and the NUL.
    std::snprintf(pair, sizeof pair, "%02x", i);
    hex += pair;
  }
  // Three rows: all 256 bytes, a single NUL, and a NUL between two ff bytes.
  ASSERT_EQ(execSql(from, {"CREATE TABLE A (K INTEGER, B BLOB)",
                           "INSERT INTO A VALUES (1, x'" + hex + "'), (2, x'00'), (3, x'ff00ff')"}),
            "");
  // PostgreSQL's binary type is bytea; SQLite and MariaDB use BLOB.
  const char* type = kind == DatabaseKind::PostgreSQL ? "bytea" : "BLOB";
  ASSERT_EQ(execSql(to.db(), {"CREATE TABLE " + to.sqlName() + " (" + named(kind, "K") +
                              " INTEGER, " + named(kind, "B") + " " + type + ")"}),
            "");
  ASSERT_TRUE(engine.load("COPYDEFINITION: BI\n  FROM " + connectionPart(from) + " TABLE=A\n  TO " +
                          connectionPart(to.db()) + " TABLE='" + to.name() + "' UPDATE=KEYS" +
                          quoteOption(kind) + "\n  COPY K KEY=YES\n  COPY B\n"))
      << engine.transcript();
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  const std::string b = named(kind, "B");
  // Each database's own hex function, lower-cased, so all three render a blob as the same text
  // that hex was built in.
  const std::string asHex = kind == DatabaseKind::PostgreSQL ? "encode(" + b + ", 'hex')"
                            : kind == DatabaseKind::MariaDB  ? "LOWER(HEX(" + b + "))"
                                                             : "lower(hex(" + b + "))";
  // tableImage joins rows ordered by key with newlines.
  EXPECT_EQ(tableImage(to.db(), "SELECT " + asHex + " FROM " + to.sqlName() + " ORDER BY " +
                                    named(kind, "K")),
            hex + "\n00\nff00ff");
  // The second run must find every blob equal byte for byte and change nothing.
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  EXPECT_TRUE(engine.hasLine(kNothingChanged, Normal)) << engine.transcript();
}

// Enough rows for several full sets of one INSERT executed again and again,
// then every value changed, so that one keyed UPDATE is executed again and
// again with binary parameters: the bytes stay exact on every execution.
TEST_P(BinaryTest, ManyBlobsThroughRepeatedStatements) {
  const DatabaseKind kind = GetParam();
  KESTREL_REQUIRE_DATABASE(kind);
  OdbcTestFolder folder;
  EngineRun engine(folder);
  const TestDatabase from = folder.sqlite(OdbcTestFolder::kSqliteA);
  TestTable to(kind == DatabaseKind::SQLite ? folder.sqlite(OdbcTestFolder::kSqliteB)
                                            : folder.database(kind),
               "KT_BINS_TO");
  // A recursive CTE gives K from 1 to 450 in SQLite.
  const char* rows =
      "WITH RECURSIVE N(K) AS (SELECT 1 UNION ALL SELECT K + 1 FROM N WHERE K < 450) ";
  // Every seventh key gets NULL and the others a random blob of 1 + K % 40 bytes, that is 1 to 40,
  // so sizes vary between executions of one statement.
  ASSERT_EQ(execSql(from, {"CREATE TABLE A (K INTEGER, B BLOB)",
                           std::string("INSERT INTO A ") + rows +
                               "SELECT K, CASE WHEN K % 7 = 0 THEN NULL ELSE "
                               "randomblob(1 + K % 40) END FROM N"}),
            "");
  const char* type = kind == DatabaseKind::PostgreSQL ? "bytea" : "BLOB";
  ASSERT_EQ(execSql(to.db(), {"CREATE TABLE " + to.sqlName() + " (" + named(kind, "K") +
                              " INTEGER, " + named(kind, "B") + " " + type + ")"}),
            "");
  ASSERT_TRUE(engine.load("COPYDEFINITION: BI\n  FROM " + connectionPart(from) + " TABLE=A\n  TO " +
                          connectionPart(to.db()) + " TABLE='" + to.name() + "' UPDATE=KEYS" +
                          quoteOption(kind) + "\n  COPY K KEY=YES\n  COPY B\n"))
      << engine.transcript();
  const std::string b = named(kind, "B");
  const std::string asHex = kind == DatabaseKind::PostgreSQL ? "encode(" + b + ", 'hex')"
                            : kind == DatabaseKind::MariaDB  ? "LOWER(HEX(" + b + "))"
                                                             : "lower(hex(" + b + "))";
  // The CASE keeps a NULL blob NULL in both images; SQLite's hex(NULL) is an empty string, which
  // would not match the other side's NULL.
  auto sourceImage = [&] {
    return tableImage(from,
                      "SELECT K, CASE WHEN B IS NOT NULL THEN lower(hex(B)) END FROM A "
                      "ORDER BY K");
  };
  auto targetImage = [&] {
    return tableImage(to.db(), "SELECT " + named(kind, "K") + ", CASE WHEN " + b +
                                   " IS NOT NULL THEN " + asHex + " END FROM " + to.sqlName() +
                                   " ORDER BY " + named(kind, "K"));
  };
  // The first run inserts all 450 rows.
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  EXPECT_EQ(targetImage(), sourceImage());
  // Every row whose K % 7 is not 3 gets a new blob of 2 to 31 bytes, so rows that were NULL (K % 7
  // = 0) now hold one, while rows with K % 7 = 3 keep their value; the next run updates many rows
  // through one keyed UPDATE.
  ASSERT_EQ(execSql(from, {"UPDATE A SET B = randomblob(2 + K % 30) WHERE K % 7 <> 3"}), "");
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  EXPECT_EQ(targetImage(), sourceImage());
  // A third run over unchanged data must report no change, which also requires the updated blobs
  // to compare equal byte for byte.
  ASSERT_TRUE(engine.runAll()) << engine.transcript();
  EXPECT_TRUE(engine.hasLine(kNothingChanged, Normal)) << engine.transcript();
}

// One instance per database kind, named after it.
INSTANTIATE_TEST_SUITE_P(Drivers, BinaryTest, ::testing::ValuesIn(allDatabaseKinds()),
                         [](const auto& info) { return databaseKindName(info.param); });

}  // namespace
}  // namespace kestrel::test
