/*
 * Turns bound ODBC column values into the grid's cell text and chooses how each column is bound
 * for that. Integers are bound as 64-bit numbers, binary as bytes shown in hex, and floating and
 * date/time columns as short driver text. That text is parsed here and printed in one fixed
 * layout, so differences between drivers do not show in the grid. Other types go through
 * completeBinding(), with plain text capped to one cell's worth. Values that cannot be parsed
 * appear as a bracketed marker that holds the start of the raw text rather than as an empty cell.
 */
#include "sqltool/grid_format.h"

#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kestrel {

namespace {

// Bytes a cell's worth of UTF-8 text can take.
constexpr int16_t kCellTextBytes = kMaxGridCellLength * kMaxBytesPerCharacter;
// Bytes whose hexadecimal digits fill a cell.
constexpr int16_t kCellBinaryBytes = kMaxGridCellLength / 2;
// Enough for any date, time, timestamp or floating value as text.
constexpr int16_t kShortTextBytes = 64;

std::string marked(const char* what, std::string_view text) {
  // Example: marked("not a date", "abc") gives "[not a date: 'abc']"; only the first 64 characters
  // of the raw text are kept.
  return "[" + std::string(what) + ": '" + std::string(firstCharacters(text, 64)) + "']";
}

// Reads digits at `at`: the number, or -1 when there is none.
long digitsAt(std::string_view text, size_t& at, size_t maxDigits = 18) {
  // Example: on "0042x" starting at 0 it returns 42 and leaves at on 4; at a non-digit it returns
  // -1 and leaves at unchanged.
  size_t start = at;
  long number = 0;
  while (at < text.size() && at - start < maxDigits &&
         std::isdigit(static_cast<unsigned char>(text[at])))
    number = number * 10 + (text[at++] - '0');
  return at == start ? -1 : number;
}

bool expect(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

struct Fields {
  bool negative = false;
  long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
};

bool readDate(std::string_view text, size_t& at, Fields& f) {
  bool negative = expect(text, at, '-');
  // Up to six year digits, and an optional leading minus, for years outside 0 to 9999.
  f.year = digitsAt(text, at, 6);
  if (f.year < 0 || !expect(text, at, '-')) return false;
  if (negative) f.year = -f.year;
  f.month = digitsAt(text, at, 2);
  // Day 31 is accepted in any month; only the 1 to 31 range is checked.
  if (f.month < 1 || f.month > 12 || !expect(text, at, '-')) return false;
  f.day = digitsAt(text, at, 2);
  return f.day >= 1 && f.day <= 31;
}

bool readTime(std::string_view text, size_t& at, Fields& f, bool longHours) {
  // longHours is set for TIME columns: it allows a sign and up to nine hour digits for durations
  // beyond 23 hours, while timestamps keep the 0 to 23 range.
  f.negative = longHours && expect(text, at, '-');
  f.hour = digitsAt(text, at, longHours ? 9 : 2);
  if (f.hour < 0 || (!longHours && f.hour > 23) || !expect(text, at, ':')) return false;
  f.minute = digitsAt(text, at, 2);
  if (f.minute < 0 || f.minute > 59 || !expect(text, at, ':')) return false;
  f.second = digitsAt(text, at, 2);
  // The limit of 61 lets leap-second values through.
  if (f.second < 0 || f.second > 61) return false;
  if (expect(text, at, '.')) {
    size_t start = at;
    long digits = digitsAt(text, at, 9);
    if (digits < 0) return false;
    // The fraction is scaled to nanoseconds: ".5" becomes 500000000 and ".000123" becomes 123000.
    for (size_t n = at - start; n < 9; ++n) digits *= 10;
    f.fraction = digits;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// A date, time or timestamp column fetched as the driver's text.
std::string formatDatedText(int16_t sqlType, std::string_view raw) {
  std::string_view text = trimmed(raw);
  char out[96];
  Fields f;
  size_t at = 0;
  switch (sqlType) {
    case SQL_DATE:
    case SQL_TYPE_DATE:
      // A date column may carry a time part after ' ' or 'T'; it is accepted and left out of the
      // output.
      if (!readDate(text, at, f) || (at < text.size() && text[at] != ' ' && text[at] != 'T'))
        return marked("not a date", raw);
      std::snprintf(out, sizeof out, "%04ld-%02ld-%02ld", f.year, f.month, f.day);
      return out;
    case SQL_TIME:
    case SQL_TYPE_TIME:
      // A time must use up the whole text, and its fraction is read but not printed.
      if (!readTime(text, at, f, true) || at != text.size()) return marked("not a time", raw);
      std::snprintf(out, sizeof out, "%s%02ld:%02ld:%02ld", f.negative ? "-" : "", f.hour, f.minute,
                    f.second);
      return out;
    default:
      if (!readDate(text, at, f)) return marked("not a timestamp", raw);
      // A timestamp without a time part prints midnight with a zero fraction, because Fields
      // starts at zero.
      if (at < text.size()) {
        if ((text[at] != ' ' && text[at] != 'T') || !readTime(text, ++at, f, false))
          return marked("not a timestamp", raw);
      }
      std::snprintf(out, sizeof out, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld.%09ld", f.year, f.month,
                    f.day, f.hour, f.minute, f.second, f.fraction);
      return out;
  }
}

// A floating column fetched as the driver's text: "%24E" of the number it
// spells, the text itself, marked, when it spells none or one beyond double.
std::string formatFloatingText(std::string_view raw) {
  std::string text(trimmed(raw));
  char* end = nullptr;
  errno = 0;
  double number = std::strtod(text.c_str(), &end);
  // The whole trimmed text must be used: "1.5x" is marked, while " 1.5 " is not.
  if (text.empty() || end != text.c_str() + text.size()) return marked("not a number", raw);
  // Underflow also sets ERANGE but gives a finite result, which is printed as it is.
  if (errno == ERANGE && std::isinf(number)) {
    // Drivers that print doubles with 15 digits round the largest double
    // up, past what a double holds; no stored double lies beyond it.
    long double wide = std::strtold(text.c_str(), nullptr);
    constexpr long double kLargest = std::numeric_limits<double>::max();
    // Example: "1.79769313486232E+308" is about 2.4e-15 above the largest double, inside the
    // tolerance, so it prints as the largest double with its sign.
    if (std::fabs(wide) > kLargest * (1 + 1e-14L)) return marked("beyond double", raw);
    number = std::copysign(std::numeric_limits<double>::max(), static_cast<double>(wide));
  }
  char out[64];
  // Fixed width 24, right-aligned, so numbers line up in a column.
  std::snprintf(out, sizeof out, "%24E", number);
  return out;
}

std::string hexOf(const char* bytes, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  // At most half a cell of bytes is read, so the hex text never exceeds kMaxGridCellLength
  // characters; byte 0xAF becomes "AF".
  size = std::min(size, kMaxGridCellLength / 2);
  std::string text(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    text[2 * i] = kDigits[byte >> 4];
    text[2 * i + 1] = kDigits[byte & 15];
  }
  return text;
}

bool isDatedSqlType(int sqlType) {
  switch (sqlType) {
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
      return true;
    default:
      return false;
  }
}

bool isFloatingSqlType(int sqlType) {
  return sqlType == SQL_FLOAT || sqlType == SQL_DOUBLE || sqlType == SQL_REAL;
}

}  // namespace

bool chooseGridBinding(ColumnDescription& d) {
  switch (d.sqlType) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
      // All integer sizes use one 8-byte signed buffer, which formatGridValue() reads with memcpy.
      d.bindingType = SQL_C_SBIGINT;
      d.bindingLength = 8;
      return true;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_REAL:
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
      d.bindingType = SQL_C_CHAR;
      // Date/time and floating values come back as driver text and are parsed in formatDatedText()
      // and formatFloatingText().
      d.bindingLength = kShortTextBytes;
      return true;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      d.bindingType = SQL_C_BINARY;
      // A precision of zero or below, or of half a cell or more, falls back to half a cell of
      // bytes.
      d.bindingLength = d.precision > 0 && d.precision < kCellBinaryBytes
                            ? static_cast<int16_t>(d.precision)
                            : kCellBinaryBytes;
      return true;
    default:
      if (!completeBinding(d)) return false;
      // Decimal text keeps the length completeBinding() chose, so its digits are not cut to the
      // cell size.
      if (d.bindingType == SQL_C_CHAR && !d.decimalText)
        d.bindingLength = std::min(d.bindingLength, kCellTextBytes);
      return true;
  }
}

std::string_view firstCharacters(std::string_view text, size_t characters) {
  size_t at = 0;
  for (size_t count = 0; at < text.size() && count < characters; ++count) {
    auto lead = static_cast<unsigned char>(text[at]);
    // The length comes from the lead byte only: "é" (C3 A9) counts as one character of two bytes,
    // and a stray continuation byte counts as one byte.
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A character whose bytes run past the end of the text is dropped whole, not cut partway.
    if (at + length > text.size()) break;  // cut by the buffer
    at += length;
  }
  return text.substr(0, at);
}

std::string formatGridValue(const BoundValue& value) {
  if (value.isNull()) return "[NULL]";
  char text[64] = {0};
  const int16_t sqlType = value.description.sqlType;
  switch (value.description.bindingType) {
    case SQL_C_SBIGINT: {
      int64_t number = 0;
      // memcpy avoids depending on the alignment of the bound buffer.
      std::memcpy(&number, value.data(), sizeof number);
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(number));
      return text;
    }
    case SQL_C_BINARY:
      return hexOf(value.data(),
                   std::min<size_t>(static_cast<size_t>(std::max(value.indicator(), 0)),
                                    static_cast<size_t>(value.description.bindingLength)));
    default:
      break;
  }
  switch (valueClassOf(value.description.bindingType)) {
    case ValueClass::Text: {
      std::string result;
      value.getText(result);
      // The Text class is chosen by the C binding, and the SQL type then decides how that text is
      // parsed.
      if (isDatedSqlType(sqlType)) return formatDatedText(sqlType, result);
      if (isFloatingSqlType(sqlType)) return formatFloatingText(result);
      return std::string(firstCharacters(result, kMaxGridCellLength));
    }
    case ValueClass::Integer: {
      int32_t number = 0;
      value.getLong(number);
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(number));
      return text;
    }
    case ValueClass::Floating: {
      double number = 0;
      value.getDouble(number);
      std::snprintf(text, sizeof text, "%24E", number);
      return text;
    }
    case ValueClass::Date: {
      DateValue date;
      value.getDate(date);
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
      return text;
    }
    case ValueClass::Time: {
      TimeValue time;
      value.getTime(time);
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
      return text;
    }
    case ValueClass::Timestamp: {
      TimestampValue stamp;
      value.getTimestamp(stamp);
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%09ld", stamp.year,
                    stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second,
                    static_cast<long>(stamp.fraction));
      return text;
    }
    case ValueClass::Other:
      break;
  }
  // Value classes with no format give an empty cell.
  return "";
}

void dropDecimalPoint(BoundValue& value) {
  if (value.isNull() || valueClassOf(value.description.bindingType) != ValueClass::Text) return;
  int32_t length = value.indicator();
  // The indicator must fit inside the bound buffer; a larger value (truncated text) or an empty
  // one leaves the buffer unchanged.
  if (length <= 0 || length > value.description.bindingLength) return;
  char* text = value.data();
  if (text[length - 1] != '.') return;
  // The text moves right by one and the freed first byte gets a space, so the length stays the
  // same: "123." becomes " 123".
  std::memmove(text + 1, text, static_cast<size_t>(length - 1));
  text[0] = ' ';
}

}  // namespace kestrel
