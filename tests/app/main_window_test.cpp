/*
 * Drives the main window through the MainWindowTest fixture: each test opens the window, presses
 * keys or triggers actions, then checks log lines, which commands are enabled, the target row
 * count and any temporary files left behind. A copy run is started with F8, which loads the
 * script, and then F7. duringRun registers a callback that fires while the run is on the stack, so
 * a test can inspect the status window or press buttons in the middle of a run. Message boxes take
 * their answers from boxes.answers in order and are recorded in boxes.boxes, so each question can
 * be checked after the run. A parameterised suite covers the four ways an operator can answer Exit
 * or Cancel during a run.
 */
#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>

#include "schedule/timer_scheduler.h"
#include "shell/app/status_window.h"
#include "version.h"
#include "widgets/log_view.h"
#include "window_fixture.h"

namespace kestrel::test {
namespace {

// Walks the menu bar and every item of every menu in display order against one flat table. An
// added, removed or reordered item therefore shifts every later row and fails the test. Separators
// appear in the table as rows with a null action.
TEST_F(MainWindowTest, MenusHoldEveryCommandWithItsTextAndKey) {
  struct Item {
    const char* menu;
    const char* action;  // nullptr: a separator
    const char* text;
    const char* key;
  };
  // Rows are grouped by menu in menu-bar order. An '&' marks the mnemonic letter in Qt's text. An
  // empty key means the item has no shortcut, as with About.
  const std::vector<Item> expected = {
      {"&File", "actionPreferences", "&Preferences...", "F9"},
      {"&File", nullptr, "", ""},
      {"&File", "actionEditScript", "&Edit script...", "F3"},
      {"&File", nullptr, "", ""},
      {"&File", "actionLoadScript", "Load &script &file", "F8"},
      {"&File", "actionLoadScriptAndExecute", "&Load script file and execute", "F6"},
      {"&File", nullptr, "", ""},
      {"&File", "actionExit", "E&xit", "Esc"},
      {"&Processing", "actionStartProcessingAll", "Start &processing all", "F7"},
      {"&Processing", "actionStartTimer", "Start &timer", "F5"},
      {"&Processing", "actionStopTimer", "&Stop timer", "F4"},
      {"&View", "actionClearView", "&Clear view", "Del"},
      {"&Help", "actionProgramDocumentation", "Program documentation", "F1"},
      {"&Help", "actionAbout", "&About KESTREL", ""},
  };
  MainWindow& main = openWindow();
  EXPECT_EQ(main.windowTitle(), "ODBC copy and data propagation utility (32 bit version)");
  // at counts items across all menus. The ASSERT inside the loop stops before indexing past the
  // table, and the check after the loop catches a table that is longer than the menus.
  std::size_t at = 0;
  for (QAction* menuAction : main.menuBar()->actions()) {
    for (QAction* item : menuAction->menu()->actions()) {
      ASSERT_LT(at, expected.size()) << "more menu items than expected";
      const Item& want = expected[at++];
      EXPECT_EQ(menuAction->text().toStdString(), want.menu);
      // Separators are matched by position only: after the isSeparator check the loop skips the
      // name, text and key.
      EXPECT_EQ(item->isSeparator(), want.action == nullptr) << want.text;
      if (!want.action) continue;
      EXPECT_EQ(item->objectName().toStdString(), want.action);
      EXPECT_EQ(item->text().toStdString(), want.text);
      // QKeySequence::toString gives the portable text of the shortcut, so Qt::Key_Delete reads as
      // "Del" and Escape as "Esc".
      EXPECT_EQ(item->shortcut().toString().toStdString(), want.key) << want.text;
    }
  }
  EXPECT_EQ(at, expected.size());
}

// Follows the command states from start-up. Without a script F7 is disabled. The scheduler is
// running, so only Stop timer is enabled, and F4 and F5 swap the two.
TEST_F(MainWindowTest, StartsWithoutScriptAndFollowsTheModelAndTheTimer) {
  MainWindow& main = openWindow();
  // The first message is a rule of 69 dashes, followed by the start line and the no-script notice.
  EXPECT_EQ(messages(), (std::vector<std::string>{std::string(69, '-'), "KESTREL program started",
                                                  "No script file initially loaded"}));
  EXPECT_FALSE(main.action("actionStartProcessingAll")->isEnabled());
  // The scheduler starts with the window.
  EXPECT_FALSE(main.action("actionStartTimer")->isEnabled());
  EXPECT_TRUE(main.action("actionStopTimer")->isEnabled());

  QTest::keyClick(main.view(), Qt::Key_F4);
  EXPECT_EQ(messages().back(), "Timer stopped");
  // Stopping the timer is logged with the Error kind, not as a normal line.
  EXPECT_EQ(document->log().lines().back().kind, Error);
  EXPECT_TRUE(main.action("actionStartTimer")->isEnabled());
  EXPECT_FALSE(main.action("actionStopTimer")->isEnabled());
  QTest::keyClick(main.view(), Qt::Key_F5);
  EXPECT_EQ(messages().back(), "Timer started");
  EXPECT_TRUE(document->scheduler()->isActive());
  EXPECT_FALSE(main.action("actionStartTimer")->isEnabled());

  // With tables made for 3 rows, F8 loads the script and Start processing all becomes enabled.
  makeTables(3);
  QTest::keyClick(main.view(), Qt::Key_F8);
  EXPECT_TRUE(main.action("actionStartProcessingAll")->isEnabled());
  // A script that no longer loads empties the model: F7 is disabled again.
  writeScript("COPYDEFINITION: BROKEN\n  FROM nowhere\n");
  QTest::keyClick(main.view(), Qt::Key_F8);
  EXPECT_FALSE(main.action("actionStartProcessingAll")->isEnabled());
  // The key goes to the view, and the shortcut of a disabled action does not fire, so no row
  // reaches the target.
  QTest::keyClick(main.view(), Qt::Key_F7);
  EXPECT_EQ(targetRows(), 0) << "a disabled F7 runs nothing";
}

// InitiallyReadScript is set before the window opens, so the script loads at start-up: the
// no-script notice never appears and F7 is enabled at once. NoUpdate adds its warning to the log.
TEST_F(MainWindowTest, InitialUpdateReadsTheScriptAndWarnsOfNoUpdate) {
  makeTables(2);
  assign("InitiallyReadScript=1");
  assign("NoUpdate=1");
  MainWindow& main = openWindow();
  EXPECT_FALSE(logged("No script file initially loaded"));
  EXPECT_TRUE(logged(
      "WARNING: No updates are performed - updates are surpressed using a flag in preferences"));
  EXPECT_TRUE(main.action("actionStartProcessingAll")->isEnabled());
}

// F7 creates the status window as a child named statusWindow, disables the script commands while
// the run is busy, and deletes the window once the run is over.
TEST_F(MainWindowTest, F7RunsTheScriptWithAStatusWindowThatGoesWithTheRun) {
  makeTables(40);
  assign("CancelActive=1");
  MainWindow& main = openWindow();
  QTest::keyClick(main.view(), Qt::Key_F8);
  QString title;
  bool disabledDuringRun = false;
  // The callback runs inside the run. The title and the command states are captured there because
  // after F7 returns the window is already queued for deletion.
  duringRun([&] {
    auto* status = main.findChild<StatusDisplayWindow*>("statusWindow");
    ASSERT_NE(status, nullptr);
    title = status->windowTitle();
    // The command states are refreshed explicitly before they are read, so the check sees the
    // states computed while the run is busy.
    main.updateCommandStates();
    disabledDuringRun = !main.action("actionStartProcessingAll")->isEnabled() &&
                        !main.action("actionLoadScript")->isEnabled() &&
                        !main.action("actionEditScript")->isEnabled();
    // A second F7 while the run is busy starts nothing.
    QTest::keyClick(main.view(), Qt::Key_F7);
  });
  // The key click returns only after the run has ended; the checks below rely on its results being
  // complete.
  QTest::keyClick(main.view(), Qt::Key_F7);
  EXPECT_EQ(title, "KESTREL Copy status");
  EXPECT_TRUE(disabledDuringRun);
  EXPECT_TRUE(logged("Output table statistics: 0 deleted, 0 updated and 40 inserted."));
  EXPECT_EQ(targetRows(), 40);
  EXPECT_FALSE(temporaryFilesLeft());
  EXPECT_TRUE(main.action("actionStartProcessingAll")->isEnabled());
  // The status window is removed through a deferred delete. Flushing DeferredDelete events makes
  // that deletion happen before findChild looks for the window.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(main.findChild<StatusDisplayWindow*>("statusWindow"), nullptr);

  // The keyboard is back with the main window once the status window is gone.
  QTRY_VERIFY(main.isActiveWindow());
  // Clear view empties the display; the log file keeps every line.
  QTest::keyClick(main.view(), Qt::Key_Delete);
  EXPECT_TRUE(document->log().lines().empty());
  // The whole log file is read and searched. Lines written before Clear view must still be in it.
  std::ifstream file(folder.file("kestrel.log"));
  std::string line, all;
  while (std::getline(file, line)) all += line + "\n";
  EXPECT_NE(all.find("KESTREL program started"), std::string::npos);
  EXPECT_NE(all.find("Output table statistics: 0 deleted, 0 updated and 40 inserted."),
            std::string::npos);
}

// What the operator does while a copy runs, and what must come of it.
struct DuringRunCase {
  // Used by the instantiation's name generator as the test name suffix, so it must be a valid test
  // identifier.
  const char* name;
  bool pressCancel;      // the status window's button; otherwise Exit (Esc)
  BoxAnswer answer;      // to the question that follows
  const char* question;  // its caption
  const char* stopLine;  // the run's last words, nullptr: it runs to the end
  // Whether the answer ends the whole program: the window must hide and emit exited once the run
  // has unwound.
  bool programEnds;
};

// Each instance combines the shared window fixture with one DuringRunCase taken from GetParam.
class MainWindowDuringRunTest : public MainWindowTest,
                                public ::testing::WithParamInterface<DuringRunCase> {};

// One run of 50 rows. In the middle of it the operator presses Cancel or Esc and answers the
// single question with the case's answer.
TEST_P(MainWindowDuringRunTest, AsksAndStopsTheRunOnlyOnYes) {
  const DuringRunCase& c = GetParam();
  makeTables(50);
  assign("CancelActive=1");
  MainWindow& main = openWindow();
  // QSignalSpy counts emissions of exited, so the test can tell that the program ended only after
  // the run and not during it.
  QSignalSpy exited(&main, &MainWindow::exited);
  QTest::keyClick(main.view(), Qt::Key_F8);
  // Exactly one answer is queued, matching the single box the test expects.
  boxes.answers = {c.answer};
  duringRun([&] {
    if (c.pressCancel) {
      auto* button = main.findChild<QPushButton*>("cancelButton");
      ASSERT_NE(button, nullptr);
      button->click();
    } else {
      QTest::keyClick(main.view(), Qt::Key_Escape);
    }
    // The window stays while the run is on the stack, whatever the answer.
    EXPECT_TRUE(main.isVisible());
    // exited must not fire inside the run, even when Exit is answered Yes; the program ends only
    // after the run unwinds.
    EXPECT_EQ(exited.count(), 0);
  });
  QTest::keyClick(main.view(), Qt::Key_F7);

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, c.question);
  EXPECT_TRUE(boxes.boxes[0].question);
  if (c.stopLine) {
    EXPECT_TRUE(logged(c.stopLine));
    // A stopped run leaves 0 rows in the target, so its inserts are not kept.
    EXPECT_EQ(targetRows(), 0) << "a cancelled run leaves nothing in the target";
  } else {
    EXPECT_TRUE(logged("Output table statistics: 0 deleted, 0 updated and 50 inserted."));
    EXPECT_EQ(targetRows(), 50);
  }
  EXPECT_FALSE(temporaryFilesLeft());
  if (c.programEnds) {
    QTRY_COMPARE(exited.count(), 1);
    EXPECT_FALSE(main.isVisible());
  } else {
    // Waits 50 ms so that an exit, had one been queued, would have fired before the checks below.
    QTest::qWait(50);
    EXPECT_EQ(exited.count(), 0);
    EXPECT_TRUE(main.isVisible());
    // No exit is left pending to fire later.
    EXPECT_FALSE(main.exitPending());
  }
}

// Esc asks under the caption KESTREL, and only Yes stops the run and ends the program. Cancel asks
// under CANCEL, and Yes stops the run but keeps the program running.
INSTANTIATE_TEST_SUITE_P(
    Operator, MainWindowDuringRunTest,
    ::testing::Values(
        DuringRunCase{"ExitAnsweredNo", false, BoxAnswer::No, "KESTREL", nullptr, false},
        DuringRunCase{"ExitAnsweredYes", false, BoxAnswer::Yes, "KESTREL",
                      "Run stopped: the program was asked to end", true},
        DuringRunCase{"CancelAnsweredNo", true, BoxAnswer::No, "CANCEL", nullptr, false},
        DuringRunCase{"CancelAnsweredYes", true, BoxAnswer::Yes, "CANCEL",
                      "CANCEL pressed by operator...", false}),
    [](const ::testing::TestParamInfo<DuringRunCase>& info) { return info.param.name; });

// The pump is paced by time, not by rows: well into a long run, Cancel is
// still answered, and the run stops at its next row.
TEST_F(MainWindowTest, CancelIsHonouredLongAfterTheRunStarted) {
  // 60000 rows make a run long enough for the cancel to come well after it started.
  makeTables(60000);
  assign("CancelActive=1");
  MainWindow& main = openWindow();
  QTest::keyClick(main.view(), Qt::Key_F8);
  boxes.answers = {BoxAnswer::Yes};
  long pressedAt = 0;
  // A zero-interval timer fires whenever the event loop runs, which during the run happens only
  // when the pump processes messages. Each time, it reads the row number shown in the status
  // window.
  auto* poll = new QTimer(&main);
  poll->setInterval(0);
  QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
    auto* status = main.findChild<StatusDisplayWindow*>("statusWindow");
    if (!document->busy() || !status) return;
    const std::list<StatusLine>& lines = status->display().lines();
    // The last status line is the row counter. atol reads its leading digits and gives 0 when
    // there are none.
    const long row = std::atol(lines.back().value.c_str());
    if (row < 1000) return;  // not yet well into the run
    // The timer is stopped before the click so the handler cannot press Cancel a second time.
    poll->stop();
    pressedAt = row;
    status->findChild<QPushButton*>("cancelButton")->click();
  });
  poll->start();
  QTest::keyClick(main.view(), Qt::Key_F7);
  // poll is deleted here because its lambda captures this test's locals by reference, and its
  // parent window lives on in the fixture.
  delete poll;
  // pressedAt stays 0 if the poll never saw row 1000 during the run, which means window messages
  // were not processed that late in the run.
  ASSERT_GT(pressedAt, 0) << "no window message was processed well into the run";
  // A value below 60000 shows the click came before the last row.
  EXPECT_LT(pressedAt, 60000);
  EXPECT_TRUE(logged("CANCEL pressed by operator..."));
  EXPECT_FALSE(logged("Output table statistics: 0 deleted, 0 updated and 60000 inserted."));
  EXPECT_EQ(targetRows(), 0);
  EXPECT_FALSE(temporaryFilesLeft());
}

