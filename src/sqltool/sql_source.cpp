/*
 * Turns SQL source into statements. SqlSource keeps a document's lines in memory, and
 * SqlFileReader streams a file or standard input in fixed blocks. StatementSplitter pulls lines
 * from either through SourceLines and cuts them by the dialect's quoting, comment and terminator
 * rules. The splitter keeps its current line, position, line count and delimiter across calls to
 * next, so text after a terminator starts the next statement. The scan state of each statement is
 * reset at every call. SqlFileReader::open must succeed before nextLine hands out lines, because
 * open runs the byte order mark and NUL checks.
 */
#include "sqltool/sql_source.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <string_view>

#include "base/message_log.h"

namespace kestrel {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
// Bytes from 0x80 up start a word, so UTF-8 letters stay inside one identifier.
bool isWordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool isWordChar(char c) {
  return isWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Text stays without a leading blank and never gets two blanks in a row from here.
void endWithBlank(std::string& text) {
  if (!text.empty() && text.back() != ' ') text += ' ';
}

}  // namespace

// lineStart_ is set so that the blanks which indent the new line are dropped.
bool StatementSplitter::readLine(SourceLines& lines, LineSink* log) {
  if (!lines.nextLine(line_)) return false;
  ++lineNumber_;
  if (log) log->addLine(line_, Normal);
  position_ = 0;
  haveLine_ = true;
  lineStart_ = true;
  return true;
}

// Commands of the databases' own clients, which are no SQL: MariaDB's
// DELIMITER changes the terminator, psql's backslash commands are reported
// and skipped. They count only where a statement would begin.
bool StatementSplitter::clientCommandAtStart(SqlPiece& piece) {
  // This is called only at a non-blank character inside the line, so rest is never empty and
  // find_last_not_of never gives npos.
  std::string_view rest(line_);
  rest.remove_prefix(position_);
  if (dialect_ == SqlDialect::PostgreSQL && rest.front() == '\\') {
    size_t end = rest.find_last_not_of(" \t\r");
    piece.kind = SqlPiece::Kind::ClientCommand;
    piece.text = std::string(rest.substr(0, end + 1));
    piece.line = lineNumber_;
    position_ = line_.size();
    return true;
  }
  // The length check requires a character after "delimiter" and a blank; for example, "DELIMITER
  // //" sets delimiter_ to "//". This returns true with piece.kind still End, so next goes on
  // scanning.
  if (dialect_ == SqlDialect::MariaDB && rest.size() > 10 &&
      equalsIgnoringCase(rest.substr(0, 9), "delimiter") && isBlank(rest[9])) {
    size_t start = rest.find_first_not_of(" \t\r", 9);
    // "delimiter" followed only by blanks is no command and is scanned as SQL.
    if (start == std::string_view::npos) return false;
    size_t end = start;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    delimiter_ = std::string(rest.substr(start, end - start));
    position_ = line_.size();
    return true;
  }
  return false;
}

// Keeps what the terminator rules need to know about the words seen so far.
void StatementSplitter::word(std::string_view text) {
  ++words_;
  if (dialect_ == SqlDialect::PostgreSQL) {
    // As psql does: inside CREATE [OR REPLACE] FUNCTION|PROCEDURE, BEGIN
    // (ATOMIC) opens a body that ends with END, and a CASE inside it ends
    // with END as well; a ";" inside the body does not end the statement.
    static constexpr std::string_view kLead[] = {"create", "function", "procedure", "or",
                                                 "replace"};
    // Records one letter for each of the first four words: the first letter of a matching lead
    // word, or '-'. For example, "CREATE OR REPLACE FUNCTION" gives "corf" and "create procedure"
    // gives "cp".
    if (words_ <= 4) {
      char letter = 0;
      for (std::string_view lead : kLead)
        if (equalsIgnoringCase(text, lead)) letter = lead[0];
      firstWords_ += letter ? letter : '-';
    }
    const std::string& w = firstWords_;
    bool routine = w.size() >= 2 && w[0] == 'c' &&
                   (w[1] == 'f' || w[1] == 'p' ||
                    (w.size() >= 4 && w[1] == 'o' && w[2] == 'r' && (w[3] == 'f' || w[3] == 'p')));
    // BEGIN opens a body; CASE and END count only inside one, so depth never goes below zero.
    // Words inside parentheses never count.
    if (routine && parenDepth_ == 0) {
      if (equalsIgnoringCase(text, "begin"))
        ++blockDepth_;
      else if (equalsIgnoringCase(text, "case") && blockDepth_ > 0)
        ++blockDepth_;
      else if (equalsIgnoringCase(text, "end") && blockDepth_ > 0)
        --blockDepth_;
    }
  } else if (dialect_ == SqlDialect::SQLite) {
    // As the SQLite shell does: CREATE [TEMP|TEMPORARY] TRIGGER ends only
    // at a ";" that follows END.
    if (words_ <= 3) {
      // Upper-cased words joined by blanks are compared after each of the first three words; once
      // set, trigger_ stays set for the statement.
      if (!firstWords_.empty()) firstWords_ += ' ';
      for (char c : text)
        firstWords_ += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      trigger_ = trigger_ || firstWords_ == "CREATE TRIGGER" ||
                 firstWords_ == "CREATE TEMP TRIGGER" || firstWords_ == "CREATE TEMPORARY TRIGGER";
    }
    // Set at every word and cleared by quotes and other characters but not by blanks, so "END ;"
    // still ends a trigger.
    endWord_ = equalsIgnoringCase(text, "end");
  }
}

bool StatementSplitter::terminatesHere() const {
  // For Standard and MariaDB, any delimiter found outside strings and comments ends the statement.
  if (line_.compare(position_, delimiter_.size(), delimiter_) != 0) return false;
  if (dialect_ == SqlDialect::PostgreSQL) return blockDepth_ == 0 && parenDepth_ == 0;
  if (dialect_ == SqlDialect::SQLite) return !trigger_ || endWord_;
  return true;
}

// delimiter_, line_, position_ and lineNumber_ are kept from the call before, so several
// statements on one line come out one per call.
SqlPiece StatementSplitter::next(SourceLines& lines, LineSink* log) {
  SqlPiece piece;
  std::string& out = piece.text;
  state_ = State::Normal;
  words_ = blockDepth_ = parenDepth_ = 0;
  trigger_ = endWord_ = false;
  firstWords_.clear();
  const bool mariadb = dialect_ == SqlDialect::MariaDB;
  const bool postgres = dialect_ == SqlDialect::PostgreSQL;

  for (;;) {
    if (!haveLine_ && !readLine(lines, log)) break;
    if (position_ >= line_.size()) {
      // A line break: one blank between statement pieces, kept as it is
      // inside a string, a quoted name, a body or a kept comment.
      haveLine_ = false;
      if (state_ == State::Normal || (state_ == State::Comment && !keepComment_))
        endWithBlank(out);
      else
        out += '\n';
      continue;
    }
    const char c = line_[position_];
    const char after = position_ + 1 < line_.size() ? line_[position_ + 1] : '\0';
    switch (state_) {
      case State::Normal: {
        if (isBlank(c)) {
          // Blanks inside a line are copied as they are; those before the first token of a line or
          // of the statement are dropped.
          if (!lineStart_ && !out.empty()) out += c;
          ++position_;
          continue;
        }
        lineStart_ = false;
        // A DELIMITER line is consumed here without handing out a piece; a psql backslash command
        // is handed out at once.
        if (out.empty() && clientCommandAtStart(piece)) {
          if (piece.kind == SqlPiece::Kind::ClientCommand) return piece;
          continue;
        }
        // The terminator is tested before any other token, so a delimiter wins over any token it
        // begins with.
        if (terminatesHere()) {
          position_ += delimiter_.size();
          // A line holding only ";" gives an EmptyStatement numbered with that line.
          if (out.empty()) {
            piece.kind = SqlPiece::Kind::EmptyStatement;
            piece.line = lineNumber_;
            return piece;
          }
          endWithBlank(out);
          piece.kind = SqlPiece::Kind::Statement;
          return piece;
        }
        // Updated while no text is gathered yet, so comments before a statement do not count as
        // its first line.
        if (out.empty()) piece.line = lineNumber_;
        // MariaDB takes "--" as a comment only before a blank, a control character or the line
        // end, so "1--1" stays arithmetic.
        if ((c == '-' && after == '-' &&
             (!mariadb || position_ + 2 >= line_.size() ||
              static_cast<unsigned char>(line_[position_ + 2]) <= ' ')) ||
            (c == '#' && mariadb)) {
          position_ = line_.size();  // a line comment
          continue;
        }
        if (c == '/' && after == '*') {
          state_ = State::Comment;
          commentDepth_ = 1;
          std::string_view rest = std::string_view(line_).substr(position_ + 2);
          keepComment_ = mariadb && (rest.substr(0, 1) == "!" || rest.substr(0, 1) == "+" ||
                                     rest.substr(0, 2) == "M!");
          if (keepComment_)
            out += "/*";
          else
            endWithBlank(out);
          position_ += 2;
          continue;
        }
        if (c == '\'' || c == '"' || (c == '`' && (mariadb || dialect_ == SqlDialect::SQLite)) ||
            (c == '[' && dialect_ == SqlDialect::SQLite)) {
          state_ = State::Quoted;
          closing_ = c == '[' ? ']' : c;
          escapes_ = mariadb && c != '`';
          // E'...' is recognised only when E stands alone, so "E'a\'b'" keeps its escaped quote
          // but "ME'x'" does not.
          if (postgres && c == '\'' && position_ > 0 &&
              (line_[position_ - 1] == 'E' || line_[position_ - 1] == 'e') &&
              (position_ == 1 || !isWordChar(line_[position_ - 2])))
            escapes_ = true;  // E'...' holds backslash escapes
          out += c;
          ++position_;
          if (dialect_ == SqlDialect::SQLite) endWord_ = false;
          continue;
        }
        // A tag must start with a word-start character, so "$1" is no tag and its '$' is copied as
        // a plain character; "$body$" and "$$" open a body.
        if (c == '$' && postgres) {
          size_t end = position_ + 1;
          if (end < line_.size() && isWordStart(line_[end])) {
            while (end < line_.size() && isWordChar(line_[end]) && line_[end] != '$') ++end;
          }
          if (end < line_.size() && line_[end] == '$') {
            state_ = State::DollarQuoted;
            dollarTag_ = line_.substr(position_, end + 1 - position_);
            out += dollarTag_;
            position_ = end + 1;
            continue;
          }
        }
        if (isWordStart(c)) {
          size_t end = position_;
          // With a delimiter other than ";", a word stops where the delimiter begins, so "END//"
          // gives the word END and then the terminator.
          const bool ownDelimiter = delimiter_ != ";";
          while (end < line_.size() && isWordChar(line_[end]) &&
                 !(ownDelimiter && line_.compare(end, delimiter_.size(), delimiter_) == 0))
            ++end;
          std::string_view text(line_.data() + position_, end - position_);
          word(text);
          out += text;
          position_ = end;
          continue;
        }
        if (postgres && c == '(') ++parenDepth_;
        if (postgres && c == ')' && parenDepth_ > 0) --parenDepth_;
        // This is reached only in Normal state, so a "?" inside strings or comments never sets it.
        if (c == '?') piece.questionMark = true;
        if (dialect_ == SqlDialect::SQLite) endWord_ = false;
        out += c;
        ++position_;
        continue;
      }
      case State::Quoted:
        lineStart_ = false;
        out += c;
        ++position_;
        // A backslash and the character after it are copied together, so an escaped quote does not
        // close the string. A doubled quote ('it''s') closes and reopens the string, which yields
        // the same text.
        if (escapes_ && c == '\\') {
          if (position_ < line_.size()) out += line_[position_++];
        } else if (c == closing_) {
          state_ = State::Normal;
        }
        continue;
      case State::Comment:
        lineStart_ = false;
        if (c == '*' && after == '/') {
          position_ += 2;
          if (keepComment_) out += "*/";
          if (--commentDepth_ == 0) state_ = State::Normal;
          continue;
        }
        if (postgres && c == '/' && after == '*') {
          ++commentDepth_;
          position_ += 2;
          if (keepComment_) out += "/*";
          continue;
        }
        if (keepComment_) out += c;
        ++position_;
        continue;
      case State::DollarQuoted:
        lineStart_ = false;
        // The body ends only at exactly the same tag, letter case included.
        if (line_.compare(position_, dollarTag_.size(), dollarTag_) == 0) {
          out += dollarTag_;
          position_ += dollarTag_.size();
          state_ = State::Normal;
          continue;
        }
        out += c;
        ++position_;
        continue;
    }
  }
  // The end of the lines: a last statement needs no terminator.
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  // Nothing but blanks or comments before the end gives the End piece.
  if (out.empty()) return SqlPiece{};
  out += ' ';
  piece.kind = SqlPiece::Kind::Statement;
  return piece;
}

void SqlSource::SetSourceText(const std::string& text) {
  if (text.empty()) {
    cursor_ = 0;
    return;
  }
  lines_.clear();
  size_t start = 0;
  for (;;) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines_.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  // The piece after the last CR LF becomes a line only if it is non-empty: "a\r\nb" gives {"a",
  // "b"} and "a\r\n" gives {"a"}; a lone LF stays inside a line.
  if (start < text.size()) lines_.push_back(text.substr(start));
  cursor_ = 0;
}

std::string SqlSource::GetSourceText() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Lines are gathered in a local vector, so lines_ and cursor_ change only after the whole file was
// read.
bool SqlSource::ReadSourceFile(const std::string& name, std::string* error) {
  if (error) error->clear();
  SqlFileReader reader;
  if (!reader.open(name)) {
    if (error) *error = reader.error();
    return false;
  }
  std::vector<std::string> lines;
  std::string line;
  while (reader.nextLine(line)) lines.push_back(line);
  if (!reader.error().empty()) {
    if (error) *error = reader.error();
    return false;
  }
  lines_ = std::move(lines);
  cursor_ = 0;
  return true;
}

bool SqlSource::WriteSourceFile(const std::string& name) const {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const std::string& line : lines_) out << line << '\n';
  out.flush();
  return static_cast<bool>(out);
}

