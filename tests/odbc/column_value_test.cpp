// Buffers, conversions, comparison and rendering of column values. These need
// no database: a BoundValue is filled exactly as a fetch would leave it.

#include "odbc/column_value.h"

#include <gtest/gtest.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace kestrel {
namespace {

// Tests the column-value layer without a database: small builders turn an SQL type into a
// ColumnDescription, let completeBinding choose the C buffer type and length, wrap it in a
// BoundValue and fill it through a typed setter, as a fetch would. show() reads a value back
// through the typed getters, so expectations do not depend on renderValue. Parameterised tables
// then drive binding choice, decimal normalisation, convertValue, valuesEqual and convertFitting,
// and each row is named through PrintTo and the name lambda. Every builder expects completeBinding
// to succeed, so a type it rejects fails the test that asked for it.
BoundValue makeValue(int sqlType, int precision = 10, bool nullable = false) {
  ColumnDescription d;
  d.name = "C";
  d.sqlType = static_cast<int16_t>(sqlType);
  d.precision = precision;
  d.nullable = nullable;
  // The SQL type is streamed into the failure message, so an unsupported builder type is named in
  // the report.
  EXPECT_TRUE(completeBinding(d)) << sqlType;
  return BoundValue(d);
}

// The default precision of 40 gives a 160-byte VARCHAR buffer under the four-bytes-per-character
// rule in the binding table, room for the texts used here.
BoundValue textValue(const std::string& text, int precision = 40) {
  BoundValue v = makeValue(SQL_VARCHAR, precision);
  v.setText(text);
  return v;
}
// The SQL type chooses the buffer: SQL_INTEGER binds a 4-byte long, SQL_SMALLINT a short,
// SQL_TINYINT and SQL_BIT one byte, and setLong writes into whichever was chosen.
BoundValue longValue(int32_t n, int sqlType = SQL_INTEGER) {
  BoundValue v = makeValue(sqlType);
  v.setLong(n);
  return v;
}
// SQL_REAL binds a float, so setDouble narrows there; the default SQL_DOUBLE keeps the value as
// given.
BoundValue doubleValue(double x, int sqlType = SQL_DOUBLE) {
  BoundValue v = makeValue(sqlType);
  v.setDouble(x);
  return v;
}
BoundValue dateValue(int y, int m, int d) {
  BoundValue v = makeValue(SQL_DATE);
  v.setDate({y, m, d});
  return v;
}
BoundValue timeValue(int h, int m, int s) {
  BoundValue v = makeValue(SQL_TIME);
  v.setTime({h, m, s});
  return v;
}
// Fields left out of a TimestampValue brace list become zero, which several rows below use to
// write a midnight.
BoundValue timestampValue(TimestampValue t) {
  BoundValue v = makeValue(SQL_TIMESTAMP);
  v.setTimestamp(t);
  return v;
}
// Precision 38 binds 40 bytes of text (precision plus sign and point), enough for the 30-digit
// decimals compared below.
BoundValue decimalValue(const std::string& text) {
  BoundValue v = makeValue(SQL_DECIMAL, 38);
  v.setText(text);
  return v;
}
// SQL_BIGINT binds as 20 characters of text, so its value is set and read as text rather than
// through setLong.
BoundValue bigintValue(const std::string& text) {
  BoundValue v = makeValue(SQL_BIGINT);
  v.setText(text);
  return v;
}
// Built nullable before setNull; afterwards the indicator holds -1, as the truncation test checks.
BoundValue nullValue(int sqlType = SQL_VARCHAR) {
  BoundValue v = makeValue(sqlType, 10, true);
  v.setNull();
  return v;
}

// The value in a form independent of renderValue, for expectations.
std::string show(const BoundValue& v) {
  // Checked before any getter, so a NULL of any type shows the same whatever bytes its buffer
  // holds.
  if (v.isNull()) return "NULL";
  char text[100];
  std::string s;
  int32_t n;
  double x;
  DateValue d;
  TimeValue t;
  TimestampValue ts;
  // Each getter refuses other buffer types and leaves its output alone, so the first that succeeds
  // identifies the buffer; text is quoted so '5' stays distinct from the number 5. getLong also
  // accepts short, tiny-integer and bit buffers, which all show as plain integers.
  if (v.getText(s)) return "'" + s + "'";
  if (v.getLong(n)) return std::to_string(n);
  if (v.getDouble(x)) {
    // %g drops trailing zeros, so 7.0 shows as 7 and infinity as inf; this differs from
    // doubleToText, which writes twelve as 12.
    std::snprintf(text, sizeof text, "%g", x);
    return text;
  }
  if (v.getDate(d)) {
    std::snprintf(text, sizeof text, "d %04d-%02d-%02d", d.year, d.month, d.day);
    return text;
  }
  if (v.getTime(t)) {
    std::snprintf(text, sizeof text, "t %02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
  }
  if (v.getTimestamp(ts)) {
    // The fraction is printed as nine digits of nanoseconds, so 500000000 shows as .500000000.
    std::snprintf(text, sizeof text, "ts %04d-%02d-%02d %02d:%02d:%02d.%09u", ts.year, ts.month,
                  ts.day, ts.hour, ts.minute, ts.second, ts.fraction);
    return text;
  }
  // Reached only when no getter accepts the buffer type.
  return "?";
}

// One row of the binding table: the column's SQL type and declared precision, and the C type,
// length and buffer size that completeBinding and BoundValue are expected to produce.
struct BindingCase {
  int sqlType;
  int precision;
  int bindingType;
  int bindingLength;
  size_t bufferSize;
};

// Lets gtest name a failing row by its SQL type and precision instead of dumping the struct's
// bytes.
void PrintTo(const BindingCase& c, std::ostream* out) {
  *out << "SQL type " << c.sqlType << " precision " << c.precision;
}

class BindingRuleTest : public ::testing::TestWithParam<BindingCase> {};

TEST_P(BindingRuleTest, ChoosesBufferTypeAndLength) {
  const BindingCase& c = GetParam();
  ColumnDescription d;
  d.sqlType = static_cast<int16_t>(c.sqlType);
  d.precision = c.precision;
  ASSERT_TRUE(completeBinding(d));
  EXPECT_EQ(d.bindingType, c.bindingType);
  EXPECT_EQ(d.bindingLength, c.bindingLength);
  // The table expects bufferSize one byte above bindingLength for character bindings (the
  // terminator) and equal to it for numeric, date and binary bindings.
  EXPECT_EQ(BoundValue(d).bufferSize(), static_cast<SQLLEN>(c.bufferSize));
}

// Character lengths are capped at 32767 bytes: precision 8190 gives 4 * 8190 = 32760, but 8192
// would give 32768 and is cut to 32767, the same length an unknown precision of 0 and binary
// columns of unknown or large size receive. Wide SQL types still bind as narrow SQL_C_CHAR, and
// BIGINT binds as 20 characters of text, 19 digits and a sign.
INSTANTIATE_TEST_SUITE_P(
    AllSupportedTypes, BindingRuleTest,
    // Four bytes per declared character: UTF-8 text of the full width fits.
    ::testing::Values(BindingCase{SQL_CHAR, 10, SQL_C_CHAR, 40, 41},
                      BindingCase{SQL_VARCHAR, 40, SQL_C_CHAR, 160, 161},
                      BindingCase{SQL_LONGVARCHAR, 8190, SQL_C_CHAR, 32760, 32761},
                      BindingCase{SQL_LONGVARCHAR, 8192, SQL_C_CHAR, 32767, 32768},
                      // Wide types, as the MariaDB driver reports its character columns.
                      BindingCase{SQL_WCHAR, 5, SQL_C_CHAR, 20, 21},
                      BindingCase{SQL_WVARCHAR, 10, SQL_C_CHAR, 40, 41},
                      // TEXT columns: precision unknown (0) or beyond the 16-bit length.
                      BindingCase{SQL_WLONGVARCHAR, 65535, SQL_C_CHAR, 32767, 32768},
                      BindingCase{SQL_LONGVARCHAR, 0, SQL_C_CHAR, 32767, 32768},
                      // Decimal text needs room for the sign and point, and its terminator.
                      BindingCase{SQL_NUMERIC, 8, SQL_C_CHAR, 10, 11},
                      BindingCase{SQL_DECIMAL, 20, SQL_C_CHAR, 22, 23},
                      BindingCase{SQL_INTEGER, 10, SQL_C_LONG, 4, 4},
                      BindingCase{SQL_SMALLINT, 5, SQL_C_SHORT, 2, 2},
                      BindingCase{SQL_FLOAT, 15, SQL_C_DOUBLE, 8, 8},
                      BindingCase{SQL_DOUBLE, 15, SQL_C_DOUBLE, 8, 8},
                      BindingCase{SQL_REAL, 7, SQL_C_FLOAT, 4, 4},
                      BindingCase{SQL_DATE, 10, SQL_C_DATE, 6, 6},
                      BindingCase{SQL_TIME, 8, SQL_C_TIME, 6, 6},
                      BindingCase{SQL_TIMESTAMP, 26, SQL_C_TIMESTAMP, 16, 16},
                      BindingCase{SQL_BIT, 1, SQL_C_BIT, 1, 1},
                      BindingCase{SQL_TINYINT, 3, SQL_C_TINYINT, 1, 1},
                      BindingCase{SQL_BIGINT, 19, SQL_C_CHAR, 20, 21},
                      BindingCase{SQL_BINARY, 16, SQL_C_BINARY, 16, 16},
                      BindingCase{SQL_VARBINARY, 0, SQL_C_BINARY, 32767, 32767},
                      BindingCase{SQL_LONGVARBINARY, 100000, SQL_C_BINARY, 32767, 32767}));

// A type without a binding makes completeBinding return false and leaves the description as it
// was: bindingType keeps the 77 placed there beforehand.
TEST(BindingRule, RejectsTypesWithoutBinding) {
  for (int type : {SQL_GUID, 91, 93, 0, -150}) {
    ColumnDescription d;
    d.sqlType = static_cast<int16_t>(type);
    d.bindingType = 77;
    EXPECT_FALSE(completeBinding(d)) << type;
    EXPECT_EQ(d.bindingType, 77);
  }
}

// A getter or setter used on a buffer of another type returns false and leaves both the buffer and
// its output argument as they were; the sentinel values 99, "untouched", 7 and the date are
// checked afterwards for that.
TEST(Accessors, RefuseBuffersOfAnotherType) {
  BoundValue text = textValue("5");
  BoundValue number = longValue(5);
  int32_t n = 99;
  std::string s = "untouched";
  double x = 7;
  DateValue d{2000, 2, 3};
  EXPECT_FALSE(text.getLong(n));
  EXPECT_FALSE(number.getText(s));
  EXPECT_FALSE(number.getDouble(x));
  EXPECT_FALSE(number.getDate(d));
  EXPECT_FALSE(text.setLong(1));
  EXPECT_FALSE(number.setBytes("1", 1));
  EXPECT_FALSE(makeValue(SQL_DATE).setTime({1, 2, 3}));
  EXPECT_EQ(n, 99);
  EXPECT_EQ(s, "untouched");
  EXPECT_EQ(x, 7);
  EXPECT_EQ(d, (DateValue{2000, 2, 3}));
}

// setBytes copies at most the buffer's length and blank-pads the rest of a character buffer, but
// the indicator records the bytes kept, not the padded width.
TEST(Accessors, SetBytesCutsAndBlankPadsWithTheRealLength) {
  BoundValue v = makeValue(SQL_CHAR, 2);  // 8 bytes
  // Ten bytes into eight: the last two are dropped and the indicator says 8.
  ASSERT_TRUE(v.setBytes("abcdefghij", 10));
  EXPECT_EQ(v.indicator(), 8);
  EXPECT_EQ(show(v), "'abcdefgh'");
  ASSERT_TRUE(v.setBytes("ab", 2));
  EXPECT_EQ(v.indicator(), 2);
  // Two bytes kept, six blanks after them in the buffer, and the indicator still 2.
  EXPECT_EQ(std::string(v.data(), 8), "ab      ");
  // A negative length is taken as zero: an empty value, not a failure.
  ASSERT_TRUE(v.setBytes("xyz", -3));
  EXPECT_EQ(v.indicator(), 0);
  EXPECT_EQ(show(v), "''");

  // A binary buffer takes the bytes as given; only the two written bytes and the indicator are
  // checked.
  BoundValue binary = makeValue(SQL_BINARY, 4);
  ASSERT_TRUE(binary.setBytes("\x01\x02", 2));
  EXPECT_EQ(std::string(binary.data(), 2), "\x01\x02");
  EXPECT_EQ(binary.indicator(), 2);
}

TEST(Accessors, IntegerWidths) {
  int32_t n = 0;
  int16_t s = 0;
  BoundValue wide = longValue(70000);
  // getShort on a 4-byte buffer keeps the low 16 bits: 70000 - 65536 = 4464.
  ASSERT_TRUE(wide.getShort(s));
  EXPECT_EQ(s, 4464);  // low 16 bits

  // A short buffer widens to int32 with its sign kept.
  BoundValue shortValue = longValue(-2, SQL_SMALLINT);
  ASSERT_TRUE(shortValue.getLong(n));
  EXPECT_EQ(n, -2);

  // SQL_C_TINYINT is a signed byte (drivers deliver TINYINT -5 as 0xFB);
  // a bit is 0 or 1 either way.
  BoundValue tiny = longValue(-5, SQL_TINYINT);
  ASSERT_TRUE(tiny.getLong(n));
  EXPECT_EQ(n, -5);
  BoundValue bit = longValue(1, SQL_BIT);
  ASSERT_TRUE(bit.getLong(n));
  EXPECT_EQ(n, 1);
  // A bit occupies one byte, so its indicator is 1.
  EXPECT_EQ(bit.indicator(), 1);
}

TEST(Accessors, RealBuffersNarrowAndWiden) {
  BoundValue real = doubleValue(1.5, SQL_REAL);
  double x = 0;
  // A float holds 1.5 exactly, so widening back to double compares equal without tolerance.
  ASSERT_TRUE(real.getDouble(x));
  EXPECT_EQ(x, 1.5);
  ASSERT_TRUE(real.setDouble(1e300));  // beyond float: infinity, not undefined behaviour
  ASSERT_TRUE(real.getDouble(x));
  EXPECT_TRUE(std::isinf(x));
}

TEST(Accessors, TruncatedValuesAreDetectedAndNeverReadBeyondTheBuffer) {
  BoundValue v = makeValue(SQL_VARCHAR, 1);  // 4 bytes
  v.setText("abcd");
  *v.odbcIndicator() = 100000;  // as a fetch of a longer value leaves it
  // An indicator larger than the buffer marks truncation, yet show still reads only the 4 bytes
  // the buffer has.
  EXPECT_TRUE(v.truncated());
  EXPECT_EQ(show(v), "'abcd'");
  *v.odbcIndicator() = SQL_NO_TOTAL;
  // SQL_NO_TOTAL, a length the driver could not report, also counts as truncated.
  EXPECT_TRUE(v.truncated());
  // setText rewrites the indicator, which clears the truncation.
  v.setText("ab");
  EXPECT_FALSE(v.truncated());
  v.setNull();
  EXPECT_FALSE(v.truncated());
  // setNull stores -1 (SQL_NULL_DATA) in the indicator, and a NULL is never reported as truncated.
  EXPECT_EQ(v.indicator(), -1);
}

// The text as a fetch leaves it and the text expected after normaliseDecimalText rewrites it.
struct DecimalCase {
  std::string fetched;
  std::string normalised;
};

void PrintTo(const DecimalCase& c, std::ostream* out) { *out << '"' << c.fetched << '"'; }

class DecimalNormalisationTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalNormalisationTest, RewritesInPlace) {
  // Precision 8 binds 10 bytes of text, enough for the longest fetched string in the table.
  BoundValue v = makeValue(SQL_DECIMAL, 8);
  v.setText(GetParam().fetched);
  normaliseDecimalText(v);
  EXPECT_EQ(show(v), "'" + GetParam().normalised + "'");
}

// The rewrite keeps the text's length: the sign moves to the front, the digits move right into the
// place of a dropped trailing point, a plus sign is dropped, and every freed place becomes a zero,
// so "  -12." (six characters) turns into "-00012" and " +5" into "005". Texts with digits after
// the point, and the empty text, stay as they are.
INSTANTIATE_TEST_SUITE_P(Cases, DecimalNormalisationTest,
                         ::testing::Values(DecimalCase{"  -12.", "-00012"},
                                           DecimalCase{"  -3.", "-0003"},
                                           DecimalCase{"12.5", "12.5"},
                                           DecimalCase{"-12.500", "-12.500"},
                                           DecimalCase{" +5", "005"}, DecimalCase{"  7", "007"},
                                           DecimalCase{"7.", "07"}, DecimalCase{"", ""}));

// A NULL stays NULL; a truncated value is rewritten only within its 4-byte buffer, so "  1."
// becomes "0001" though the indicator claims 50 bytes.
TEST(DecimalNormalisation, LeavesNullAndTruncatedValuesSafe) {
  BoundValue null = nullValue(SQL_DECIMAL);
  normaliseDecimalText(null);
  EXPECT_TRUE(null.isNull());

  BoundValue cut = makeValue(SQL_DECIMAL, 2);  // 4 bytes
  cut.setText("  1.");
  *cut.odbcIndicator() = 50;
  normaliseDecimalText(cut);
  EXPECT_EQ(std::string(cut.data(), 4), "0001");
}

// Missing or unreadable fields take defaults: 1900-01-01 for a date without digits, month and day
// 1, time 00:00:00. Numbers are taken in order whatever the separator, so "03.04.1998" gives year
// 3. The fraction is read as nanoseconds: ".5" is 500000000, ".123" is 123000000, and digits past
// the ninth are dropped.
TEST(NumberFields, ReadDatesTimesAndTimestampsOutOfText) {
  EXPECT_EQ(readDateFields("1997-2-3"), (DateValue{1997, 2, 3}));
  EXPECT_EQ(readDateFields("abc"), (DateValue{1900, 1, 1}));
  EXPECT_EQ(readDateFields("2001"), (DateValue{2001, 1, 1}));
  EXPECT_EQ(readDateFields("03.04.1998"), (DateValue{3, 4, 1998}));  // fields in order only
  EXPECT_EQ(readTimeFields("12:30"), (TimeValue{12, 30, 0}));
  EXPECT_EQ(readTimeFields(""), (TimeValue{0, 0, 0}));
  EXPECT_EQ(readTimestampFields("1997-01-28 13:05:00.5"),
            (TimestampValue{1997, 1, 28, 13, 5, 0, 500000000}));
  EXPECT_EQ(readTimestampFields("1997-01-28 13:05:00.123").fraction, 123000000u);
  EXPECT_EQ(readTimestampFields("1997-01-28 13:05:00.1234567891").fraction, 123456789u);
  EXPECT_EQ(readTimestampFields("1997-01-28"), (TimestampValue{1997, 1, 28, 0, 0, 0, 0}));
}

// Fixed notation with trailing fraction zeros removed but the point kept, so whole numbers end in
// a point. The second argument limits the result: with 6, 123.456 keeps only "123."; 1/3 gives
// fifteen significant digits; and 1e150, whose fixed form would need 151 digits, falls back to
// exponent form.
TEST(DoubleToText, FixedFormWithoutTrailingZeros) {
  EXPECT_EQ(doubleToText(12.0, 120), "12.");
  EXPECT_EQ(doubleToText(2.5, 120), "2.5");
  EXPECT_EQ(doubleToText(-0.25, 120), "-0.25");
  EXPECT_EQ(doubleToText(0.0, 120), "0.");
  EXPECT_EQ(doubleToText(1e20, 120), "100000000000000000000.");
  EXPECT_EQ(doubleToText(123.456, 6), "123.");
  EXPECT_EQ(doubleToText(1.0 / 3, 200), "0.333333333333333");
  // Too long for the fixed form: the exponent form keeps the value.
  EXPECT_EQ(doubleToText(1e150, 120), "1e+150");
}

// A pattern reaches printf only when it holds exactly one integer conversion with optional flags
// and width, besides literal text and "%%"; an empty or any other pattern gives plain decimal.
// "%99999d" is refused for its width and "%lld" for its length modifier, while "%ld" is accepted.
TEST(FormatPattern, OnlyOneLongConversionReachesPrintf) {
  EXPECT_EQ(formatLong("%05d", 42), "00042");
  EXPECT_EQ(formatLong("%ld", -7), "-7");
  EXPECT_EQ(formatLong("No. %-4d|", 7), "No. 7   |");
  EXPECT_EQ(formatLong("100%% %x", 255), "100% ff");
  EXPECT_EQ(formatLong("", 42), "42");
  // Anything else would read arguments that are not there: plain decimal.
  for (const char* unsafe : {"%s", "%n", "%d %d", "%f", "%*d", "%99999d", "text", "%", "%lld"})
    EXPECT_EQ(formatLong(unsafe, 42), "42") << unsafe;
}

// One row of the convertValue table: a builder for the source, the target's SQL type and
// nullability, the pattern used when a number becomes text, and the expected show() of the target.
struct ConversionCase {
  std::string name;
  std::function<BoundValue()> source;
  int targetType;
  bool nullable;
  std::string pattern;
  std::string expected;
};

void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

class ConvertValueTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConvertValueTest, WritesTheTargetBuffer) {
  const ConversionCase& c = GetParam();
  BoundValue source = c.source();
  // Precision 30 gives text targets 120 bytes, so no expected text in the table is cut.
  BoundValue target = makeValue(c.targetType, 30, c.nullable);
  convertValue(source, target, c.pattern);
  EXPECT_EQ(show(target), c.expected);
}

