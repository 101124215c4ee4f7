/*
 * Converts and compares values held in the C buffers bound to ODBC columns. completeBinding picks
 * each column's C binding type and buffer length from its SQL type. BoundValue owns that buffer
 * and its length indicator, and its typed getters and setters read and write it. convertValue
 * moves a value across classes leniently, while convertFitting first refuses any value the target
 * cannot hold unchanged and reports it through shownValue. valuesEqual decides whether a target
 * already holds a source's value, allowing for decimal text forms, REAL precision and timestamps
 * kept with fewer fraction digits. Strict whole-text readers back those checks, lenient field
 * readers back plain conversion, and renderValue and keyTextToNumber produce display text and key
 * numbers.
 */
#include "odbc/column_value.h"

#include <locale.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kestrel {

namespace {

// Zero, a negative length and anything past kMaxBindingLength all become kMaxBindingLength, so a
// column reported with no usable size still gets the largest buffer rather than none.
int16_t clampedLength(int64_t length) {
  if (length <= 0 || length > kMaxBindingLength) return kMaxBindingLength;
  return static_cast<int16_t>(length);
}

// Reads a T from raw buffer bytes with memcpy rather than a pointer cast, so the buffer needs no
// alignment for T and no aliasing rule is broken. The caller must already have checked that
// sizeof(T) bytes exist.
template <typename T>
T load(const char* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Counterpart of load: writes the bytes of value into the buffer, again without alignment demands.
// Callers check the room first.
template <typename T>
void store(char* bytes, const T& value) {
  std::memcpy(bytes, &value, sizeof value);
}

// Saturates rather than wraps: 3000000000 gives 2147483647 and -3000000000 gives -2147483648.
// textToLong relies on this after strtoll, which itself saturates at the long long limits on
// overflow.
int32_t clampToInt32(long long value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Truncation toward zero, saturated at the 32-bit limits (NaN reads as 0),
// since a double beyond them has no defined integer conversion.
int32_t truncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// A decimal integer with leading blanks and a sign, as atol reads it.
int32_t textToLong(std::string_view text) {
  // strtoll needs a zero-terminated string, which a string_view does not promise, hence the copy.
  // Reading stops at the first non-digit, so "12abc" gives 12 and text with no digits gives 0.
  std::string copy(text);
  return clampToInt32(std::strtoll(copy.c_str(), nullptr, 10));
}

double textToDouble(std::string_view text) {
  // At most the first 69 characters are read. strtod uses the process's current locale for the
  // decimal point and ignores whatever follows the number, so "2.5kg" gives 2.5 and text without a
  // number gives 0.0.
  std::string copy(text.substr(0, 69));
  return std::strtod(copy.c_str(), nullptr);
}

// Field-by-field reader over text, shared by the date, time and timestamp forms.
class FieldReader {
 public:
  // Holds a view, not a copy, so the text must outlive the reader. Fields are consumed strictly
  // left to right from position_.
  explicit FieldReader(std::string_view text) : text_(text) {}

  // Skips every non-digit, signs and separators included, then reads the following digit run. The
  // fallback is returned only when no digit is left. Once the value reaches 100000000, further
  // digits are consumed but ignored, which keeps it within int. For "12:5:7" three calls give 12,
  // 5 and 7, and a fourth gives its fallback.
  int next(int fallback) {
    if (!skipToDigit()) return fallback;
    long long value = 0;
    while (position_ < text_.size() && isDigit(text_[position_])) {
      if (value < 100000000) value = value * 10 + (text_[position_] - '0');
      ++position_;
    }
    return static_cast<int>(value);
  }

  // Reads the next digit run as nanoseconds. At most nine digits are taken and a shorter run is
  // scaled up, so ".5" gives 500000000 and ".123" gives 123000000. Digits past the ninth are left
  // unread, and no digit left gives 0.
  uint32_t fraction() {
    if (!skipToDigit()) return 0;
    uint32_t value = 0;
    int digits = 0;
    for (; digits < 9 && position_ < text_.size() && isDigit(text_[position_]); ++digits)
      value = value * 10 + static_cast<uint32_t>(text_[position_++] - '0');
    for (; digits < 9; ++digits) value *= 10;
    return value;
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  // Leaves position_ on the next digit and reports whether there is one.
  bool skipToDigit() {
    while (position_ < text_.size() && !isDigit(text_[position_])) ++position_;
    return position_ < text_.size();
  }

  std::string_view text_;
  size_t position_ = 0;
};

std::string formatted(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes: the first vsnprintf, with no buffer, only measures, and the second
// writes. The first pass uses up a va_list, so the copy made by va_copy feeds the second. The
// extra byte holds vsnprintf's terminating zero and is trimmed afterwards. A zero or negative
// (error) size leaves the result empty.
std::string formatted(const char* pattern, ...) {
  va_list arguments;
  va_start(arguments, pattern);
  va_list again;
  va_copy(again, arguments);
  int size = std::vsnprintf(nullptr, 0, pattern, arguments);
  va_end(arguments);
  std::string result;
  if (size > 0) {
    result.resize(static_cast<size_t>(size) + 1);
    std::vsnprintf(result.data(), result.size(), pattern, again);
    result.resize(static_cast<size_t>(size));
  }
  va_end(again);
  return result;
}

// Year padded to four digits, month and day to two, giving ten characters for any four-digit year;
// convertedTextLength counts on that width, as it does on the eight of timeText.
std::string dateText(const DateValue& d) {
  return formatted("%04d-%02d-%02d", d.year, d.month, d.day);
}
std::string timeText(const TimeValue& t) {
  return formatted("%02d:%02d:%02d", t.hour, t.minute, t.second);
}
// The fraction is printed as nine digits of nanoseconds, so half a second shows as .500000000.
// With a four-digit year the text is 29 characters, the width convertedTextLength assumes.
std::string timestampText(const TimestampValue& t) {
  return formatted("%04d-%02d-%02d %02d:%02d:%02d.%09ld", t.year, t.month, t.day, t.hour, t.minute,
                   t.second, static_cast<long>(t.fraction));
}

// Floating values are compared in the narrower precision when one side is a
// REAL buffer: a value read back from a REAL column never equals its double
// source otherwise, and every run would rewrite the row.
bool floatingEqual(double a, double b, bool narrow) {
  // Unlike the == operator, this counts a NaN on both sides as the same value. A NaN never equals
  // a number.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // Both sides are rounded to float, so a double source of 0.1 equals the float 0.1 read back from
  // a REAL buffer even though the two doubles differ.
  if (narrow) return static_cast<float>(a) == static_cast<float>(b);
  return a == b;
}

// Converting a double beyond the float range is undefined in C++, so such values become an
// infinity of the same sign first. NaN passes through, and values in range round to the nearest
// float.
float narrowed(double value) {
  if (std::isnan(value)) return static_cast<float>(value);
  if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Used where a conversion has no meaning between the two classes. A nullable target becomes NULL,
// and any other gets the zero of its class: 0, 0.0 or a default-constructed date, time or
// timestamp. Text and Other targets are left exactly as they were.
void setZeroOrNull(BoundValue& target) {
  if (target.description.nullable) {
    target.setNull();
    return;
  }
  switch (valueClassOf(target.description.bindingType)) {
    case ValueClass::Integer:
      target.setLong(0);
      break;
    case ValueClass::Floating:
      target.setDouble(0.0);
      break;
    case ValueClass::Date:
      target.setDate(DateValue{});
      break;
    case ValueClass::Time:
      target.setTime(TimeValue{});
      break;
    case ValueClass::Timestamp:
      target.setTimestamp(TimestampValue{});
      break;
    case ValueClass::Text:
    case ValueClass::Other:
      break;
  }
}

// This helper and the next two drop the getters' success flags: when the binding type does not
// match, they give the empty string, 0 or 0.0, so callers must already know the value class.
std::string textOf(const BoundValue& value) {
  std::string text;
  value.getText(text);
  return text;
}

long longOf(const BoundValue& value) {
  int32_t number = 0;
  value.getLong(number);
  return number;
}

double doubleOf(const BoundValue& value) {
  double number = 0;
  value.getDouble(number);
  return number;
}

bool isDatedClass(ValueClass c) {
  return c == ValueClass::Date || c == ValueClass::Time || c == ValueClass::Timestamp;
}

// The shortest text that reads back as the same double.
std::string exactDoubleText(double value) {
  // NaN and the infinities get fixed words instead of printf's spellings and are never checked
  // through strtod.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Fifteen significant digits give the most readable text and suffice for most doubles. Sixteen
  // are tried next, and 17 always read back as the same IEEE double, so the fallback needs no
  // check. For example, 0.1 stops at 15 digits as "0.1".
  for (int digits = 15; digits < 17; ++digits) {
    std::string text = formatted("%.*g", digits, value);
    if (std::strtod(text.c_str(), nullptr) == value) return text;
  }
  return formatted("%.17g", value);
}

// The range of the integer binding types. SQL_C_TINYINT is the signed byte
// (see getLong).
bool integerRange(int bindingType, long long& low, long long& high) {
  // Returns false for any non-integer binding and leaves low and high untouched, so callers either
  // initialise them or stop on false. BIT allows only 0 and 1.
  switch (bindingType) {
    case SQL_C_LONG:
      low = std::numeric_limits<int32_t>::min();
      high = std::numeric_limits<int32_t>::max();
      return true;
    case SQL_C_SHORT:
      low = std::numeric_limits<int16_t>::min();
      high = std::numeric_limits<int16_t>::max();
      return true;
    case SQL_C_TINYINT:
      low = std::numeric_limits<int8_t>::min();
      high = std::numeric_limits<int8_t>::max();
      return true;
    case SQL_C_BIT:
      low = 0;
      high = 1;
      return true;
    default:
      return false;
  }
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long daysFromCivil(long long y, long long m, long long d) {
  // Years are counted from March, so the leap day falls at the end of the year and January and
  // February belong to the previous year. era is the 400-year cycle and yoe the year within it.
  // The adjusted division for negative years keeps eras aligned before year 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // doy is the day within the March-based year. (153 * index + 2) / 5 gives the days before each
  // month counted from March: 0, 31, 61, 92 and so on.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Each era has 146097 days. The final offset moves the origin from the start of the March-based
  // count to the epoch named above, so that day returns 0.
  return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil. It shifts the count back to the March-based origin, splits it into a
// 400-year era and a day within it, and corrects for the era's leap days before dividing by 365.
// mp is the March-based month index, turned back into a calendar month, and January and February
// move to the following calendar year.
void civilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The timestamp with its fraction cut, or rounded half up, to `digits`
// digits; rounding carries into the seconds and on up to the date.
TimestampValue reducedTimestamp(const TimestampValue& t, int digits, bool round) {
  // unit is the weight of the last kept digit in nanoseconds: 6 digits give 1000, 3 give 1000000,
  // and 0 give 1000000000, which drops the whole fraction.
  uint32_t unit = 1;
  for (int i = digits; i < 9; ++i) unit *= 10;
  TimestampValue r = t;
  uint64_t fraction = t.fraction / unit * unit;
  // Rounds half up on the dropped digits: keeping 3 digits of 123500000 gives 124000000, and of
  // 123499999 gives 123000000.
  if (round && t.fraction % unit >= unit / 2) fraction += unit;
  // Only rounding can reach a full second; otherwise the date and time stay as they were.
  if (fraction < 1000000000u) {
    r.fraction = static_cast<uint32_t>(fraction);
    return r;
  }
  // For the carry, the timestamp becomes a second count from the epoch plus one, then is split
  // back into a civil date and time of day. So 23:59:59.9995 kept to 3 digits rolls over to
  // 00:00:00 of the next day, and on into the next month or year.
  long long seconds = daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600LL +
                      t.minute * 60LL + t.second + 1;
  // Floor division: for seconds before the epoch the day must round down, so that rest stays
  // within 0 to 86399.
  long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  long long rest = seconds - days * 86400;
  civilFromDays(days, r.year, r.month, r.day);
  r.hour = static_cast<int>(rest / 3600);
  r.minute = static_cast<int>(rest / 60 % 60);
  r.second = static_cast<int>(rest % 60);
  r.fraction = 0;
  return r;
}

bool timestampKeptEqual(const TimestampValue& target, const TimestampValue& source) {
  // Equal when the target matches the source exactly, or matches the source cut or rounded to 0, 3
  // or 6 fraction digits. So a target holding only the seconds, milliseconds or microseconds of
  // the source's nanoseconds still counts as the same value. Cutting and rounding are both
  // accepted.
  if (target == source) return true;
  for (int digits : {0, 3, 6}) {
    if (target == reducedTimestamp(source, digits, false) ||
        target == reducedTimestamp(source, digits, true))
      return true;
  }
  return false;
}

bool decimalTextsEqual(std::string_view a, std::string_view b) {
  std::string ca, cb;
  // When both texts read as decimals, their canonical forms are compared, so "1.50", "001.5" and
  // "15e-1" are all equal (each gives "15e-1"). If either fails to read, only identical bytes are
  // equal.
  if (canonicalDecimal(a, ca) && canonicalDecimal(b, cb)) return ca == cb;
  return a == b;
}

// Only spaces and tabs are trimmed. Other whitespace, such as a newline, stays and makes the
// strict readers fail.
std::string_view withoutBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Only text is lowered, so lower must already be all lower case. The length test comes first, so
// "in" never equals "inf".
bool equalsNoCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
  }
  return true;
}

// A C locale, created once (a function-local static is initialised once, even with threads), so
// that strtod_l reads '.' as the decimal point whatever setlocale has set for the process.
locale_t cLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// The whole text as a double: a plain decimal number, or NaN or an infinity
// as the databases write them ("NaN", "Infinity", "-inf"). Never hexadecimal
// forms or a number followed by anything.
bool readWholeDouble(std::string_view text, double& value) {
  text = withoutBlanks(text);
  std::string_view unsigned_ = text;
  bool negative = false;
  if (!unsigned_.empty() && (unsigned_[0] == '+' || unsigned_[0] == '-')) {
    negative = unsigned_[0] == '-';
    unsigned_.remove_prefix(1);
  }
  // NaN is accepted only unsigned. A text with a sign differs from unsigned_, so "-nan" falls
  // through and then fails canonicalDecimal.
  if (text == unsigned_ && equalsNoCase(text, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // The infinities take an optional sign and either spelling, in any case, such as "-INF" or
  // "Infinity".
  if (equalsNoCase(unsigned_, "inf") || equalsNoCase(unsigned_, "infinity")) {
    value = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
    return true;
  }
  std::string canonical;
  // canonicalDecimal turns away hexadecimal forms, "nan(...)" and any trailing text before
  // strtod_l sees them. Its result is also kept for the zero test at the end.
  if (!canonicalDecimal(text, canonical)) return false;
  std::string copy(text);
  char* end = nullptr;
  value = strtod_l(copy.c_str(), &end, cLocale());
  // strtod_l must consume every character, and an overflow such as "1e400" is refused rather than
  // stored as an infinity. "1e-400" reads as 0.0, but its canonical form is "1e-400", not "0", so
  // it is refused below.
  if (end != copy.c_str() + copy.size() || std::isinf(value)) return false;
  // A number too small for a double is no zero.
  return value != 0.0 || canonical == "0";
}

// A run of 1 to `most` digits (at least `least`) as a number.
bool readDigits(std::string_view text, size_t& at, size_t least, size_t most, int& value) {
  // at moves past the digits read even when the read fails; every caller then fails as a whole.
  // most is at most 4 in every call here, so value cannot overflow.
  size_t begin = at;
  value = 0;
  while (at < text.size() && at - begin < most && text[at] >= '0' && text[at] <= '9')
    value = value * 10 + (text[at++] - '0');
  return at - begin >= least;
}

// Gregorian rule: years divisible by 4 are leap years, except centuries not divisible by 400, so
// 2000 is a leap year and 1900 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Rejects year 0 and below, months outside 1 to 12, and days past the month's length, with 29 days
// in month 2 only in leap years.
bool validDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  return day <= kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

// "YYYY-MM-DD" (month and day with one or two digits) at `at`.
bool readDatePart(std::string_view text, size_t& at, TimestampValue& t) {
  // The year needs exactly four digits. Each separator is consumed by text[at++] before it is
  // compared; on a mismatch the whole read fails, so the moved position does not matter. A
  // well-formed but impossible date, such as day 30 of month 2, fails validDate.
  return readDigits(text, at, 4, 4, t.year) && at < text.size() && text[at++] == '-' &&
         readDigits(text, at, 1, 2, t.month) && at < text.size() && text[at++] == '-' &&
         readDigits(text, at, 1, 2, t.day) && validDate(t.year, t.month, t.day);
}

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.fraction" at `at`; a fraction beyond
// nanoseconds must be zeros.
bool readTimePart(std::string_view text, size_t& at, TimestampValue& t) {
  // The hour takes one or two digits, and minutes and seconds exactly two. Seconds and the
  // fraction are optional, but a fraction needs seconds before it and at least one digit after the
  // point.
  if (!readDigits(text, at, 1, 2, t.hour) || at >= text.size() || text[at++] != ':' ||
      !readDigits(text, at, 2, 2, t.minute))
    return false;
  t.second = 0;
  t.fraction = 0;
  if (at < text.size() && text[at] == ':') {
    ++at;
    if (!readDigits(text, at, 2, 2, t.second)) return false;
    if (at < text.size() && text[at] == '.') {
      ++at;
      size_t begin = at;
      // unit is the nanosecond weight of the current digit; the first is worth 100000000, so ".25"
      // gives 250000000. Digits past the ninth may only be zeros: ".1234567890" is still exact,
      // but ".1234567891" is refused.
      uint32_t unit = 100000000;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (at - begin < 9)
          t.fraction += static_cast<uint32_t>(text[at] - '0') * unit, unit /= 10;
        else if (text[at] != '0')
          return false;
        ++at;
      }
      if (at == begin) return false;
    }
  }
  // Ranges are checked only at the end, and a second of 60 is refused.
  return t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

enum class DatedText { Date, Time, Timestamp };

// The whole text as a value of the kind: a date, a time, or a date with an
// optional time (after a blank or a "T"). A date takes a time of midnight
// after it, which adds nothing to it.
bool readWholeDated(std::string_view text, DatedText kind, TimestampValue& t) {
  text = withoutBlanks(text);
  // t is reset first, so fields the text does not give, such as the time of a bare date or the
  // date of a time, keep their default values.
  t = TimestampValue{};
  size_t at = 0;
  // A time kind accepts no date before the time and nothing after it.
  if (kind == DatedText::Time) return readTimePart(text, at, t) && at == text.size();
  if (!readDatePart(text, at, t)) return false;
  if (at < text.size() && (text[at] == ' ' || text[at] == 'T')) {
    ++at;
    if (!readTimePart(text, at, t)) return false;
    // A date kind accepts a time only when it is exactly midnight, which adds nothing: a date
    // followed by " 00:00:00" reads as the bare date, while one followed by " 00:00:01" fails.
    if (kind == DatedText::Date && (t.hour || t.minute || t.second || t.fraction)) return false;
  }
  return at == text.size();
}

// Whether the whole of `text`, read as a value of the kind of `dated`, is
// the same value.
bool textEqualsDated(std::string_view text, const BoundValue& dated) {
  TimestampValue t;
  switch (valueClassOf(dated.description.bindingType)) {
    case ValueClass::Date: {
      DateValue d;
      return dated.getDate(d) && readWholeDated(text, DatedText::Date, t) &&
             DateValue{t.year, t.month, t.day} == d;
    }
    case ValueClass::Time: {
      TimeValue time;
      // TimeValue has no fraction, so a text with any nonzero fraction never equals a time.
      return dated.getTime(time) && readWholeDated(text, DatedText::Time, t) && t.fraction == 0 &&
             TimeValue{t.hour, t.minute, t.second} == time;
    }
    case ValueClass::Timestamp: {
      TimestampValue stamp;
      return dated.getTimestamp(stamp) && readWholeDated(text, DatedText::Timestamp, t) &&
             t == stamp;
    }
    default:
      return false;
  }
}

}  // namespace

// Reads the whole text, blanks trimmed, through canonicalDecimal, so exponent forms count: "1.2e3"
// becomes digits 12 with exponent 2 and yields 1200. Trailing zeros were folded into the exponent,
// so a negative exponent always means a nonzero fraction: "12.50" ("125e-1") is a Fraction, while
// "12.00" ("12e0") is the Number 12. value is untouched for NotANumber and 0 for Fraction.
WholeInteger readWholeInteger(std::string_view text, long long& value) {
  std::string canonical;
  if (!canonicalDecimal(withoutBlanks(text), canonical)) return WholeInteger::NotANumber;
  value = 0;
  if (canonical == "0") return WholeInteger::Number;
  const bool negative = canonical[0] == '-';
  const size_t e = canonical.find('e');
  const std::string digits = canonical.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
  const long long exponent = std::strtoll(canonical.c_str() + e + 1, nullptr, 10);
  if (exponent < 0) return WholeInteger::Fraction;
  // More than 19 digits cannot fit a 64-bit value; exactly 19 may or may not, and strtoll's ERANGE
  // settles that below. This test also stops a huge exponent from building a huge string.
  if (static_cast<long long>(digits.size()) + exponent > 19) return WholeInteger::Beyond64Bits;
  const std::string whole =
      (negative ? "-" : "") + digits + std::string(static_cast<size_t>(exponent), '0');
  errno = 0;
  value = std::strtoll(whole.c_str(), nullptr, 10);
  return errno == ERANGE ? WholeInteger::Beyond64Bits : WholeInteger::Number;
}

bool isCharacterSqlType(int sqlType) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return true;
    default:
      return false;
  }
}

// Chooses the C type and buffer length for a column from its SQL type, and writes both into the
// description only on success. Any SQL type not listed returns false and leaves the description as
// it was.
bool completeBinding(ColumnDescription& d) {
  int16_t type = 0;
  int16_t length = 0;
  switch (d.sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      type = SQL_C_CHAR;
      // Character precision counts characters, so the byte length allows kMaxBytesPerCharacter
      // bytes for each. A zero precision, or a product past the limit, gives kMaxBindingLength.
      length = clampedLength(int64_t{d.precision} * kMaxBytesPerCharacter);
      break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      type = SQL_C_CHAR;
      // Decimals are bound as text so every digit is kept, and decimalText marks them for
      // canonical comparison and digit checks. Two bytes beyond the precision hold a sign and a
      // point, so DECIMAL(8,3) gets 10.
      d.decimalText = true;
      length = d.precision <= 0 || d.precision > kMaxBindingLength - 2
                   ? kMaxBindingLength
                   : static_cast<int16_t>(d.precision + 2);
      break;
    case SQL_INTEGER:
      type = SQL_C_LONG;
      length = 4;
      break;
    case SQL_SMALLINT:
      type = SQL_C_SHORT;
      length = 2;
      break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      type = SQL_C_DOUBLE;
      length = 8;
      break;
    case SQL_REAL:
      type = SQL_C_FLOAT;
      length = 4;
      break;
    case SQL_DATE:
      type = SQL_C_DATE;
      // The date, time and timestamp lengths equal the sizes of the ODBC DATE_STRUCT, TIME_STRUCT
      // and TIMESTAMP_STRUCT.
      length = 6;
      break;
    case SQL_TIME:
      type = SQL_C_TIME;
      length = 6;
      break;
    case SQL_TIMESTAMP:
      type = SQL_C_TIMESTAMP;
      length = 16;
      break;
    case SQL_BIT:
      type = SQL_C_BIT;
      length = 1;
      break;
    case SQL_TINYINT:
      type = SQL_C_TINYINT;
      length = 1;
      break;
    case SQL_BIGINT:
      // BIGINT is bound as text: 20 characters hold any signed 64-bit value with its sign, so no
      // value is cut to 32 bits.
      type = SQL_C_CHAR;
      length = 20;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      type = SQL_C_BINARY;
      length = clampedLength(d.precision);
      break;
    default:
      return false;
  }
  d.bindingType = type;
  d.bindingLength = length;
  return true;
}

// A column reported as LONGVARBINARY whose database type name is "bytea" is treated as VARBINARY
// from then on. Every other column is left alone.
void correctReportedType(ColumnDescription& description, std::string_view typeName) {
  if (description.sqlType == SQL_LONGVARBINARY && typeName == "bytea")
    description.sqlType = SQL_VARBINARY;
}

// Groups binding types into the classes that conversion and comparison switch on. Binary counts as
// Text, so binary buffers share the getText and setBytes paths. Any unlisted type is Other, which
// conversion leaves alone.
ValueClass valueClassOf(int bindingType) {
  switch (bindingType) {
    case SQL_C_CHAR:
    case SQL_C_BINARY:
      return ValueClass::Text;
    case SQL_C_LONG:
    case SQL_C_SHORT:
    case SQL_C_BIT:
    case SQL_C_TINYINT:
      return ValueClass::Integer;
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
      return ValueClass::Floating;
    case SQL_C_DATE:
      return ValueClass::Date;
    case SQL_C_TIME:
      return ValueClass::Time;
    case SQL_C_TIMESTAMP:
      return ValueClass::Timestamp;
    default:
      return ValueClass::Other;
  }
}

// Every SQL_C_CHAR buffer gets one byte beyond its binding length for the
// terminating zero that drivers always write. Without it a DECIMAL(8,3)
// value such as "-12345.678" (precision + 2 characters) or the smallest
// BIGINT (20 characters) would arrive cut by one character.
BoundValue::BoundValue(const ColumnDescription& d)
    : description(d),
      buffer_(static_cast<size_t>(std::max<int>(d.bindingLength, 0)) +
              (d.bindingType == SQL_C_CHAR ? 1 : 0)),
      indicator_(d.bindingLength) {}

// SQL_NULL_DATA reads as -1. Any other value, a SQL_NO_TOTAL marker included, is passed on clamped
// to 32 bits.
int32_t BoundValue::indicator() const {
  if (indicator_ == SQL_NULL_DATA) return -1;
  return clampToInt32(indicator_);
}

// True when the driver reported either that it cannot tell the full length, or a full length
// beyond the binding length, so the bytes held are cut.
bool BoundValue::truncated() const {
  return indicator_ == SQL_NO_TOTAL || indicator_ > description.bindingLength;
}

// Bytes that really hold data: none for NULL, a length marker or an empty value; otherwise the
// indicator capped at the binding length and buffer size, so the extra terminator byte of a CHAR
// buffer is never counted. With binding length 10 and indicator 25, 10 bytes are used.
size_t BoundValue::storedLength() const {
  if (indicator_ <= 0) return 0;
  size_t limit =
      std::min(buffer_.size(), static_cast<size_t>(std::max<int>(description.bindingLength, 0)));
  return std::min(static_cast<size_t>(indicator_), limit);
}

// Copies the stored bytes as they are, embedded zero bytes included. It works for binary buffers
// too, since they are in the Text class.
bool BoundValue::getText(std::string& text) const {
  if (valueClassOf(description.bindingType) != ValueClass::Text) return false;
  text.assign(buffer_.data(), storedLength());
  return true;
}

// Each case checks that the buffer holds the type's width before reading. BIT is read as an
// unsigned byte.
bool BoundValue::getLong(int32_t& value) const {
  switch (description.bindingType) {
    case SQL_C_LONG:
      if (buffer_.size() < 4) return false;
      value = load<int32_t>(buffer_.data());
      return true;
    case SQL_C_SHORT:
      if (buffer_.size() < 2) return false;
      value = load<int16_t>(buffer_.data());
      return true;
    case SQL_C_BIT:
      if (buffer_.empty()) return false;
      value = load<uint8_t>(buffer_.data());
      return true;
    case SQL_C_TINYINT:
      // SQL_C_TINYINT is the signed byte: drivers deliver TINYINT -5 as 0xFB.
      if (buffer_.empty()) return false;
      value = load<int8_t>(buffer_.data());
      return true;
    default:
      return false;
  }
}

// Narrowed with a plain cast, not saturated, so a caller must know the value fits 16 bits.
bool BoundValue::getShort(int16_t& value) const {
  int32_t wide = 0;
  if (!getLong(wide)) return false;
  value = static_cast<int16_t>(wide);
  return true;
}

// A REAL buffer is widened to double, which is exact, so a float reads back as its exact binary
// value, not the decimal it was written from.
bool BoundValue::getDouble(double& value) const {
  if (description.bindingType == SQL_C_DOUBLE && buffer_.size() >= 8) {
    value = load<double>(buffer_.data());
    return true;
  }
  if (description.bindingType == SQL_C_FLOAT && buffer_.size() >= 4) {
    value = load<float>(buffer_.data());
    return true;
  }
  return false;
}

// The date, time and timestamp getters each accept only their own binding type and a buffer of at
// least the struct's size, then copy the ODBC struct out field by field.
bool BoundValue::getDate(DateValue& value) const {
  if (description.bindingType != SQL_C_DATE || buffer_.size() < sizeof(DATE_STRUCT)) return false;
  auto d = load<DATE_STRUCT>(buffer_.data());
  value = {d.year, d.month, d.day};
  return true;
}

bool BoundValue::getTime(TimeValue& value) const {
  if (description.bindingType != SQL_C_TIME || buffer_.size() < sizeof(TIME_STRUCT)) return false;
  auto t = load<TIME_STRUCT>(buffer_.data());
  value = {t.hour, t.minute, t.second};
  return true;
}

bool BoundValue::getTimestamp(TimestampValue& value) const {
  if (description.bindingType != SQL_C_TIMESTAMP || buffer_.size() < sizeof(TIMESTAMP_STRUCT))
    return false;
  auto t = load<TIMESTAMP_STRUCT>(buffer_.data());
  value = {t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction};
  return true;
}

// Stores at most the capacity, which is the binding length and never includes the terminator byte.
// A longer value is cut, and a negative length stores nothing. memmove allows bytes that overlap
// the buffer itself. CHAR buffers are blank-padded to full capacity while the indicator records
// only the bytes given, so "ab" in a length-5 buffer leaves "ab   " with indicator 2. Binary
// buffers get no padding.
bool BoundValue::setBytes(const char* bytes, int length) {
  if (valueClassOf(description.bindingType) != ValueClass::Text) return false;
  size_t capacity =
      std::min(buffer_.size(), static_cast<size_t>(std::max<int>(description.bindingLength, 0)));
  size_t count = length < 0 ? 0 : std::min(static_cast<size_t>(length), capacity);
  if (count > 0) std::memmove(buffer_.data(), bytes, count);
  if (description.bindingType == SQL_C_CHAR)
    std::memset(buffer_.data() + count, ' ', capacity - count);
  indicator_ = static_cast<SQLLEN>(count);
  return true;
}

// No range check here: SHORT, BIT and TINYINT are narrowed by plain casts, so -5 is stored as
// 0xFB, which getLong reads back as -5 for TINYINT. convertFitting and readIntegerText check
// ranges before calling this.
bool BoundValue::setLong(int32_t value) {
  switch (description.bindingType) {
    case SQL_C_LONG:
      if (buffer_.size() < 4) return false;
      store(buffer_.data(), value);
      break;
    case SQL_C_SHORT:
      if (buffer_.size() < 2) return false;
      store(buffer_.data(), static_cast<int16_t>(value));
      break;
    case SQL_C_BIT:
    case SQL_C_TINYINT:
      if (buffer_.empty()) return false;
      store(buffer_.data(), static_cast<uint8_t>(value));
      break;
    default:
      return false;
  }
  // Fixed-width types always report their full binding length as the indicator.
  indicator_ = description.bindingLength;
  return true;
}

// A REAL target takes the value through narrowed, so a double past the float range is stored as an
// infinity rather than through an undefined conversion.
bool BoundValue::setDouble(double value) {
  if (description.bindingType == SQL_C_DOUBLE && buffer_.size() >= 8) {
    store(buffer_.data(), value);
  } else if (description.bindingType == SQL_C_FLOAT && buffer_.size() >= 4) {
    store(buffer_.data(), narrowed(value));
  } else {
    return false;
  }
  indicator_ = description.bindingLength;
  return true;
}

// The date, time and timestamp setters each accept only their own binding type, narrow the fields
// into the ODBC struct with plain casts, and set the indicator to the struct's size.
bool BoundValue::setDate(const DateValue& value) {
  if (description.bindingType != SQL_C_DATE || buffer_.size() < sizeof(DATE_STRUCT)) return false;
  DATE_STRUCT d{static_cast<SQLSMALLINT>(value.year), static_cast<SQLUSMALLINT>(value.month),
                static_cast<SQLUSMALLINT>(value.day)};
  store(buffer_.data(), d);
  indicator_ = sizeof d;
  return true;
}

bool BoundValue::setTime(const TimeValue& value) {
  if (description.bindingType != SQL_C_TIME || buffer_.size() < sizeof(TIME_STRUCT)) return false;
  TIME_STRUCT t{static_cast<SQLUSMALLINT>(value.hour), static_cast<SQLUSMALLINT>(value.minute),
                static_cast<SQLUSMALLINT>(value.second)};
  store(buffer_.data(), t);
  indicator_ = sizeof t;
  return true;
}

bool BoundValue::setTimestamp(const TimestampValue& value) {
  if (description.bindingType != SQL_C_TIMESTAMP || buffer_.size() < sizeof(TIMESTAMP_STRUCT))
    return false;
  TIMESTAMP_STRUCT t{static_cast<SQLSMALLINT>(value.year),
                     static_cast<SQLUSMALLINT>(value.month),
                     static_cast<SQLUSMALLINT>(value.day),
                     static_cast<SQLUSMALLINT>(value.hour),
                     static_cast<SQLUSMALLINT>(value.minute),
                     static_cast<SQLUSMALLINT>(value.second),
                     value.fraction};
  store(buffer_.data(), t);
  indicator_ = sizeof t;
  return true;
}

// Rewrites a decimal text in place, within its own length, into a zero-filled form with the sign
// first. A trailing point is dropped by shifting the text one place right behind a blank. Leading
// blanks and plus signs become blanks, a minus after them moves to the front, and the remaining
// blanks become zeros. " -12." becomes "-0012" and "+5" becomes "05"; the length never changes.
void normaliseDecimalText(BoundValue& value) {
  // Nothing to do for NULL, an empty value or a length marker. The length used is capped at the
  // binding length.
  if (value.data() == nullptr || value.indicator() <= 0) return;
  char* b = value.data();
  size_t n = std::min(static_cast<size_t>(value.indicator()),
                      static_cast<size_t>(std::max<int>(value.description.bindingLength, 0)));
  if (n == 0) return;
  if (b[n - 1] == '.') {
    std::memmove(b + 1, b, n - 1);
    b[0] = ' ';
  }
  size_t j = 0;
  for (; j < n && (b[j] == ' ' || b[j] == '+'); ++j) b[j] = ' ';
  if (j > 0 && j < n && b[j] == '-') {
    b[j] = ' ';
    b[0] = '-';
  }
  for (size_t i = 0; i < n; ++i) {
    if (b[i] == '-') continue;
    if (b[i] != ' ') break;
    b[i] = '0';
  }
}

// Lenient reading for plain conversion. Fields are the successive digit runs, whatever separates
// them, and missing ones default to year 1900, month 1 and day 1. Nothing is range-checked, so
// "7/13" gives year 7, month 13 and day 1. readWholeDated is the strict counterpart.
DateValue readDateFields(std::string_view text) {
  FieldReader reader(text);
  DateValue d;
  d.year = reader.next(1900);
  d.month = reader.next(1);
  d.day = reader.next(1);
  return d;
}

// Same lenient reading for a time; a missing hour, minute or second is 0.
TimeValue readTimeFields(std::string_view text) {
  FieldReader reader(text);
  TimeValue t;
  t.hour = reader.next(0);
  t.minute = reader.next(0);
  t.second = reader.next(0);
  return t;
}

// Six digit runs in date-then-time order, with a seventh run read as the fraction and scaled to
// nanoseconds.
TimestampValue readTimestampFields(std::string_view text) {
  FieldReader reader(text);
  TimestampValue t;
  t.year = reader.next(1900);
  t.month = reader.next(1);
  t.day = reader.next(1);
  t.hour = reader.next(0);
  t.minute = reader.next(0);
  t.second = reader.next(0);
  t.fraction = reader.fraction();
  return t;
}

// Fixed notation with 15 decimals, leading padding removed, fitted into capacity - 2 characters. A
// value whose integer part fits loses only fraction digits. One whose point would fall past the
// limit switches to %.15g: with capacity 120, 1e200 becomes "1e+200".
std::string doubleToText(double value, int capacity) {
  std::string text = formatted("%30.15f", value);
  text.erase(0, text.find_first_not_of(' '));
  size_t keep = capacity > 2 ? static_cast<size_t>(capacity - 2) : 0;
  if (text.size() > keep) {
    // The fixed form of a very large value does not fit: cutting its digits
    // would write a different number, so the exponent form is used instead.
    size_t point = text.find('.');
    if (point == std::string::npos || point > keep) text = formatted("%.15g", value);
    text.resize(std::min(text.size(), keep));
  }
  // Trailing zeros of a fixed form are removed but the point stays, so 2.5 gives "2.5" and 5.0
  // gives "5.". Exponent forms are skipped, as their zeros are part of the exponent.
  if (text.find('.') != std::string::npos && text.find_first_of("eE") == std::string::npos) {
    size_t last = text.find_last_not_of('0');
    text.erase(last + 1);
  }
  return text;
}

// Accepts a printf pattern with exactly one integer conversion (d, i, o, u, x or X). The
// conversion may have flags, a width and a precision of at most three digits each, and at most one
// l; "%%" is plain text. So "%05d items" and "%lx" pass, while "%d/%d", "%s", "%*d", "%lld" and
// "%1000d" fail. This keeps formatLong's snprintf to one long argument and a bounded width.
bool isLongFormatPattern(std::string_view pattern) {
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (++i < pattern.size() && pattern[i] == '%') continue;
    while (i < pattern.size() && std::strchr("-+ #0", pattern[i]) && pattern[i] != '\0') ++i;
    int digits = 0;
    while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i]))) {
      ++i;
      if (++digits > 3) return false;
    }
    if (i < pattern.size() && pattern[i] == '.') {
      ++i;
      digits = 0;
      while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i]))) {
        ++i;
        if (++digits > 3) return false;
      }
    }
    if (i < pattern.size() && pattern[i] == 'l') ++i;
    if (i >= pattern.size() || !std::strchr("diouxX", pattern[i]) || pattern[i] == '\0')
      return false;
    ++conversions;
  }
  return conversions == 1;
}

