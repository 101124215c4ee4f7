// wagtail's windows on the real event loop: documents with their worker
// threads against real drivers, the Execute SQL dialog, the SQL error
// dialog, and the grid window.

#include "sqltool/app/connection_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "base/parameter_file.h"
#include "odbc_test_folder.h"
#include "sqltool/app/grid_window.h"
#include "sqltool/app/main_window.h"
#include "sqltool/app/sql_dialogs.h"

namespace kestrel {
namespace {

using test::DatabaseKind;
using test::OdbcTestFolder;

// Strips the first 21 characters of every log line, the time stamp the trailing comment names, so
// tests can compare message texts exactly; every line must be at least that long, or substr throws
// std::out_of_range.
std::vector<std::string> logTexts(const MessageLog& log) {
  std::vector<std::string> texts;
  for (const LogLine& line : log.lines()) texts.push_back(line.text.substr(21));  // no time stamp
  return texts;
}

// Collects each line's kind in log order; the tests below show 1 for echoed SQL source lines, 2
// for the connection message and each OK, and 3 for errors.
std::vector<int> logKinds(const MessageLog& log) {
  std::vector<int> kinds;
  for (const LogLine& line : log.lines()) kinds.push_back(line.kind);
  return kinds;
}

// Presses `button` of the next top-level dialog named `dialog` once it shows
// (it runs its own modal loop, so the answer has to come from a timer). The
// dialog's text is kept in `seen`.
void answerDialog(const char* dialog, const char* button, std::string* seen = nullptr) {
  // The timer has no parent and polls every 20 ms until a matching dialog shows; only then does it
  // delete itself through deleteLater, so an unanswered dialog leaves it polling.
  auto* timer = new QTimer;
  // The lambda keeps raw pointers, so `dialog` and `button` must outlive the timer and `seen` must
  // still exist when the dialog appears; the tests keep `seen` in scope until waitIdle returns.
  QObject::connect(timer, &QTimer::timeout, [timer, dialog, button, seen] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      // Checking visibility as well as the object name skips hidden widgets that carry the same
      // name.
      if (top->objectName() != dialog || !top->isVisible()) continue;
      // The label is read before the click because clicking ends the dialog.
      if (seen)
        if (auto* text = top->findChild<QLabel*>("errorText")) *seen = text->text().toStdString();
      // The result of findChild is used unchecked, so the dialog must own a QPushButton with
      // exactly this object name.
      top->findChild<QPushButton*>(button)->click();
      timer->deleteLater();
      return;
    }
  });
  // Callers arm the timer before the call that opens the dialog; timers still fire inside the
  // dialog's own modal loop, and that is how the click arrives while the dialog blocks.
  timer->start(20);
}

// Each test gets a fresh main window over a MemoryProfile, which the tests read back to see what
// the window stored, plus an OdbcTestFolder that supplies the test databases.
class WagtailWindowTest : public testing::Test {
 protected:
  // The tests send real key and mouse events, and these reach widgets only after the window has
  // been exposed; an ASSERT here stops the test before its body runs.
  void SetUp() override {
    window_ = std::make_unique<WagtailMainWindow>(profile_);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  // The main window is destroyed first; any top-level widgets still open, such as dialogs, are
  // then closed so they cannot take part in the next test.
  void TearDown() override {
    window_.reset();
    for (QWidget* top : QApplication::topLevelWidgets()) top->close();
  }

  // Waits up to 10 s for the connection, then for busy() to clear. QTRY_VERIFY returns void from
  // the enclosing function when it fails, so each call sits in its own void lambda to fit this
  // pointer-returning helper.
  ConnectionWindow* openDocument(const test::TestDatabase& db) {
    ConnectionWindow* document = window_->newDocument();
    document->openConnection(db.dsn, db.user, db.password);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(document->connected(), 10000); }();
    [&] { QTRY_VERIFY(!document->busy()); }();
    return document;
  }
  // Unlike openDocument, this reports whether the document went idle within `timeout`
  // milliseconds, so callers can ASSERT on the result and choose longer waits.
  bool waitIdle(ConnectionWindow* document, int timeout = 20000) {
    return QTest::qWaitFor([&] { return !document->busy(); }, timeout);
  }
  // Looks up main-window actions by object name and returns null for a name that does not exist.
  QAction* action(const char* name) { return window_->findChild<QAction*>(name); }

