/*
 * Keeps the program's named options, grouped in sections, on top of a Profile store that holds
 * their values between runs. Options must be defined first: DefineSection picks the section that
 * later definitions join, and DefineText and DefineInteger take any stored value or else the
 * default. Only then can Assign, parameter files and the command line change them, since Assign
 * rejects a key that was never defined. SetText writes through to the profile, scrambling password
 * values, and tells the change listeners, while Assign changes only the value in memory. A
 * program-wide instance set by setProgramOptions serves optionInt and optionText, and
 * DefineKestrelOptions defines the program's own options.
 */
#include "base/parameter_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/platform.h"
#include "base/regular_file.h"
#include "base/shown_text.h"

namespace kestrel {

namespace {

const char kCaption[] = "Parameter Error";

// Strips only blanks at both ends, not tabs; an empty or all-blank text yields an empty string,
// which callers test for.
std::string trim(const std::string& text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  std::size_t end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

// Option and section names compare without regard to case, byte by byte through tolower, so
// "logfile" finds "LogFile"; texts of different length never match.
bool sameKey(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Problems found while defining or reading options are shown as a warning box, not written to the
// message log.
void report(const std::string& text) { programMessageBox().show(text, kCaption, BoxIcon::Warning); }

// The scrambling sequence: x := (a - x * b) mod 65536, started from the seed
// for every text. Printable ASCII stays printable ASCII; other bytes of 32 and
// above (UTF-8 sequences) are kept but still advance the sequence, and bytes
// below 32 are kept and do not advance it.
constexpr unsigned kScrambleSeed = 0x4B53;
constexpr unsigned kScrambleA = 0x3A29;
constexpr unsigned kScrambleB = 0x0F4D;

// One sequence serves both directions: with store the printable offset moves forward by shift
// modulo 95, otherwise back by it, so unscramble(scramble(t)) gives t. With offset 90 and shift
// 10, storing gives (90+10)%95 = 5, byte 37; reading gives (5-10+95)%95 = 90 again. Because x
// restarts from the seed on each call, a text must be unscrambled whole, not in pieces.
std::string shiftText(const std::string& text, bool store) {
  std::string result = text;
  unsigned x = kScrambleSeed;
  for (char& c : result) {
    unsigned char code = static_cast<unsigned char>(c);
    if (code < 32) continue;
    x = (kScrambleA - x * kScrambleB) & 0xFFFF;
    if (code > 126) continue;
    // x % 192 lies in 0..191 and the second modulo brings it into 0..94, one of the 95 printable
    // offsets.
    int shift = static_cast<int>(x % 192) % 95;
    int offset = code - 32;
    offset = store ? (offset + shift) % 95 : (offset - shift + 95) % 95;
    c = static_cast<char>(32 + offset);
  }
  return result;
}

}  // namespace

// Gives nullopt rather than an empty string for a pair never written, so a value stored as empty
// still replaces the default in DefineText.
std::optional<std::string> MemoryProfile::read(const std::string& section, const std::string& key) {
  auto it = values.find({section, key});
  if (it == values.end()) return std::nullopt;
  return it->second;
}

void MemoryProfile::write(const std::string& section, const std::string& key,
                          const std::string& value) {
  // Overwrites any earlier value for the same section and key.
  values[{section, key}] = value;
}

std::string ParameterFile::scramble(const std::string& text) { return shiftText(text, true); }
std::string ParameterFile::unscramble(const std::string& text) { return shiftText(text, false); }

// The profile is held by reference and must outlive this object; stored values are read and
// written only through it.
ParameterFile::ParameterFile(Profile& profile) : profile_(profile) {}

// A section whose name matches without regard to case is reused, and gets the description only if
// it had none; either way it becomes the section that later DefineText and DefineInteger calls add
// to. The name is trimmed of blanks first.
void ParameterFile::DefineSection(const std::string& name, const std::string& description) {
  std::string trimmed = trim(name);
  for (OptionSection& section : sections_) {
    if (sameKey(section.name, trimmed)) {
      if (section.description.empty()) section.description = description;
      current_ = &section;
      return;
    }
  }
  sections_.push_back(OptionSection{trimmed, description, {}});
  current_ = &sections_.back();
}

Option* ParameterFile::DefineText(const std::string& key, const std::string& defaultValue,
                                  const std::string& help, bool numeric, bool filename,
                                  bool password) {
  std::string trimmed = trim(key);
  // A key defined before, in any section, returns that option unchanged: the new default, help and
  // kinds are ignored and no second option with that key is made.
  if (Option* existing = Find(trimmed, false)) return existing;
  // Definitions made before any DefineSection land in a "General options" section.
  if (!current_) DefineSection("General options", "");
  Option option;
  option.key = trimmed;
  option.section = current_;
  option.defaultValue = defaultValue;
  option.help = help;
  option.numeric = numeric;
  option.filename = filename;
  option.password = password;
  // The stored value is looked up under the current section's name, so an option moved to another
  // section no longer finds its stored value.
  std::optional<std::string> stored = profile_.read(current_->name, trimmed);
  // A stored value replaces the default even when it is empty; password values are kept scrambled
  // in the profile and plain in memory.
  option.value = stored ? (password ? unscramble(*stored) : *stored) : defaultValue;
  current_->options.push_back(std::move(option));
  return &current_->options.back();
}

Option* ParameterFile::DefineInteger(const std::string& key, long defaultValue,
                                     const std::string& help, bool flag, bool visible) {
  // Kept as decimal text and marked numeric, so Assign checks values given later as numbers.
  Option* option = DefineText(key, std::to_string(defaultValue), help, true);
  // These are set even when DefineText returned an option defined earlier.
  option->flag = flag;
  option->visible = visible;
  return option;
}

void ParameterFile::DefineWindowOptions(const std::string& prefix,
                                        const std::string& windowDescription) {
  // Each side becomes an option named prefix plus word; these spellings are the keys
  // storedWindowRect and SaveWindowRect look up, and all three must stay alike.
  static const std::pair<const char*, const char*> sides[] = {
      {"Left", "left side"}, {"Top", "top"}, {"right", "right side"}, {"Bottom", "bottom"}};
  for (const auto& [word, text] : sides) {
    // Hidden and not a flag, with kNoWindowPosition as the default that storedWindowRect reads as
    // no stored position.
    DefineInteger(prefix + word, kNoWindowPosition,
                  std::string("Defines the ") + text + " screen offset of where the " +
                      windowDescription + " is shown when opened.",
                  false, false);
  }
}

void ParameterFile::SetVisible(Option* option, bool visible) {
  if (option) option->visible = visible;
}

// Searches the sections in definition order and returns the first option whose key matches without
// regard to case; the const_cast lets callers change the option through a const object.
Option* ParameterFile::Find(const std::string& key, bool reportMissing) const {
  std::string trimmed = trim(key);
  for (const OptionSection& section : sections_) {
    for (const Option& option : section.options) {
      if (sameKey(option.key, trimmed)) return const_cast<Option*>(&option);
    }
  }
  // The report quotes the key as given, before trimming.
  if (reportMissing) report("Undefined parameter '" + key + "' ignored");
  return nullptr;
}

std::string ParameterFile::GetText(const Option* option) { return option ? option->value : ""; }

// Reads leading blanks, an optional sign and the digits after it, ignoring whatever follows, so "
// 42abc" gives 42 and "abc" gives 0. The magnitude stops at INT_MAX + 1 so that "-2147483648"
// becomes INT_MIN exactly, while "99999999999" ends as INT_MAX after the clamp.
int ParameterFile::GetInt(const Option* option) {
  if (!option) return 0;
  const std::string& text = option->value;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long number = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    number = number * 10 + (text[i] - '0');
    if (number > 1LL + INT_MAX) number = 1LL + INT_MAX;  // saturate, never overflow
  }
  if (negative) number = -number;
  return static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}

// Unlike Assign, this also writes the value to the profile, scrambled for a password option, and
// then calls each change listener with the option's key. A null option changes nothing and returns
// false.
bool ParameterFile::SetText(Option* option, const std::string& text) {
  if (!option) return false;
  option->value = text;
  profile_.write(option->section->name, option->key, option->password ? scramble(text) : text);
  // A copy: a listener may remove itself.
  auto listeners = changeListeners_;
  for (auto& [id, listener] : listeners) listener(option->key);
  return true;
}

// Identifiers start at 1 and grow by one per call, so none is handed out twice by one object.
int ParameterFile::addChangeListener(std::function<void(const std::string& key)> listener) {
  changeListeners_.emplace_back(nextListenerId_, std::move(listener));
  return nextListenerId_++;
}

void ParameterFile::removeChangeListener(int id) {
  std::erase_if(changeListeners_, [id](const auto& entry) { return entry.first == id; });
}

// Stores the decimal text of the number, so -5 becomes "-5".
bool ParameterFile::SetInt(Option* option, long number) {
  return SetText(option, std::to_string(number));
}

// Takes one "key = value" text and returns whether it was accepted. Empty and blank texts, and
// those starting with '*' or '[', count as accepted and change nothing. A value in single or
// double quotes keeps only what lies between them, so key = "a b" c gives a b; a quote without its
// partner rejects the text. An unknown key rejects it without a report.
bool ParameterFile::Assign(const std::string& text) {
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos || text[start] == '*' || text[start] == '[') return true;
  std::size_t equals = text.find('=', start);
  if (equals == std::string::npos) return false;
  std::string key = trim(text.substr(start, equals - start));
  if (key.empty()) return false;
  std::string value = trim(text.substr(equals + 1));
  if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
    std::size_t close = value.find(value[0], 1);
    if (close == std::string::npos) return false;
    value = value.substr(1, close - 1);
  }
  Option* option = Find(key, false);
  if (!option) return false;
  // The value is stored before it is checked: a flag assigned 2 keeps the 2.
  option->value = value;
  // Text options take any value; flags only exactly "0" or "1"; other numbers any mix of blanks,
  // signs and digits, which GetInt then reads.
  if (!option->numeric) return true;
  if (option->flag) return value == "0" || value == "1";
  return value.find_first_not_of(" +-0123456789") == std::string::npos;
}

