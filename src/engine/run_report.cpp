/*
 * Turns one run's entry into a JSON line and appends it to the report file. A RunReportRecorder is
 * made at a run's start: it stamps the start, registers a log observer that keeps the first Error
 * line, and collects secrets. Its destructor removes the observer, stamps the end and elapsed
 * seconds, masks the secrets, and writes the line built by runReportLine through
 * appendRunReportLine. Every text passes through appendJsonString, which checks each UTF-8
 * sequence with utf8SequenceAt.
 */
#include "engine/run_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/message_log.h"
#include "base/platform.h"
#include "base/shown_text.h"

namespace kestrel {

namespace {

// The length of the valid UTF-8 sequence at text[i], 0 when there is none
// (no overlong forms, no surrogates, nothing beyond U+10FFFF).
std::size_t utf8SequenceAt(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, reach the final else
  // and give 0.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed second-byte range rejects overlong forms after E0 and F0, surrogates after ED,
    // and code points above U+10FFFF after F4.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

void appendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      ++i;
    } else {
      const std::size_t length = utf8SequenceAt(text, i);
      if (length == 0) {
        // Only the one bad byte is replaced, and the scan resumes at the next byte, so a valid
        // sequence right after it is kept.
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(text, i, length);
        i += length;
      }
    }
  }
  out += '"';
}

void appendKey(std::string& out, const char* key) {
  // A size above 1 means a member follows the opening brace, so the first key gets no separator.
  if (out.size() > 1) out += ", ";
  out += '"';
  out += key;
  out += "\": ";
}

// A monotonic clock, so the elapsed seconds are not affected by changes to the wall clock.
std::int64_t steadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

const char* outcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Succeeded:
      return "succeeded";
    case RunOutcome::Cancelled:
      return "cancelled";
    case RunOutcome::Guarded:
      return "guarded";
    case RunOutcome::Failed:
      break;
  }
  return "failed";
}

std::string isoLocalTime(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is the offset east of UTC in seconds (glibc).
  long offset = local.tm_gmtoff;
  const char sign = offset < 0 ? '-' : '+';
  // An offset of -5400 gives sign '-', 5400 / 3600 = 1 hour and 5400 / 60 % 60 = 30 minutes, so
  // "-01:30".
  if (offset < 0) offset = -offset;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, offset / 3600, offset / 60 % 60);
  return std::string(stamp) + zone;
}

std::string runReportLine(const RunReportEntry& entry) {
  std::string out = "{";
  const auto text = [&](const char* key, const std::string& value) {
    appendKey(out, key);
    appendJsonString(out, value);
  };
  const auto number = [&](const char* key, std::int64_t value) {
    appendKey(out, key);
    out += std::to_string(value);
  };
  text("definition", entry.definition);
  text("source", entry.source);
  text("target", entry.target);
  text("start", isoLocalTime(entry.start));
  text("end", isoLocalTime(entry.end));
  appendKey(out, "seconds");
  char seconds[32];
  // A negative duration is written as 0.000; three decimals give millisecond resolution.
  std::snprintf(seconds, sizeof seconds, "%.3f", entry.seconds < 0 ? 0.0 : entry.seconds);
  out += seconds;
  number("read_from", entry.counts.readFrom);
  number("read_to", entry.counts.readTo);
  number("inserted", entry.counts.inserted);
  number("updated", entry.counts.updated);
  number("deleted", entry.counts.deleted);
  text("outcome", outcomeName(entry.outcome));
  appendKey(out, "error");
  if (entry.error) {
    appendJsonString(out, *entry.error);
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

bool appendRunReportLine(const std::string& fileName, const std::string& line, std::string& error) {
  const int fd =
      ::open(fileName.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    // With O_NOFOLLOW, open fails with ELOOP when the last part of the name is a symbolic link.
    error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return false;
  }
  const std::string whole = line + '\n';
  ssize_t written;
  do {
    written = ::write(fd, whole.data(), whole.size());
  } while (written < 0 && errno == EINTR);
  // Saved before close, which may overwrite errno.
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  // The write result is judged before the close result, so a failed write is reported even when
  // close fails too.
  if (written != static_cast<ssize_t>(whole.size())) {
    // A short write leaves no line end, so a reader takes the piece for no line.
    error = written < 0 ? std::strerror(writeErrno) : "the line was written only in part";
    return false;
  }
  if (!closed) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

RunReportRecorder::RunReportRecorder(MessageLog& log, std::string fileName, RunReportEntry subject)
    : log_(log), fileName_(std::move(fileName)), entry_(std::move(subject)) {
  // An empty name registers no observer, and the destructor returns at once for it too.
  if (fileName_.empty()) return;
  entry_.start = programClock().now();
  startTicks_ = steadyMilliseconds();
  observer_ = log_.addLineObserver([this](const std::string& message, int kind) {
    // Only the first Error line is kept; later ones and other kinds are ignored.
    if (kind == Error && !entry_.error) entry_.error = message;
  });
}

void RunReportRecorder::addSecret(const std::string& secret) {
  // An empty secret is skipped because find would match it at every position.
  if (!secret.empty()) secrets_.push_back(secret);
}

void RunReportRecorder::setErrorIfNone(const std::string& error) {
  if (!entry_.error) entry_.error = error;
}

RunReportRecorder::~RunReportRecorder() {
  if (fileName_.empty()) return;
  // Removed before anything is logged here, so the recorder's own write error cannot become the
  // entry's error.
  log_.removeLineObserver(observer_);
  entry_.end = programClock().now();
  entry_.seconds = static_cast<double>(steadyMilliseconds() - startTicks_) / 1000.0;
  // A succeeded run reports null even when error lines were logged.
  if (entry_.outcome == RunOutcome::Succeeded) entry_.error.reset();
  if (entry_.error) {
    for (const std::string& secret : secrets_) {
      for (std::size_t at = entry_.error->find(secret); at != std::string::npos;
           at = entry_.error->find(secret, at + kMaskedSecret.size())) {
        entry_.error->replace(at, secret.size(), kMaskedSecret);
      }
    }
  }
  std::string reason;
  if (!appendRunReportLine(fileName_, runReportLine(entry_), reason)) {
    log_.AddLine("Cannot write the run report of copy definition " + entry_.definition + " to '" +
                     fileName_ + "': " + reason,
                 Error);
  }
}

}  // namespace kestrel