  OdbcTestFolder folder_;
  MemoryProfile profile_;
  std::unique_ptr<WagtailMainWindow> window_;
};

TEST_F(WagtailWindowTest, OpensExecutesAndShowsTheLastResult) {
  ConnectionWindow* document = openDocument(folder_.sqlite(OdbcTestFolder::kSqliteA));
  // A successful connect stores the DSN under Options/ODBCsource; the failed-connect test below
  // shows that nothing is stored when the connect fails.
  EXPECT_EQ(profile_.read("Options", "ODBCsource"),
            std::optional<std::string>(folder_.dsn(OdbcTestFolder::kSqliteA)));
  EXPECT_FALSE(action("openConnectionAction")->isEnabled());
  EXPECT_TRUE(action("executeSqlAction")->isEnabled());

  // The script uses CRLF line ends. The expected log shows each source line echoed as its own
  // line, the comment line logged although it runs nothing, the SELECT that spans two lines logged
  // as two lines, and one OK per statement.
  document->execute(
      "CREATE TABLE t (k INTEGER, name VARCHAR(10));\r\n"
      "INSERT INTO t VALUES (1, 'one'), (2, NULL);\r\n"
      "  -- the rows\r\n"
      "SELECT k, name\r\n  FROM t ORDER BY k;");
  ASSERT_TRUE(waitIdle(document));
  EXPECT_EQ(logTexts(document->log()),
            (std::vector<std::string>{
                "ODBC source " + folder_.dsn(OdbcTestFolder::kSqliteA) + " connection opened.",
                "CREATE TABLE t (k INTEGER, name VARCHAR(10));", "OK",
                "INSERT INTO t VALUES (1, 'one'), (2, NULL);", "OK", "  -- the rows",
                "SELECT k, name", "  FROM t ORDER BY k;", "OK"}));
  // Position by position this matches the texts above: 2 for "connection opened" and for each OK,
  // 1 for each echoed source line.
  EXPECT_EQ(logKinds(document->log()), (std::vector<int>{2, 1, 2, 1, 2, 1, 1, 1, 2}));

  // The action states are refreshed explicitly so that they reflect the execution that has just
  // finished.
  window_->updateCommands();
  ASSERT_TRUE(action("showResultAction")->isEnabled());
  action("showResultAction")->trigger();
  ASSERT_TRUE(document->gridWindow());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(document->gridWindow()));
  // Rows are read after the grid opens; only once fetching() clears is rowCount final.
  QTRY_VERIFY(!document->fetching());
  TableList* list = document->tableList();
  ASSERT_EQ(list->rowCount(), 2u);
  EXPECT_EQ(list->columnTitle(1), "name");
  // Indices are zero based: row 1 is k = 2, whose name is NULL, and column 1 is `name`.
  EXPECT_EQ(list->cell(1, 1), "[NULL]");
  EXPECT_EQ(document->gridWindow()->windowTitle(), "Table");

  // A second request shows the same grid; executing again discards it.
  action("showResultAction")->trigger();
  // The same TableList pointer shows that the second request reused the result instead of reading
  // it again.
  EXPECT_EQ(document->tableList(), list);
  QPointer<TableListWindow> grid = document->gridWindow();
  // execute clears the result at once, since tableList() is null straight after the call, but the
  // grid window goes away later; a QPointer with QTRY_VERIFY waits for that.
  document->execute("DELETE FROM t WHERE k = 5;");
  EXPECT_FALSE(document->tableList());
  QTRY_VERIFY(!grid);
  ASSERT_TRUE(waitIdle(document));
  window_->updateCommands();
  EXPECT_FALSE(action("showResultAction")->isEnabled());  // 0 rows, no result set

  // Closing also runs through the document's busy state, so the test waits for idle before it
  // checks the state and the log.
  action("closeConnectionAction")->trigger();
  ASSERT_TRUE(waitIdle(document));
  EXPECT_FALSE(document->connected());
  EXPECT_EQ(logTexts(document->log()).back(), "ODBC connection closed");
  EXPECT_TRUE(action("openConnectionAction")->isEnabled());
}