// Shared timestamp with a half-second fraction, used by the conversion, comparison, fitting and
// rendering tests.
const TimestampValue kStamp{1997, 1, 28, 13, 5, 0, 500000000};

// Conversions within a kind keep the value; text is parsed from its leading number ("  -42xyz"
// gives -42, "abc" gives 0) or read as date fields; doubles go to integers by truncation toward
// zero and clamp at 2147483647, under a pattern too (2.9 with "%03d" gives "002"). Between dates,
// times and numbers nothing carries over: a non-nullable target gets zero or the default
// 1900-01-01, a nullable one gets NULL. A NULL source gives NULL whatever the target.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertValueTest,
    ::testing::Values(
        ConversionCase{"TextToText", [] { return textValue("hello"); }, SQL_VARCHAR, false, "",
                       "'hello'"},
        ConversionCase{"TextToInteger", [] { return textValue("  -42xyz"); }, SQL_INTEGER, false,
                       "", "-42"},
        ConversionCase{"UnparseableTextToInteger", [] { return textValue("abc"); }, SQL_SMALLINT,
                       false, "", "0"},
        ConversionCase{"TextToDouble", [] { return textValue("3.75"); }, SQL_DOUBLE, false, "",
                       "3.75"},
        ConversionCase{"TextToDate", [] { return textValue("1997-2-3"); }, SQL_DATE, false, "",
                       "d 1997-02-03"},
        ConversionCase{"UnparseableTextToDate", [] { return textValue("abc"); }, SQL_DATE, false,
                       "", "d 1900-01-01"},
        ConversionCase{"TextToTime", [] { return textValue("12:30"); }, SQL_TIME, false, "",
                       "t 12:30:00"},
        ConversionCase{"TextToTimestamp", [] { return textValue("1997-01-28 13:05:00.5"); },
                       SQL_TIMESTAMP, false, "", "ts 1997-01-28 13:05:00.500000000"},
        ConversionCase{"IntegerToTextPlain", [] { return longValue(42); }, SQL_VARCHAR, false, "",
                       "'42'"},
        ConversionCase{"IntegerToTextPattern", [] { return longValue(42); }, SQL_CHAR, false,
                       "%05d", "'00042'"},
        ConversionCase{"SmallToInteger", [] { return longValue(-3, SQL_SMALLINT); }, SQL_INTEGER,
                       false, "", "-3"},
        ConversionCase{"IntegerToDouble", [] { return longValue(7); }, SQL_DOUBLE, false, "", "7"},
        ConversionCase{"DoubleToInteger", [] { return doubleValue(2.5); }, SQL_INTEGER, false, "",
                       "2"},
        ConversionCase{"NegativeDoubleToInteger", [] { return doubleValue(-2.5); }, SQL_INTEGER,
                       false, "", "-2"},
        ConversionCase{"HugeDoubleToInteger", [] { return doubleValue(1e12); }, SQL_INTEGER, false,
                       "", "2147483647"},
        ConversionCase{"DoubleToText", [] { return doubleValue(12.0); }, SQL_VARCHAR, false, "",
                       "'12.'"},
        ConversionCase{"DoubleToTextPattern", [] { return doubleValue(2.9); }, SQL_VARCHAR, false,
                       "%03d", "'002'"},
        ConversionCase{"RealToDouble", [] { return doubleValue(0.5, SQL_REAL); }, SQL_DOUBLE, false,
                       "", "0.5"},
        ConversionCase{"DateToText", [] { return dateValue(1997, 2, 3); }, SQL_VARCHAR, false, "",
                       "'1997-02-03'"},
        ConversionCase{"TimeToText", [] { return timeValue(13, 5, 0); }, SQL_VARCHAR, false, "",
                       "'13:05:00'"},
        ConversionCase{"TimestampToText", [] { return timestampValue(kStamp); }, SQL_VARCHAR, false,
                       "", "'1997-01-28 13:05:00.500000000'"},
        ConversionCase{"TimestampToNullableText", [] { return timestampValue(kStamp); },
                       SQL_VARCHAR, true, "", "'1997-01-28 13:05:00.500000000'"},
        ConversionCase{"DateToDate", [] { return dateValue(1997, 2, 3); }, SQL_DATE, false, "",
                       "d 1997-02-03"},
        ConversionCase{"TimestampToTimestamp", [] { return timestampValue(kStamp); }, SQL_TIMESTAMP,
                       false, "", "ts 1997-01-28 13:05:00.500000000"},
        ConversionCase{"DateToInteger", [] { return dateValue(1997, 2, 3); }, SQL_INTEGER, false,
                       "", "0"},
        ConversionCase{"DateToNullableInteger", [] { return dateValue(1997, 2, 3); }, SQL_INTEGER,
                       true, "", "NULL"},
        ConversionCase{"TimeToDouble", [] { return timeValue(1, 2, 3); }, SQL_DOUBLE, false, "",
                       "0"},
        ConversionCase{"DateToTimestamp", [] { return dateValue(1997, 2, 3); }, SQL_TIMESTAMP,
                       false, "", "ts 1900-01-01 00:00:00.000000000"},
        ConversionCase{"TimestampToNullableDate", [] { return timestampValue(kStamp); }, SQL_DATE,
                       true, "", "NULL"},
        ConversionCase{"IntegerToTime", [] { return longValue(5); }, SQL_TIME, false, "",
                       "t 00:00:00"},
        ConversionCase{"DoubleToNullableDate", [] { return doubleValue(5); }, SQL_DATE, true, "",
                       "NULL"},
        ConversionCase{"NullToText", [] { return nullValue(SQL_INTEGER); }, SQL_VARCHAR, false, "",
                       "NULL"},
        ConversionCase{"NullToInteger", [] { return nullValue(); }, SQL_INTEGER, false, "",
                       "NULL"}),
    [](const auto& info) { return info.param.name; });