std::string formatLong(std::string_view pattern, long value) {
  // An empty pattern, or one isLongFormatPattern refuses, falls back to plain "%ld".
  if (pattern.empty() || !isLongFormatPattern(pattern)) return formatted("%ld", value);
  // Give the one conversion its "l" so that it reads a long whatever the
  // script wrote.
  std::string normalised;
  // Rebuilds the pattern so the one conversion has exactly one l: "%5d" becomes "%5ld", "%lx"
  // stays "%lx", and escaped "%%" pairs are copied through.
  for (size_t i = 0; i < pattern.size(); ++i) {
    normalised += pattern[i];
    if (pattern[i] != '%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      normalised += pattern[++i];
      continue;
    }
    while (++i < pattern.size() && !std::strchr("diouxXl", pattern[i])) normalised += pattern[i];
    // Validation guarantees that a conversion letter follows, so i stays within the pattern here.
    if (pattern[i] == 'l') ++i;
    normalised += 'l';
    normalised += pattern[i];
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Same measure-then-write pair as formatted, with the extra byte for the terminating zero
  // trimmed afterwards. A negative size leaves an empty result.
  int size = std::snprintf(nullptr, 0, normalised.c_str(), value);
  std::string result(static_cast<size_t>(std::max(size, 0)) + 1, '\0');
  std::snprintf(result.data(), result.size(), normalised.c_str(), value);
#pragma GCC diagnostic pop
  result.resize(static_cast<size_t>(std::max(size, 0)));
  return result;
}

// Lenient conversion, with setter results unchecked. A NULL source makes the target NULL whatever
// the classes, and an Other class on either side does nothing. Text is read with the lenient
// readers, numbers are formatted with the optional pattern, and doubles are truncated toward zero
// into integers. Pairs with no meaning, such as a number into a date, a date into a number or a
// date into a timestamp, go through setZeroOrNull.
void convertValue(const BoundValue& source, BoundValue& target, std::string_view formatPattern) {
  ValueClass from = valueClassOf(source.description.bindingType);
  ValueClass to = valueClassOf(target.description.bindingType);
  if (source.isNull()) {
    target.setNull();
    return;
  }
  if (from == ValueClass::Other || to == ValueClass::Other) return;

  switch (from) {
    case ValueClass::Text: {
      std::string text = textOf(source);
      switch (to) {
        case ValueClass::Text:
          target.setText(text);
          break;
        case ValueClass::Integer:
          // Lenient: "12abc" stores 12 and "abc" stores 0. Integers saturate at 32 bits and are
          // then narrowed by setLong for shorter types.
          target.setLong(textToLong(text));
          break;
        case ValueClass::Floating:
          target.setDouble(textToDouble(text));
          break;
        case ValueClass::Date:
          target.setDate(readDateFields(text));
          break;
        case ValueClass::Time:
          target.setTime(readTimeFields(text));
          break;
        case ValueClass::Timestamp:
          target.setTimestamp(readTimestampFields(text));
          break;
        case ValueClass::Other:
          break;
      }
      return;
    }
    case ValueClass::Integer: {
      long value = longOf(source);
      if (to == ValueClass::Text)
        target.setText(formatLong(formatPattern, value));
      else if (to == ValueClass::Integer)
        target.setLong(static_cast<int32_t>(value));
      else if (to == ValueClass::Floating)
        target.setDouble(static_cast<double>(value));
      else
        setZeroOrNull(target);
      return;
    }
    case ValueClass::Floating: {
      double value = doubleOf(source);
      if (to == ValueClass::Text) {
        // Without a pattern, the double is written in fixed form within 118 characters. With one,
        // it is first truncated to a 32-bit integer, so "%d" shows 2.9 as 2.
        target.setText(formatPattern.empty() ? doubleToText(value, 120)
                                             : formatLong(formatPattern, truncateToInt32(value)));
      } else if (to == ValueClass::Integer) {
        target.setLong(truncateToInt32(value));
      } else if (to == ValueClass::Floating) {
        target.setDouble(value);
      } else {
        setZeroOrNull(target);
      }
      return;
    }
    case ValueClass::Date:
    case ValueClass::Time:
    case ValueClass::Timestamp: {
      if (to == ValueClass::Text) {
        DateValue d;
        TimeValue t;
        TimestampValue ts;
        // Only the getter matching the source's binding type succeeds, so at most one of these
        // three writes.
        if (source.getDate(d)) target.setText(dateText(d));
        if (source.getTime(t)) target.setText(timeText(t));
        if (source.getTimestamp(ts)) target.setText(timestampText(ts));
      } else if (to == from) {
        DateValue d;
        TimeValue t;
        TimestampValue ts;
        if (source.getDate(d)) target.setDate(d);
        if (source.getTime(t)) target.setTime(t);
        if (source.getTimestamp(ts)) target.setTimestamp(ts);
      } else {
        setZeroOrNull(target);
      }
      return;
    }
    case ValueClass::Other:
      return;
  }
}

namespace {

// The text convertValue writes into a text target, for the length check.
size_t convertedTextLength(const BoundValue& source, std::string_view formatPattern) {
  switch (valueClassOf(source.description.bindingType)) {
    case ValueClass::Text:
      // Each case builds or measures the same text convertValue would write, so the length check
      // matches what is stored.
      return textOf(source).size();
    case ValueClass::Integer:
      return formatLong(formatPattern, longOf(source)).size();
    case ValueClass::Floating: {
      double value = doubleOf(source);
      return (formatPattern.empty() ? doubleToText(value, 120)
                                    : formatLong(formatPattern, truncateToInt32(value)))
          .size();
    }
    // Fixed widths of dateText, timeText and timestampText for four-digit years.
    case ValueClass::Date:
      return 10;
    case ValueClass::Time:
      return 8;
    case ValueClass::Timestamp:
      return 29;
    case ValueClass::Other:
      return 0;
  }
  return 0;
}

// Text for reporting a refused value. Text is trimmed of blanks and quoted, except a BIGINT or
// decimal column's number. Integers are plain decimal, and doubles use the shortest exact form.
// Dated values reuse renderValue's braces form with its " name=" prefix cut off.
std::string shownValue(const BoundValue& source) {
  switch (valueClassOf(source.description.bindingType)) {
    case ValueClass::Text: {
      std::string text = textOf(source);
      size_t begin = text.find_first_not_of(' ');
      text = begin == std::string::npos ? std::string() : text.substr(begin);
      text.erase(text.find_last_not_of(' ') + 1);
      int sqlType = source.description.sqlType;
      bool number = sqlType == SQL_BIGINT || source.description.decimalText;
      return number ? text : "'" + text + "'";
    }
    case ValueClass::Integer:
      return formatted("%ld", longOf(source));
    case ValueClass::Floating:
      return exactDoubleText(doubleOf(source));
    default: {
      std::string text;
      renderValue(text, source, false);
      return text.substr(text.find('=') + 1);
    }
  }
}

}  // namespace

// Whether a plain decimal text keeps its value in a number column of `digits` significant digits.
// Trailing fraction zeros and leading whole zeros do not count, and a whole number within the
// signed 64-bit maximum always passes. With 15 digits, "0.000123400" passes (significant "1234"),
// while "1.23456789012345678" fails with 18.
bool decimalTextFitsDigits(std::string_view text, int digits) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::string whole, fraction;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') whole += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction += text[i++];
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // An exponent or anything else: not a plain decimal, left as it was.
  if (i != text.size() || (whole.empty() && fraction.empty())) return true;
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // Leading zeros go first so that the length test below compares real digit counts, and two
  // 19-digit strings compare as numbers.
  const std::size_t lead = whole.find_first_not_of('0');
  whole = lead == std::string::npos ? std::string() : whole.substr(lead);
  // A whole number within 64 bits is kept as an integer, exactly.
  if (fraction.empty() &&
      (whole.size() < 19 || (whole.size() == 19 && whole <= "9223372036854775807")))
    return true;
  // Zeros are dropped again across the joined digits, so "0.05" gives whole "" and fraction "05",
  // and thus one significant digit.
  std::string significant = whole + fraction;
  const std::size_t first = significant.find_first_not_of('0');
  if (first == std::string::npos) return true;
  significant = significant.substr(first);
  while (!significant.empty() && significant.back() == '0') significant.pop_back();
  return significant.size() <= static_cast<std::size_t>(digits);
}

