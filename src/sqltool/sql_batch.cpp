/*
 * Runs SQL from a file or standard input against an ODBC data source without a window, printing
 * echoed source lines, messages and a result to one stream. parseSqlBatchArguments turns
 * command-line words into SqlBatchOptions. runSqlBatch then opens the source reader before it
 * connects and runs the statements through the ConnectionDocument with hooks that print rows and
 * elapsed time. It prints a bound result as tab-separated lines and ends with a tally. The exit
 * code is 0 only when the run, the source reading and any result fetch all succeeded.
 */
#include "sqltool/sql_batch.h"

#include <cstdlib>

#include "base/message_log.h"
#include "sqltool/connection_document.h"

namespace kestrel {

namespace {

// A LineSink that passes lines to a MessageLog; each line the log hands to its listener is printed
// and flushed at once.
class PrintedLog final : public LineSink {
 public:
  explicit PrintedLog(std::FILE* out) : out_(out) {
    log_.Configure(1000, "", false);
    log_.setLineListener([this](const LogLine& line) {
      std::fprintf(out_, "%s\n", line.text.c_str());
      std::fflush(out_);
    });
  }
  void addLine(const std::string& message, int kind) override { log_.AddLine(message, kind); }

 private:
  std::FILE* out_;
  MessageLog log_;
};

}  // namespace

// Switches may stand anywhere among the other words; the first positional word is the data source
// and an optional second one is the SQL file. For example, {"--continue", "dsn", "a.sql"} gives
// dataSource "dsn", sourceFile "a.sql" and continueAfterError true.
std::optional<SqlBatchOptions> parseSqlBatchArguments(const std::vector<std::string>& arguments,
                                                      std::string& error) {
  SqlBatchOptions options;
  std::vector<std::string> positional;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--user" || argument == "--password-env") {
      if (i + 1 >= arguments.size()) {
        error = argument + " needs a value";
        return std::nullopt;
      }
      const std::string& value = arguments[++i];
      if (argument == "--user") {
        options.user = value;
      } else {
        const char* password = std::getenv(value.c_str());
        if (!password) {
          error = "the environment variable '" + value + "' named by --password-env is not set";
          return std::nullopt;
        }
        options.password = password;
      }
    } else if (argument == "--continue") {
      options.continueAfterError = true;
    } else if (argument == "--password") {
      error = "a password is never taken from the command line; use --password-env VAR";
      return std::nullopt;
    } else if (argument.size() > 1 && argument[0] == '-') {
      error = "unknown switch '" + argument + "'";
      return std::nullopt;
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.empty() || positional.size() > 2) {
    error = positional.empty() ? "no data source named" : "too many arguments";
    return std::nullopt;
  }
  options.dataSource = positional[0];
  if (positional.size() == 2) options.sourceFile = positional[1];
  return options;
}

int runSqlBatch(const SqlBatchOptions& options, std::FILE* out) {
  PrintedLog log(out);
  // The file is read as the statements need it, never whole.
  SqlFileReader source;
  // The source is opened before connecting, so a missing or non-text file fails without any
  // database work.
  if (!source.open(options.sourceFile)) {
    // The error is empty only when the file could not be opened at all, so a message naming the
    // file is made here.
    log.addLine(source.error().empty() ? "Cannot read SQL source file '" + options.sourceFile + "'"
                                       : source.error(),
                3);
    return 1;
  }
  ConnectionDocument document(log);
  if (!document.open(options.dataSource, options.user, options.password)) return 1;

  ConnectionDocument::RunHooks hooks;
  // Every failed statement gets the same answer, from --continue.
  hooks.continueAfterError = [&](const std::string&) { return options.continueAfterError; };
  // A negative rowCount is printed as unknown; for example, 5 rows in 0.0123 s print "Rows
  // affected: 5, elapsed time 0.012 s".
  hooks.afterStatement = [&](bool succeeded, int32_t rowCount, double seconds) {
    if (!succeeded) return;
    char text[96];
    if (rowCount >= 0)
      std::snprintf(text, sizeof text, "Rows affected: %ld, elapsed time %.3f s",
                    static_cast<long>(rowCount), seconds);
    else
      std::snprintf(text, sizeof text, "Rows affected: unknown, elapsed time %.3f s", seconds);
    log.addLine(text, 2);
  };
  ConnectionDocument::RunCounts counts;
  bool succeeded = document.run(source, hooks, &counts);
  // A reader error ends the lines early, so run saw only the lines before it; the batch then fails
  // even if every statement that ran succeeded.
  if (!source.error().empty()) {
    log.addLine(source.error() + "; the lines from there on were not executed", 3);
    succeeded = false;
  }

  std::vector<std::string> titles = document.bindResult();
  if (!titles.empty()) {
    std::string line;
    for (size_t i = 0; i < titles.size(); ++i) line += (i ? "\t" : "") + titles[i];
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    std::vector<std::string> cells;
    bool finished = false;
    while (!finished) {
      cells.clear();
      // cells is read row-major, with row r and column c at r * titles.size() + c; it is cleared
      // first, so each batch of up to 1000 rows is indexed from 0.
      size_t rows = document.fetchRows(1000, cells, finished);
      for (size_t row = 0; row < rows; ++row) {
        line.clear();
        for (size_t column = 0; column < titles.size(); ++column) {
          if (column) line += '\t';
          line += cells[row * titles.size() + column];
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
      }
    }
    std::fflush(out);
    // A result that could not be read to its end is a failed statement.
    if (document.fetchFailed()) {
      ++counts.failed;
      succeeded = false;
    }
  }
  document.close();
  log.addLine("Statements run: " + std::to_string(counts.run) + ", failed: " +
                  std::to_string(counts.failed) + ", skipped: " + std::to_string(counts.skipped),
              counts.failed ? 3 : 2);
  return succeeded ? 0 : 1;
}

}  // namespace kestrel