// The 4-byte CHAR target takes the first four characters; a shorter text is blank-padded to the
// buffer while the indicator keeps its real length of 1.
TEST(ConvertValue, TextIsCutToTheTargetAndPaddedWithItsRealLength) {
  BoundValue target = makeValue(SQL_CHAR, 1);  // 4 bytes
  convertValue(textValue("abcdefgh"), target, "");
  EXPECT_EQ(show(target), "'abcd'");
  convertValue(textValue("x"), target, "");
  EXPECT_EQ(target.indicator(), 1);
  EXPECT_EQ(std::string(target.data(), 4), "x   ");
}

// Binding type 99 is one no getter accepts, so convertValue has nothing to read and writes
// nothing.
TEST(ConvertValue, UnknownSourceTypeLeavesTheTargetUntouched) {
  ColumnDescription odd;
  odd.bindingType = 99;
  odd.bindingLength = 4;
  BoundValue source(odd);
  BoundValue target = textValue("keep");
  convertValue(source, target, "");
  EXPECT_EQ(show(target), "'keep'");
}

// target comes first because valuesEqual is called with the value that arrived in the target
// column and then the source it came from; several rows hold only in one direction of types.
struct ComparisonCase {
  std::string name;
  std::function<BoundValue()> target;
  std::function<BoundValue()> source;
  bool equal;
};

