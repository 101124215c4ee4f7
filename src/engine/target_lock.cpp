#include "engine/target_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "base/platform.h"
#include "base/regular_file.h"
#include "engine/table_endpoint.h"
#include "odbc/odbc.h"

namespace kestrel {

namespace {

// The first key of this program's PostgreSQL advisory locks ("KEST"); the
// second is the table's oid.
constexpr long kAdvisoryClass = 0x4B455354;
// What a run names itself as in PostgreSQL's application_name while it
// holds a table, so that a waiting run on any machine can name it.
const char kHolderPrefix[] = "kestrel run, ";

std::string upperCase(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string lowerCase(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

std::string errnoText(int code) { return std::strerror(code); }

// FNV-1a, so that any key makes a short, safe name.
std::string hashText(const std::string& key) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The path with every link and "." or ".." resolved; the path itself when
// it cannot be resolved (a file not there yet).
std::string canonicalPath(const std::string& path) {
  if (path.empty()) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved)) return resolved;
  return path;
}

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string programName() {
  const char* program = program_invocation_short_name;
  return program && *program ? program : "kestrel";
}

// An SQL string literal.
std::string literal(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

using Row = std::vector<std::optional<std::string>>;

// The first row of a query's result, every column as text (NULL as none);
// empty when there is no row. False with the driver's message in lastError.
bool queryRow(OdbcConnection& connection, const std::string& text, Row& row) {
  row.clear();
  SqlRequest request;
  request.text = text;
  OdbcStatement statement;
  if (!connection.execute(request, statement)) return false;
  std::vector<BoundValue*> values;
  const std::int16_t count = statement.resultColumnCount();
  for (std::int16_t i = 1; i <= count; ++i) {
    ColumnDescription d;
    d.name = "V";
    d.sqlType = SQL_VARCHAR;
    d.precision = 255;
    d.nullable = true;
    completeBinding(d);
    BoundValue* value = statement.bindColumn(i, &d);
    if (!value) return false;
    values.push_back(value);
  }
  const FetchResult fetched = statement.fetch();
  if (fetched.failed()) return false;
  if (!fetched) return true;
  for (const BoundValue* value : values) {
    std::string cell;
    if (value->isNull() || !value->getText(cell))
      row.push_back(std::nullopt);
    else
      row.push_back(cell);
  }
  return true;
}

std::string cell(const Row& row, std::size_t column) {
  return column < row.size() && row[column] ? *row[column] : std::string();
}

// A folder we may keep lock files in: ours, a real folder (not a link), and
// writable by nobody else. Made when missing.
bool privateFolder(const std::string& path, bool create, std::string& error) {
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "Cannot create folder '" + path + "': " + errnoText(errno);
    return false;
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    error = "Cannot use folder '" + path + "': " + errnoText(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
      (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = "Folder '" + path + "' is not a private folder of this user";
    return false;
  }
  return true;
}

bool isOwnFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::getuid();
}

// "pid program" of the lock's holder, as it wrote them; empty when the file
// does not tell (the holder has not written it yet).
std::string holderOf(int fd) {
  char buffer[256] = {};
  ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return {};
  std::string text(buffer, static_cast<std::size_t>(n));
  text = text.substr(0, text.find('\n'));
  std::size_t blank = text.find(' ');
  if (blank == std::string::npos || blank == 0) return {};
  for (std::size_t i = 0; i < blank; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return {};
  }
  return "process " + text.substr(0, blank) + " (" + text.substr(blank + 1) + ")";
}

enum class Attempt { Taken, Busy, Failed };

// The wait shared by every kind of lock: `attempt` tries once and, while the
// lock is busy, names its holder when it can.
bool waitForLock(const std::string& what, const std::function<Attempt(std::string&)>& attempt,
                 std::chrono::milliseconds wait, MessageLog& log) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool waited = false;
  std::string holder;
  for (;;) {
    std::string current;
    const Attempt result = attempt(current);
    if (result == Attempt::Taken) break;
    if (result == Attempt::Failed) return false;
    if (!current.empty()) holder = current;
    const std::string named = holder.empty() ? "another process" : holder;
    if (programStopRequested()) {
      log.AddLine("Run stopped: the program was asked to end", Error);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      log.AddLine("The " + what + " is in use by " + named +
                      ": no second run writes into it at the same time",
                  Error);
      return false;
    }
    if (!waited) {
      waited = true;
      log.AddLine("The " + what + " is in use by " + named + ": waiting up to " +
                      std::to_string((wait.count() + 999) / 1000) + " seconds for it to end",
                  Note);
    }
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (waited) log.AddLine("The " + what + " is free again", Normal);
  return true;
}

// How a PostgreSQL run that holds a table names itself; "" for a session
// that is no run of this program.
std::string postgresHolder(const Row& row) {
  const std::string name = cell(row, 0);
  if (name.rfind(kHolderPrefix, 0) == 0) {
    std::string holder = name.substr(sizeof kHolderPrefix - 1);
    const std::string here = " on " + hostName();
    if (holder.size() > here.size() &&
        holder.compare(holder.size() - here.size(), here.size(), here) == 0)
      holder.resize(holder.size() - here.size());
    return holder;
  }
  if (row.empty()) return {};
  std::string holder = "PostgreSQL session " + cell(row, 1);
  if (!cell(row, 2).empty()) holder += " from " + cell(row, 2);
  return holder;
}

}  // namespace

std::string TargetLock::lockFolder(std::string& error) {
  error.clear();
  std::string runtime;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/' && isOwnFolder(xdg)) {
    runtime = xdg;
  } else {
    // A cron job has no XDG_RUNTIME_DIR; it still finds the session's folder
    // when one exists, so that its runs and a desktop session's see each other.
    std::string session = "/run/user/" + std::to_string(::getuid());
    if (isOwnFolder(session)) runtime = session;
  }
  std::string folder =
      runtime.empty() ? "/tmp/kestrel-" + std::to_string(::getuid()) : runtime + "/kestrel";
  if (!privateFolder(folder, true, error)) return {};
  return folder;
}

std::string TargetLock::lockFileName(const std::string& dataSource, const std::string& table) {
  // A data source name means what the DSN file in use says: the same name in
  // another ODBCINI file is another data source, and one file under two
  // spellings of its path is the same.
  const char* dsnFile = std::getenv("ODBCINI");
  const std::string key = upperCase(dataSource) + '\0' + upperCase(table) + '\0' +
                          canonicalPath(dsnFile && *dsnFile ? dsnFile : "");
  return "target-" + hashText(key) + ".lock";
}

std::string TargetLock::lockFileNameFor(const std::string& identity) {
  return "target-" + hashText(identity) + ".lock";
}

bool TargetLock::acquire(const std::string& dataSource, const std::string& table,
                         std::chrono::milliseconds wait, MessageLog& log) {
  release();
  return acquireFile(lockFileName(dataSource, table),
                     "target table " + table + " in data source " + dataSource, wait, log);
}

bool TargetLock::acquire(TableEndpoint& target, const std::string& shownTable,
                         std::chrono::milliseconds wait, MessageLog& log) {
  release();
  const std::string what = "target table " + shownTable + " in data source " + target.dataSource();
  if (!target.connection().connect()) return false;
  OdbcConnection& connection = target.connection().odbc();
  const DatabaseProduct product = connection.profile().product;
  Row row;
  if (product == DatabaseProduct::PostgreSQL) {
    // The table as the statements name it, resolved by the database.
    if (queryRow(connection,
                 "SELECT c.oid FROM pg_catalog.pg_class c WHERE c.oid = pg_catalog.to_regclass(" +
                     literal(target.qualifiedTable()) + ")",
                 row) &&
        !cell(row, 0).empty()) {
      const std::string oid = cell(row, 0);
      const long long number = std::strtoll(oid.c_str(), nullptr, 10);
      const long long signedOid = number > INT32_MAX ? number - 4294967296LL : number;
      const std::string key = std::to_string(kAdvisoryClass) + ", " + std::to_string(signedOid);
      Row previous;
      queryRow(connection, "SHOW application_name", previous);
      if (!acquireInDatabase(
              connection,
              "SELECT CASE WHEN pg_catalog.pg_try_advisory_lock(" + key + ") THEN 1 ELSE 0 END",
              "SELECT a.application_name, a.pid, host(a.client_addr) FROM pg_catalog.pg_locks l "
              "JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'advisory' "
              "AND l.granted AND l.classid = " +
                  std::to_string(kAdvisoryClass) + " AND l.objid = " + oid +
                  " AND l.objsubid = 2 AND l.database = (SELECT d.oid FROM pg_catalog.pg_database "
                  "d WHERE d.datname = pg_catalog.current_database())",
              what, wait, log))
        return false;
      unlockStatement_ = "SELECT pg_catalog.pg_advisory_unlock(" + key + ")";
      // Named for a waiting run; put back when the lock is.
      const std::string self = std::string(kHolderPrefix) + "process " +
                               std::to_string(::getpid()) + " (" + programName() + ") on " +
                               hostName();
      Row ignored;
      if (queryRow(connection, "SET application_name = " + literal(self.substr(0, 63)), ignored))
        restoreStatement_ = "SET application_name = " + literal(cell(previous, 0));
      return true;
    }
  } else if (product == DatabaseProduct::MariaDB) {
    std::string schema = !target.qualifier().empty() ? target.qualifier() : target.creator();
    Row names;
    if (queryRow(connection, "SELECT DATABASE(), @@lower_case_table_names", names)) {
      if (schema.empty()) schema = cell(names, 0);
      std::string table = target.table();
      // Names that the server compares without case are one table.
      if (cell(names, 1) != "0") {
        schema = lowerCase(schema);
        table = lowerCase(table);
      }
      const std::string name = literal("kestrel " + hashText(schema + '\0' + table));
      if (!acquireInDatabase(connection, "SELECT GET_LOCK(" + name + ", 0)",
                             "SELECT 'MariaDB connection', ID, HOST FROM "
                             "information_schema.PROCESSLIST WHERE ID = IS_USED_LOCK(" +
                                 name + ")",
                             what, wait, log))
        return false;
      unlockStatement_ = "SELECT RELEASE_LOCK(" + name + ")";
      return true;
    }
  } else if (product == DatabaseProduct::SQLite) {
    // The file's write lock, taken by the run's transaction, covers every
    // process that reaches the file; the lock file gives a run on this
    // machine its wait and the holder's name.
    if (queryRow(connection, "PRAGMA database_list", row) && !cell(row, 2).empty())
      return acquireFile(lockFileNameFor("SQLite\n" + canonicalPath(cell(row, 2))), what, wait,
                         log);
  }
  return acquireFile(lockFileName(target.dataSource(), shownTable), what, wait, log);
}

bool TargetLock::acquireInDatabase(OdbcConnection& connection, const std::string& tryStatement,
                                   const std::string& holderStatement, const std::string& what,
                                   std::chrono::milliseconds wait, MessageLog& log) {
  auto attempt = [&](std::string& holder) {
    Row row;
    if (!queryRow(connection, tryStatement, row)) {
      log.AddLine("Cannot lock " + what + ": " + connection.environment().lastError(), Error);
      return Attempt::Failed;
    }
    if (cell(row, 0) == "1") return Attempt::Taken;
    Row who;
    if (queryRow(connection, holderStatement, who) && !who.empty()) {
      holder = connection.profile().product == DatabaseProduct::MariaDB
                   ? "MariaDB connection " + cell(who, 1) + " from " + cell(who, 2)
                   : postgresHolder(who);
    }
    return Attempt::Busy;
  };
  if (!waitForLock(what, attempt, wait, log)) return false;
  connection_ = &connection;
  return true;
}

bool TargetLock::acquireFile(const std::string& fileName, const std::string& what,
                             std::chrono::milliseconds wait, MessageLog& log) {
  std::string error;
  const std::string folder = lockFolder(error);
  if (folder.empty()) {
    log.AddLine("Cannot lock " + what + ": " + error, Error);
    return false;
  }
  const std::string path = folder + "/" + fileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    log.AddLine("Cannot lock " + what + ": cannot open '" + path + "': " + errnoText(errno), Error);
    return false;
  }
  // The holder's name is written into the file: never into someone else's.
  const std::string refusal = writeRefusal(fd);
  if (!refusal.empty()) {
    ::close(fd);
    log.AddLine("Cannot lock " + what + ": the lock file '" + path + "' " + refusal +
                    ": nothing is written to it",
                Error);
    return false;
  }
  auto attempt = [&](std::string& holder) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Attempt::Taken;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      log.AddLine("Cannot lock " + what + ": " + errnoText(errno), Error);
      return Attempt::Failed;
    }
    holder = holderOf(fd);
    return Attempt::Busy;
  };
  if (!waitForLock(what, attempt, wait, log)) {
    ::close(fd);
    return false;
  }
  // Who holds the table, for the message of a run that has to wait.
  std::string self = std::to_string(::getpid()) + " " + programName() + "\n" + what + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, self.data(), self.size(), 0) < 0) {
    // The lock holds all the same; a waiting run names "another process".
  }
  fd_ = fd;
  return true;
}

void TargetLock::release() {
  if (connection_ && connection_->isConnected()) {
    // A connection that was closed and opened again in between holds
    // nothing; the statements then change nothing.
    Row ignored;
    if (!unlockStatement_.empty()) queryRow(*connection_, unlockStatement_, ignored);
    if (!restoreStatement_.empty()) queryRow(*connection_, restoreStatement_, ignored);
  }
  connection_ = nullptr;
  unlockStatement_.clear();
  restoreStatement_.clear();
  if (fd_ < 0) return;
  // The file stays: removing it while another process waits on it would let
  // a third process lock a new file of the same name beside it.
  ::close(fd_);
  fd_ = -1;
}

}  // namespace kestrel
