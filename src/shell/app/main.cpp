// kestrel: the ODBC copy and data propagation utility.
//
//   kestrel [--check [--connect] | --batch | --service] [Key=Value ...] [@parameter-file ...]
//
// Assignments and parameter files set options for this run only (they are not
// stored). Exit status: 0 success, 1 the script or a run failed, 2 a command
// line error.

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/parameter_file.h"
#include "base/platform.h"
#include "shell/app/main_window.h"
#include "shell/copy_document.h"
#include "shell/headless.h"
#include "shell/stop_watchdog.h"
#include "shell/usage.h"
#include "version.h"
#include "widgets/qt_platform.h"

namespace {

// The first SIGINT or SIGTERM lets a run in progress stop at its next row and
// end cleanly (its temporary file removed); a second one ends the program at
// once, and so does the headless modes' watchdog when the first one has not
// ended it within a few seconds.
void onStopSignal(int) {
  if (kestrel::programStopRequested()) std::_Exit(130);
  kestrel::requestProgramStop();
}

void installStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// The switches with which the platform's automation services would start
// the program: start-up ends successfully without a window.
bool automationStart(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) continue;
    std::string name = argument.substr(1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "embedding" || name == "automation") return true;
  }
  return false;
}

// Every dialog of the program: light grey with black text.
void setDialogColours() {
  QPalette dialogs = QApplication::palette();
  dialogs.setColor(QPalette::Window, QColor(192, 192, 192));
  dialogs.setColor(QPalette::WindowText, Qt::black);
  QApplication::setPalette(dialogs, "QDialog");
}

int runWindow(int argc, char** argv, std::time_t startTime) {
  QApplication application(argc, argv);
  QGuiApplication::setDesktopFileName("org.orvanedata.Kestrel");
  QApplication::setWindowIcon(QIcon::fromTheme(
      "org.orvanedata.Kestrel", QIcon(":/icons/256x256/org.orvanedata.Kestrel.png")));
  setDialogColours();
  kestrel::QtPlatformScope platform;

  // QApplication has taken its own options out of argv.
  std::vector<std::string> assignments;
  for (int i = 1; i < argc; ++i) {
    if (*argv[i]) assignments.emplace_back(argv[i]);
  }
  kestrel::SettingsProfile profile("KESTREL");
  kestrel::ParameterFile parameters(profile);
  kestrel::DefineKestrelOptions(parameters);
  if (!parameters.ProcessCommandLine(kestrel::commandLineFromArguments(assignments))) return 2;

  kestrel::CopyDocument document(parameters);
  kestrel::MainWindow window(document, startTime);
  QObject::connect(&window, &kestrel::MainWindow::exited, &application, &QApplication::quit,
                   Qt::QueuedConnection);
  window.show();
  window.initialUpdate();
  installStopSignals();
  application.exec();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::time_t startTime = std::time(nullptr);
  QCoreApplication::setOrganizationName("ORVANE_DATA");
  QCoreApplication::setApplicationName("KESTREL");

  std::string mode;
  bool connect = false;
  std::vector<std::string> assignments;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strncmp(argument, "--", 2) != 0) {
      if (*argument) assignments.emplace_back(argument);
      continue;
    }
    if (!std::strcmp(argument, "--help")) {
      // The options' table without the stored values: defaults as defined.
      kestrel::MemoryProfile defaults;
      kestrel::ParameterFile options(defaults);
      kestrel::DefineKestrelOptions(options);
      std::fputs(kestrel::kestrelUsage(options).c_str(), stdout);
      return 0;
    }
    if (!std::strcmp(argument, "--connect")) {
      connect = true;
      continue;
    }
    if (!std::strcmp(argument, "--version")) {
      std::printf("kestrel %s\n", KESTREL_VERSION);
      return 0;
    }
    if (!std::strcmp(argument, "--check") || !std::strcmp(argument, "--batch") ||
        !std::strcmp(argument, "--service")) {
      if (!mode.empty()) {
        std::fprintf(stderr, "kestrel: %s and %s cannot be combined\n", mode.c_str(), argument);
        return 2;
      }
      mode = argument;
      continue;
    }
    std::fprintf(stderr, "kestrel: unknown switch '%s' (see kestrel --help)\n", argument);
    return 2;
  }

  if (connect && mode != "--check") {
    std::fputs("kestrel: --connect goes with --check only (see kestrel --help)\n", stderr);
    return 2;
  }

  if (mode.empty()) {
    if (automationStart(assignments)) return 0;
    const std::string problem = kestrel::displayProblem();
    if (!problem.empty()) {
      std::fprintf(stderr,
                   "kestrel: %s; without a window use kestrel --batch, --service or --check\n",
                   problem.c_str());
      return 2;
    }
    return runWindow(argc, argv, startTime);
  }

  kestrel::SettingsProfile profile("KESTREL");
  kestrel::ParameterFile parameters(profile);
  kestrel::DefineKestrelOptions(parameters);
  if (!parameters.ProcessCommandLine(kestrel::commandLineFromArguments(assignments))) return 2;

  if (mode == "--check") return kestrel::runCheck(parameters, connect);
  if (mode == "--batch") {
    installStopSignals();
    kestrel::startStopWatchdog();
    return kestrel::runBatch(parameters);
  }
  if (mode == "--service") {
    installStopSignals();
    kestrel::startStopWatchdog();
    return kestrel::runService(parameters);
  }
  std::fprintf(stderr, "kestrel: %s is not available yet in this build\n", mode.c_str());
  return 2;
}