// Conversion that refuses to change a value. When the target cannot hold the value exactly, or a
// text is not wholly of the target's kind, it returns false with the source's display text in
// shown and the target untouched. Otherwise it stores the value and returns true. NULL sources and
// Other classes go straight to convertValue. Text is read strictly, so "12abc" is refused for an
// integer column rather than stored as 12.
bool convertFitting(const BoundValue& source, BoundValue& target, std::string_view formatPattern,
                    const ValueLimits& limits, std::string& shown) {
  const ValueClass from = valueClassOf(source.description.bindingType);
  const ValueClass to = valueClassOf(target.description.bindingType);
  if (source.isNull() || from == ValueClass::Other || to == ValueClass::Other) {
    convertValue(source, target, formatPattern);
    return true;
  }
  // shown is filled only on refusal; a conversion that goes through leaves it as it was.
  auto refuse = [&] {
    shown = shownValue(source);
    return false;
  };
  switch (to) {
    case ValueClass::Integer: {
      long long low = 0, high = 0;
      // Every binding type of the Integer class is known to integerRange, so low and high are
      // always set here.
      integerRange(target.description.bindingType, low, high);
      long long value = 0;
      if (from == ValueClass::Integer) {
        value = longOf(source);
      } else if (from == ValueClass::Text) {
        if (readWholeInteger(textOf(source), value) != WholeInteger::Number) return refuse();
      } else if (from == ValueClass::Floating) {
        // A double must be finite, whole and inside the type's range: 3.0 into SMALLINT stores 3,
        // while 3.5, NaN and 40000.0 are refused. The range test runs before the cast to long
        // long, which would be undefined for a huge double.
        const double number = doubleOf(source);
        if (!std::isfinite(number) || number != std::trunc(number) ||
            number < static_cast<double>(low) || number > static_cast<double>(high))
          return refuse();
        value = static_cast<long long>(number);
      } else {
        return refuse();
      }
      // Covers integer and text sources: 300 into TINYINT is refused rather than wrapped to 44.
      if (value < low || value > high) return refuse();
      target.setLong(static_cast<int32_t>(value));
      return true;
    }
    case ValueClass::Floating: {
      double number = 0;
      if (from == ValueClass::Floating)
        number = doubleOf(source);
      else if (from == ValueClass::Integer)
        number = static_cast<double>(longOf(source));
      else if (from != ValueClass::Text || !readWholeDouble(textOf(source), number))
        return refuse();
      // Text must read wholly as a double. NaN and the infinities then pass only where the limits
      // say the column holds them, and a REAL target refuses finite values past FLT_MAX rather
      // than storing an infinity. Precision lost when a double is rounded to float is not refused.
      if (std::isnan(number) && !limits.holdsNaN) return refuse();
      if (std::isinf(number) && !limits.holdsInfinity) return refuse();
      if (std::isfinite(number) && target.description.bindingType == SQL_C_FLOAT &&
          std::fabs(number) > FLT_MAX)
        return refuse();
      target.setDouble(number);
      return true;
    }
    case ValueClass::Date:
    case ValueClass::Time:
    case ValueClass::Timestamp: {
      TimestampValue t;
      bool withTime = true;
      // Text must read strictly as the target's kind. A date or timestamp source may go into a
      // date or timestamp target, and a time only into a time. Any other pairing, numbers
      // included, is refused.
      if (from == ValueClass::Text) {
        const DatedText kind = to == ValueClass::Date   ? DatedText::Date
                               : to == ValueClass::Time ? DatedText::Time
                                                        : DatedText::Timestamp;
        if (!readWholeDated(textOf(source), kind, t)) return refuse();
      } else if (from == ValueClass::Date && to != ValueClass::Time) {
        DateValue d;
        source.getDate(d);
        t = TimestampValue{d.year, d.month, d.day, 0, 0, 0, 0};
        // A date source has no time to lose, so the midnight check below is skipped for it.
        withTime = false;
      } else if (from == ValueClass::Timestamp && to != ValueClass::Time) {
        source.getTimestamp(t);
      } else if (from == ValueClass::Time && to == ValueClass::Time) {
        TimeValue time;
        source.getTime(time);
        t.hour = time.hour, t.minute = time.minute, t.second = time.second;
      } else {
        return refuse();
      }
      if (to == ValueClass::Date) {
        // A time of day would be lost in a date column, so only exact midnight is stored.
        if (withTime && (t.hour || t.minute || t.second || t.fraction)) return refuse();
        target.setDate(DateValue{t.year, t.month, t.day});
      } else if (to == ValueClass::Time) {
        // TimeValue holds no fraction, so a time with fractional seconds is refused rather than
        // cut.
        if (t.fraction != 0) return refuse();
        target.setTime(TimeValue{t.hour, t.minute, t.second});
      } else {
        target.setTimestamp(t);
      }
      return true;
    }
    case ValueClass::Text: {
      // The most bytes setBytes will keep.
      const size_t room = static_cast<size_t>(std::max<int>(target.description.bindingLength, 0));
      if (target.description.bindingType == SQL_C_BINARY) {
        // Bytes go into a binary column as they are, never cut.
        if (from != ValueClass::Text || textOf(source).size() > room) return refuse();
        break;
      }
      if (target.description.sqlType == SQL_BIGINT) {
        // Bound as text, which the database would read its own way (SQLite
        // keeps any text in an integer column): only a whole integer goes,
        // written out plainly.
        long long value = 0;
        if (from == ValueClass::Integer) {
          value = longOf(source);
        } else if (from == ValueClass::Text) {
          if (readWholeInteger(textOf(source), value) != WholeInteger::Number) return refuse();
        } else if (from == ValueClass::Floating) {
          const double number = doubleOf(source);
          // 9.2e18 keeps the double below the signed 64-bit maximum of about 9.223e18, so the cast
          // to long long below is defined.
          if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) >= 9.2e18)
            return refuse();
          value = static_cast<long long>(number);
        } else {
          return refuse();
        }
        target.setText(formatted("%lld", value));
        return true;
      }
      // The text convertValue would write must fit whole.
      if (convertedTextLength(source, formatPattern) > room) return refuse();
      // A decimal column with a digit limit also refuses text that would lose significant digits.
      if (from == ValueClass::Text && target.description.decimalText && limits.decimalDigits > 0 &&
          !decimalTextFitsDigits(textOf(source), limits.decimalDigits))
        return refuse();
      break;
    }
    case ValueClass::Other:
      break;
  }
  convertValue(source, target, formatPattern);
  return true;
}