// Uses a DSN that the driver manager does not know: exactly one log line of kind 3 carries the
// driver's message, and the profile stays untouched.
TEST_F(WagtailWindowTest, FailedConnectLogsTheDriversMessage) {
  ConnectionWindow* document = window_->newDocument();
  document->openConnection("no_such_source", "", "");
  ASSERT_TRUE(waitIdle(document));
  EXPECT_FALSE(document->connected());
  ASSERT_EQ(document->log().lineCount(), 1);
  EXPECT_EQ(document->log().lines().back().kind, 3);
  EXPECT_NE(logTexts(document->log()).back().find("Data source name not found"), std::string::npos);
  EXPECT_EQ(profile_.read("Options", "ODBCsource"), std::nullopt);
}

TEST_F(WagtailWindowTest, SqlErrorDialogContinuesOrCancels) {
  ConnectionWindow* document = openDocument(folder_.sqlite(OdbcTestFolder::kSqliteA));
  const std::string source = "SELECT nosuch FROM nowhere;\r\nCREATE TABLE after (k INTEGER);";
  std::string seen;
  // The answer is armed before execute because the error dialog blocks inside its own modal loop.
  answerDialog("sqlErrorDialog", "cancelButton", &seen);
  document->execute(source);
  ASSERT_TRUE(waitIdle(document));
  // `seen` holds the dialog's errorText label, and the SQLite message names the missing table.
  EXPECT_NE(seen.find("no such table: nowhere"), std::string::npos) << seen;
  std::vector<std::string> lines = logTexts(document->log());
  // Logged (kind 3) before the dialog with the line the statement begins
  // in; the rest not run.
  EXPECT_EQ(lines[lines.size() - 2], seen);
  EXPECT_EQ(lines.back(), "The statement that failed begins in line 1");
  EXPECT_EQ(document->log().lines().back().kind, 3);

  // The first run was cancelled, so the table `after` does not exist yet; with Continue the same
  // failure is passed over and the CREATE then logs OK.
  answerDialog("sqlErrorDialog", "continueButton");
  document->execute(source);
  ASSERT_TRUE(waitIdle(document));
  lines = logTexts(document->log());
  EXPECT_EQ(lines[lines.size() - 2], "CREATE TABLE after (k INTEGER);");
  EXPECT_EQ(lines.back(), "OK");
}

// A line holding only ";" is skipped with a message that names its line, and the two INSERTs on
// one line both run: three OKs in all, counting the CREATE.
TEST_F(WagtailWindowTest, RunsEveryStatementOfALineAndSkipsEmptyOnes) {
  const test::TestDatabase db = folder_.sqlite(OdbcTestFolder::kSqliteA);
  ConnectionWindow* document = openDocument(db);
  document->execute(
      "CREATE TABLE G (k INTEGER);\r\n;\r\nINSERT INTO G VALUES (41); INSERT INTO G VALUES "
      "(42);");
  ASSERT_TRUE(waitIdle(document));
  std::vector<std::string> lines = logTexts(document->log());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Empty statement in line 2 skipped"),
            lines.end());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "OK"), 3);
  std::vector<test::Row> rows;
  ASSERT_EQ(test::querySql(db, "SELECT k FROM G ORDER BY k", &rows), "");
  EXPECT_EQ(rows, (std::vector<test::Row>{{"41"}, {"42"}}));
}