// A run that a timer starts shows its status window as F7's does: the timer
// ticks through the window's event loop and the run pumps it.
TEST_F(MainWindowTest, TimerRunShowsItsStatusWindow) {
  // The fake clock starts one minute before the timer's start time in the script, so nothing fires
  // until the clock is moved.
  FakeClock clock(localTime(2026, 5, 4, 22, 29));
  makeTables(40);
  // PollInterval is lowered from its default of 10000 so the scheduler checks the clock often.
  assign("PollInterval=20");
  // Lines appended to the script made for the tables define a timer named NIGHTLY and refer to it
  // with AUTORUN.
  std::ofstream(folder.file("script.txt"), std::ios::app) << "  AUTORUN NIGHTLY\n"
                                                             "TIMERDEFINITION: NIGHTLY\n"
                                                             "  START 2026-05-04 TIME=22:30\n";
  MainWindow& main = openWindow();
  QTest::keyClick(main.view(), Qt::Key_F8);
  // Loading the script logs when the timer will fire next. The test needs that time before it
  // moves the clock.
  ASSERT_TRUE(logged("Next scheduled event at 2026-05-04 22:30:00"));
  bool statusShown = false;
  duringRun([&] { statusShown = main.findChild<StatusDisplayWindow*>("statusWindow") != nullptr; });
  // Setting the clock one second past the start time lets the next check of the timer start the
  // run.
  clock.set(localTime(2026, 5, 4, 22, 30, 1));
  // The run is started by the timer, not by a key, so the test waits up to 20 seconds for its
  // statistics line.
  QTRY_VERIFY_WITH_TIMEOUT(logged("Output table statistics: 0 deleted, 0 updated and 40 inserted."),
                           20000);
  EXPECT_TRUE(statusShown);
  EXPECT_EQ(targetRows(), 40);
}

