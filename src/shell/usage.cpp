/*
 * Builds the text of --help from three parts: a fixed introduction, one block per option section,
 * and a fixed closing part on exit status, environment, files and examples. kestrelUsage walks the
 * sections of the given ParameterFile and prints only the visible options. Each option gets a key
 * line with a placeholder for its kind and its default, as shownDefault renders it. Its help text
 * follows, wrapped by appendWrapped.
 */
#include "shell/usage.h"

#include <cstdlib>
#include <sstream>

namespace kestrel {

namespace {

// Printed as it stands, before any option section; it is wrapped by hand, unlike the option help,
// which is wrapped at run time.
const char kIntroduction[] =
    "Usage: kestrel [MODE] [Key=Value ...] [@parameter-file ...]\n"
    "\n"
    "kestrel copies and replicates tables between ODBC data sources, driven by a\n"
    "script file of named paragraphs (option ScriptFile).\n"
    "\n"
    "Without a mode, the main window opens. It shows every log line, runs the\n"
    "script's copy definitions on F7 (Start processing all) and by its timers,\n"
    "loads the script again on F8 (F6: load and run), edits it on F3 and the\n"
    "options on F9; F1 opens the manual, Esc ends the program. It needs a\n"
    "display; without one kestrel says so and exits 2.\n"
    "\n"
    "Modes:\n"
    "  --check     read the script as the script editor does and print what is\n"
    "              wrong with it; no database is touched. Exit 0 valid, 1 errors.\n"
    "  --check --connect  also resolve every copy definition against its data\n"
    "                     sources (connect, look up every table and column),\n"
    "                     changing nothing. Exit 0 when all resolve, 1 otherwise.\n"
    "  --batch     load the script and run every copy definition once, printing\n"
    "              every log line. Exit 0 when every run succeeded, 1 otherwise.\n"
    "  --service   load the script and run its timers without a window until\n"
    "              SIGINT or SIGTERM. Exit 0.\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "Key=Value sets an option for this run only, for example\n"
    "  kestrel --batch ScriptFile=/srv/kestrel/nightly.txt ListSQL=1\n"
    "Several assignments may be joined by commas; a value with blanks or commas\n"
    "must be quoted. @file applies every Key=Value line of a parameter file.\n"
    "Options set in the preferences window (F9) are stored; flags are 0 or 1.\n";

// Printed after the last option section, behind one blank line.
const char kClosing[] =
    "Exit status:\n"
    "  0   success: the script is valid (--check), every run succeeded (--batch),\n"
    "      the service stopped on a signal (--service)\n"
    "  1   the script is invalid or cannot be read, a copy definition could not\n"
    "      be resolved, or a run failed, was cancelled or was guarded\n"
    "  2   a command-line error, or no display for the main window\n"
    "\n"
    "Environment:\n"
    "  ODBCINI          the file of the user's data sources (default ~/.odbc.ini)\n"
    "  ODBCSYSINI       the folder of the system's odbc.ini and odbcinst.ini\n"
    "  XDG_CONFIG_HOME  the folder of the stored options (default ~/.config)\n"
    "  XDG_RUNTIME_DIR  the folder of the lock files that keep two runs out of one\n"
    "                   target table (kestrel/ in it; else /run/user/UID/kestrel,\n"
    "                   else /tmp/kestrel-UID)\n"
    "  TMPDIR           the folder of the temporary file (default /tmp)\n"
    "  DISPLAY          the display of the main window (or WAYLAND_DISPLAY)\n"
    "\n"
    "Files:\n"
    "  ~/.config/ORVANE_DATA/KESTREL.ini  the stored options\n"
    "  ~/kestrel/script.txt               the script file unless ScriptFile names\n"
    "                                     another\n"
    "  /usr/share/kestrel/KESTRL32.html   the manual: the script language, every\n"
    "                                     option, the log\n"
    "\n"
    "Examples:\n"
    "  kestrel --check --connect ScriptFile=/srv/kestrel/nightly.txt\n"
    "      check a script and every table and column it names\n"
    "  kestrel --batch ScriptFile=/srv/kestrel/nightly.txt LogFile=/var/log/kestrel.log\n"
    "      run every copy definition once, as a cron job does\n"
    "  kestrel --batch @/srv/kestrel/nightly.par RunReport=/var/lib/kestrel/runs.jsonl\n"
    "      take the options of a parameter file, and append one JSON line per run\n"
    "  kestrel --batch MaxDeletePercent=20 CheckForZeroRows=1\n"
    "      fail a replication that would delete more than a fifth of its target\n"
    "  kestrel --service ScriptFile=/srv/kestrel/nightly.txt\n"
    "      run the script's timers until stopped\n";

// `text` in lines of at most `width` characters, each started by `indent`.
void appendWrapped(std::ostringstream& out, const std::string& text, const std::string& indent,
                   std::size_t width) {
  // Reading with >> splits on any whitespace, so runs of blanks and line breaks in a help text
  // become single spaces.
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) {
    // A line is written only when it already holds a word, so a single word longer than the width
    // still goes out unbroken on a line of its own. With an indent of 8, a line of 65 characters
    // and a 6-letter word, 8 + 65 + 1 + 6 = 80 > 78, so the line is written and the word starts
    // the next one.
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
      out << indent << line << '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // Writes the last, partly filled line; a text with no words writes nothing at all.
  if (!line.empty()) out << indent << line << '\n';
}

}  // namespace

std::string shownDefault(const Option& option) {
  const std::string& value = option.defaultValue;
  // The temporary file's default is shown as a pattern rather than the path this machine would
  // use.
  if (value == defaultTempFile()) return "$TMPDIR/kestrel-%p.tmp";
  const char* home = std::getenv("HOME");
  // rfind at position 0 is a prefix test. The trailing slash keeps HOME=/home/ann from matching
  // /home/anna/x. With HOME=/home/ann, /home/ann/kestrel/script.txt becomes ~/kestrel/script.txt.
  // An unset or empty HOME leaves the value unchanged.
  if (home && *home && value.rfind(std::string(home) + "/", 0) == 0) {
    return "~" + value.substr(std::string(home).size());
  }
  return value;
}

std::string kestrelUsage(const ParameterFile& options) {
  std::ostringstream out;
  out << kIntroduction;
  for (const OptionSection& section : options.sections()) {
    bool any = false;
    // A section with no visible option is skipped entirely, so no empty heading is printed.
    for (const Option& option : section.options) any = any || option.visible;
    if (!any) continue;
    out << '\n' << section.name << ":\n";
    for (const Option& option : section.options) {
      if (!option.visible) continue;
      std::string item = "  " + option.key + "=";
      // The order of the tests sets precedence: an option marked both flag and numeric shows 0|1.
      if (option.flag) {
        item += "0|1";
      } else if (option.filename) {
        item += "FILE";
      } else if (option.numeric) {
        item += "N";
      } else {
        item += "TEXT";
      }
      const std::string shown = shownDefault(option);
      // An empty default reads "(default: none)" rather than leaving the parentheses empty.
      item += shown.empty() ? " (default: none)" : " (default " + shown + ")";
      out << item << '\n';
      std::string help = option.help;
      // Ends every help text with a period. An empty help stays empty and so adds no line.
      if (!help.empty() && help.back() != '.') help += '.';
      // The width of 78 includes the eight-space indent, which leaves 70 characters of text per
      // line.
      appendWrapped(out, help, "        ", 78);
    }
  }
  out << '\n' << kClosing;
  return out.str();
}

}  // namespace kestrel