TEST_F(WagtailWindowTest, ExecuteDialogRunsTypedSqlWithEnter) {
  ConnectionWindow* document = openDocument(folder_.sqlite(OdbcTestFolder::kSqliteA));
  // The file name is set before the dialog opens, so the dialog fills fileNameEdit from the
  // profile, as the check below shows.
  profile_.write("Options", "SqlFilename", folder_.file("start.sql"));
  action("executeSqlAction")->trigger();
  ExecuteSqlDialog* dialog = document->executeDialog();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_EQ(dialog->findChild<QLabel*>("titleLine")->text().toStdString(),
            "ODBC source: " + folder_.dsn(OdbcTestFolder::kSqliteA));
  auto* fileName = dialog->findChild<QLineEdit*>("fileNameEdit");
  EXPECT_EQ(fileName->text().toStdString(), folder_.file("start.sql"));
  auto* sql = dialog->findChild<QPlainTextEdit*>("sqlEdit");
  QTRY_VERIFY(sql->hasFocus());

  QTest::keyClicks(sql, "CREATE TABLE typed (k INTEGER);");
  // Ctrl+Return inserts a line break ("\n" in the text check below), whereas a plain Return at the
  // end runs the whole editor text.
  QTest::keyClick(sql, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(sql, "INSERT INTO typed VALUES (7);");
  EXPECT_EQ(sql->toPlainText(), "CREATE TABLE typed (k INTEGER);\nINSERT INTO typed VALUES (7);");
  // Plain Return executes both statements; the last two log lines are the INSERT and its OK.
  QTest::keyClick(sql, Qt::Key_Return);
  ASSERT_TRUE(waitIdle(document));
  std::vector<std::string> lines = logTexts(document->log());
  EXPECT_EQ(lines.back(), "OK");
  EXPECT_EQ(lines[lines.size() - 2], "INSERT INTO typed VALUES (7);");

  // Save, change the name (stored at once), read back.
  fileName->setText(QString::fromStdString(folder_.file("typed.sql")));
  // Editing the name alone writes the profile, without any save.
  EXPECT_EQ(profile_.read("Options", "SqlFilename"), folder_.file("typed.sql"));
  dialog->findChild<QPushButton*>("saveButton")->click();
  // The editor is emptied before Read, so the restored text can only come from typed.sql.
  sql->setPlainText("");
  dialog->findChild<QPushButton*>("readButton")->click();
  EXPECT_EQ(sql->toPlainText(), "CREATE TABLE typed (k INTEGER);\nINSERT INTO typed VALUES (7);");
  dialog->findChild<QPushButton*>("returnButton")->click();
  // The dialog may go away later, so the test waits for executeDialog() to turn null.
  QTRY_VERIFY(!document->executeDialog());
}

// Esc is Exit and Ctrl+C is Close in the frame only: in the Execute SQL
// dialog they close the dialog and copy text.
TEST_F(WagtailWindowTest, FrameKeysDoNotActInTheExecuteDialog) {
  ConnectionWindow* document = openDocument(folder_.sqlite(OdbcTestFolder::kSqliteA));
  // Opens the dialog directly rather than through the menu action.
  document->executeSqlCommands();
  QPointer<ExecuteSqlDialog> dialog = document->executeDialog();
  ASSERT_TRUE(dialog && QTest::qWaitForWindowExposed(dialog));
  auto* sql = dialog->findChild<QPlainTextEdit*>("sqlEdit");
  QTest::keyClicks(sql, "SELECT 1;");
  sql->selectAll();
  QTest::keyClick(sql, Qt::Key_C, Qt::ControlModifier);
  // Ctrl+C copied the selected text, and the document count staying at 1 shows the frame's Close
  // did not act.
  EXPECT_EQ(QApplication::clipboard()->text(), "SELECT 1;");
  EXPECT_EQ(window_->documents().size(), 1);
  // Escape closes only the dialog: the QPointer turns null once it is destroyed, while the frame
  // stays visible with its document.
  QTest::keyClick(sql, Qt::Key_Escape);
  QTRY_VERIFY(!dialog);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->documents().size(), 1);
}

