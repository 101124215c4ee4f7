/*
 * Provides Qt versions of the program's platform services, plus a check that a display can be
 * opened. Settings are stored through QSettings. Message boxes are modal and placed over the
 * active modal widget or window. The message pump calls processEvents only when its TimePacer is
 * due, which limits event processing to once per interval. QtPlatformScope installs the box and
 * pump for its lifetime. displayProblem probes X and Wayland directly, before QApplication exists.
 */
#include "widgets/qt_platform.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/shown_text.h"

namespace kestrel {

SettingsProfile::SettingsProfile(const QString& application)
    : settings_(QSettings::IniFormat, QSettings::UserScope, "ORVANE_DATA", application) {}

std::optional<std::string> SettingsProfile::read(const std::string& section,
                                                 const std::string& key) {
  // Section and key are joined as "section/key", which QSettings stores as key under group
  // section.
  QString path = QString::fromStdString(section) + "/" + QString::fromStdString(key);
  QVariant value = settings_.value(path);
  // A key that is absent reads as nullopt; any stored value is returned as its string form.
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void SettingsProfile::write(const std::string& section, const std::string& key,
                            const std::string& value) {
  settings_.setValue(QString::fromStdString(section) + "/" + QString::fromStdString(key),
                     QString::fromStdString(value));
  settings_.sync();  // written through at once: a crash must not lose a setting
}

namespace {

QMessageBox::Icon qtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::Warning:
      return QMessageBox::Warning;
    case BoxIcon::Error:
      return QMessageBox::Critical;
    case BoxIcon::Question:
      return QMessageBox::Question;
  }
  // Only reached for a value outside the enum, which then shows no icon.
  return QMessageBox::NoIcon;
}

QWidget* boxParent() {
  // A modal dialog is preferred over the active window, so the box stacks on top of it. With
  // neither present, the box has no parent.
  if (QWidget* active = QApplication::activeModalWidget()) return active;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return nullptr;
}

}  // namespace

void QtMessageBox::show(const std::string& text, const std::string& caption, BoxIcon icon) {
  // Only the text keeps its line feeds; the caption goes through visibleText without
  // LineFeeds::Kept.
  QMessageBox box(qtIcon(icon), QString::fromStdString(visibleText(caption)),
                  QString::fromStdString(visibleText(text, LineFeeds::Kept)), QMessageBox::Ok,
                  boxParent());
  box.setObjectName("messageBox");
  box.exec();
}

