#pragma once
// Qt implementations of the core's platform interfaces, shared by kestrel's
// and wagtail's windows: the stored profile, message boxes that answer, the
// message pump, a timer tick source, and the check for a display.

#include <QElapsedTimer>
#include <QObject>
#include <QSettings>
#include <QTimer>
#include <functional>
#include <string>

#include "base/parameter_file.h"
#include "base/platform.h"
#include "schedule/timer_scheduler.h"

namespace kestrel {

// Stored options in an INI file: organisation ORVANE_DATA, one group per
// section, one key per option. XDG_CONFIG_HOME moves the file.
class SettingsProfile final : public Profile {
 public:
  explicit SettingsProfile(const QString& application);
  std::optional<std::string> read(const std::string& section, const std::string& key) override;
  void write(const std::string& section, const std::string& key, const std::string& value) override;
  QString fileName() const { return settings_.fileName(); }

 private:
  QSettings settings_;
};

// QMessageBox, owned by the window that is active (or none). The object name
// of every box is "messageBox" so that tests can find and answer it.
class QtMessageBox final : public MessageBox {
 public:
  void show(const std::string& text, const std::string& caption, BoxIcon icon) override;
  BoxAnswer ask(const std::string& text, const std::string& caption, BoxIcon icon,
                BoxButtons buttons) override;
};

// How often a copy run repaints its status window and processes window
// messages. A run asks for both at every row; done that often, they cost more
// than the row itself. Every 50 ms the row number still moves visibly, and
// Cancel, the menus and timer ticks answer within a tenth of a second.
constexpr int kPaceIntervalMs = 50;

// True at most once per interval: paces by time what callers ask for by
// rows. The clock (milliseconds, monotonic) is the machine's unless a test
// gives one it can move.
class TimePacer {
 public:
  using MonotonicClock = std::function<qint64()>;
  explicit TimePacer(int intervalMs = kPaceIntervalMs);
  void setClock(MonotonicClock clock) { clock_ = std::move(clock); }
  // True on the first call and then once the interval has passed since the
  // last call that returned true.
  bool due();
  // Milliseconds until the next call would be due (0 when it is).
  int remainingMs() const;
  // The next call is due at once.
  void reset() { started_ = false; }

 private:
  int intervalMs_;
  MonotonicClock clock_;
  bool started_ = false;
  qint64 last_ = 0;
};

// QCoreApplication::processEvents: keeps windows painted and buttons, menus
// and timers answered while a copy runs. Paced by time: a call within the
// interval of the last processing returns at once.
class QtMessagePump final : public MessagePump {
 public:
  void pumpMessages() override;
  TimePacer& pacer() { return pacer_; }

 private:
  TimePacer pacer_;
};

// A QTimer on the user-interface thread.
class QtTickSource final : public TickSource {
 public:
  QtTickSource();
  bool start(int intervalMs, std::function<void()> onTick) override;
  void stop() override;
  bool running() const { return timer_.isActive(); }

 private:
  QTimer timer_;
  std::function<void()> onTick_;
};

// Installs the Qt message box and pump as the program's for its lifetime.
class QtPlatformScope {
 public:
  QtPlatformScope();
  ~QtPlatformScope();
  QtPlatformScope(const QtPlatformScope&) = delete;
  QtPlatformScope& operator=(const QtPlatformScope&) = delete;

 private:
  QtMessageBox box_;
  QtMessagePump pump_;
};

// Empty when a window can be opened; otherwise why not, in a few words for a
// one-line message: no display is named, or the one named does not answer.
// A window can be opened when QT_QPA_PLATFORM names a platform that needs no
// display (offscreen, minimal, vnc ...), or when the X display in DISPLAY
// accepts a connection, or the Wayland display's socket does. Checked before
// QApplication is created, since Qt aborts the process when its platform
// plugin cannot open the display.
std::string displayProblem();
inline bool displayAvailable() { return displayProblem().empty(); }

}  // namespace kestrel