TEST_F(WagtailWindowTest, GridKeysMouseAndSelection) {
  ConnectionWindow* document = openDocument(folder_.sqlite(OdbcTestFolder::kSqliteA));
  // The recursive CTE yields 300 rows, i = 1..300, each labelled 'row i'.
  document->execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
      "SELECT i, 'row ' || i AS label FROM n;");
  ASSERT_TRUE(waitIdle(document));
  document->showResult(document);
  TableListWindow* grid = document->gridWindow();
  ASSERT_TRUE(grid && QTest::qWaitForWindowExposed(grid));
  QTRY_VERIFY(!document->fetching());
  TableList* list = document->tableList();
  ASSERT_EQ(list->rowCount(), 300u);
  GridView* view = grid->view();
  // The layout is read once; its page size and its pixel positions drive the key and click
  // expectations below.
  const GridLayout layout = view->gridLayout();

  QTest::keyClick(view, Qt::Key_End);
  // End puts 300, the row count, into firstNumber; Home then PageDown gives 1 + pageRows and Up
  // gives pageRows again, so with 20 rows per page 21 then 20.
  EXPECT_EQ(list->firstNumber(), 300u);
  QTest::keyClick(view, Qt::Key_Home);
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_EQ(list->firstNumber(), 1u + layout.pageRows());
  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(list->firstNumber(), static_cast<size_t>(layout.pageRows()));
  // Right scrolls one column (firstColumn 1), and Left scrolls back before the click.
  QTest::keyClick(view, Qt::Key_Right);
  EXPECT_EQ(list->firstColumn(), 1u);
  QTest::keyClick(view, Qt::Key_Left);

  // A click on the second visible row selects it; below the last row nothing.
  const size_t top = list->topRow();
  // y = firstRowY + rowHeight + 2 lies two pixels inside the second visible row; with firstRowY 20
  // and rowHeight 16 that is y 38, so row topRow + 1 is selected.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, layout.firstRowY + layout.rowHeight + 2));
  EXPECT_TRUE(list->isSelected(top + 1));
  EXPECT_EQ(list->selectedCount(), 1u);
  grid->findChild<QAction*>("copySelectedAction")->trigger();
  // The copy is a tab-separated header of column titles followed by the selected row. Zero-based
  // row top + 1 holds i = top + 2, so top 19 gives "20\trow 20".
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "i\tlabel\n" + std::to_string(top + 2) + "\trow " + std::to_string(top + 2) + "\n");
  grid->findChild<QAction*>("selectAllAction")->trigger();
  EXPECT_EQ(list->selectedCount(), 300u);

  grid->findChild<QAction*>("closeAction")->trigger();
  QTRY_VERIFY(!document->gridWindow());
  document->showResult(document);
  ASSERT_TRUE(document->gridWindow());
  // The TableList outlives its closed window and keeps its rows; the new window shows the same
  // list with its selection cleared.
  EXPECT_EQ(list->selectedCount(), 0u);  // a new window starts deselected
}

TEST_F(WagtailWindowTest, StoppingAFetchKeepsTheRowsReadSoFar) {
  ConnectionWindow* document = openDocument(folder_.sqlite(OdbcTestFolder::kSqliteA));
  document->execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
      "SELECT i FROM n;");
  // execute itself takes long here, so the wait allows two minutes.
  ASSERT_TRUE(waitIdle(document, 120000));  // the driver reads the whole result here
  document->showResult(document);
  TableList* list = document->tableList();
  // Rows arrive while reading goes on; the test waits for the first ones while the status text
  // still reports reading.
  QTRY_VERIFY(list->rowCount() > 0);
  EXPECT_NE(list->statusText.find("Reading rows..."), std::string::npos);
  document->gridWindow()->findChild<QAction*>("stopReadingAction")->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(!document->fetching(), 20000);
  // Stopping keeps what was read: fewer rows than the result holds, with the first row intact and
  // the status text cleared.
  EXPECT_LT(list->rowCount(), 1000000u);
  EXPECT_EQ(list->cell(0, 0), "1");
  EXPECT_EQ(list->statusText, "");
}

// A statement that runs long leaves the other documents usable and is
// stopped through the driver; its failure is reported as any other.
TEST_F(WagtailWindowTest, LongStatementCanBeCancelledWhileOthersWork) {
  KESTREL_REQUIRE_DATABASE(DatabaseKind::PostgreSQL);
  ConnectionWindow* slow = openDocument(folder_.database(DatabaseKind::PostgreSQL));
  std::string seen;
  answerDialog("sqlErrorDialog", "cancelButton", &seen);
  // pg_sleep(60) keeps this document busy for a minute; still being busy 300 ms later shows that
  // execute returned without waiting.
  slow->execute("SELECT pg_sleep(60);");
  QTRY_VERIFY(slow->busy());
  QTest::qWait(300);
  EXPECT_TRUE(slow->busy());

  // A second document on another SQLite file runs and finishes within 5 s while the first stays
  // busy.
  ConnectionWindow* other = openDocument(folder_.sqlite(OdbcTestFolder::kSqliteB));
  other->execute("SELECT 1;");
  ASSERT_TRUE(waitIdle(other, 5000));
  EXPECT_EQ(logTexts(other->log()).back(), "OK");
  EXPECT_TRUE(slow->busy());

  // stop() cancels through the driver; the failure comes back through the same error dialog, which
  // the timer answers with Cancel, and it is logged with kind 3.
  slow->stop();
  ASSERT_TRUE(waitIdle(slow, 10000));
  EXPECT_NE(seen.find("cancel"), std::string::npos) << seen;
  EXPECT_EQ(slow->log().lines().back().kind, 3);
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// The letter after "&" in each text, upper case; texts without one are left out.
std::vector<QChar> mnemonics(const QStringList& texts) {
  // Only the first "&" of each text counts, and a trailing "&" adds nothing; for example
  // "&Cascade" gives 'C'.
  std::vector<QChar> letters;
  for (const QString& text : texts) {
    int at = text.indexOf('&');
    if (at >= 0 && at + 1 < text.size()) letters.push_back(text[at + 1].toUpper());
  }
  return letters;
}

// Sorting puts equal letters next to each other, so adjacent_find reports any letter used twice,
// such as "&Open" with "&Options"; the message lists `where` and all the texts.
void expectOneLetterPerCommand(const QStringList& texts, const std::string& where) {
  std::vector<QChar> letters = mnemonics(texts);
  std::sort(letters.begin(), letters.end());
  EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end())
      << where << ": " << texts.join(", ").toStdString();
}