// Strict reading of text into an integer-bound value: the whole text must be an integer, possibly
// in exponent form, within the binding's range. "1e2" into SMALLINT stores 100 and returns Fits.
// "300" into TINYINT returns Beyond, and "1.5" returns NotAnInteger. Only Fits changes the value,
// and a non-integer binding returns NotAnInteger.
IntegerReading readIntegerText(BoundValue& value, std::string_view text) {
  long long low = 0, high = 0;
  if (!integerRange(value.description.bindingType, low, high)) return IntegerReading::NotAnInteger;
  long long number = 0;
  switch (readWholeInteger(text, number)) {
    case WholeInteger::Number:
      break;
    case WholeInteger::Beyond64Bits:
      return IntegerReading::Beyond;
    case WholeInteger::NotANumber:
    case WholeInteger::Fraction:
      return IntegerReading::NotAnInteger;
  }
  if (number < low || number > high) return IntegerReading::Beyond;
  value.setLong(static_cast<int32_t>(number));
  return IntegerReading::Fits;
}

// Case-insensitive substring test, so any name merely containing one of the three parts, such as
// "user_pwd_hash" or "PasswordHint", counts.
bool isSecretColumnName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* part : {"PASSWORD", "PASSWD", "PWD"})
    if (upper.find(part) != std::string::npos) return true;
  return false;
}