void PrintTo(const ComparisonCase& c, std::ostream* out) { *out << c.name; }

class ValuesEqualTest : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(ValuesEqualTest, ComparesTargetWithSource) {
  EXPECT_EQ(valuesEqual(GetParam().target(), GetParam().source()), GetParam().equal);
}

// Text compares with text byte for byte, so case and trailing blanks count and "1.50" differs from
// "1.5". Text against a number, date or time is parsed and equals it only when the whole text
// parses, leading blanks allowed; an integer against a date never matches. Decimals compare as
// numbers, exponent, extra zeros and negative zero included, down to the last of 30 digits, and
// two NaNs count as equal.
INSTANTIATE_TEST_SUITE_P(
    Table, ValuesEqualTest,
    ::testing::Values(
        ComparisonCase{"NullAndNull", [] { return nullValue(); },
                       [] { return nullValue(SQL_INTEGER); }, true},
        ComparisonCase{"NullTarget", [] { return nullValue(); }, [] { return textValue(""); },
                       false},
        ComparisonCase{"NullSource", [] { return textValue(""); }, [] { return nullValue(); },
                       false},
        ComparisonCase{"SameText", [] { return textValue("ABC"); }, [] { return textValue("ABC"); },
                       true},
        ComparisonCase{"TextCase", [] { return textValue("abc"); }, [] { return textValue("ABC"); },
                       false},
        ComparisonCase{"TextTrailingBlank", [] { return textValue("ABC "); },
                       [] { return textValue("ABC"); }, false},
        ComparisonCase{"IntegerAgainstText", [] { return textValue("5"); },
                       [] { return longValue(5); }, true},
        ComparisonCase{"TextAgainstInteger", [] { return longValue(5); },
                       [] { return textValue(" 5"); }, true},
        ComparisonCase{"TextAgainstOtherInteger", [] { return longValue(6); },
                       [] { return textValue("5"); }, false},
        ComparisonCase{"IntegerAgainstDouble", [] { return doubleValue(5.0); },
                       [] { return longValue(5); }, true},
        ComparisonCase{"IntegerAgainstSmall", [] { return longValue(5, SQL_SMALLINT); },
                       [] { return longValue(5); }, true},
        // 5.7 never arrives in an integer column: the 5 there is another value.
        ComparisonCase{"DoubleAgainstInteger", [] { return longValue(5); },
                       [] { return doubleValue(5.7); }, false},
        ComparisonCase{"WholeDoubleAgainstInteger", [] { return longValue(5); },
                       [] { return doubleValue(5.0); }, true},
        ComparisonCase{"DoubleAgainstText", [] { return textValue("5.70"); },
                       [] { return doubleValue(5.7); }, true},
        ComparisonCase{"TextAgainstDouble", [] { return doubleValue(5.7); },
                       [] { return textValue("5.7"); }, true},
        ComparisonCase{"DoubleAgainstOtherDouble", [] { return doubleValue(5.7); },
                       [] { return doubleValue(5.8); }, false},
        // A REAL column holds 1.1 only to float precision.
        ComparisonCase{"DoubleAgainstReal", [] { return doubleValue(1.1, SQL_REAL); },
                       [] { return doubleValue(1.1); }, true},
        ComparisonCase{"TextAgainstReal", [] { return doubleValue(1.1, SQL_REAL); },
                       [] { return textValue("1.1"); }, true},
        ComparisonCase{"TextAgainstDate", [] { return dateValue(1997, 2, 3); },
                       [] { return textValue("1997-2-3"); }, true},
        ComparisonCase{"TextAgainstOtherDate", [] { return dateValue(1997, 2, 4); },
                       [] { return textValue("1997-2-3"); }, false},
        ComparisonCase{"TextAgainstTimestamp", [] { return timestampValue(kStamp); },
                       [] { return textValue("1997-01-28 13:05:00.5"); }, true},
        ComparisonCase{"TextAgainstTimestampFraction", [] { return timestampValue(kStamp); },
                       [] { return textValue("1997-01-28 13:05:00"); }, false},
        ComparisonCase{"DateAgainstText", [] { return textValue("1997-02-03"); },
                       [] { return dateValue(1997, 2, 3); }, true},
        ComparisonCase{"TimeAgainstText", [] { return textValue("13:05"); },
                       [] { return timeValue(13, 5, 0); }, true},
        ComparisonCase{"SameDate", [] { return dateValue(1997, 2, 3); },
                       [] { return dateValue(1997, 2, 3); }, true},
        ComparisonCase{"OtherDate", [] { return dateValue(1997, 2, 3); },
                       [] { return dateValue(1998, 2, 3); }, false},
        // A date arrives in a timestamp column as its midnight.
        ComparisonCase{"DateAgainstTimestamp",
                       [] {
                         // Time fields left out, so this is the midnight of 1997-02-03.
                         return timestampValue({1997, 2, 3});
                       },
                       [] { return dateValue(1997, 2, 3); }, true},
        ComparisonCase{"DateAgainstLaterTimestamp",
                       [] {
                         // One second past midnight, so the date no longer matches.
                         return timestampValue({1997, 2, 3, 0, 0, 1});
                       },
                       [] { return dateValue(1997, 2, 3); }, false},
        // Text equals a number or a date only when all of it is one.
        ComparisonCase{"NumberWithTextAfterItAgainstInteger", [] { return longValue(12); },
                       [] { return textValue("12abc"); }, false},
        ComparisonCase{"NumberWithTextAfterItAgainstDouble", [] { return doubleValue(1.5); },
                       [] { return textValue("1.5x"); }, false},
        ComparisonCase{"TextAgainstDefaultDate", [] { return dateValue(1900, 1, 1); },
                       [] { return textValue("abc"); }, false},
        ComparisonCase{"IntegerAgainstDate", [] { return dateValue(1900, 1, 1); },
                       [] { return longValue(0); }, false},
        ComparisonCase{"DateAgainstInteger", [] { return longValue(0); },
                       [] { return dateValue(1900, 1, 1); }, false},
        ComparisonCase{"DoubleAgainstTime", [] { return timeValue(0, 0, 0); },
                       [] { return doubleValue(0); }, false},
        // Numbers as numbers, texts as texts.
        ComparisonCase{"DecimalZeros", [] { return decimalValue("1.5"); },
                       [] { return decimalValue("1.5000000000"); }, true},
        ComparisonCase{"DecimalExponent", [] { return decimalValue("1.0e-05"); },
                       [] { return decimalValue("0.00001"); }, true},
        ComparisonCase{"DecimalNegativeZero", [] { return decimalValue("-0.00"); },
                       [] { return decimalValue("0"); }, true},
        ComparisonCase{"DecimalAgainstText", [] { return textValue("1.50"); },
                       [] { return decimalValue("1.5"); }, true},
        ComparisonCase{"DecimalLastDigit",
                       [] { return decimalValue("12345678901234567890.1234567891"); },
                       [] { return decimalValue("12345678901234567890.1234567892"); }, false},
        ComparisonCase{"TextsKeepTheirZeros", [] { return textValue("1.50"); },
                       [] { return textValue("1.5"); }, false},
        ComparisonCase{"NaNAgainstNaN", [] { return doubleValue(std::nan("")); },
                       [] { return doubleValue(std::nan("")); }, true},
        ComparisonCase{"NaNAgainstNumber", [] { return doubleValue(1); },
                       [] { return doubleValue(std::nan("")); }, false},
        // What narrowing would have left is no equal value.
        ComparisonCase{"BigintAgainstClampedInteger", [] { return longValue(2147483647); },
                       [] { return textValue("4294967296"); }, false},
        ComparisonCase{"DoubleAgainstClampedInteger", [] { return longValue(2147483647); },
                       [] { return doubleValue(1e10); }, false},
        // A timestamp at the digits its column keeps.
        ComparisonCase{"TimestampCutToSeconds",
                       [] {
                         // The target keeps no fraction, so the source's .123456 is compared at
                         // whole seconds.
                         return timestampValue({1997, 1, 28, 13, 5, 0, 0});
                       },
                       [] {
                         return timestampValue({1997, 1, 28, 13, 5, 0, 123456000});
                       },
                       true},
        ComparisonCase{"TimestampRoundedToMilliseconds",
                       [] {
                         return timestampValue({1997, 1, 28, 13, 5, 0, 124000000});
                       },
                       [] {
                         // The target keeps 124 ms; the source's 123.556 ms rounds to 124 ms and
                         // matches.
                         return timestampValue({1997, 1, 28, 13, 5, 0, 123556000});
                       },
                       true},
        ComparisonCase{"TimestampRoundedIntoTheNextYear",
                       [] {
                         return timestampValue({1998, 1, 1, 0, 0, 0, 0});
                       },
                       [] {
                         // 999999600 ns rounds up to a whole second at the target's precision, and
                         // the carry runs through minutes, hours, day and month into 1998-01-01.
                         return timestampValue({1997, 12, 31, 23, 59, 59, 999999600});
                       },
                       true},
        ComparisonCase{"TimestampOtherFraction",
                       [] {
                         return timestampValue({1997, 1, 28, 13, 5, 0, 123000000});
                       },
                       [] {
                         // 123 ms against 124 ms differ at the precision both keep.
                         return timestampValue({1997, 1, 28, 13, 5, 0, 124000000});
                       },
                       false},
        ComparisonCase{"TimestampTextKeptToSeconds",
                       [] { return textValue("1997-01-28 13:05:00"); },
                       [] {
                         // A text target without fraction compares the timestamp at whole seconds.
                         return timestampValue({1997, 1, 28, 13, 5, 0, 123456000});
                       },
                       true}),
    [](const auto& info) { return info.param.name; });