// Leaving out separators keeps the exact Window-menu comparison below to the three commands.
QStringList actionTexts(const QList<QAction*>& actions) {
  QStringList texts;
  for (QAction* action : actions)
    if (!action->isSeparator()) texts << action->text();
  return texts;
}

TEST_F(WagtailWindowTest, EveryMenuAndDialogHasOneLetterPerCommand) {
  window_->newDocument();
  QList<QMenu*> menus;
  // Every action of the menu bar must carry a menu; the titles are checked as one group at the
  // end.
  for (QAction* top : window_->menuBar()->actions()) menus << top->menu();
  QStringList titles;
  for (QMenu* menu : menus) {
    titles << menu->title();
    expectOneLetterPerCommand(actionTexts(menu->actions()), menu->title().toStdString());
  }
  expectOneLetterPerCommand(titles, "menu bar");
  // The third menu of the bar must hold exactly these three items, in this order.
  QMenu* windowMenu = menus[2];
  EXPECT_EQ(actionTexts(windowMenu->actions()),
            (QStringList{"&Cascade", "&Tile", "&Arrange Icons"}));

  // A grid window over an empty TableList with null further arguments is enough to build its
  // menus.
  TableList list;
  TableListWindow grid(list, nullptr, nullptr);
  for (QMenu* menu : grid.menuBar()->findChildren<QMenu*>())
    expectOneLetterPerCommand(actionTexts(menu->actions()), "grid " + menu->title().toStdString());

  // The dialog is built directly with "SRC" as its source name, and its buttons are checked as one
  // group.
  ExecuteSqlDialog dialog("SRC", profile_, nullptr);
  QStringList buttons;
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) buttons << button->text();
  expectOneLetterPerCommand(buttons, "Execute SQL commands");
}

TEST_F(WagtailWindowTest, ArrangeIconsLinesUpTheMinimisedDocumentsAtTheBottom) {
  window_->newDocument();
  window_->newDocument();
  window_->newDocument();
  QList<QMdiSubWindow*> subs = window_->mdiArea()->subWindowList(QMdiArea::CreationOrder);
  // The first and third documents are minimised, and the first is moved away to (300, 10) so that
  // Arrange Icons has to place it again.
  subs[0]->showMinimized();
  subs[2]->showMinimized();
  subs[0]->move(300, 10);
  action("arrangeIconsAction")->trigger();
  const int bottom = window_->mdiArea()->viewport()->height();
  // geometry().bottom() is inclusive, so bottom + 1 equal to the viewport height means the icon
  // touches the bottom edge.
  EXPECT_EQ(subs[0]->geometry().bottom() + 1, bottom);
  EXPECT_EQ(subs[0]->x(), 0);
  // Icons are laid out left to right in creation order on one line: the second icon starts where
  // the first ends, and the restored document is left alone.
  EXPECT_EQ(subs[2]->x(), subs[0]->width());
  EXPECT_EQ(subs[2]->y(), subs[0]->y());
  EXPECT_FALSE(subs[1]->isMinimized());
}

}  // namespace
}  // namespace kestrel