// With no run busy, Esc emits exited within the key click itself and asks nothing.
TEST_F(MainWindowTest, EscEndsTheIdleProgramAtOnce) {
  MainWindow& main = openWindow();
  QSignalSpy exited(&main, &MainWindow::exited);
  QTest::keyClick(main.view(), Qt::Key_Escape);
  EXPECT_EQ(exited.count(), 1);
  EXPECT_TRUE(boxes.boxes.empty()) << "nothing runs, so nothing to ask";
  EXPECT_FALSE(main.isVisible());
}

// SIGINT or SIGTERM while the editor is open: the editor's dialog is
// dismissed and the program ends, rather than waiting for a person.
TEST_F(MainWindowTest, StopRequestEndsTheProgramWithTheEditorOpen) {
  MainWindow& main = openWindow();
  QSignalSpy exited(&main, &MainWindow::exited);
  bool editorShown = false;
  // The editor is opened from a zero-delay timer because its dialog runs a modal loop, and
  // triggering it directly would block the test.
  QTimer::singleShot(0, &main, [&] { main.action("actionEditScript")->trigger(); });
  // 200 ms later, inside the editor's modal loop, the test notes the visible dialog and requests
  // the stop that must close it.
  QTimer::singleShot(200, &main, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(widget) && widget->isVisible()) editorShown = true;
    requestProgramStop();
  });
  QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 1, 5000);
  EXPECT_TRUE(editorShown);
  EXPECT_FALSE(main.isVisible());
}

