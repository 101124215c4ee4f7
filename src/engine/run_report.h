#pragma once
// The run report: one line for monitoring programs per run of a copy
// definition, appended to the file the option RunReport names. Each line is
// one JSON object:
//
//   {"definition": "CUSTOMERS", "source": "SALES/CUSTOMER",
//    "target": "BACKUP/CUSTOMER_COPY", "start": "2026-12-11T02:00:00+01:00",
//    "end": "2026-12-11T02:00:04+01:00", "seconds": 4.132, "read_from": 1000,
//    "read_to": 998, "inserted": 2, "updated": 10, "deleted": 0,
//    "outcome": "succeeded", "error": null}
//
// (written on one line). "outcome" is "succeeded", "failed", "cancelled" (the
// operator's Cancel, or the program asked to end) or "guarded" (a guard
// against emptying the target stopped the run: CheckForZeroRows or
// MaxDeletePercent); "error" is the run's first error line without its time
// stamp, or null. No password ever goes into a line.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

class MessageLog;

enum class RunOutcome { Succeeded, Failed, Cancelled, Guarded };

// The counts of one run, as its statistics lines report them.
struct RunCounts {
  std::int64_t readFrom = 0;  // source rows read
  std::int64_t readTo = 0;    // target rows read (a replication's walk)
  std::int64_t inserted = 0;
  std::int64_t updated = 0;
  std::int64_t deleted = 0;
};

struct RunReportEntry {
  std::string definition;
  std::string source;  // "DSN/TABLE"
  std::string target;  // "DSN/TABLE"
  std::time_t start = 0;
  std::time_t end = 0;
  double seconds = 0;
  RunCounts counts;
  RunOutcome outcome = RunOutcome::Failed;
  std::optional<std::string> error;
};

const char* outcomeName(RunOutcome outcome);

// A moment in local time as ISO 8601 with the offset: "2026-12-11T02:00:00+01:00".
std::string isoLocalTime(std::time_t moment);

// The entry as one JSON object, without the line end. Texts that are no
// valid UTF-8 keep their valid parts; each invalid byte becomes U+FFFD.
std::string runReportLine(const RunReportEntry& entry);

// Appends the line and its line end with a single write to the end of the
// file (O_APPEND), so that a reader never sees half a line and two processes
// never mix their lines. Opened as the log file is: a new file readable by
// its owner only, an existing one keeps its mode, a symbolic link at the name
// is never followed. False with the reason in `error`.
bool appendRunReportLine(const std::string& fileName, const std::string& line, std::string& error);

// Watches one run from its start line to its end: takes the start time and
// the first error line from the log, and when it goes out of scope (on every
// return path of the run) writes the line with the outcome and counts given
// so far (Failed when none was given). An empty file name writes nothing.
// A line that cannot be written gives an error line in the log; the run's
// outcome stays as it was.
class RunReportRecorder {
 public:
  RunReportRecorder(MessageLog& log, std::string fileName, RunReportEntry subject);
  RunReportRecorder(const RunReportRecorder&) = delete;
  RunReportRecorder& operator=(const RunReportRecorder&) = delete;
  ~RunReportRecorder();

  void setOutcome(RunOutcome outcome) { entry_.outcome = outcome; }
  void setCounts(const RunCounts& counts) { entry_.counts = counts; }
  // A text that must never appear in the line (a password of the definition);
  // it is masked wherever an error line quotes it.
  void addSecret(const std::string& secret);
  // An error line for the report when the log has none (a run refused by
  // its lock definition ends on a note).
  void setErrorIfNone(const std::string& error);

 private:
  MessageLog& log_;
  std::string fileName_;
  RunReportEntry entry_;
  std::int64_t startTicks_ = 0;
  std::vector<std::string> secrets_;
  int observer_ = 0;
};

}  // namespace kestrel
