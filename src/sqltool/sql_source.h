#pragma once
// The SQL text of a connection document as lines, the reader of SQL source
// files, and the statement splitter that hands out one statement after the
// other.
//
// The splitter reads SQL as the connected database's own client does: a ";"
// (or the delimiter a DELIMITER command set) ends a statement only outside
// strings, quoted identifiers, comments and bodies, across any number of
// lines, and several statements on one line each run in order. It pulls lines
// from a SourceLines one at a time, as it needs them, so a file is never held
// whole.
//
// The text handed out is the statement without its terminator: each line's
// piece follows the previous one after one blank, leading blanks of a line are
// dropped and the text ends with one blank. Inside a string, a quoted name or
// a dollar-quoted body the line breaks and blanks are kept as written. Comments
// are left out (replaced by a blank), except MariaDB's executable comments
// ("/*! ... */", "/*M! ... */", "/*+ ... */"), which the server reads.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "sqltool/sql_dialect.h"

namespace kestrel {

// Where the document's log lines go: the connection log itself, or a queue
// to the window thread when the statements run on a worker.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void addLine(const std::string& message, int kind) = 0;
};

// Lines of SQL source, one at a time, without their line ends.
class SourceLines {
 public:
  virtual ~SourceLines() = default;
  // False at the end of the lines (or where reading had to stop).
  virtual bool nextLine(std::string& line) = 0;
};

// What the splitter found next.
struct SqlPiece {
  enum class Kind {
    End,             // no statement text is left
    Statement,       // text is the statement to execute
    EmptyStatement,  // a terminator with nothing before it (a line holding only ";")
    ClientCommand,   // a command of the database's client (psql's "\echo"): text is its line
  };
  Kind kind = Kind::End;
  std::string text;
  // 1-based number of the source line where the statement begins (where
  // the terminator stands, for an empty statement).
  size_t line = 0;
  // The statement holds a "?" outside strings and comments, which drivers
  // take for a parameter marker.
  bool questionMark = false;
};

class StatementSplitter {
 public:
  explicit StatementSplitter(SqlDialect dialect = SqlDialect::Standard) : dialect_(dialect) {}
  SqlDialect dialect() const { return dialect_; }

  // The next piece, reading lines from `lines` only as far as it needs and
  // echoing every line it reads to `log` with kind 1 (the log itself drops
  // empty and blank lines). The rest of a line after a terminator is kept for
  // the next call.
  SqlPiece next(SourceLines& lines, LineSink* log);
  // Number of lines read so far.
  size_t lineNumber() const { return lineNumber_; }

 private:
  enum class State { Normal, Quoted, Comment, DollarQuoted };
  bool readLine(SourceLines& lines, LineSink* log);
  bool clientCommandAtStart(SqlPiece& piece);
  void word(std::string_view text);
  bool terminatesHere() const;

  SqlDialect dialect_;
  std::string line_;
  size_t position_ = 0;
  bool haveLine_ = false;
  size_t lineNumber_ = 0;
  std::string delimiter_ = ";";

  // The scan of the statement in hand.
  State state_ = State::Normal;
  char closing_ = 0;      // the quote that ends a Quoted state
  bool escapes_ = false;  // a backslash escapes the next character in it
  int commentDepth_ = 0;  // nesting of /* */ (PostgreSQL nests them)
  bool keepComment_ = false;
  std::string dollarTag_;   // "$tag$" of a DollarQuoted state
  bool lineStart_ = true;   // nothing but blanks seen yet on this line
  int words_ = 0;           // words of the statement so far
  int blockDepth_ = 0;      // PostgreSQL: BEGIN/CASE ... END nesting after the first word
  int parenDepth_ = 0;      // PostgreSQL: open parentheses
  bool trigger_ = false;    // SQLite: CREATE [TEMP] TRIGGER, whose body holds ";"
  bool endWord_ = false;    // SQLite: the last token was END
  std::string firstWords_;  // SQLite: the first words, upper case, for CREATE TRIGGER
};

class SqlSource final : public SourceLines {
 public:
  // Replaces the lines with the pieces of `text` split at each CR LF; a last
  // piece without CR LF becomes a line when it is not empty. An empty text
  // leaves the lines as they are. The cursor goes to the first line.
  void SetSourceText(const std::string& text);
  // Every line followed by CR LF.
  std::string GetSourceText() const;
  void Rewind() { cursor_ = 0; }

  // Replaces the lines with the file's lines, of any length, read as
  // SqlFileReader reads them. False, and nothing changed, when the file
  // cannot be opened (error stays empty) or is no text file (error says why).
  bool ReadSourceFile(const std::string& name, std::string* error = nullptr);
  // Every line followed by a line feed. False when the file cannot be written.
  bool WriteSourceFile(const std::string& name) const;

  bool nextLine(std::string& line) override;
  bool atEnd() const { return cursor_ >= lines_.size(); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  size_t cursor_ = 0;
};

// Reads a SQL source file (or standard input) line by line in blocks, so
// memory follows the longest line, not the file. A line ends at a line feed;
// a CR before it is dropped, a last line without a line feed is kept, a UTF-8
// byte order mark is dropped. A file that is no text is refused before its
// first line is handed out: UTF-16 or UTF-32 (by its byte order mark) and a
// NUL byte anywhere in a regular file (checked by reading it once ahead);
// from a pipe, a NUL byte found later ends the lines there. error() then says
// why in one line.
class SqlFileReader final : public SourceLines {
 public:
  SqlFileReader() = default;
  SqlFileReader(const SqlFileReader&) = delete;
  SqlFileReader& operator=(const SqlFileReader&) = delete;
  ~SqlFileReader() override;

  // `name` empty or "-": standard input. False when the file cannot be
  // opened (error() empty) or is no text (error() says why).
  bool open(const std::string& name);
  bool nextLine(std::string& line) override;
  const std::string& error() const { return error_; }

 private:
  bool fill();
  bool refuseNul(size_t lineNumber);

  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;
  std::string shownName_;
  std::vector<char> block_;
  size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  size_t lineNumber_ = 0;
  std::string error_;
};

}  // namespace kestrel