// limits says which non-finite doubles the target accepts; the target is built with
// targetPrecision and nullable.
struct FittingCase {
  std::string name;
  std::function<BoundValue()> source;
  int targetType;
  int targetPrecision;
  ValueLimits limits;
  const char* shown;  // nullptr: the value fits
  // The value that arrives, as show() gives it; nullptr: as convertValue writes it.
  const char* arrives = nullptr;
};

void PrintTo(const FittingCase& c, std::ostream* out) { *out << c.name; }

class ConvertFittingTest : public ::testing::TestWithParam<FittingCase> {};

TEST_P(ConvertFittingTest, RefusesWhatTheTargetCannotHold) {
  const FittingCase& c = GetParam();
  BoundValue source = c.source();
  BoundValue target = makeValue(c.targetType, c.targetPrecision, true);
  // The target starts NULL so that a refused conversion can be seen to have written nothing.
  target.setNull();
  std::string shown;
  // When the value does not fit, shown receives it in printable form: numbers plainly, NaN and
  // Infinity by name, text quoted, dates and timestamps in the {d ...} and {ts ...} form.
  const bool fits = convertFitting(source, target, "", c.limits, shown);
  ASSERT_EQ(fits, c.shown == nullptr) << shown;
  if (fits && c.arrives) {
    EXPECT_EQ(show(target), c.arrives);
  } else if (fits) {
    // Without an explicit expectation, a fitting value must arrive exactly as plain convertValue
    // writes it into an identical target.
    BoundValue converted = makeValue(c.targetType, c.targetPrecision, true);
    convertValue(source, converted, "");
    EXPECT_EQ(show(target), show(converted));
  } else {
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(target.isNull()) << "a refused value leaves the target untouched";
  }
}