// A key counts as secret when its name holds "pwd" or "password" in any case, even if no option
// with that key exists, or when its option is marked as a password.
bool ParameterFile::isSecretKey(const std::string& key) const {
  std::string lower = trim(key);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("pwd") != std::string::npos || lower.find("password") != std::string::npos) {
    return true;
  }
  const Option* option = Find(key, false);
  return option && option->password;
}

// Keeps the text up to and including the first '=' and puts kMaskedSecret in place of the value
// when the key is secret, so the abc of "LockPwd=abc" is never shown; a text without '=' is shown
// as it is.
std::string ParameterFile::shownAssignment(const std::string& text) const {
  std::size_t equals = text.find('=');
  if (equals == std::string::npos || !isSecretKey(text.substr(0, equals))) return text;
  return text.substr(0, equals + 1) + std::string(kMaskedSecret);
}

// Returns false only when the file cannot be opened; bad lines are reported one by one when
// reportFailure is set, skipped, and reading goes on to the end.
bool ParameterFile::ReadParameterFile(const std::string& fileName, bool reportFailure) {
  // A folder (or a FIFO, a device) is no parameter file, just as a missing file is not.
  std::FILE* in = openRegularFile(fileName);
  if (!in) {
    if (reportFailure) report("Cannot open parameter input file '" + fileName + "'");
    return false;
  }
  // Lines are read into a bounded buffer: what goes beyond the longest line
  // accepted is counted, not kept.
  std::string line;
  bool tooLong = false;
  bool atEnd = false;
  while (!atEnd) {
    line.clear();
    tooLong = false;
    int ch;
    while ((ch = std::getc(in)) != EOF && ch != '\n') {
      // The buffer takes up to kMaxParameterLine + 1 bytes, one more than a line may have, so a
      // line of exactly the limit followed by a carriage return still fits and is accepted once
      // the return is removed.
      if (line.size() <= kMaxParameterLine)
        line += static_cast<char>(ch);
      else
        tooLong = true;
    }
    atEnd = ch == EOF;
    // Stops at the empty piece after the last line end; a last line without a line end is still
    // assigned.
    if (atEnd && line.empty() && !tooLong) break;
    if (!line.empty() && line.back() == '\r' && !tooLong) line.pop_back();
    // A line too long for the line buffer is refused whole: applying a piece
    // of it could set an option to a value nobody wrote.
    tooLong = tooLong || line.size() > kMaxParameterLine;
    if (tooLong || !Assign(line)) {
      if (reportFailure) {
        // A refused long line is shown cut to the limit with "..." after it, and masked like any
        // other line.
        std::string shown = tooLong ? line.substr(0, kMaxParameterLine) + "..." : line;
        report("Illegal parameter in file '" + fileName + "' ignored: " + shownAssignment(shown));
      }
    }
  }
  std::fclose(in);
  return true;
}

