// The texts of the statements a run sends, as the ListSQL lines show them.

#include "engine/statement_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::test {
namespace {

// Each case pairs the text a statement-text function builds with the text expected; because
// EXPECT_EQ keeps going after a mismatch, every case is checked even when one fails.
TEST(StatementTexts, BuildEveryStatementWithParameters) {
  struct Case {
    std::string built, expected;
  };
  // Empty where and order parts leave out WHERE and ORDER BY; insertText's count repeats the
  // placeholder group, so 3 gives "(?), (?), (?)"; quoted names pass through unchanged;
  // rowConditionText joins "= ?" terms with AND and wraps a nonempty extra condition in
  // parentheses; listedStatement adds "(2 rows)" for a count of 2 and nothing for 1.
  const Case cases[] = {
      {selectText({"K", "NAME"}, "A", "", ""), "SELECT K, NAME FROM A"},
      {selectText({"K"}, "A", "K > 1", "K"), "SELECT K FROM A WHERE K > 1 ORDER BY K"},
      {insertText("B", {"K", "NAME"}, 1), "INSERT INTO B (K, NAME) VALUES(?, ?)"},
      {insertText("\"B\"", {"\"K\""}, 3), "INSERT INTO \"B\" (\"K\") VALUES(?), (?), (?)"},
      {rowConditionText({"_ROWID_"}, ""), " WHERE _ROWID_ = ?"},
      {rowConditionText({"ctid", "CAST(xmin AS TEXT)"}, "region = 'A'"),
       " WHERE ctid = ? AND CAST(xmin AS TEXT) = ? AND (region = 'A')"},
      {deleteText("B", " WHERE k = ?"), "DELETE FROM B WHERE k = ?"},
      {updateText("B", {"NAME", "X"}, " WHERE CURRENT OF LCLCSR"),
       "UPDATE B SET NAME=?, X=? WHERE CURRENT OF LCLCSR"},
      {rowCountText("B", " WHERE k = ?", " FOR UPDATE"),
       "SELECT COUNT(*) FROM B WHERE k = ? FOR UPDATE"},
      {listedStatement("DST", "INSERT INTO B (K) VALUES(?)", 1),
       "DST: INSERT INTO B (K) VALUES(?)"},
      {listedStatement("DST", "INSERT INTO B (K) VALUES(?), (?)", 2),
       "DST: INSERT INTO B (K) VALUES(?), (?) (2 rows)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(StatementTexts, ChangingStatementsAreAllButSelectAndDeclare) {
  // Lower-case "select" is still recognized as a statement that changes nothing.
  EXPECT_FALSE(isChangingStatement("select k from a"));
  // A DECLARE of a cursor over a SELECT counts as reading, not changing.
  EXPECT_FALSE(isChangingStatement("DECLARE LCLCSR CURSOR FOR SELECT K FROM A"));
  EXPECT_TRUE(isChangingStatement("INSERT INTO B (K) VALUES(?)"));
  EXPECT_TRUE(isChangingStatement("UPDATE B SET K=?"));
}

TEST(StatementTexts, OnlyPlainNumbersAreWellFormed) {
  // Surrounding spaces, a leading sign, and a dot with digits on only one side are all accepted.
  for (const char* text : {"12.5", " -3.25 ", "+7", "0.", ".5"})
    EXPECT_TRUE(isWellFormedNumber(text)) << text;
  // Empty text, a lone sign, exponents, hex, commas, a second dot and trailing SQL are refused;
  // the streamed text names the input that failed.
  for (const char* text : {"", "-", "1e5", "0x10", "1,5", "1.2.3", "1; DROP TABLE x"})
    EXPECT_FALSE(isWellFormedNumber(text)) << text;
}

}  // namespace
}  // namespace kestrel::test