BoxAnswer QtMessageBox::ask(const std::string& text, const std::string& caption, BoxIcon icon,
                            BoxButtons buttons) {
  const bool yesNo = buttons == BoxButtons::YesNo;
  QMessageBox box(
      qtIcon(icon), QString::fromStdString(visibleText(caption)),
      QString::fromStdString(visibleText(text, LineFeeds::Kept)),
      yesNo ? (QMessageBox::Yes | QMessageBox::No) : (QMessageBox::Ok | QMessageBox::Cancel),
      boxParent());
  box.setObjectName("messageBox");
  box.setDefaultButton(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
  // Escape, or closing the box, answers No or Cancel. Any result other than Yes or Ok maps to the
  // negative answer.
  box.setEscapeButton(yesNo ? QMessageBox::No : QMessageBox::Cancel);
  const int pressed = box.exec();
  if (yesNo) return pressed == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
  return pressed == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

TimePacer::TimePacer(int intervalMs) : intervalMs_(intervalMs) {
  // The timer is shared so that the lambda owns it. Copies of clock_ keep it alive after the pacer
  // is gone.
  auto machine = std::make_shared<QElapsedTimer>();
  machine->start();
  clock_ = [machine] { return machine->elapsed(); };
}

bool TimePacer::due() {
  const qint64 now = clock_();
  // With interval 50 ms: a call at 0 returns true, one at 30 returns false, and one at 50 returns
  // true, since 50 - 0 is not less than 50.
  if (started_ && now - last_ < intervalMs_) return false;
  started_ = true;
  last_ = now;
  return true;
}

int TimePacer::remainingMs() const {
  if (!started_) return 0;
  // Example: last 100, now 130 and interval 50 give 20. An overdue pacer gives 0.
  const qint64 left = intervalMs_ - (clock_() - last_);
  return left > 0 ? static_cast<int>(left) : 0;
}

void QtMessagePump::pumpMessages() {
  // Events are processed only when the pacer is due. Any call in between returns without
  // processing.
  if (pacer_.due()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QtTickSource::QtTickSource() {
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // A copy: the tick may stop this source (a run stops the scheduler).
    std::function<void()> tick = onTick_;
    if (tick) tick();
  });
}

bool QtTickSource::start(int intervalMs, std::function<void()> onTick) {
  // A non-positive interval counts as a request to stop. Any running timer and its callback are
  // cleared.
  if (intervalMs <= 0) {
    stop();
    return false;
  }
  // The callback is set before the timer starts, so the first timeout already sees it.
  onTick_ = std::move(onTick);
  timer_.start(intervalMs);
  return true;
}

void QtTickSource::stop() {
  timer_.stop();
  // Clearing the callback means a timeout already queued afterwards calls nothing.
  onTick_ = nullptr;
}

QtPlatformScope::QtPlatformScope() {
  setProgramMessageBox(&box_);
  setProgramMessagePump(&pump_);
}

QtPlatformScope::~QtPlatformScope() {
  // Uninstalls in the reverse order of installation. Copying is deleted because the program holds
  // pointers to these members.
  setProgramMessagePump(nullptr);
  setProgramMessageBox(nullptr);
}

namespace {

bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Opens and closes a connection to the X display, as the platform plugin is
// about to. libxcb is loaded at run time: the plugin needs it in any case,
// and the programs need not link it.
bool xDisplayAnswers() {
  if (!environmentSet("DISPLAY")) return false;
  // RTLD_LOCAL keeps libxcb's symbols out of the global namespace; they are reached only through
  // dlsym.
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool answers = false;
  if (connect && hasError && disconnect) {
    // A failed connect returns an error object, which xcb_disconnect takes.
    void* connection = connect(nullptr, nullptr);
    answers = connection && hasError(connection) == 0;
    if (connection) disconnect(connection);
  }
  dlclose(xcb);
  return answers;
}

// Connects to the Wayland display's socket: WAYLAND_DISPLAY is a path, or a
// name in XDG_RUNTIME_DIR.
bool waylandDisplayAnswers() {
  if (!environmentSet("WAYLAND_DISPLAY")) return false;
  std::string path = std::getenv("WAYLAND_DISPLAY");
  if (path[0] != '/') {
    if (!environmentSet("XDG_RUNTIME_DIR")) return false;
    path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= test leaves room for the terminating NUL, which the memcpy copies along with the path.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answers;
}

std::string notAnswering() {
  std::string named;
  if (environmentSet("DISPLAY"))
    named = "the display '" + std::string(std::getenv("DISPLAY")) + "'";
  if (environmentSet("WAYLAND_DISPLAY")) {
    if (!named.empty()) named += " and ";
    named += "the Wayland display '" + std::string(std::getenv("WAYLAND_DISPLAY")) + "'";
  }
  // Example: with only DISPLAY set to ":0", this reads "the display ':0' does not answer". When
  // both displays are named, the verb becomes "do".
  return named + (named.find(" and ") == std::string::npos ? " does" : " do") + " not answer";
}

const char kNoDisplay[] = "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)";

}  // namespace

std::string displayProblem() {
  const bool named = environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY");
  if (environmentSet("QT_QPA_PLATFORM")) {
    // A list such as "wayland;xcb" is tried in its order: one that opens is
    // enough.
    const std::string platforms = std::getenv("QT_QPA_PLATFORM");
    bool windowing = false;
    size_t start = 0;
    // The <= test also examines the part after the last ';', so "wayland;xcb" tries wayland and
    // then xcb. Empty parts are skipped.
    while (start <= platforms.size()) {
      size_t end = platforms.find(';', start);
      if (end == std::string::npos) end = platforms.size();
      const std::string platform = platforms.substr(start, end - start);
      start = end + 1;
      // Names are matched as prefixes, so an entry such as "xcb:option" still counts as xcb.
      auto is = [&](const char* name) { return platform.rfind(name, 0) == 0; };
      // Platforms that draw into memory or serve their own display.
      for (const char* headless :
           {"offscreen", "minimal", "vnc", "linuxfb", "eglfs", "vkkhrdisplay"}) {
        if (is(headless)) return {};
      }
      if (is("wayland")) {
        windowing = true;
        if (waylandDisplayAnswers()) return {};
      } else if (is("xcb")) {
        windowing = true;
        if (xDisplayAnswers()) return {};
      } else if (!platform.empty()) {
        return {};  // a platform of its own kind: it says for itself
      }
    }
    // If no entry was a windowing platform, for example when there are only empty parts, the check
    // falls through to the probes below.
    if (windowing) return named ? notAnswering() : kNoDisplay;
  }
  if (!named) return kNoDisplay;
  // X is probed before Wayland, and either one answering is enough.
  if (xDisplayAnswers() || waylandDisplayAnswers()) return {};
  return notAnswering();
}

}  // namespace kestrel