// Splits the text into items at blanks, commas and tabs; a quoted value may hold separators and
// runs to its closing quote, or to the end of the text when none follows. An item "@name", blanks
// after the '@' allowed, reads that parameter file with reports. The first unreadable file or
// rejected item returns false, and items after it are not applied. For example a=1, b="x y" gives
// the items a=1 and b="x y".
bool ParameterFile::ProcessCommandLine(const std::string& line) {
  auto isSeparator = [](char c) { return c == ' ' || c == ',' || c == '\t'; };
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    while (i < n && isSeparator(line[i])) ++i;
    if (i >= n) break;
    if (line[i] == '@') {
      std::size_t j = i + 1;
      while (j < n && line[j] == ' ') ++j;
      std::size_t nameStart = j;
      while (j < n && !isSeparator(line[j])) ++j;
      if (!ReadParameterFile(line.substr(nameStart, j - nameStart), true)) return false;
      i = j;
      continue;
    }
    std::size_t j = i;
    while (j < n && line[j] != '=' && !isSeparator(line[j])) ++j;
    // Blanks after '=' become part of the item; Assign trims them again.
    if (j < n && line[j] == '=') {
      ++j;
      while (j < n && line[j] == ' ') ++j;
      if (j < n && (line[j] == '"' || line[j] == '\'')) {
        std::size_t close = line.find(line[j], j + 1);
        j = close == std::string::npos ? n : close + 1;
      } else {
        while (j < n && !isSeparator(line[j])) ++j;
      }
    }
    std::string item = line.substr(i, j - i);
    if (!Assign(item)) {
      report("Illegal command line option '" + shownAssignment(item) + "'");
      return false;
    }
    i = j;
  }
  return true;
}