// The older and newer ODBC codes for date, time and timestamp share one name. An unlisted code is
// shown by number.
std::string sqlTypeName(int sqlType) {
  switch (sqlType) {
    case SQL_CHAR:
      return "CHAR";
    case SQL_VARCHAR:
      return "VARCHAR";
    case SQL_LONGVARCHAR:
      return "LONGVARCHAR";
    case SQL_WCHAR:
      return "WCHAR";
    case SQL_WVARCHAR:
      return "WVARCHAR";
    case SQL_WLONGVARCHAR:
      return "WLONGVARCHAR";
    case SQL_NUMERIC:
      return "NUMERIC";
    case SQL_DECIMAL:
      return "DECIMAL";
    case SQL_INTEGER:
      return "INTEGER";
    case SQL_SMALLINT:
      return "SMALLINT";
    case SQL_FLOAT:
      return "FLOAT";
    case SQL_REAL:
      return "REAL";
    case SQL_DOUBLE:
      return "DOUBLE";
    case SQL_DATE:
    case SQL_TYPE_DATE:
      return "DATE";
    case SQL_TIME:
    case SQL_TYPE_TIME:
      return "TIME";
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      return "TIMESTAMP";
    case SQL_BIT:
      return "BIT";
    case SQL_TINYINT:
      return "TINYINT";
    case SQL_BIGINT:
      return "BIGINT";
    case SQL_BINARY:
      return "BINARY";
    case SQL_VARBINARY:
      return "VARBINARY";
    case SQL_LONGVARBINARY:
      return "LONGVARBINARY";
    default:
      return "SQL type " + std::to_string(sqlType);
  }
}