bool SqlSource::nextLine(std::string& line) {
  if (cursor_ >= lines_.size()) return false;
  line = lines_[cursor_++];
  return true;
}

namespace {
constexpr size_t kReadBlock = size_t{1} << 20;

// Why bytes at the start of a file make it no SQL text, or empty.
std::string byteOrderMarkProblem(const char* bytes, size_t size) {
  auto starts = [&](std::string_view mark) {
    return size >= mark.size() && std::memcmp(bytes, mark.data(), mark.size()) == 0;
  };
  using namespace std::string_view_literals;
  // The UTF-32 little-endian mark begins with the UTF-16 little-endian one, so it must be tested
  // first.
  if (starts("\xFF\xFE\0\0"sv) || starts("\0\0\xFE\xFF"sv)) return "UTF-32";
  if (starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv)) return "UTF-16";
  return {};
}
}  // namespace

// Standard input is never closed here.
SqlFileReader::~SqlFileReader() {
  if (file_ && ownsFile_) std::fclose(file_);
}

bool SqlFileReader::refuseNul(size_t lineNumber) {
  error_ = "SQL source file '" + shownName_ + "' is not read: line " + std::to_string(lineNumber) +
           " holds a NUL byte, so it is no text (UTF-16 text must be saved as UTF-8)";
  return false;
}

