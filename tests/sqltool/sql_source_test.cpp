// The statement splitter by dialect, and the SQL source's lines and files.

#include "sqltool/sql_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "odbc_test_folder.h"

namespace kestrel {
namespace {

// Keeps every (message, kind) pair the splitter offers, in the order offered, so a test can count
// how many lines were echoed and check their text and kind.
struct RecordingSink final : LineSink {
  std::vector<std::pair<std::string, int>> lines;
  void addLine(const std::string& message, int kind) override { lines.emplace_back(message, kind); }
};

// Every piece of `text` (lines separated by "\n"): a statement as its text,
// the others as "<empty>" and "<client: ...>".
std::vector<std::string> split(const std::string& text, SqlDialect dialect) {
  SqlSource source;
  std::string crlf;
  // Each "\n" becomes "\r\n" because SetSourceText splits lines only at CR LF; a lone "\n" would
  // stay inside one line, as the "b\nc" line in SplitsAtCrLfAndKeepsPreviousLinesForEmptyText
  // shows.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  source.SetSourceText(crlf);
  StatementSplitter splitter(dialect);
  std::vector<std::string> pieces;
  for (;;) {
    // A null sink asks for no echo of the lines read; the loop ends only when the splitter reports
    // End, so every piece before it is collected in order.
    SqlPiece piece = splitter.next(source, nullptr);
    switch (piece.kind) {
      case SqlPiece::Kind::End:
        return pieces;
      case SqlPiece::Kind::Statement:
        pieces.push_back(piece.text);
        break;
      case SqlPiece::Kind::EmptyStatement:
        pieces.push_back("<empty>");
        break;
      case SqlPiece::Kind::ClientCommand:
        pieces.push_back("<client: " + piece.text + ">");
        break;
    }
  }
}

// One-letter aliases keep each case of the table below on few lines.
constexpr SqlDialect S = SqlDialect::Standard;
constexpr SqlDialect L = SqlDialect::SQLite;
constexpr SqlDialect P = SqlDialect::PostgreSQL;
constexpr SqlDialect M = SqlDialect::MariaDB;

// name becomes the generated test's name through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P; statements lists the pieces split() must return, in order, with
// "<empty>" and "<client: ...>" for the pieces that are not sent.
struct SplitCase {
  const char* name;
  SqlDialect dialect;
  const char* source;
  std::vector<std::string> statements;
};

class StatementSplitting : public testing::TestWithParam<SplitCase> {};

// The dialect name is streamed on failure so a mismatch shows which rules were used, next to the
// case name.
TEST_P(StatementSplitting, YieldsTheStatementsInOrder) {
  EXPECT_EQ(split(GetParam().source, GetParam().dialect), GetParam().statements)
      << "dialect " << sqlDialectName(GetParam().dialect);
}

// Expected statements drop their terminator and join their lines with one space, ending in one
// trailing space: "SELECT a,\n     b FROM t;" gives "SELECT a, b FROM t ", the continuation line's
// leading blanks gone. A line break inside a quoted string or a dollar-quoted body stays as
// written. Case names must be unique identifiers, since the lambda passes them to gtest as test
// names.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatementSplitting,
    testing::Values(
        // Lines, blanks and terminators.
        SplitCase{"TwoLinesTwoStatements", S, "SELECT 1;\nSELECT 2;\n", {"SELECT 1 ", "SELECT 2 "}},
        SplitCase{"ContinuedColumnList", S, "SELECT a,\n     b FROM t;", {"SELECT a, b FROM t "}},
        SplitCase{"TwoStatementsOnOneLineBothRun",
                  S,
                  "INSERT INTO G VALUES (41); INSERT INTO G VALUES (42);",
                  {"INSERT INTO G VALUES (41) ", "INSERT INTO G VALUES (42) "}},
        SplitCase{"LastStatementNeedsNoTerminator",
                  S,
                  "SELECT 1;\nSELECT 2\nFROM t",
                  {"SELECT 1 ", "SELECT 2 FROM t "}},
        SplitCase{"EmptyStatementsAreReportedNotSent",
                  S,
                  "SELECT 1;\n;\nSELECT 2;;",
                  {"SELECT 1 ", "<empty>", "SELECT 2 ", "<empty>"}},
        SplitCase{"BlankLinesOnly", S, "\n   \n\t\n", {}},
        // Comments.
        SplitCase{"DoubleHyphenLineIsAComment", S, "  -- note\nSELECT 1;", {"SELECT 1 "}},
        SplitCase{"SingleHyphenIsSql", S, "-1;", {"-1 "}},
        SplitCase{"TabBeforeHyphensIsAComment", S, "\t-- x;\nSELECT 1;", {"SELECT 1 "}},
        SplitCase{
            "TrailingCommentEndsWithItsLine", S, "SELECT 1 -- it's; here\n, 2;", {"SELECT 1 , 2 "}},
        SplitCase{"BlockCommentHeaderWithApostropheAndSemicolon",
                  P,
                  "/* don't; stop\n * here */\nCREATE TABLE t (a int);",
                  {"CREATE TABLE t (a int) "}},
        SplitCase{"BlockCommentInsideAStatement", S, "SELECT /* ; */ 1;", {"SELECT  1 "}},
        SplitCase{"CommentsAfterTheLastStatementSendNothing",
                  S,
                  "SELECT 1;\n-- end\n/* x\n*/",
                  {"SELECT 1 "}},
        SplitCase{"PostgreSqlNestsBlockComments", P, "SELECT /* a /* b */ ; */ 1;", {"SELECT  1 "}},
        SplitCase{"OthersDoNotNestThem", S, "SELECT /* a /* b */ ; */ 1;", {"SELECT  ", "*/ 1 "}},
        // Quotes.
        SplitCase{"SemicolonInSingleQuotes", S, "SELECT 'a;b' FROM t;", {"SELECT 'a;b' FROM t "}},
        SplitCase{"SemicolonInDoubleQuotes", S, "SELECT \"a;b\";", {"SELECT \"a;b\" "}},
        SplitCase{"ApostropheInsideDoubleQuotes",
                  S,
                  "SELECT \"it's\"; SELECT 2;",
                  {"SELECT \"it's\" ", "SELECT 2 "}},
        SplitCase{
            "DoubledQuoteStaysInTheString", S, "SELECT 'it''s; ok';", {"SELECT 'it''s; ok' "}},
        SplitCase{"StringSpansLinesAsWritten",
                  S,
                  "INSERT INTO t VALUES ('a;\n  b');",
                  {"INSERT INTO t VALUES ('a;\n  b') "}},
        SplitCase{"BackslashIsPlainInStandardStrings",
                  P,
                  "SELECT 'a\\'; SELECT 2;",
                  {"SELECT 'a\\' ", "SELECT 2 "}},
        SplitCase{"PostgreSqlEscapeString", P, "SELECT E'it\\'s; x';", {"SELECT E'it\\'s; x' "}},
        SplitCase{"MariaDbBackslashEscapes",
                  M,
                  "INSERT INTO t VALUES ('it\\'s; x', \"a\\\";\");",
                  {"INSERT INTO t VALUES ('it\\'s; x', \"a\\\";\") "}},
        SplitCase{"MariaDbBackQuotes", M, "SELECT `a;b` FROM t;", {"SELECT `a;b` FROM t "}},
        SplitCase{"SqliteBrackets", L, "SELECT [a;b] FROM t;", {"SELECT [a;b] FROM t "}},
        // PostgreSQL bodies and psql's commands.
        SplitCase{"DollarQuotedBody",
                  P,
                  "CREATE FUNCTION f() RETURNS int AS $$\nBEGIN\n  RETURN 1; -- one\nEND;\n$$ "
                  "LANGUAGE plpgsql;",
                  {"CREATE FUNCTION f() RETURNS int AS $$\nBEGIN\n  RETURN 1; -- one\nEND;\n$$ "
                   "LANGUAGE plpgsql "}},
        SplitCase{
            "TaggedDollarQuote", P, "SELECT $fn$ it's $$ ; $fn$;", {"SELECT $fn$ it's $$ ; $fn$ "}},
        SplitCase{"PositionalParameterIsNoDollarQuote",
                  P,
                  "PREPARE p AS SELECT $1; SELECT 2;",
                  {"PREPARE p AS SELECT $1 ", "SELECT 2 "}},
        SplitCase{"BeginAtomicBody",
                  P,
                  "CREATE FUNCTION f() RETURNS int LANGUAGE sql\nBEGIN ATOMIC\n  SELECT 1;\n  "
                  "SELECT CASE WHEN true THEN 2 END;\nEND;\nSELECT 3;",
                  {"CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT "
                   "CASE WHEN true THEN 2 END; END ",
                   "SELECT 3 "}},
        SplitCase{"TransactionBeginIsNoBody",
                  P,
                  "BEGIN;\nSELECT CASE WHEN true THEN 1 END;\nEND;",
                  {"BEGIN ", "SELECT CASE WHEN true THEN 1 END ", "END "}},
        SplitCase{"SemicolonInsideParentheses",
                  P,
                  "CREATE RULE r AS ON INSERT TO t DO ALSO (NOTIFY a; NOTIFY b);\nSELECT 1;",
                  {"CREATE RULE r AS ON INSERT TO t DO ALSO (NOTIFY a; NOTIFY b) ", "SELECT 1 "}},
        SplitCase{
            "PsqlCommandIsReportedNotSent",
            P,
            "\\echo Use \"CREATE EXTENSION x\" to load this file. \\quit\nSELECT 1;",
            {"<client: \\echo Use \"CREATE EXTENSION x\" to load this file. \\quit>", "SELECT 1 "}},
        // MariaDB's comments and DELIMITER.
        SplitCase{"MariaDbHashComment",
                  M,
                  "SELECT 1; # it's; here\nSELECT 2;",
                  {"SELECT 1 ", "SELECT 2 "}},
        SplitCase{"MariaDbDoubleHyphenNeedsABlank",
                  M,
                  "SELECT 1--1;\nSELECT 2 -- x;\n;",
                  {"SELECT 1--1 ", "SELECT 2 "}},
        SplitCase{"MariaDbDelimiter",
                  M,
                  "DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END$$\nDELIMITER "
                  ";\nSELECT 3;",
                  {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END ", "SELECT 3 "}},
        SplitCase{"MariaDbExecutableCommentIsKept",
                  M,
                  "/*!40101 SET NAMES utf8 */;\n/* plain */ SELECT 1;",
                  {"/*!40101 SET NAMES utf8 */ ", "SELECT 1 "}},
        SplitCase{"DelimiterIsSqlElsewhere", P, "DELIMITER $$\n", {"DELIMITER $$ "}},
        // SQLite's trigger bodies.
        SplitCase{"SqliteTriggerBody",
                  L,
                  "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n  INSERT INTO u VALUES (1);\n  "
                  "DELETE FROM v;\nEND;\nSELECT 1;",
                  {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO u VALUES (1); DELETE "
                   "FROM v; END ",
                   "SELECT 1 "}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(StatementSplitter, NamesTheLineWhereEachPieceBegins) {
  SqlSource source;
  source.SetSourceText("-- c\r\n\r\nSELECT\r\n 1;\r\n  SELECT 2; SELECT\r\n3;\r\n;\r\n");
  StatementSplitter splitter(SqlDialect::Standard);
  std::vector<size_t> lines;
  for (SqlPiece piece; (piece = splitter.next(source, nullptr)).kind != SqlPiece::Kind::End;)
    lines.push_back(piece.line);
  EXPECT_EQ(lines, (std::vector<size_t>{3, 5, 5, 7}));
}

// The first call reads "-- comment", "SELECT 1," and "  2; SELECT 3;" to find the first
// terminator, echoing those three. "SELECT 3" comes from the rest of the third line, so the second
// call reads and echoes nothing new. Only the third call reads the blank line, before it reports
// End.
TEST(StatementSplitter, EchoesEveryLineOnceAsKindOne) {
  SqlSource source;
  source.SetSourceText("-- comment\r\nSELECT 1,\r\n  2; SELECT 3;\r\n   \r\n");
  RecordingSink sink;
  StatementSplitter splitter;
  EXPECT_EQ(splitter.next(source, &sink).text, "SELECT 1, 2 ");
  EXPECT_EQ(sink.lines.size(), 3u);
  EXPECT_EQ(splitter.next(source, &sink).text, "SELECT 3 ");
  EXPECT_EQ(sink.lines.size(), 3u);  // the second statement's line was echoed already
  EXPECT_EQ(splitter.next(source, &sink).kind, SqlPiece::Kind::End);
  ASSERT_EQ(sink.lines.size(), 4u);  // the blank line is offered too; the log drops it
  EXPECT_EQ(sink.lines[0], (std::pair<std::string, int>{"-- comment", 1}));
  EXPECT_EQ(sink.lines[2], (std::pair<std::string, int>{"  2; SELECT 3;", 1}));
}

// Lines are taken only as a statement needs them, so a file of any size is
// never read whole.
TEST(StatementSplitter, ReadsNoLineBeyondTheStatementInHand) {
  // Alternates "INSERT INTO t" (odd counts) and "VALUES (1);" (even counts) for up to a million
  // lines, and counts each line handed out, so the test can tell how far the splitter has read.
  struct CountingLines final : SourceLines {
    size_t read = 0;
    bool nextLine(std::string& line) override {
      if (read == 1000000) return false;
      line = ++read % 2 ? "INSERT INTO t" : "VALUES (1);";
      return true;
    }
  } lines;
  StatementSplitter splitter;
  EXPECT_EQ(splitter.next(lines, nullptr).text, "INSERT INTO t VALUES (1) ");
  // Two reads mean the splitter stopped at the line holding the terminator and did not look ahead
  // for the next statement.
  EXPECT_EQ(lines.read, 2u);
  splitter.next(lines, nullptr);
  EXPECT_EQ(lines.read, 4u);
}

// The first piece is "SELECT '?' -- ?", ended by the ";" that opens the second line: one "?" is in
// quotes and one in a comment, so neither marks it. In "SELECT h ? 'k'" the "?" is bare SQL, so
// that piece is marked.
TEST(StatementSplitter, MarksAQuestionMarkOutsideQuotes) {
  SqlSource source;
  source.SetSourceText("SELECT '?' -- ?\r\n;SELECT h ? 'k';");
  StatementSplitter splitter(SqlDialect::PostgreSQL);
  EXPECT_FALSE(splitter.next(source, nullptr).questionMark);
  EXPECT_TRUE(splitter.next(source, nullptr).questionMark);
}

// MySQL shares the MariaDB rules; a name with no rules of its own, such as Oracle, falls back to
// Standard.
TEST(SqlDialect, ComesFromTheDriversDatabaseName) {
  EXPECT_EQ(sqlDialectOfDbmsName("PostgreSQL"), SqlDialect::PostgreSQL);
  EXPECT_EQ(sqlDialectOfDbmsName("MariaDB"), SqlDialect::MariaDB);
  EXPECT_EQ(sqlDialectOfDbmsName("MySQL"), SqlDialect::MariaDB);
  EXPECT_EQ(sqlDialectOfDbmsName("SQLite"), SqlDialect::SQLite);
  EXPECT_EQ(sqlDialectOfDbmsName("Oracle"), SqlDialect::Standard);
}

// Only CR LF splits, so "a\r\nb\nc\r\nlast" gives three lines with "b\nc" whole. GetSourceText
// joins with CR LF and ends the last line with one too. Empty text leaves the three earlier lines
// in place; "x\r\n" gives one line, not a trailing empty one.
TEST(SqlSourceText, SplitsAtCrLfAndKeepsPreviousLinesForEmptyText) {
  SqlSource source;
  source.SetSourceText("a\r\nb\nc\r\nlast");
  EXPECT_EQ(source.lines(), (std::vector<std::string>{"a", "b\nc", "last"}));
  EXPECT_EQ(source.GetSourceText(), "a\r\nb\nc\r\nlast\r\n");
  source.SetSourceText("");
  EXPECT_EQ(source.lines().size(), 3u);
  source.SetSourceText("x\r\n");
  EXPECT_EQ(source.lines(), (std::vector<std::string>{"x"}));
}

// Unlike SetSourceText, reading a file drops the leading UTF-8 byte order mark and ends lines at
// CR LF or at a lone LF. It keeps an empty line and a last line without a line feed, and replaces
// the earlier "old" text. The 3000-character line checks that a long line arrives whole, not cut
// into pieces.
TEST(SqlSourceFile, ReadsLinesOfAnyLengthWhole) {
  test::OdbcTestFolder folder;
  const std::string name = folder.file("source.sql");
  const std::string longLine = "INSERT INTO t VALUES ('" + std::string(3000, 'x') + "');";
  {
    std::ofstream out(name, std::ios::binary);
    out << "\xEF\xBB\xBFSELECT 1;\r\n" << longLine << "\n\nno line feed";
  }
  SqlSource source;
  source.SetSourceText("old");
  ASSERT_TRUE(source.ReadSourceFile(name));
  EXPECT_EQ(source.lines(), (std::vector<std::string>{"SELECT 1;", longLine, "", "no line feed"}));

  std::string error = "x";
  // A missing file returns false, sets the error text to empty (it was "x") and leaves the four
  // lines already read in place.
  EXPECT_FALSE(source.ReadSourceFile(folder.file("missing.sql"), &error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(source.lines().size(), 4u);

  const std::string copy = folder.file("copy.sql");
  // Writing and reading back must give the same lines; writing into a folder that does not exist
  // must fail.
  ASSERT_TRUE(source.WriteSourceFile(copy));
  SqlSource again;
  ASSERT_TRUE(again.ReadSourceFile(copy));
  EXPECT_EQ(again.lines(), source.lines());
  EXPECT_FALSE(source.WriteSourceFile(folder.file("no/such/folder.sql")));
}

// Both byte orders of the UTF-16 mark are refused, and a NUL byte is reported with its 1-based
// line number. Each string is built with an explicit length so its NUL bytes are kept; without the
// count the constructor would stop at the first NUL.
TEST(SqlSourceFile, RefusesFilesThatAreNoTextBeforeTheFirstLine) {
  test::OdbcTestFolder folder;
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"utf16.sql", std::string("\xFF\xFES\0E\0L\0;\0", 10), "it is UTF-16 text"},
      {"utf16be.sql", std::string("\xFE\xFF\0S\0;", 6), "it is UTF-16 text"},
      {"nul.sql", std::string("SELECT 1;\nSELECT 2;\nSEL\0ECT 3;\n", 30),
       "line 3 holds a NUL byte"},
  };
  for (const Case& c : cases) {
    const std::string name = folder.file(c.name);
    std::ofstream(name, std::ios::binary) << c.bytes;
    SqlFileReader reader;
    // A refused file leaves the reader with nothing to give: nextLine fails after the failed open.
    EXPECT_FALSE(reader.open(name)) << c.name;
    EXPECT_NE(reader.error().find("SQL source file '" + name + "' is not read: " + c.error),
              std::string::npos)
        << reader.error();
    std::string line;
    EXPECT_FALSE(reader.nextLine(line)) << c.name;
    SqlSource source;
    source.SetSourceText("kept");
    std::string error;
    // ReadSourceFile reports the same text the reader gives and keeps the lines it had ("kept"),
    // so a refused file never replaces the source.
    EXPECT_FALSE(source.ReadSourceFile(name, &error));
    EXPECT_EQ(error, reader.error());
    EXPECT_EQ(source.lines(), std::vector<std::string>{"kept"});
  }
}

}  // namespace
}  // namespace kestrel