// Rewrites a decimal text as its significant digits and a power of ten, "[-]digitsEexp" with no
// leading or trailing zeros, so equal values give equal text. "0.0120" gives "12e-3", "1200" gives
// "12e2", and "-1.5E+1" gives "-15e0". Any zero gives "0", without a sign. Only surrounding
// spaces, one sign, digits with at most one point, and an exponent with digits are allowed.
bool canonicalDecimal(std::string_view text, std::string& canonical) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  long long exponent = 0;
  bool point = false, any = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      any = true;
      // Every digit after the point lowers the exponent, leading zeros included: "0.05" ends as
      // "5e-2".
      if (point) --exponent;
      if (c == '0' && digits.empty()) continue;
      digits += c;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool minus = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    // An "e" needs digits after it, so "5e" and "5e+" are refused here, and "5ex" at the final
    // length test.
    if (i >= n) return false;
    long long e = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
      if (e < 100000) e = e * 10 + (text[i] - '0');
    exponent += minus ? -e : e;
  }
  if (i != n) return false;
  // Digits dropped as leading zeros moved no point; trailing zeros do.
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (digits.empty()) {
    canonical = "0";
    return true;
  }
  canonical = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
  return true;
}

// Whether target already holds the value source would give it, compared by value across classes
// rather than by bytes. Decimal texts compare canonically, REAL buffers in float precision, and
// timestamps allow the target fewer fraction digits. A date equals a timestamp at midnight, and a
// date target equals a timestamp's date part. A NULL equals only a NULL, and Other classes equal
// nothing.
bool valuesEqual(const BoundValue& target, const BoundValue& source) {
  if (target.isNull() && source.isNull()) return true;
  if (target.isNull() || source.isNull()) return false;
  ValueClass s = valueClassOf(source.description.bindingType);
  ValueClass t = valueClassOf(target.description.bindingType);
  if (s == ValueClass::Other || t == ValueClass::Other) return false;
  bool narrow = source.description.bindingType == SQL_C_FLOAT ||
                target.description.bindingType == SQL_C_FLOAT;
  // Integers compare in 64 bits, so that a value beyond the target's type
  // never equals what a narrowing would have left of it.
  // Text equals a number or a date only when all of it is one: "12abc"
  // is never the 12 a lenient reading would make of it.
  auto textEqualsLong = [](const std::string& text, long number) {
    long long value = 0;
    return readWholeInteger(text, value) == WholeInteger::Number && value == number;
  };
  auto textEqualsDouble = [narrow](const std::string& text, double number) {
    double value = 0;
    return readWholeDouble(text, value) && floatingEqual(value, number, narrow);
  };

  switch (s) {
    case ValueClass::Integer:
      if (t == ValueClass::Text) return textEqualsLong(textOf(target), longOf(source));
      if (t == ValueClass::Integer) return longOf(target) == longOf(source);
      if (t == ValueClass::Floating)
        return floatingEqual(static_cast<double>(longOf(source)), doubleOf(target), narrow);
      return false;
    case ValueClass::Text: {
      std::string text = textOf(source);
      if (t == ValueClass::Text) {
        // Decimal columns compare by value, so "1.50" and "1.5" are equal. Other text must match
        // byte for byte.
        if (source.description.decimalText || target.description.decimalText)
          return decimalTextsEqual(text, textOf(target));
        return text == textOf(target);
      }
      if (t == ValueClass::Integer) return textEqualsLong(text, longOf(target));
      if (t == ValueClass::Floating) return textEqualsDouble(text, doubleOf(target));
      // Text against a timestamp target is read strictly and tolerates the target's reduced
      // fraction, as timestamps do between themselves.
      if (t == ValueClass::Timestamp) {
        TimestampValue kept, sent;
        return target.getTimestamp(kept) && readWholeDated(text, DatedText::Timestamp, sent) &&
               timestampKeptEqual(kept, sent);
      }
      return textEqualsDated(text, target);
    }
    case ValueClass::Floating:
      if (t == ValueClass::Text) return textEqualsDouble(textOf(target), doubleOf(source));
      // Both sides compare as doubles. Every 32-bit value converts exactly, so 3 equals 3.0 and
      // nothing equals 3.5.
      if (t == ValueClass::Integer) return doubleOf(source) == static_cast<double>(longOf(target));
      if (t == ValueClass::Floating)
        return floatingEqual(doubleOf(source), doubleOf(target), narrow);
      return false;
    case ValueClass::Date:
    case ValueClass::Time:
    case ValueClass::Timestamp:
      if (t == ValueClass::Text) {
        TimestampValue sent, kept;
        // A timestamp source is checked against a strict read of the target text. Date and time
        // sources go through textEqualsDated.
        if (source.getTimestamp(sent))
          return readWholeDated(textOf(target), DatedText::Timestamp, kept) &&
                 timestampKeptEqual(kept, sent);
        return textEqualsDated(textOf(target), source);
      }
      if (s == ValueClass::Date && t == ValueClass::Timestamp) {
        DateValue d;
        TimestampValue kept;
        return source.getDate(d) && target.getTimestamp(kept) &&
               kept == TimestampValue{d.year, d.month, d.day, 0, 0, 0, 0};
      }
      if (s == ValueClass::Timestamp && t == ValueClass::Date) {
        TimestampValue sent;
        DateValue kept;
        return source.getTimestamp(sent) && target.getDate(kept) &&
               kept == DateValue{sent.year, sent.month, sent.day};
      }
      if (!isDatedClass(t) || t != s) return false;
      {
        DateValue d1, d2;
        TimeValue t1, t2;
        TimestampValue ts1, ts2;
        if (s == ValueClass::Date) return source.getDate(d1) && target.getDate(d2) && d1 == d2;
        if (s == ValueClass::Time) return source.getTime(t1) && target.getTime(t2) && t1 == t2;
        // Only the source is cut or rounded, never the target, so the target may hold fewer
        // fraction digits than the source but not more.
        return source.getTimestamp(ts1) && target.getTimestamp(ts2) && timestampKeptEqual(ts2, ts1);
      }
    case ValueClass::Other:
      return false;
  }
  return false;
}