bool SqlFileReader::open(const std::string& name) {
  error_.clear();
  const bool standardInput = name.empty() || name == "-";
  shownName_ = standardInput ? "-" : name;
  if (standardInput) {
    file_ = stdin;
    ownsFile_ = false;
  } else {
    file_ = std::fopen(name.c_str(), "rb");
    ownsFile_ = true;
    // A failed fopen leaves error_ empty, which callers take to mean "cannot be opened".
    if (!file_) return false;
  }
  block_.resize(kReadBlock);
  struct stat info {};
  const bool regular = fstat(fileno(file_), &info) == 0 && S_ISREG(info.st_mode);
  // A regular file is read once ahead, so that nothing of a file that is no
  // text is ever executed; a pipe is checked in its first block here and
  // line by line afterwards.
  size_t lineNumber = 1;
  bool first = true;
  for (;;) {
    // For a regular file this reads every block once before any line is handed out.
    if (!fill()) break;
    if (first) {
      std::string mark = byteOrderMarkProblem(block_.data(), end_);
      if (!mark.empty()) {
        error_ = "SQL source file '" + shownName_ + "' is not read: it is " + mark +
                 " text, which is not executed without conversion; save it as UTF-8";
        return false;
      }
      first = false;
    }
    const char* data = block_.data();
    const char* nul = static_cast<const char*>(std::memchr(data, '\0', end_));
    const char* stop = nul ? nul : data + end_;
    for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', stop - p))); ++p)
      ++lineNumber;
    if (nul) return refuseNul(lineNumber);
    // For a pipe, begin_ is 0 and end_ is the block size, so nextLine starts on this first block.
    if (!regular) return true;  // the first block stays to be read as lines
  }
  // The check read to the end; rewinding and clearing eof_ make nextLine read the file again from
  // the start.
  std::rewind(file_);
  begin_ = end_ = 0;
  eof_ = false;
  return true;
}