// Gives no rectangle when the stored left side still holds kNoWindowPosition; the other sides are
// not checked.
std::optional<WindowRect> ParameterFile::storedWindowRect(const std::string& prefix) const {
  int left = integer(prefix + "Left");
  if (left == kNoWindowPosition) return std::nullopt;
  return WindowRect{left, integer(prefix + "Top"), integer(prefix + "right"),
                    integer(prefix + "Bottom")};
}

// A side whose option cannot be found changes nothing, since SetInt returns false for a null
// option.
void ParameterFile::SaveWindowRect(const std::string& prefix, const WindowRect& rect) {
  SetInt(Find(prefix + "Left"), rect.left);
  SetInt(Find(prefix + "Top"), rect.top);
  SetInt(Find(prefix + "right"), rect.right);
  SetInt(Find(prefix + "Bottom"), rect.bottom);
}

namespace {
ParameterFile* theProgramOptions = nullptr;
}

void setProgramOptions(ParameterFile* options) { theProgramOptions = options; }
ParameterFile* programOptions() { return theProgramOptions; }
// Without a program-wide instance, integer options read as 0 and text options as empty.
int optionInt(const std::string& key) {
  return theProgramOptions ? theProgramOptions->integer(key) : 0;
}
std::string optionText(const std::string& key) {
  return theProgramOptions ? theProgramOptions->text(key) : std::string();
}

// Joins the program's arguments with blanks into one text for ProcessCommandLine. An argument that
// does not start with '@', has no quotes of its own and holds a blank or tab after its '=' gets
// its value wrapped in double quotes, so LogFile=/my logs/a.txt becomes LogFile="/my logs/a.txt"
// and stays one item.
std::string commandLineFromArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    std::string item = argument;
    std::size_t equals = item.find('=');
    if (item[0] != '@' && equals != std::string::npos &&
        item.find_first_of("\"'") == std::string::npos &&
        item.find_first_of(" \t", equals) != std::string::npos) {
      item = item.substr(0, equals + 1) + '"' + item.substr(equals + 1) + '"';
    }
    if (!line.empty()) line += ' ';
    line += item;
  }
  return line;
}