// Appends " name=value" to text for messages. NULL shows as NULL, and text is quoted, followed by
// its hex when withHex is set. Numbers are written plainly, dated values in ODBC escape braces
// such as "{t 12:05:07}", and binary as a placeholder. A NUMERIC or DECIMAL column given a text
// sourceValue shows that source text instead of its own buffer.
void renderValue(std::string& text, const BoundValue& value, bool withHex,
                 const BoundValue* sourceValue) {
  text += " " + value.description.name + "=";
  if (value.isNull()) {
    text += "NULL";
    return;
  }
  int sqlType = value.description.sqlType;
  if ((sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL) && sourceValue &&
      sourceValue->description.bindingType == SQL_C_CHAR) {
    text += textOf(*sourceValue);
    return;
  }
  switch (value.description.bindingType) {
    case SQL_C_CHAR: {
      std::string chars = textOf(value);
      text += "\"" + chars + "\"";
      if (withHex) {
        text += "(";
        // At most 60 bytes are shown in hex, each as two digits and a blank; the last blank is
        // removed.
        size_t count = std::min<size_t>(chars.size(), 60);
        for (size_t i = 0; i < count; ++i)
          text += formatted("%02X ", static_cast<unsigned char>(chars[i]));
        if (count > 0) text.pop_back();
        text += ")";
      }
      return;
    }
    case SQL_C_LONG:
    case SQL_C_SHORT:
    case SQL_C_BIT:
    case SQL_C_TINYINT:
      text += formatted("%ld", longOf(value));
      return;
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
      // Capacity 200 allows 198 characters of fixed notation before the exponent form is used.
      text += doubleToText(doubleOf(value), 200);
      return;
    case SQL_C_DATE: {
      DateValue d;
      value.getDate(d);
      text += "{d " + dateText(d) + "}";
      return;
    }
    case SQL_C_TIME: {
      TimeValue t;
      value.getTime(t);
      text += "{t " + timeText(t) + "}";
      return;
    }
    case SQL_C_TIMESTAMP: {
      TimestampValue t;
      value.getTimestamp(t);
      text += "{ts " + timestampText(t) + "}";
      return;
    }
    case SQL_C_BINARY:
      text += "<unprintable binary>";
      return;
    default:
      return;
  }
}