// kNoNaN refuses NaN and kFiniteOnly refuses infinity as well; the default limits used by the
// other rows let NaN and infinity into a DOUBLE.
const ValueLimits kNoNaN{false, true};
const ValueLimits kFiniteOnly{false, false};

// A value fits only when the target holds it unchanged: integers within the target's signed range
// (TINYINT is -128 to 127), whole doubles, text that is entirely one number (surrounding blanks, a
// zero fraction or an exponent allowed, hexadecimal not), or a real calendar date and time. A date
// fits a timestamp as its midnight, a timestamp a date only at midnight. Text and bytes must fit
// the buffer: eight characters fill a 2-character VARCHAR exactly. Fraction digits past nine fit
// only as zeros.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertFittingTest,
    ::testing::Values(
        FittingCase{"BigintIntoInteger",
                    [] { return bigintValue("4294967296"); },
                    SQL_INTEGER,
                    10,
                    {},
                    "4294967296"},
        FittingCase{"BigintBeyond64Bits",
                    [] { return bigintValue("99999999999999999999"); },
                    SQL_INTEGER,
                    10,
                    {},
                    "99999999999999999999"},
        FittingCase{"SmallBigintIntoInteger",
                    [] { return bigintValue("-2147483648"); },
                    SQL_INTEGER,
                    10,
                    {},
                    nullptr},
        FittingCase{
            "IntegerIntoSmallint", [] { return longValue(70000); }, SQL_SMALLINT, 5, {}, "70000"},
        FittingCase{
            "SmallestSmallint", [] { return longValue(-32768); }, SQL_SMALLINT, 5, {}, nullptr},
        FittingCase{"IntegerIntoTinyint", [] { return longValue(300); }, SQL_TINYINT, 3, {}, "300"},
        FittingCase{"TinyintIsSigned", [] { return longValue(128); }, SQL_TINYINT, 3, {}, "128"},
        FittingCase{"SmallestTinyint", [] { return longValue(-128); }, SQL_TINYINT, 3, {}, nullptr},
        FittingCase{"DoubleWithAFractionIntoInteger",
                    [] { return doubleValue(2147483647.9); },
                    SQL_INTEGER,
                    10,
                    {},
                    "2147483647.9"},
        FittingCase{"WholeDoubleIntoInteger",
                    [] { return doubleValue(-2147483648.0); },
                    SQL_INTEGER,
                    10,
                    {},
                    nullptr},
        FittingCase{"DoubleBeyondInteger",
                    [] { return doubleValue(2147483648.0); },
                    SQL_INTEGER,
                    10,
                    {},
                    "2147483648"},
        FittingCase{
            "NaNIntoInteger", [] { return doubleValue(std::nan("")); }, SQL_INTEGER, 10, {}, "NaN"},
        FittingCase{"TextWithoutDigitsIntoInteger",
                    [] { return textValue("abc"); },
                    SQL_INTEGER,
                    10,
                    {},
                    "'abc'"},
        FittingCase{"TextNotStartingAsANumberIntoInteger",
                    [] { return textValue("x99999999999"); },
                    SQL_INTEGER,
                    10,
                    {},
                    "'x99999999999'"},
        FittingCase{"NumberWithTextAfterItIntoInteger",
                    [] { return textValue("12abc"); },
                    SQL_INTEGER,
                    10,
                    {},
                    "'12abc'"},
        FittingCase{"FractionTextIntoSmallint",
                    [] { return textValue("1.9"); },
                    SQL_SMALLINT,
                    5,
                    {},
                    "'1.9'"},
        FittingCase{
            "EmptyTextIntoInteger", [] { return textValue(""); }, SQL_INTEGER, 10, {}, "''"},
        FittingCase{
            "BlanksIntoInteger", [] { return textValue("   "); }, SQL_INTEGER, 10, {}, "''"},
        FittingCase{"WholeNumberTextsIntoInteger",
                    [] { return textValue(" -12 "); },
                    SQL_INTEGER,
                    10,
                    {},
                    nullptr,
                    "-12"},
        FittingCase{"ZeroFractionIntoInteger",
                    [] { return textValue("12.000"); },
                    SQL_INTEGER,
                    10,
                    {},
                    nullptr,
                    "12"},
        FittingCase{"ExponentIntoInteger",
                    [] { return textValue("1e3"); },
                    SQL_INTEGER,
                    10,
                    {},
                    nullptr,
                    "1000"},
        FittingCase{"NumberWithTextAfterItIntoDouble",
                    [] { return textValue("1.5x"); },
                    SQL_DOUBLE,
                    15,
                    {},
                    "'1.5x'"},
        FittingCase{"HexadecimalIntoDouble",
                    [] { return textValue("0x10"); },
                    SQL_DOUBLE,
                    15,
                    {},
                    "'0x10'"},
        FittingCase{"EmptyTextIntoDouble", [] { return textValue(""); }, SQL_DOUBLE, 15, {}, "''"},
        FittingCase{"NumberTextIntoDouble",
                    [] { return textValue(" -1.25e2"); },
                    SQL_DOUBLE,
                    15,
                    {},
                    nullptr,
                    "-125"},
        FittingCase{"InfinityTextIntoDouble",
                    [] { return textValue("-Infinity"); },
                    SQL_DOUBLE,
                    15,
                    {},
                    nullptr,
                    "-inf"},
        FittingCase{"TextIntoDate", [] { return textValue("abc"); }, SQL_DATE, 10, {}, "'abc'"},
        FittingCase{
            "NumberTextIntoDate", [] { return textValue("1.5x"); }, SQL_DATE, 10, {}, "'1.5x'"},
        FittingCase{"NoSuchDayIntoDate",
                    [] { return textValue("1997-02-29"); },
                    SQL_DATE,
                    10,
                    {},
                    "'1997-02-29'"},
        FittingCase{"DateTextIntoDate",
                    [] { return textValue("2000-02-29"); },
                    SQL_DATE,
                    10,
                    {},
                    nullptr,
                    "d 2000-02-29"},
        FittingCase{"MidnightIntoDate",
                    [] { return textValue("2000-02-29 00:00:00.000"); },
                    SQL_DATE,
                    10,
                    {},
                    nullptr,
                    "d 2000-02-29"},
        FittingCase{"TimeOfDayIntoDate",
                    [] { return textValue("2000-02-29 10:00:00"); },
                    SQL_DATE,
                    10,
                    {},
                    "'2000-02-29 10:00:00'"},
        FittingCase{
            "TextIntoTimestamp", [] { return textValue("abc"); }, SQL_TIMESTAMP, 16, {}, "'abc'"},
        FittingCase{"TrailingTextIntoTimestamp",
                    [] { return textValue("1997-01-28 13:05:00 tomorrow"); },
                    SQL_TIMESTAMP,
                    16,
                    {},
                    "'1997-01-28 13:05:00 tomorrow'"},
        FittingCase{"NoSuchHourIntoTimestamp",
                    [] { return textValue("1997-01-28 24:00:00"); },
                    SQL_TIMESTAMP,
                    16,
                    {},
                    "'1997-01-28 24:00:00'"},
        FittingCase{"TimestampTextIntoTimestamp",
                    [] { return textValue("1997-01-28T13:05:00.1234567890"); },
                    SQL_TIMESTAMP,
                    16,
                    {},
                    nullptr,
                    "ts 1997-01-28 13:05:00.123456789"},
        FittingCase{"FractionBeyondNanosecondsIntoTimestamp",
                    [] { return textValue("1997-01-28 13:05:00.1234567891"); },
                    SQL_TIMESTAMP,
                    16,
                    {},
                    "'1997-01-28 13:05:00.1234567891'"},
        FittingCase{"TimeTextIntoTime",
                    [] { return textValue("13:05"); },
                    SQL_TIME,
                    8,
                    {},
                    nullptr,
                    "t 13:05:00"},
        FittingCase{"DateIntoTimestamp",
                    [] { return dateValue(1997, 2, 3); },
                    SQL_TIMESTAMP,
                    16,
                    {},
                    nullptr,
                    "ts 1997-02-03 00:00:00.000000000"},
        FittingCase{"MidnightTimestampIntoDate",
                    [] {
                      // A timestamp with every time field zero fits a date.
                      return timestampValue({1997, 2, 3, 0, 0, 0, 0});
                    },
                    SQL_DATE,
                    10,
                    {},
                    nullptr,
                    "d 1997-02-03"},
        FittingCase{"TimestampIntoDate",
                    [] { return timestampValue(kStamp); },
                    SQL_DATE,
                    10,
                    {},
                    "{ts 1997-01-28 13:05:00.500000000}"},
        FittingCase{"IntegerIntoDate", [] { return longValue(5); }, SQL_DATE, 10, {}, "5"},
        FittingCase{"DateIntoInteger",
                    [] { return dateValue(1997, 2, 3); },
                    SQL_INTEGER,
                    10,
                    {},
                    "{d 1997-02-03}"},
        FittingCase{
            "TextIntoBigint", [] { return textValue("12abc"); }, SQL_BIGINT, 19, {}, "'12abc'"},
        FittingCase{"WholeTextIntoBigint",
                    [] { return textValue(" 4294967296.0 "); },
                    SQL_BIGINT,
                    19,
                    {},
                    nullptr,
                    "'4294967296'"},
        FittingCase{"BytesLongerThanTheBinaryColumn",
                    [] {
                      // The source column is 8 bytes, so all eight given bytes are kept, twice the
                      // target's precision of 4.
                      BoundValue v = makeValue(SQL_VARBINARY, 8);
                      v.setBytes("0123456789", 8);
                      return v;
                    },
                    SQL_VARBINARY,
                    4,
                    {},
                    "'01234567'"},
        FittingCase{"DoubleIntoReal", [] { return doubleValue(1e39); }, SQL_REAL, 7, {}, "1e+39"},
        FittingCase{
            "LargestRealFits", [] { return doubleValue(3.4e38); }, SQL_REAL, 7, {}, nullptr},
        FittingCase{
            "InfinityIntoReal", [] { return doubleValue(-INFINITY); }, SQL_REAL, 7, {}, nullptr},
        FittingCase{"NaNWhereNoneIsKept", [] { return doubleValue(std::nan("")); }, SQL_DOUBLE, 15,
                    kNoNaN, "NaN"},
        FittingCase{
            "NaNWhereKept", [] { return doubleValue(std::nan("")); }, SQL_DOUBLE, 15, {}, nullptr},
        FittingCase{"InfinityWhereNoneIsKept", [] { return doubleValue(INFINITY); }, SQL_DOUBLE, 15,
                    kFiniteOnly, "Infinity"},
        FittingCase{"TextTooLargeForADouble",
                    [] { return textValue("1e999"); },
                    SQL_DOUBLE,
                    15,
                    {},
                    "'1e999'"},
        FittingCase{"TextLongerThanTheBuffer",
                    [] { return textValue(std::string(9, 'x')); },
                    SQL_VARCHAR,
                    2,
                    {},
                    "'xxxxxxxxx'"},
        FittingCase{"TextFillingTheBuffer",
                    [] { return textValue(std::string(8, 'x')); },
                    SQL_VARCHAR,
                    2,
                    {},
                    nullptr}),
    [](const auto& info) { return info.param.name; });

