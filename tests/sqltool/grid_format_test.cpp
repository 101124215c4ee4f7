// How the grid shows values: the formats by buffer type, the decimal point
// rule, and what the three drivers deliver for the types they report
// differently.

#include "sqltool/grid_format.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <functional>
#include <string>
#include <vector>

#include "odbc_test_folder.h"
#include "sqltool/connection_document.h"

namespace kestrel {
namespace {

// Builds a column named "c" with the given type and precision (default 10), lets completeBinding
// fill in the rest, and constructs the value from it; the EXPECT fails the test if the type is
// rejected.
BoundValue valueOf(int16_t sqlType, int32_t precision = 10) {
  ColumnDescription description;
  description.name = "c";
  description.sqlType = sqlType;
  description.precision = precision;
  EXPECT_TRUE(completeBinding(description));
  return BoundValue(description);
}

// `name` becomes the instance's test name, `set` writes the value, and `shown` is the text the
// grid must produce.
struct FormatCase {
  const char* name;
  int16_t sqlType;
  std::function<void(BoundValue&)> set;
  std::string shown;
};

class GridFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(GridFormat, ShowsTheValue) {
  BoundValue value = valueOf(GetParam().sqlType);
  GetParam().set(value);
  EXPECT_EQ(formatGridValue(value), GetParam().shown);
}

// Doubles appear right-aligned in 24 characters with six digits after the point and an E exponent:
// 1234.5 gives 1.234500E+03 after 12 spaces, and -0.25 gives -2.500000E-01 after 11.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridFormat,
    testing::Values(
        FormatCase{"Null", SQL_INTEGER, [](BoundValue& v) { v.setNull(); }, "[NULL]"},
        FormatCase{"NullText", SQL_VARCHAR, [](BoundValue& v) { v.setNull(); }, "[NULL]"},
        FormatCase{"Text", SQL_VARCHAR, [](BoundValue& v) { v.setText("a b "); }, "a b "},
        FormatCase{"Integer", SQL_INTEGER, [](BoundValue& v) { v.setLong(-42); }, "-42"},
        FormatCase{"Short", SQL_SMALLINT, [](BoundValue& v) { v.setLong(7); }, "7"},
        FormatCase{"Double", SQL_DOUBLE, [](BoundValue& v) { v.setDouble(1234.5); },
                   "            1.234500E+03"},
        FormatCase{"NegativeReal", SQL_REAL, [](BoundValue& v) { v.setDouble(-0.25); },
                   "           -2.500000E-01"},
        FormatCase{"Date", SQL_DATE,
                   [](BoundValue& v) {
                     // Year 999 is padded to four digits.
                     v.setDate({999, 2, 3});
                   },
                   "0999-02-03"},
        FormatCase{"Time", SQL_TIME,
                   [](BoundValue& v) {
                     v.setTime({7, 8, 9});
                   },
                   "07:08:09"},
        FormatCase{"TimestampNineDigits", SQL_TIMESTAMP,
                   [](BoundValue& v) {
                     // The last field is the fraction in nanoseconds, always shown as nine digits:
                     // 120 becomes .000000120.
                     v.setTimestamp({2024, 1, 2, 3, 4, 5, 120});
                   },
                   "2024-01-02 03:04:05.000000120"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// 1500 characters in a column of precision 2000 are cut to kMaxGridCellLength characters.
TEST(GridFormat, CutsTextToTheCellLimit) {
  BoundValue value = valueOf(SQL_VARCHAR, 2000);
  value.setText(std::string(1500, 'y'));
  EXPECT_EQ(formatGridValue(value), std::string(kMaxGridCellLength, 'y'));
  // A character that a driver's buffer cut at its end is left out whole.
  EXPECT_EQ(firstCharacters("a\u00e9\xC3", 5), "a\u00e9");
  EXPECT_EQ(firstCharacters("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9");
}

TEST(GridFormat, DatesTimesAndNumbersFromTheDriversText) {
  // chooseGridBinding picks the binding and setText stores the driver's own text, so these cases
  // cover values parsed from text for display.
  auto shown = [](int16_t sqlType, const std::string& text) {
    ColumnDescription d;
    d.sqlType = sqlType;
    EXPECT_TRUE(chooseGridBinding(d));
    BoundValue value(d);
    value.setText(text);
    return formatGridValue(value);
  };
  // The fraction .5 becomes nine digits, and a date-only timestamp gets midnight.
  EXPECT_EQ(shown(SQL_TIMESTAMP, "2024-01-02 03:04:05.5"), "2024-01-02 03:04:05.500000000");
  EXPECT_EQ(shown(SQL_TIMESTAMP, "2024-01-02"), "2024-01-02 00:00:00.000000000");
  // Text that does not parse is shown in brackets with its kind and the original text, rather than
  // being dropped.
  EXPECT_EQ(shown(SQL_TIMESTAMP, "infinity"), "[not a timestamp: 'infinity']");
  EXPECT_EQ(shown(SQL_DATE, "2024-13-01"), "[not a date: '2024-13-01']");
  // A negative time of more than 24 hours is kept as given, as with MariaDB's TIME below.
  EXPECT_EQ(shown(SQL_TIME, "-838:59:59"), "-838:59:59");
  // Text beyond the double range is reported, while the most negative finite double is formatted
  // normally.
  EXPECT_EQ(shown(SQL_DOUBLE, "1e999"), "[beyond double: '1e999']");
  EXPECT_EQ(shown(SQL_DOUBLE, "-1.79769313486232e+308"), "          -1.797693E+308");
  EXPECT_EQ(shown(SQL_REAL, "x"), "[not a number: 'x']");
}

// dropDecimalPoint turns a trailing point into a leading space, so the width stays the same:
// "123." becomes " 123", "  -3." becomes "   -3", and "." becomes " "; a point followed by digits
// stays.
TEST(DecimalPoint, MovesATrailingPointOutAndLeavesSignsAlone) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"123.", " 123"}, {"-12.", " -12"}, {"12.5", "12.5"}, {"  -3.", "   -3"}, {".", " "}};
  for (const auto& [fetched, shown] : cases) {
    BoundValue value = valueOf(SQL_DECIMAL, 8);
    value.setText(fetched);
    dropDecimalPoint(value);
    EXPECT_EQ(formatGridValue(value), shown) << "fetched '" << fetched << "'";
  }
}

// Keeps only messages of kind 3, the error kind, so a test can check that nothing failed while
// values were read.
struct NullSink final : LineSink {
  std::vector<std::string> errors;
  void addLine(const std::string& message, int kind) override {
    if (kind == 3) errors.push_back(message);
  }
};

class DriverTypes : public testing::TestWithParam<test::DatabaseKind> {};

// Wide character types (MariaDB reports them), DECIMAL (a character column to
// SQLite, NUMERIC to PostgreSQL, DECIMAL to MariaDB), BIT and timestamp
// fractions, each as the grid shows it.
TEST_P(DriverTypes, ShowTheValuesAsTheGridDoes) {
  KESTREL_REQUIRE_DATABASE(GetParam());
  test::OdbcTestFolder folder;
  test::TestDatabase db = folder.database(GetParam());
  // SQLite reads the folder's own SQLite file instead of folder.database.
  if (GetParam() == test::DatabaseKind::SQLite) db = folder.sqlite(folder.kSqliteA);
  // A fresh table name per run; the table is dropped at the end.
  const std::string table = test::uniqueTableName("wgt_types");
  const bool postgres = GetParam() == test::DatabaseKind::PostgreSQL;
  const bool mariadb = GetParam() == test::DatabaseKind::MariaDB;
  // Each database gets column types it accepts: PostgreSQL gets VARCHAR and BOOLEAN, MariaDB gets
  // BIT(1) and DATETIME(6), and the others get NVARCHAR, BIT and TIMESTAMP. One row holds values,
  // the other only NULLs.
  ASSERT_EQ(
      test::execSql(db, {"CREATE TABLE " + table + " (n " +
                             (postgres ? "VARCHAR(10)" : "NVARCHAR(10)") + ", d DECIMAL(8,3), b " +
                             (postgres  ? "BOOLEAN"
                              : mariadb ? "BIT(1)"
                                        : "BIT") +
                             ", ts " +
                             (mariadb    ? "DATETIME(6)"
                              : postgres ? "TIMESTAMP(6)"
                                         : "TIMESTAMP") +
                             ")",
                         "INSERT INTO " + table +
                             " VALUES ('Ünï', -12.5, TRUE, '2024-01-02 03:04:05.123456')",
                         "INSERT INTO " + table + " VALUES (NULL, NULL, NULL, NULL)"}),
      "");
  NullSink sink;
  ConnectionDocument document(sink);
  ASSERT_TRUE(document.open(db.dsn, db.user, db.password)) << document.lastError();
  ASSERT_TRUE(document.execute("SELECT n, d, b, ts FROM " + table + " ORDER BY n DESC"))
      << document.lastError();
  // bindResult returns the column names in select order.
  EXPECT_EQ(document.bindResult(), (std::vector<std::string>{"n", "d", "b", "ts"}));
  std::vector<std::string> cells;
  bool finished = false;
  // Up to 10 rows are asked for; two come back and `finished` is set. The cells are flat, four per
  // row.
  EXPECT_EQ(document.fetchRows(10, cells, finished), 2u);
  EXPECT_TRUE(finished);
  // SQLite keeps the decimal as the text it was given.
  const std::string decimal = GetParam() == test::DatabaseKind::SQLite ? "-12.5" : "-12.500";
  const std::vector<std::string> nulls(4, "[NULL]");
  std::vector<std::string> first(cells.begin(), cells.begin() + 4);
  std::vector<std::string> second(cells.begin() + 4, cells.end());
  if (first == nulls) std::swap(first, second);  // NULLs sort first or last by database
  EXPECT_EQ(first,
            (std::vector<std::string>{"Ünï", decimal, "1", "2024-01-02 03:04:05.123456000"}));
  EXPECT_EQ(second, nulls);
  // The streamed front() is evaluated only when the expectation fails, so an empty vector is never
  // touched.
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  test::execSql(db, {"DROP TABLE " + table});
}

// One instance per database kind, each named by databaseKindName.
INSTANTIATE_TEST_SUITE_P(AllDrivers, DriverTypes, testing::ValuesIn(test::allDatabaseKinds()),
                         [](const auto& info) { return test::databaseKindName(info.param); });

// An empty `setUp` means the SELECT uses literals only, and then no table is dropped afterwards.
struct StoredValuesCase {
  const char* name;
  test::DatabaseKind kind;
  std::vector<std::string> setUp;  // "%t" stands for the table's name
  std::string select;
  std::vector<std::string> shown;
};

// Replaces every "%t" with the table name.
std::string withTable(std::string text, const std::string& table) {
  for (size_t at; (at = text.find("%t")) != std::string::npos;) text.replace(at, 2, table);
  return text;
}

// 1000 copies of é, two bytes each in UTF-8: 1000 characters in 2000 bytes.
const std::string kAccents1000 = [] {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "\u00e9";
  return text;
}();

class StoredValues : public testing::TestWithParam<StoredValuesCase> {};

// Values the drivers deliver that a typed fetch would show wrong or not at
// all, each shown as the database holds it.
TEST_P(StoredValues, AreShownAsStored) {
  const StoredValuesCase& c = GetParam();
  KESTREL_REQUIRE_DATABASE(c.kind);
  test::OdbcTestFolder folder;
  test::TestDatabase db = folder.database(c.kind);
  if (c.kind == test::DatabaseKind::SQLite) db = folder.sqlite(folder.kSqliteA);
  const std::string table = test::uniqueTableName("wgt_stored");
  std::vector<std::string> setUp;
  for (const std::string& statement : c.setUp) setUp.push_back(withTable(statement, table));
  ASSERT_EQ(test::execSql(db, setUp), "");
  NullSink sink;
  ConnectionDocument document(sink);
  ASSERT_TRUE(document.open(db.dsn, db.user, db.password)) << document.lastError();
  ASSERT_TRUE(document.execute(withTable(c.select, table))) << document.lastError();
  // A single row is expected, so the column count equals the number of expected cells.
  EXPECT_EQ(document.bindResult().size(), c.shown.size());
  std::vector<std::string> cells;
  bool finished = false;
  EXPECT_EQ(document.fetchRows(10, cells, finished), 1u);
  EXPECT_EQ(cells, c.shown);
  // Values that come back converted must neither mark the fetch as failed nor log an error.
  EXPECT_FALSE(document.fetchFailed());
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  if (!c.setUp.empty()) test::execSql(db, {"DROP TABLE " + table});
}

using K = test::DatabaseKind;
// Binary values show as upper-case hex while the columns after them are still read; 64-bit
// integers and the largest double keep their value; a date column holding 'abc' is reported; and
// text is cut by characters: 1000 é stay whole, while 2000 é are cut to 1048.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredValues,
    testing::Values(
        StoredValuesCase{"SqliteBinaryAsHexAndTheColumnsAfterIt",
                         K::SQLite,
                         {},
                         "SELECT x'00ff41' AS b, 'after' AS c",
                         {"00FF41", "after"}},
        StoredValuesCase{"SqliteIntegersBeyond32Bits",
                         K::SQLite,
                         {"CREATE TABLE %t (i INTEGER, j INTEGER)",
                          "INSERT INTO %t VALUES (3000000000, 9223372036854775807)"},
                         "SELECT i, j FROM %t",
                         {"3000000000", "9223372036854775807"}},
        StoredValuesCase{"SqliteLargestDoubleAndADateThatIsNone",
                         K::SQLite,
                         {"CREATE TABLE %t (d DOUBLE, dt DATE)",
                          "INSERT INTO %t VALUES (1.7976931348623157e308, 'abc')"},
                         "SELECT d, dt FROM %t",
                         {"           1.797693E+308", "[not a date: 'abc']"}},
        StoredValuesCase{"SqliteTextCutAtCharactersNotBytes",
                         K::SQLite,
                         {"CREATE TABLE %t (a VARCHAR(2000), b VARCHAR(2000))",
                          "INSERT INTO %t VALUES ('" + kAccents1000 + "', '" + kAccents1000 +
                              kAccents1000 + "')"},
                         "SELECT a, b FROM %t",
                         {kAccents1000, kAccents1000 + kAccents1000.substr(0, 48)}},
        StoredValuesCase{"PostgreSqlByteaBigintAndLargestDouble",
                         K::PostgreSQL,
                         {},
                         "SELECT '\\x00ff41'::bytea AS b, 9223372036854775807::bigint AS i, "
                         "1.7976931348623157e308::float8 AS d, 'after' AS c",
                         {"00FF41", "9223372036854775807", "           1.797693E+308", "after"}},
        StoredValuesCase{"MariaDbTimeBeyondADay",
                         K::MariaDB,
                         {"CREATE TABLE %t (t TIME, n TIME, b VARBINARY(4))",
                          "INSERT INTO %t VALUES ('838:59:59', '-01:02:03', x'00ff41')"},
                         "SELECT t, n, b FROM %t",
                         {"838:59:59", "-01:02:03", "00FF41"}}),
    [](const testing::TestParamInfo<StoredValuesCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrel
