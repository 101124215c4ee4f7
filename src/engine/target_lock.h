#pragma once
// Keeps two runs from writing into one target table at the same time. The
// lock is keyed by the table as its database resolves it, and taken where
// the table lives wherever the database offers a lock, so that it holds for
// runs from other machines and through other data source names too:
//
// - PostgreSQL: a session advisory lock (pg_try_advisory_lock) keyed by the
//   table's catalog identity (to_regclass of the name the statements use,
//   so "public.t", "t" and "T" unquoted are one table).
// - MariaDB and MySQL: a named lock (GET_LOCK) keyed by the schema (the
//   qualifier, else the connection's database) and the table.
// - SQLite: the database file's write lock, which the run's transaction
//   takes at its start (BEGIN IMMEDIATE) and holds to its end; beside it,
//   for the wait with its note, a lock file keyed by the file's canonical
//   path.
// - Any other database: a lock file keyed by the data source and table
//   names and the canonical path of the DSN file (ODBCINI).
//
// Lock files are flock()ed small files in the user's runtime folder; they
// cover the runs of one user on one machine. A run that finds the table
// locked writes a note naming the holder (its process, and its host when the
// database tells), waits a bounded time, then fails.

#include <chrono>
#include <string>

#include "base/message_log.h"

namespace kestrel {

class OdbcConnection;
class TableEndpoint;

class TargetLock {
 public:
  // How long a run waits for another run into its target.
  static constexpr std::chrono::seconds kDefaultWait{60};

  TargetLock() = default;
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;
  ~TargetLock() { release(); }

  // Takes the lock of the target table of `target`, connecting it first;
  // `shownTable` is the table as the lines name it. While another run holds
  // it, writes a line naming the holder and waits up to `wait`, pumping
  // window messages; gives up at once when the program is asked to end.
  // False, after an error line, when the lock could not be had. Must be
  // taken before the target's transaction begins (on SQLite that
  // transaction is the lock across machines).
  bool acquire(TableEndpoint& target, const std::string& shownTable, std::chrono::milliseconds wait,
               MessageLog& log);
  // Only the lock file of table in dataSource (both compared without regard
  // to case): for a target whose database has no lock of its own.
  bool acquire(const std::string& dataSource, const std::string& table,
               std::chrono::milliseconds wait, MessageLog& log);
  // Gives the lock back: closes the lock file, or unlocks in the database
  // while the connection that took the lock is still open (a closed
  // connection has dropped it already).
  void release();
  bool held() const { return fd_ >= 0 || !unlockStatement_.empty(); }

  // The folder of the lock files: $XDG_RUNTIME_DIR/kestrel, else
  // /run/user/<uid>/kestrel when that runtime folder exists, else
  // /tmp/kestrel-<uid>. Made (mode 0700) when missing; empty, with the reason
  // in `error`, when it cannot be made or is not a private folder of ours.
  static std::string lockFolder(std::string& error);
  // The lock file's name in the folder for a data source and table, read
  // through the DSN file that ODBCINI names (if it names one), by its
  // canonical path.
  static std::string lockFileName(const std::string& dataSource, const std::string& table);
  // The lock file's name for an identity of a target (a canonical path).
  static std::string lockFileNameFor(const std::string& identity);

 private:
  bool acquireFile(const std::string& fileName, const std::string& what,
                   std::chrono::milliseconds wait, MessageLog& log);
  bool acquireInDatabase(OdbcConnection& connection, const std::string& tryStatement,
                         const std::string& holderStatement, const std::string& what,
                         std::chrono::milliseconds wait, MessageLog& log);

  int fd_ = -1;
  // While a database lock is held: the connection that holds it and the
  // statement that gives it back.
  OdbcConnection* connection_ = nullptr;
  std::string unlockStatement_;
  std::string restoreStatement_;  // what the holder's name replaced
};

}  // namespace kestrel