// Integers fetched as text (SQLite keeps anything in any column) are taken
// only when the whole text is an integer of the column's type; anything else
// leaves the value as it was, to be refused by the caller.
TEST(ReadIntegerText, TakesOnlyWholeIntegersOfTheType) {
  using R = IntegerReading;
  // shown is the value after the call: 7 whenever the text was not taken.
  struct Case {
    int sqlType;
    const char* text;
    R reading;
    const char* shown;  // the value afterwards
  };
  for (const Case& c :
       {Case{SQL_INTEGER, " -42", R::Fits, "-42"}, Case{SQL_INTEGER, "1000.0", R::Fits, "1000"},
        Case{SQL_INTEGER, "10blurk", R::NotAnInteger, "7"},
        Case{SQL_INTEGER, "blurk", R::NotAnInteger, "7"},
        Case{SQL_INTEGER, "", R::NotAnInteger, "7"}, Case{SQL_INTEGER, "1.9", R::NotAnInteger, "7"},
        Case{SQL_INTEGER, "\x01\x02", R::NotAnInteger, "7"},
        Case{SQL_INTEGER, "4294967296", R::Beyond, "7"},
        Case{SQL_INTEGER, "99999999999999999999", R::Beyond, "7"},
        Case{SQL_SMALLINT, "-32768", R::Fits, "-32768"},
        Case{SQL_SMALLINT, "70000", R::Beyond, "7"}, Case{SQL_TINYINT, "-128", R::Fits, "-128"},
        Case{SQL_TINYINT, "128", R::Beyond, "7"}}) {
    // Each value starts at 7, so an untouched buffer is told apart from one that was written.
    BoundValue value = longValue(7, c.sqlType);
    // Beyond marks an integer the column type cannot hold, values past 64 bits included;
    // NotAnInteger covers empty, fractional, partly numeric and control-character text.
    EXPECT_EQ(readIntegerText(value, c.text), c.reading) << c.text;
    EXPECT_EQ(show(value), c.shown) << c.text;
  }
}