// Falls back to the current folder when HOME is unset or empty.
std::string defaultScriptFile() {
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/kestrel/script.txt";
}

// Falls back to /tmp when TMPDIR is unset or empty; the name keeps "%p", which expandProcessId
// replaces with the process number.
std::string defaultTempFile() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrel-%p.tmp";
}

// Replaces each "%p" with the process number, so /tmp/kestrel-%p.tmp in process 4242 becomes
// /tmp/kestrel-4242.tmp; any other '%' is copied unchanged.
std::string expandProcessId(const std::string& path) {
  std::string result;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 1 < path.size() && path[i + 1] == 'p') {
      result += std::to_string(::getpid());
      ++i;
    } else {
      result += path[i];
    }
  }
  return result;
}

// Defines the options in two sections in the order listed; since a key defined twice keeps its
// first definition, a caller that defined one of these keys earlier keeps its own default and
// help.
void DefineKestrelOptions(ParameterFile& p) {
  p.DefineSection("General options",
                  "General options defining the behaviour of the KESTREL program");
  p.DefineText("ScriptFile", defaultScriptFile(),
               "Name of the script file where the program reads the commands telling it what to "
               "do. This file must be present for the program to do any data processing. See the "
               "online HELP documentation in the main window for a description of the format used "
               "to write commands in the script file",
               false, true);
  p.DefineText("LogFile", "",
               "Name of the logfile where the program writes a copy of all lines shown in the "
               "display. It could be a file located on a network drive. The logfile continuously "
               "grows as more lines are added to it and you should from time to time copy the log "
               "to a backup medium and delete the log itself. If you leave the logfile name empty "
               "no log file is used and the displayed lines are not written to disk",
               false, true);
  p.DefineText(
      "RunReport", "",
      "Name of a file to which every run of a copy definition appends one line for "
      "monitoring programs: a JSON object with the copy definition, its source and target, "
      "start and end time, the row counts, the outcome (succeeded, failed, cancelled or "
      "guarded) and the first error line. Like the logfile it grows and should be moved "
      "away from time to time. Leave it empty to write no run report",
      false, true);
  p.DefineText("TempFile", defaultTempFile(),
               "Name of the temporary file created and later deleted when performing copy "
               "processing. There should be space enough on the disk to accomodate all records of "
               "the largest file to be copied using the KESTRIL program",
               false, true);
  p.DefineInteger("MaxDisplayLines", 200,
                  "Number of lines saved in the display buffer. If more lines are written to the "
                  "display the oldest lines are discarded.");
  p.DefineInteger("InitiallyReadScript", 0,
                  "If this flag is set the program starts by reading the script file when loaded. "
                  "If the flag is not set you must manually load the script using File menu "
                  "selection",
                  true);
  p.DefineInteger("CheckForZeroRows", 0,
                  "Set this flag to abort any replication operation where input consists of zero "
                  "rows. This flag ensures against total deletion of the output table in special "
                  "cases where the input table can be connected to and read, but where no rows are "
                  "returned due to some otherwise undetected error condition. This flag should be "
                  "set in production replication runs",
                  true);
  p.DefineInteger(
      "MaxDeletePercent", 0,
      "Largest share of the target table's rows, in percent, that one replication may "
      "delete. A replication that would delete more fails before anything is committed "
      "and its changes are rolled back, so a source that returns only a few of its rows "
      "by mistake never empties the target. It needs MaxBeforeCommit 0: with batches "
      "committed on the way a replication refuses to start. Specify zero to allow any "
      "number of deletes");
  p.DefineInteger("MaxBeforeCommit", 0,
                  "Number of update SQL commands (Delete, Insert and Update) before committing the "
                  "results to the database manager. Specify zero to commit only when each copying "
                  "process is finished");
  p.DefineInteger(
      "PollInterval", 10000,
      "Period between each test to see if one of the timers is expired in units of "
      "1/1000 seconds. The value should be larger than 0 and less than app. 32000. The "
      "default value of 10000 (check every 10 seconds) is a reasonable value for this "
      "parameter. Note that you have to stop and restart the program to make changes to "
      "this parameter effective");
  p.DefineInteger("HashSlots", 8000,
                  "Initial number of slots in the hash table that a replication keeps in "
                  "memory to find the source rows in the temporary file by their key (4 bytes "
                  "each). The table grows with the rows, doubling whenever they reach two per "
                  "slot, so the default of 8000 is fast at any size; a value near the number of "
                  "rows replicated only saves the passes over the temporary file that each "
                  "doubling makes. Values from 1 to 67108864; any other value means 8000");

  p.DefineSection("Test options",
                  "Options used during debugging and error correction of the program. These "
                  "options are for system use and you would normally not want to change them from "
                  "their default value");
  p.DefineInteger(
      "CancelActive", 1,
      "Set this flag to insert a CANCEL button in the status display shown during copy "
      "and replication operations. This button allows the user to disrupt the operation "
      "at any time during execution",
      true);
  p.DefineInteger("DebugMode", 0,
                  "If this flag is set programming debugging information is written to the display "
                  "(and to the logfile if a log file is specified)",
                  true);
  p.DefineInteger("ListScript", 0,
                  "If this flag is set all lines read from the script file will be listed in the "
                  "display (and written to the log if a logfile is specified)",
                  true);
  p.DefineInteger("ListColumns", 0,
                  "If this flag is set all column definitions read when first connection to a data "
                  "source is displayed in the log. Thes can be used to check if the actual "
                  "definitions in the database confirm to what was expected",
                  true);
  p.DefineInteger(
      "ListSQL", 0,
      "If this flag is set all SQL statements executed will be listed to the display and "
      "written to the log before they are processed. This can create a major overhead "
      "and can fill up the log, so you should only use this option for debuging "
      "purposes",
      true);
  p.DefineInteger("NoUpdate", 0,
                  "If this flag is set the program runs through all operations except that update "
                  "SQL statement (DELETE, UPDATE and INSERT) are generated but never executed. A "
                  "warning is show in the log after each processing of a copy definition if this "
                  "option is set",
                  true);
  p.DefineInteger(
      "UpdateDebugging", 0,
      "If this flag is set the program shows debugging information relevant to the "
      "update process. The output may be voluminous, so you should not use this flag in "
      "a production environment.",
      true);
  p.DefineInteger(
      "TimerDebugging", 0,
      "If this flag is set the program shows debugging information relevant to the "
      "automatic timer procedures. This flag is relevant only when searching for errors "
      "in the program and should not be turned on in a production environment",
      true);
  // Options with no place in the settings list: each is defined as text in the test section and
  // then hidden, and only LockPwd is stored scrambled.
  const std::pair<const char*, const char*> hidden[] = {
      {"BrowseOdbcSoure", "Default for ODBC source in the Browse ODBC selection menu"},
      {"BrowseOdbcQualifierMask",
       "Default for ODBC qualifier mask in the Browse ODBC selection menu"},
      {"BrowseOdbcCreatorMask", "Default for ODBC creator mask in the Browse ODBC selection menu"},
      {"BrowseOdbcTableMask", "Default for ODBC table name mask in the Browse ODBC selection menu"},
      {"LockUserid", "Default for userid in the LOCKDEFINITION edit panel"},
      {"LockPwd", "Default for password in the LOCKDEFINITION edit panel"},
      {"LockSource", "Default for ODBC source in the LOCKDEFINITION edit panel"},
      {"LockSelect", "Default for select statement in the LOCKDEFINITION edit panel"},
      {"LockColumnName", "Default for column name in the LOCKDEFINITION edit panel"},
      {"LockColumnValue", "Default for column value in the LOCKDEFINITION edit panel"},
  };
  for (const auto& [key, help] : hidden) {
    bool password = std::string(key) == "LockPwd";
    ParameterFile::SetVisible(p.DefineText(key, "", help, false, false, password), false);
  }
  // The four window position options also join the test section, hidden.
  p.DefineWindowOptions("Window", "display window");
}

}  // namespace kestrel