// The stored rect is left, top, right, bottom: 40,50,640,450 becomes a 600 by 400 geometry at
// 40,50. Moving the window to 60,70 at 500 by 300 is stored back with right 560 and bottom 370.
TEST_F(MainWindowTest, WindowPositionIsRestoredAndStoredAgainWhenItChanges) {
  options.SaveWindowRect("Window", {40, 50, 640, 450});
  MainWindow& main = openWindow();
  EXPECT_EQ(main.geometry(), QRect(40, 50, 600, 400));
  main.setGeometry(60, 70, 500, 300);
  // QTRY is used because the rect is stored only after the window's move and resize events have
  // been handled.
  QTRY_COMPARE(options.storedWindowRect("Window"), (std::optional<WindowRect>{{60, 70, 560, 370}}));
}

// The about box is modal. The checks run from a zero-delay timer inside its loop and press Return
// to close it, and after trigger returns the box must be gone.
TEST_F(MainWindowTest, AboutBoxShowsVersionAndStartTimeAndClosesOnEnter) {
  MainWindow& main = openWindow();
  std::string version, release, started, title;
  QTimer::singleShot(0, &main, [&] {
    auto* about = main.findChild<QDialog*>("aboutBox");
    ASSERT_NE(about, nullptr);
    title = about->windowTitle().toStdString();
    version = about->findChild<QLabel*>("aboutVersion")->text().toStdString();
    release = about->findChild<QLabel*>("aboutRelease")->text().toStdString();
    started = about->findChild<QLabel*>("aboutStarted")->text().toStdString();
    QTest::keyClick(about, Qt::Key_Return);
  });
  main.action("actionAbout")->trigger();
  EXPECT_EQ(title, "About KESTREL (32 bit version)");
  EXPECT_EQ(version, "Program KESTREL program version 4.2 compiled: Jan 28 1997");
  EXPECT_EQ(release, std::string("Release ") + KESTREL_VERSION);
  // "%04d-%02d-%02d at %02d:%02d"
  EXPECT_EQ(started.size(), 19u);
  // The start time is 19 characters: ten for the date, " at " at positions 10 to 13, and five for
  // the hour and minute.
  EXPECT_EQ(started.substr(10, 4), " at ");
  EXPECT_EQ(main.findChild<QDialog*>("aboutBox"), nullptr) << "the box is gone after OK";
}

}  // namespace
}  // namespace kestrel::test