namespace {

// The bytes of a key text that are read as a number.
constexpr std::int32_t kKeyNumberBytes = 69;

// The six bytes isspace treats as blanks in the C locale, tested directly so that the result does
// not depend on the process locale.
bool isCSpaceByte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigitByte(char c) { return c >= '0' && c <= '9'; }

locale_t keyNumberLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace

// Reads the number at the start of a key's bytes, like strtod but bounded: at most 69 bytes are
// looked at, and the text need not be zero-terminated. Leading blanks and a sign are allowed.
// Without a digit, or with a zero or negative length, the result is 0.0. "  -12.5e3xyz" gives
// -12500, and "7e+" gives 7, since an exponent counts only with a digit after it.
double keyTextToNumber(const char* text, std::int32_t length) {
  std::int32_t n = std::min(length, kKeyNumberBytes);
  if (n <= 0) return 0.0;
  std::int32_t i = 0;
  while (i < n && isCSpaceByte(text[i])) ++i;
  std::int32_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::int32_t digits = 0;
  while (i < n && isDigitByte(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && isDigitByte(text[i])) ++i, ++digits;
  }
  // A lone sign or point is no number, so "-." gives 0.0.
  if (digits == 0) return 0.0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::int32_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && isDigitByte(text[j])) {
      while (j < n && isDigitByte(text[j])) ++j;
      i = j;
    }
  }
  // The span is a plain decimal number now, so the C library's conversion
  // reads all of it and nothing else.
  char number[kKeyNumberBytes + 1];
  // The span never exceeds 69 bytes, so it fits number together with its terminating zero.
  std::memcpy(number, text + start, i - start);
  number[i - start] = '\0';
  // An exponent too large for a double gives an infinity, since strtod_l reports overflow as
  // HUGE_VAL.
  return strtod_l(number, nullptr, keyNumberLocale());
}

}  // namespace kestrel
