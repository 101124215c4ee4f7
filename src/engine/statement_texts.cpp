/*
 * Builds statement texts by concatenating already quoted names with the script's conditions, and
 * classifies and checks texts. joined is the shared list builder, with an optional suffix after
 * every part.
 */
#include "engine/statement_texts.h"

#include <algorithm>
#include <cctype>

namespace kestrel {

namespace {

bool startsWithWord(const std::string& text, const char* word) {
  std::size_t n = std::char_traits<char>::length(word);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // Compares as a prefix, upper-casing only the text's side, so the word must be given in
    // capitals; leading blanks are not skipped.
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return true;
}

std::string joined(const std::vector<std::string>& parts, const char* separator,
                   const char* suffix = "") {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
    // The suffix follows each part, so columns a and b with "=?" give "a=?, b=?".
    text += suffix;
  }
  return text;
}

}  // namespace

std::string trimBlanks(const std::string& text) {
  // Only spaces are trimmed; a text of blanks alone gives an empty string.
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

bool isChangingStatement(const std::string& text) {
  // Any text not led by SELECT or DECLARE counts as changing, an empty one included.
  return !startsWithWord(text, "SELECT") && !startsWithWord(text, "DECLARE");
}

std::string selectText(const std::vector<std::string>& expressions, const std::string& table,
                       const std::string& where, const std::string& orderBy) {
  std::string text = "SELECT " + joined(expressions, ", ") + " FROM " + table;
  if (!where.empty()) text += " WHERE " + where;
  if (!orderBy.empty()) text += " ORDER BY " + orderBy;
  return text;
}

std::string insertText(const std::string& table, const std::vector<std::string>& columns,
                       std::int32_t rows) {
  std::string values = "(";
  for (std::size_t i = 0; i < columns.size(); ++i) values += i == 0 ? "?" : ", ?";
  values += ")";
  std::string text = "INSERT INTO " + table + " (" + joined(columns, ", ") + ") VALUES";
  // Each further row adds its value list plus ", ", which this reserve covers; two columns and
  // three rows give "VALUES(?, ?), (?, ?), (?, ?)".
  text.reserve(text.size() + static_cast<std::size_t>(rows) * (values.size() + 2));
  for (std::int32_t row = 0; row < rows; ++row) {
    if (row > 0) text += ", ";
    text += values;
  }
  return text;
}

std::string rowConditionText(const std::vector<std::string>& identifiers,
                             const std::string& toWhere) {
  std::string text;
  // Each identifier gets " = ?", so the parameters are bound in the order of the list.
  if (!identifiers.empty()) text = " WHERE " + joined(identifiers, " AND ", " = ?");
  if (!toWhere.empty()) text += " AND (" + toWhere + ")";
  return text;
}

std::string deleteText(const std::string& table, const std::string& condition) {
  return "DELETE FROM " + table + condition;
}

std::string updateText(const std::string& table, const std::vector<std::string>& columns,
                       const std::string& condition) {
  return "UPDATE " + table + " SET " + joined(columns, ", ", "=?") + condition;
}

std::string rowCountText(const std::string& table, const std::string& condition,
                         const std::string& suffix) {
  return "SELECT COUNT(*) FROM " + table + condition + suffix;
}

std::string listedStatement(const std::string& dataSource, const std::string& text,
                            std::int32_t rows) {
  std::string line = dataSource + ": " + text;
  // A single-row statement is listed without a row count.
  if (rows > 1) line += " (" + std::to_string(rows) + " rows)";
  return line;
}

bool isWellFormedNumber(const std::string& text) {
  std::string t = trimBlanks(text);
  std::size_t i = 0;
  // One leading sign is allowed; "-.5" and "7." pass, while "." and "+" fail because no digit was
  // seen.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      digits = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

}  // namespace kestrel
