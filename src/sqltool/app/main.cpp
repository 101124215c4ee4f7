// wagtail: the interactive ODBC SQL test tool.
//
//   wagtail                      the window, one connection document at start
//   wagtail --batch [--user NAME] [--password-env VAR] [--continue] DSN [FILE|-]
//
// Exit status of --batch: 0 every statement succeeded, 1 a statement or the
// connection failed, 2 a command-line error.

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "odbc/odbc.h"
#include "sqltool/app/connection_window.h"
#include "sqltool/app/main_window.h"
#include "sqltool/sql_batch.h"
#include "version.h"
#include "widgets/qt_platform.h"

namespace {

// The exit status list here includes 2 for no display; main returns that before any QApplication
// is made.
const char kUsage[] =
    "Usage: wagtail\n"
    "       wagtail --batch [--user NAME] [--password-env VAR] [--continue] DSN [FILE|-]\n"
    "\n"
    "wagtail tries SQL against ODBC data sources: each document window is one\n"
    "connection with its own log; SQL is typed in or read from .sql files, and\n"
    "the last result is shown in a grid.\n"
    "\n"
    "  --batch     run the SQL of FILE (standard input when FILE is absent or \"-\")\n"
    "              on the data source DSN without a window: every log line and,\n"
    "              after the last statement, its result as tab-separated lines.\n"
    "              Stops at the first failed statement. Exit 0 when every\n"
    "              statement succeeded, 1 otherwise.\n"
    "  --user NAME         the user id for the connection\n"
    "  --password-env VAR  the environment variable holding the password\n"
    "                      (a password is never taken from the command line)\n"
    "  --continue  go on after a failed statement (the exit status is still 1)\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "\n"
    "Exit status:\n"
    "  0   every statement succeeded (--batch)\n"
    "  1   a statement or the connection failed (--batch)\n"
    "  2   a command-line error, or no display for the window\n"
    "\n"
    "Environment:\n"
    "  ODBCINI          the file of the user's data sources (default ~/.odbc.ini)\n"
    "  ODBCSYSINI       the folder of the system's odbc.ini and odbcinst.ini\n"
    "  XDG_CONFIG_HOME  the folder of the stored settings (default ~/.config)\n"
    "  DISPLAY          the display of the window (or WAYLAND_DISPLAY)\n"
    "\n"
    "Files:\n"
    "  ~/.config/ORVANE_DATA/WAGTAIL.ini  the stored settings: the last data\n"
    "                                     source and SQL file\n"
    "\n"
    "Examples:\n"
    "  wagtail --batch --user kestrel --password-env PGPASSWORD SALES report.sql\n"
    "      run report.sql on the data source SALES and print its last result\n"
    "  echo 'SELECT COUNT(*) FROM CUSTOMER' | wagtail --batch SALES\n"
    "      one statement from standard input\n";

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setOrganizationName("ORVANE_DATA");
  QCoreApplication::setApplicationName("WAGTAIL");

  // Only the first argument picks the mode: --help and --version must come first, and any other
  // word except --batch is a command-line error with exit 2.
  if (argc > 1) {
    const std::string first = argv[1];
    if (first == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (first == "--version") {
      std::printf("wagtail %s\n", KESTREL_VERSION);
      return 0;
    }
    if (first != "--batch") {
      std::fprintf(stderr, "wagtail: unknown argument '%s' (see wagtail --help)\n", argv[1]);
      return 2;
    }
    // The words after --batch go to parseSqlBatchArguments; on failure its error text is printed
    // with exit 2. runSqlBatch writes to stdout, and its result is the exit status. This path
    // never creates a QApplication, so it needs no display.
    std::vector<std::string> arguments(argv + 2, argv + argc);
    std::string error;
    std::optional<kestrel::SqlBatchOptions> options =
        kestrel::parseSqlBatchArguments(arguments, error);
    if (!options) {
      std::fprintf(stderr, "wagtail: %s (see wagtail --help)\n", error.c_str());
      return 2;
    }
    return kestrel::runSqlBatch(*options, stdout);
  }

  // Checked before QApplication is built, since the window needs a display. A non-empty problem
  // text ends the program with exit 2.
  const std::string problem = kestrel::displayProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "wagtail: %s; wagtail --batch needs none\n", problem.c_str());
    return 2;
  }
  QApplication application(argc, argv);
  // The window belongs to the menu entry of the same name (Wayland uses it for the icon).
  QGuiApplication::setDesktopFileName("org.orvanedata.Wagtail");
  // Put back after QApplication is built, since Qt on Unix sets the locale from the environment;
  // LC_NUMERIC stays "C".
  std::setlocale(LC_NUMERIC, "C");
  kestrel::QtPlatformScope platform;
  kestrel::SettingsProfile profile("WAGTAIL");

  kestrel::OdbcEnvironment& environment = kestrel::odbcEnvironment();
  // If the ODBC environment cannot be opened, the program shows an error box and exits with 1
  // before any window appears.
  if (!environment.open(true)) {
    kestrel::programMessageBox().show("Cannot open ODBC interface", "TALON startup error",
                                      kestrel::BoxIcon::Error);
    return 1;
  }
  // One empty connection document is opened at start, as the usage line for the plain command
  // says.
  kestrel::WagtailMainWindow window(profile);
  window.show();
  window.newDocument();
  return application.exec();
}