// Each read replaces the whole block; a read of 0 bytes, at the end or on error, sets eof_ for
// good.
bool SqlFileReader::fill() {
  if (eof_ || !file_) return false;
  size_t n = std::fread(block_.data(), 1, block_.size(), file_);
  begin_ = 0;
  end_ = n;
  if (n == 0) {
    eof_ = true;
    return false;
  }
  return true;
}

// A line may span several blocks and is appended piece by piece until a line feed. After an error,
// such as a NUL, no further lines come out.
bool SqlFileReader::nextLine(std::string& line) {
  if (!file_ || !error_.empty()) return false;
  line.clear();
  bool any = false;
  for (;;) {
    // A last line without a line feed is handed out once; the call after it returns false.
    if (begin_ == end_ && !fill()) {
      if (!any) return false;
      break;
    }
    const char* start = block_.data() + begin_;
    const char* stop = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    size_t n = stop ? static_cast<size_t>(stop - start) : end_ - begin_;
    line.append(start, n);
    any = true;
    begin_ += n + (stop ? 1 : 0);
    if (stop) break;
  }
  ++lineNumber_;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The UTF-8 byte order mark is dropped only from the first line.
  if (lineNumber_ == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  // This catches a NUL that a pipe delivers after its first block, which open could not see.
  if (line.find('\0') != std::string::npos) return refuseNul(lineNumber_);
  return true;
}

}  // namespace kestrel
