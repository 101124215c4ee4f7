/*
 * Builds the run's option snapshot from an option store and sizes the temporary file's slot table
 * from it.
 */
#include "engine/run_options.h"

#include "base/parameter_file.h"
#include "engine/temporary_file.h"

namespace kestrel {

RunOptions RunOptions::from(const ParameterFile* options) {
  RunOptions run;
  // With no store, every field keeps its initialiser default.
  if (!options) return run;
  // An option is on when its integer value is non-zero.
  auto flag = [options](const char* key) { return options->integer(key) != 0; };
  run.noUpdate = flag("NoUpdate");
  run.listSql = flag("ListSQL");
  run.updateDebugging = flag("UpdateDebugging");
  run.listColumns = flag("ListColumns");
  run.checkForZeroRows = flag("CheckForZeroRows");
  run.cancelActive = flag("CancelActive");
  run.debugMode = flag("DebugMode");
  run.maxBeforeCommit = options->integer("MaxBeforeCommit");
  run.hashSlots = options->integer("HashSlots");
  run.tempFile = options->text("TempFile");
  run.maxDeletePercent = options->integer("MaxDeletePercent");
  run.runReport = options->text("RunReport");
  return run;
}

RunOptions RunOptions::current() { return from(programOptions()); }

std::int32_t RunOptions::hashTableBytes() const {
  // Outside 1..kMaxHashSlots the file's own table size is used; HashSlots 1000 gives 4000 bytes.
  if (hashSlots < 1 || hashSlots > TemporaryFile::kMaxHashSlots) return TemporaryFile::kTableBytes;
  return hashSlots * 4;
}

}  // namespace kestrel
