#pragma once
// How the result grid (and the batch mode's table) binds and shows a
// fetched value.

#include <string>
#include <string_view>

#include "odbc/column_value.h"

namespace kestrel {

// The longest text a grid cell holds, in characters.
constexpr size_t kMaxGridCellLength = 1024;

// Chooses the buffer the grid fetches a result column into, from its SQL
// type, so that every value can be shown as the database holds it: integers
// of every width as 64-bit integers, dates and times as the driver's text
// (a MariaDB TIME of 838:59:59 or a date text that is no date would fail a
// typed fetch or come back as NULL), floating values as the driver's text
// too (a driver's own conversion can overflow), binary values as bytes.
// Character and binary buffers are no longer than a cell shows. False for an
// SQL type that has no buffer here.
bool chooseGridBinding(ColumnDescription& description);

// "[NULL]" for NULL; text as it is, cut to kMaxGridCellLength characters
// (never inside a UTF-8 character); binary values as upper-case hexadecimal
// digits (cut the same way); integers with "%ld"; floating values with
// "%24E"; dates "%04d-%02d-%02d", times "%02d:%02d:%02d" (hours beyond 99
// and a sign kept), timestamps "%04d-%02d-%02d %02d:%02d:%02d.%09ld". A value
// that cannot be read as its type is shown as the driver gave it, marked:
// "[not a date: 'abc']", never as NULL.
std::string formatGridValue(const BoundValue& value);

// The first `characters` characters of UTF-8 text; a character cut at the end
// of the text (by a driver's buffer) is dropped.
std::string_view firstCharacters(std::string_view text, size_t characters);

// The one fix-up the grid makes to a DECIMAL column's text after a fetch: a
// text that ends with "." loses the point and is moved one place to the right
// behind a blank ("123." becomes " 123"). Signs and blanks stay as the driver
// sent them.
void dropDecimalPoint(BoundValue& value);

}  // namespace kestrel
