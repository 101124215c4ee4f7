/*
 * Two checks for MaxDeletePercent, each returning an error line or nothing. One refuses a
 * replication before it starts when commits would come in batches. The other judges the delete
 * count after the target walk. A percentage of 0 or less, or 100 or more, disables both checks.
 */
#include "engine/delete_guard.h"

namespace kestrel {

std::optional<std::string> deleteGuardRefusal(std::int32_t maxDeletePercent,
                                              std::int32_t maxBeforeCommit,
                                              const DeleteGuardSubject& subject) {
  // For example, a percent of 20 with MaxBeforeCommit 500 is refused. Either value being 0 lets
  // the run start.
  if (maxDeletePercent <= 0 || maxDeletePercent >= 100 || maxBeforeCommit <= 0) return std::nullopt;
  return "Copy definition " + subject.definition + " is not run: MaxDeletePercent " +
         std::to_string(maxDeletePercent) + " can guard table " + subject.table +
         " in data source " + subject.dataSource + " only when MaxBeforeCommit is 0 (it is " +
         std::to_string(maxBeforeCommit) +
         "), since deletes committed on the way could not be undone";
}

std::optional<std::string> deleteGuardVerdict(std::int32_t maxDeletePercent, std::int64_t deleted,
                                              std::int64_t targetRows,
                                              const DeleteGuardSubject& subject) {
  if (maxDeletePercent <= 0 || maxDeletePercent >= 100 || deleted <= 0) return std::nullopt;
  // deleted / targetRows > percent / 100, in integers.
  if (deleted * 100 <= static_cast<std::int64_t>(maxDeletePercent) * targetRows)
    return std::nullopt;
  // For example, with a percent of 25 and 100 target rows, 25 deletes pass because 2500 ≤ 2500,
  // while 26 are refused because 2600 > 2500. The 64-bit products keep large counts from
  // overflowing.
  return "Copy definition " + subject.definition + " would delete " + std::to_string(deleted) +
         " of the " + std::to_string(targetRows) + " rows of table " + subject.table +
         " in data source " + subject.dataSource + ", more than MaxDeletePercent " +
         std::to_string(maxDeletePercent) + " allows: nothing is committed";
}

}  // namespace kestrel
