#pragma once
// The texts of the statements a copy run sends, built from names that are
// already quoted as the statements need them. Every value is a parameter
// ("?"); only the run's own conditions (FROM and TO WHERE, ORDER BY) are
// taken into a text as they were written in the script.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel {

// Statements that change data; SELECT and DECLARE (a cursor) do not.
bool isChangingStatement(const std::string& text);

// "SELECT a, b FROM t WHERE <where> ORDER BY <orderBy>", each part only when
// given.
std::string selectText(const std::vector<std::string>& expressions, const std::string& table,
                       const std::string& where, const std::string& orderBy);

// "INSERT INTO t (a, b) VALUES(?, ?)", with `rows` value lists of one
// parameter per column, separated by ", ".
std::string insertText(const std::string& table, const std::vector<std::string>& columns,
                       std::int32_t rows);

// The condition that names one fetched row: " WHERE i1 = ? AND i2 = ?" over
// the identifying expressions, then " AND (<toWhere>)" when a TO condition is
// given.
std::string rowConditionText(const std::vector<std::string>& identifiers,
                             const std::string& toWhere);

// "DELETE FROM t" and the condition.
std::string deleteText(const std::string& table, const std::string& condition);

// "UPDATE t SET a=?, b=?" and the condition.
std::string updateText(const std::string& table, const std::vector<std::string>& columns,
                       const std::string& condition);

// "SELECT COUNT(*) FROM t", the condition, then `suffix` (a locking clause).
std::string rowCountText(const std::string& table, const std::string& condition,
                         const std::string& suffix);

// The ListSQL line of an execution: "<data source>: <text>", and for a
// statement that carries several rows " (<n> rows)".
std::string listedStatement(const std::string& dataSource, const std::string& text,
                            std::int32_t rows);

// Whether a text is a plain decimal number (optional sign, digits with at most
// one decimal point, blanks around): the only text a character source may
// send to a DECIMAL or NUMERIC column.
bool isWellFormedNumber(const std::string& text);

// The text without the blanks at either end (names and values as catalogs
// and sources give them).
std::string trimBlanks(const std::string& text);

}  // namespace kestrel