// Even two values of the same unknown buffer type compare unequal, so an unsupported type never
// counts as a match.
TEST(ValuesEqual, UnknownBufferTypesNeverCompareEqual) {
  ColumnDescription odd;
  odd.bindingType = 99;
  odd.bindingLength = 4;
  BoundValue a(odd), b(odd);
  EXPECT_FALSE(valuesEqual(a, b));
}

// renderValue appends to the line it is given, so the result keeps the "row:" prefix, followed by
// " C=" from the column name makeValue sets.
std::string rendered(const BoundValue& v, bool withHex = false,
                     const BoundValue* source = nullptr) {
  std::string line = "row:";
  renderValue(line, v, withHex, source);
  return line;
}

// NULL, integers and bits print bare, doubles as doubleToText writes them, text in double quotes,
// dates, times and timestamps in braces with d, t and ts. With withHex the text's bytes follow in
// parentheses as spaced hexadecimal, empty parentheses for empty text. Binary content is not
// printed.
TEST(RenderValue, EachBufferTypeHasItsForm) {
  EXPECT_EQ(rendered(nullValue()), "row: C=NULL");
  EXPECT_EQ(rendered(textValue("AB")), "row: C=\"AB\"");
  EXPECT_EQ(rendered(textValue("AB"), true), "row: C=\"AB\"(41 42)");
  EXPECT_EQ(rendered(textValue(""), true), "row: C=\"\"()");
  EXPECT_EQ(rendered(longValue(-12)), "row: C=-12");
  EXPECT_EQ(rendered(longValue(1, SQL_BIT)), "row: C=1");
  EXPECT_EQ(rendered(doubleValue(12.0)), "row: C=12.");
  EXPECT_EQ(rendered(dateValue(1997, 2, 3)), "row: C={d 1997-02-03}");
  EXPECT_EQ(rendered(timeValue(9, 5, 0)), "row: C={t 09:05:00}");
  EXPECT_EQ(rendered(timestampValue(kStamp)), "row: C={ts 1997-01-28 13:05:00.500000000}");
  BoundValue binary = makeValue(SQL_BINARY, 4);
  binary.setBytes("\x01", 1);
  EXPECT_EQ(rendered(binary), "row: C=<unprintable binary>");
}

// What a column keeping 15 significant digits (SQLite's decimals) holds.
TEST(DecimalTextFitsDigits, CountsSignificantDigitsOfNonIntegers) {
  // Integers fit at any length up to the 64-bit limit, as such a column keeps them exactly; a
  // number with a fraction fits with at most 15 significant digits, leading and trailing zeros not
  // counted. Text that is not a plain decimal, such as "1e30" or "abc", always passes.
  const struct {
    const char* text;
    bool fits;
  } cases[] = {
      {"1.5000000000", true},            // trailing zeros are no digits of the value
      {"123456789012345", true},         // an integer is kept exactly
      {"9223372036854775807", true},     // up to 64 bits
      {"9223372036854775808", false},    // beyond: a double
      {"-000123456789012345.6", false},  // 16 digits with a fraction
      {"0.000123456789012345", true},    // leading zeros are no digits either
      {"0.0001234567890123456", false},  // 16
      {"  12.25 ", true},
      {"1e30", true},  // not a plain decimal: left alone
      {"abc", true},
  };
  for (const auto& c : cases) EXPECT_EQ(decimalTextFitsDigits(c.text, 15), c.fits) << c.text;
}

// With a text source the decimal target shows the source's text unquoted, 1.5 rather than the
// target's 1.500; without a source the target's own text is shown quoted.
TEST(RenderValue, DecimalShowsItsTextSourceUnquoted) {
  BoundValue target = makeValue(SQL_DECIMAL, 8);
  target.setText("1.500");
  BoundValue source = textValue("1.5");
  EXPECT_EQ(rendered(target, false, &source), "row: C=1.5");
  EXPECT_EQ(rendered(target), "row: C=\"1.500\"");
}

// Hex output stops after 60 bytes though the text itself is printed whole: 70 letters A, then 60
// groups of 41 before the closing parenthesis.
TEST(RenderValue, HexShowsOnlyTheFirstSixtyBytes) {
  std::string text(70, 'A');
  std::string line = rendered(textValue(text, 80), true);
  std::string hex;
  for (int i = 0; i < 60; ++i) hex += "41 ";
  // The last space becomes the closing parenthesis, matching the spacing renderValue writes.
  hex.back() = ')';
  EXPECT_EQ(line, "row: C=\"" + text + "\"(" + hex);
}

}  // namespace
}  // namespace kestrel
