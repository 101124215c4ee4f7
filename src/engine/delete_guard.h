#pragma once
// The guard against mass deletes (option MaxDeletePercent): a replication
// whose source came back nearly empty (a broken view, a wrong filter, a
// staging table loaded in part) would delete most of its target. With the
// guard set, a replication that would delete more than that share of the
// target rows it read fails before anything is committed, and its
// transaction is rolled back.
//
// The share is known only once the whole target has been walked, so the
// guard needs the run to be one transaction: with MaxBeforeCommit above 0
// deletes would be committed on the way, and such a replication refuses to
// start.

#include <cstdint>
#include <optional>
#include <string>

namespace kestrel {

struct DeleteGuardSubject {
  std::string definition;
  std::string table;
  std::string dataSource;
};

// The error line that refuses to start a replication, or nothing when it
// may start (the guard is off, or MaxBeforeCommit is 0).
std::optional<std::string> deleteGuardRefusal(std::int32_t maxDeletePercent,
                                              std::int32_t maxBeforeCommit,
                                              const DeleteGuardSubject& subject);

// The error line when `deleted` of `targetRows` rows is more than the guard
// allows, or nothing when the deletes may be committed. 0 (and any value
// below) is off; 100 or more never refuses.
std::optional<std::string> deleteGuardVerdict(std::int32_t maxDeletePercent, std::int64_t deleted,
                                              std::int64_t targetRows,
                                              const DeleteGuardSubject& subject);

}  // namespace kestrel
