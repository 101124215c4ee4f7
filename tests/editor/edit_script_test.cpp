// The edit-script dialog and the paragraph dialogs on real script files:
// paragraphs made through the dialogs are saved, read back by the script
// reader and loaded as the program loads them.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/message_log.h"
#include "editor/edit_script_dialog.h"
#include "editor/paragraph_dialogs.h"
#include "editor_fixture.h"
#include "engine/definition_factory.h"
#include "engine/edit_definition.h"
#include "odbc_test_folder.h"
#include "schedule/lock_definition.h"
#include "script/script_reader.h"
#include "script/script_writer.h"

namespace kestrel::test {
namespace {

namespace c = command_id;
namespace k = keyword_id;

// Reads the whole file into one string; a file that cannot be opened reads as an empty string,
// which the checks below then fail to match.
std::string readFile(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream truncates the file and closes at the end of the statement, so the text is
// on disk before the next line reads or loads it.
void writeFile(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

// Returns the texts of the paragraph list in display order, so a test can compare the whole list,
// or one row, with one expectation.
QStringList lines(QWidget* dialog) {
  QStringList texts;
  auto* list = control<QListWidget>(dialog, "paragraphList");
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

// As a user selects: a click on the line.
void selectLine(QDialog* dialog, int row) {
  // Clicking the item, rather than setting the selection in code, makes the dialog's own selection
  // handling run, which is what enables its selection buttons.
  auto* list = control<QListWidget>(dialog, "paragraphList");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(row)).center());
  // An ASSERT inside a void helper only returns from the helper; the calling test goes on, but the
  // failure is still recorded.
  ASSERT_TRUE(list->item(row)->isSelected());
}

// From the paragraphs dialog: "Create New Paragraph" with this kind and
// name (a copy of `source` when given); `edit` then acts on the kind's dialog,
// which opens at once.
void createParagraph(QDialog* paragraphs, const QString& kind, const QString& name,
                     const QString& dialogName, std::function<void(QDialog*)> edit,
                     const QString& source = QString()) {
  // The handler must be registered before the click, because the new-paragraph dialog is modal and
  // the click only returns once it has closed.
  whenShown("newParagraphDialog", [=](QDialog* dialog) {
    typeInto(dialog, "nameEdit", name);
    auto* kinds = control<QComboBox>(dialog, "kindCombo");
    // findText gives -1 for an unknown text, which clears the combo; a wrong kind name therefore
    // leaves no kind chosen instead of silently keeping the first one.
    kinds->setCurrentIndex(kinds->findText(kind));
    // An empty `source` keeps the default empty-contents choice; only a given name switches to
    // copying and picks that paragraph from the source list.
    if (!source.isEmpty()) {
      control<QRadioButton>(dialog, "copyRadio")->setChecked(true);
      auto* sources = control<QComboBox>(dialog, "sourceCombo");
      sources->setCurrentIndex(sources->findText(source));
    }
    // Registered before Create is clicked, since the kind's dialog opens from within that click
    // and would otherwise block the test.
    whenShown(dialogName, edit);
    click(dialog, "createButton");
  });
  click(paragraphs, "newParagraphButton");
}

// Gives each test its own message log and a way to load a script file as the program does, so
// saved output can be checked through the real reader.
class EditScriptTest : public EditorTest {
 protected:
  // Program messages from the code under test are routed into `log`, so a failed load or a read
  // error can be shown in the assertion output.
  EditScriptTest() { setProgramLog(&log); }
  // The global log is reset before `log` is destroyed, so later code never writes into a log that
  // no longer exists.
  ~EditScriptTest() override { setProgramLog(nullptr); }

  // Reads the file as the program does; the lines of the log say why not.
  bool loadModel(const std::string& name, ScriptModel& model, ParagraphList* image = nullptr) {
    // The reader fills `model` with definitions made by the runnable factory, so a loaded model
    // can later run; `image`, when given, receives the paragraphs as parsed, for comparison with
    // what the editor wrote.
    ScriptReader reader(log, &options);
    reader.setModel(&model);
    reader.setListener(image);
    reader.setFactory(&runnableDefinitions());
    return reader.Load(name);
  }

  // Joins the log lines with newlines; used only to explain failed assertions.
  std::string logText() const {
    std::string text;
    for (const LogLine& line : log.lines()) text += line.text + "\n";
    return text;
  }

  MessageLog log;
};

// The whole way a user goes: an empty folder, four kinds of paragraph made
// through their dialogs (one as a copy, one renamed, one deleted), saved and
// reloaded. The file reads back to the paragraphs the editor held, and the
// program loads it to the definitions that were entered.
TEST_F(EditScriptTest, ParagraphsMadeInTheDialogsAreSavedAndLoadedAsEntered) {
  // The clock is fixed so that the timer's start date, checked further down, is this clock's day
  // and not the day the test happens to run.
  FakeClock clock(localTime(2026, 5, 4, 22, 30));
  // The copy definition is written by hand; it names what the dialogs make,
  // so loading the script also resolves every reference.
  OdbcTestFolder odbc;
  // The file exists before the dialog opens, so Edit script reads this one copy definition first;
  // its LOCK, TRANS, EDIT and AUTORUN names refer to paragraphs that are made later through the
  // dialogs.
  const std::string script = file("nightly.txt");
  writeFile(script, odbc.withFolderNames("COPYDEFINITION: ORDERS\n"
                                         "  FROM 'kt_sqlite_a' TABLE='orders' LOCK=GATE\n"
                                         "  TO 'kt_sqlite_b' TABLE='orders_copy' UPDATE=KEYS\n"
                                         "  COPY 'id' KEY=YES\n"
                                         "  COPY 'street' TRANS=NOCR EDIT=ADDRESS\n"
                                         "  AUTORUN NIGHTLY\n"));
  // The copy reads `orders` from the first database and writes into `orders_copy` in the second;
  // the `batch` row is what the lock's SELECT checks.
  const TestDatabase source = odbc.sqlite(OdbcTestFolder::kSqliteA);
  const TestDatabase target = odbc.sqlite(OdbcTestFolder::kSqliteB);
  // execSql returns an empty string when every statement ran, so any message it returns is printed
  // by the failing assertion.
  ASSERT_EQ(execSql(source, {"CREATE TABLE orders (id INTEGER, street VARCHAR(40))",
                             "INSERT INTO orders VALUES (1, 'Main Str.')",
                             "INSERT INTO orders VALUES (2, 'Mill Lane (old)')",
                             "INSERT INTO orders VALUES (3, 'A' || char(13) || 'B')",
                             "CREATE TABLE batch (name VARCHAR(10), state VARCHAR(10))",
                             "INSERT INTO batch VALUES ('night', 'DONE')"}),
            "");
  ASSERT_EQ(execSql(target, {"CREATE TABLE orders_copy (id INTEGER, street VARCHAR(40))"}), "");
  // The dialog takes its starting file name from the ScriptFile option; a successful save and
  // reload writes the name back, as checked after the dialog closes.
  options.SetText(options.Find("ScriptFile"), script);
  EditScriptDialog dialog(options);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  // Everything in this handler runs inside the modal paragraphs dialog, which is opened by the
  // editScriptButton click further down.
  whenShown("paragraphsDialog", [&](QDialog* paragraphs) {
    EXPECT_EQ(lines(paragraphs), QStringList{"COPYDEFINITION:   ORDERS"});
    // NIGHTLY: start 23:45, repeat every day, two retries 15 minutes apart, and not on Sundays.
    createParagraph(paragraphs, "TIMERDEFINITION", "NIGHTLY", "timerDialog", [](QDialog* timer) {
      typeInto(timer, "startTimeEdit", "23:45");
      typeInto(timer, "repeatDaysEdit", "1");
      typeInto(timer, "retryCountEdit", "2");
      typeInto(timer, "retryIntervalEdit", "00:15");
      control<QCheckBox>(timer, "sundayCheck")->setChecked(false);
      click(timer, "returnButton");
    });
    createParagraph(paragraphs, "TRANSLATETABLE", "NOCR", "translateDialog", [](QDialog* table) {
      // The first pair is entered as hex (0d, a carriage return) and the second as plain
      // characters, so both input modes of the table dialog are covered.
      control<QCheckBox>(table, "fromHexCheck")->setChecked(true);
      typeInto(table, "fromEdit", "0d");
      typeInto(table, "toEdit", " ");
      click(table, "addButton");
      control<QCheckBox>(table, "fromHexCheck")->setChecked(false);
      typeInto(table, "fromEdit", "\"");
      typeInto(table, "toEdit", "'");
      click(table, "addButton");
      click(table, "returnButton");
    });
    createParagraph(paragraphs, "EDITDEFINITION", "ADDRESS", "editDefinitionDialog",
                    [](QDialog* edit) {
                      typeInto(edit, "fromEdit", "Str.");
                      typeInto(edit, "toEdit", "Strasse");
                      click(edit, "addButton");
                      typeInto(edit, "fromEdit", " (old)");
                      // An empty replacement text is allowed; the loaded definition keeps it as an
                      // empty change, and at run time it deletes " (old)".
                      typeInto(edit, "toEdit", "");
                      click(edit, "addButton");
                      click(edit, "returnButton");
                    });
    createParagraph(paragraphs, "LOCKDEFINITION", "GATE", "lockDialog", [&odbc](QDialog* lock) {
      auto* sources = control<QComboBox>(lock, "sourceCombo");
      // The source is chosen by the DSN of the first test database, so the lock query runs against
      // the database that holds `batch`.
      sources->setCurrentIndex(
          sources->findText(QString::fromStdString(odbc.dsn(OdbcTestFolder::kSqliteA))));
      typeInto(lock, "useridEdit", "ops");
      typeInto(lock, "passwordEdit", "s3cret");
      control<QPlainTextEdit>(lock, "selectEdit")
          ->setPlainText("SELECT state\nFROM batch WHERE name = 'night'");
      typeInto(lock, "columnNameEdit", "state");
      typeInto(lock, "columnValueEdit", "DONE");
      click(lock, "okButton");
    });
    // WEEKEND is created as a copy of NIGHTLY, so it inherits the retry values; only the start
    // time is changed to 06:00.
    createParagraph(
        paragraphs, "TIMERDEFINITION", "WEEKEND", "timerDialog",
        [](QDialog* timer) {
          // The copy brings NIGHTLY's values into the dialog.
          EXPECT_EQ(control<QLineEdit>(timer, "startTimeEdit")->text(), "23:45");
          typeInto(timer, "startTimeEdit", "06:00");
          click(timer, "returnButton");
        },
        "NIGHTLY");
    // SPARE is accepted without any entries and is deleted again below, so it must not appear in
    // the saved file.
    createParagraph(paragraphs, "TRANSLATETABLE", "SPARE", "translateDialog",
                    [](QDialog* table) { click(table, "returnButton"); });
    // New paragraphs are appended in the order they were made, after the paragraph that was read
    // from the file.
    EXPECT_EQ(lines(paragraphs),
              QStringList({"COPYDEFINITION:   ORDERS", "TIMERDEFINITION:   NIGHTLY",
                           "TRANSLATETABLE:   NOCR", "EDITDEFINITION:   ADDRESS",
                           "LOCKDEFINITION:   GATE", "TIMERDEFINITION:   WEEKEND",
                           "TRANSLATETABLE:   SPARE"}));
    // The new line is selected.
    EXPECT_TRUE(control<QListWidget>(paragraphs, "paragraphList")->item(6)->isSelected());

    // The single queued Yes answers the delete question for SPARE, which is still selected as the
    // newest line; the count of one box is checked after the dialog closes.
    boxes.answers = {BoxAnswer::Yes};
    click(paragraphs, "deleteParagraphButton");
    // After the delete there are six rows, and row 5 is WEEKEND; the rename dialog must open with
    // that name already filled in.
    selectLine(paragraphs, 5);
    whenShown("renameParagraphDialog", [](QDialog* rename) {
      EXPECT_EQ(control<QLineEdit>(rename, "nameEdit")->text(), "WEEKEND");
      typeInto(rename, "nameEdit", "SUNDAYS");
      click(rename, "okButton");
    });
    click(paragraphs, "renameParagraphButton");
    EXPECT_EQ(lines(paragraphs).last(), "TIMERDEFINITION:   SUNDAYS");
    click(paragraphs, "returnButton");
  });
  click(&dialog, "editScriptButton");
  // Saving is enabled only after the paragraphs dialog has been closed once, as the button-state
  // test shows.
  ASSERT_TRUE(enabled(&dialog, "saveAndReloadButton"));
  click(&dialog, "saveAndReloadButton");
  // Save and Reload ends the dialog with Accepted, whereas Save script alone ends it with
  // Rejected.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(boxes.boxes.size(), 1u);  // the delete question only
  EXPECT_EQ(options.text("ScriptFile"), script);

  // Read back, the file gives the very paragraphs the editor held.
  ScriptModel model(log);
  ParagraphList image;
  ASSERT_TRUE(loadModel(script, model, &image)) << logText() << readFile(script);
  std::ostringstream held, reread;
  // Three texts have to agree: the editor's paragraphs as written, the paragraphs the reader
  // rebuilt from the file, and the file itself.
  ASSERT_TRUE(dialog.paragraphs().Write(held));
  ASSERT_TRUE(image.Write(reread));
  EXPECT_EQ(reread.str(), held.str());
  EXPECT_EQ(readFile(script), held.str());

  // And the definitions are what was entered.
  auto* nightly = static_cast<TimerDefinition*>(model.Find(kTimerKind, "NIGHTLY"));
  ASSERT_NE(nightly, nullptr) << logText() << readFile(script);
  EXPECT_EQ(nightly->startDate, localTime(2026, 5, 4));
  // 23:45 is stored as seconds since midnight: (23 × 60 + 45) × 60 = 85500.
  EXPECT_EQ(nightly->startTime, (23 * 60 + 45) * 60);
  // A repeat of 1 day becomes 86400 seconds.
  EXPECT_EQ(nightly->every, 86400);
  // One flag per weekday; with the Sunday box cleared, the seventh flag is N.
  EXPECT_EQ(nightly->days, "YYYYYYN");
  EXPECT_EQ(nightly->retryCount, 2);
  // The interval 00:15 is stored as 15 × 60 = 900 seconds.
  EXPECT_EQ(nightly->retryInterval, 15 * 60);
  auto* sundays = static_cast<TimerDefinition*>(model.Find(kTimerKind, "SUNDAYS"));
  ASSERT_NE(sundays, nullptr);
  // 06:00 gives 6 × 3600 = 21600 seconds, while the retry count of 2 was carried over from NIGHTLY
  // through the copy.
  EXPECT_EQ(sundays->startTime, 6 * 3600);
  EXPECT_EQ(sundays->retryCount, 2);
  EXPECT_EQ(model.Find(kTranslateKind, "SPARE"), nullptr);
  TranslateDefinition* nocr = model.FindTranslate("NOCR");
  ASSERT_NE(nocr, nullptr);
  // The table is indexed by character: 0x0d maps to a space and the double quote maps to a single
  // quote, while a character that was never entered, such as 'a', maps to itself.
  EXPECT_EQ(nocr->table['\r'], ' ');
  EXPECT_EQ(nocr->table['"'], '\'');
  EXPECT_EQ(nocr->table['a'], 'a');
  EditDefinition* address = findEditDefinition(model, "ADDRESS");
  ASSERT_NE(address, nullptr);
  // The changes keep the order in which they were added in the dialog.
  ASSERT_EQ(address->changes.size(), 2u);
  EXPECT_EQ(address->changes[0].fromText, "Str.");
  EXPECT_EQ(address->changes[0].toText, "Strasse");
  EXPECT_EQ(address->changes[1].fromText, " (old)");
  EXPECT_EQ(address->changes[1].toText, "");
  LockDefinition* gate = findLockDefinition(model, "GATE");
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->source, odbc.dsn(OdbcTestFolder::kSqliteA));
  EXPECT_EQ(gate->userid, "ops");
  EXPECT_EQ(gate->password, "s3cret");
  // The two-line SELECT from the dialog comes back with its line break replaced by a single space.
  EXPECT_EQ(gate->select, "SELECT state FROM batch WHERE name = 'night'");
  EXPECT_EQ(gate->acceptColumn, "state");
  EXPECT_EQ(gate->acceptValue, "DONE");

  // The program runs with it: the lock allows the copy, and the edit and
  // translate tables change the values on the way.
  ASSERT_TRUE(model.RunAll(nullptr)) << logText();
  std::vector<Row> rows;
  ASSERT_EQ(querySql(target, "SELECT id, street FROM orders_copy ORDER BY id", &rows), "");
  ASSERT_EQ(rows.size(), 3u);
  // "Main Str." becomes "Main Strasse" and "Mill Lane (old)" loses " (old)", while A, carriage
  // return, B becomes "A B".
  EXPECT_EQ(rows[0][1], "Main Strasse");
  EXPECT_EQ(rows[1][1], "Mill Lane");
  EXPECT_EQ(rows[2][1], "A B");
}

TEST_F(EditScriptTest, ButtonStatesFollowTheNameAndTheEditedFlag) {
  // Each case gives the stored file name, optionally a text typed over it, and the expected
  // enabled state of Edit script and of both save buttons.
  struct Case {
    const char* storedName;
    const char* typed;  // nullptr: left as opened
    bool edit, save;
  };
  // Edit script needs a non-empty name, whether stored or typed; saving stays disabled in every
  // case because the paragraphs dialog has not been closed yet.
  const Case cases[] = {
      {"", nullptr, false, false},
      {"/x/script.txt", nullptr, true, false},
      {"", "a.txt", true, false},
      {"a.txt", "", false, false},
  };
  for (const Case& test : cases) {
    // Each round builds a new dialog from the option, so the stored name is the only state carried
    // into it.
    SCOPED_TRACE(test.storedName);
    options.SetText(options.Find("ScriptFile"), test.storedName);
    EditScriptDialog dialog(options);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Edit KESTREL script");
    EXPECT_EQ(control<QLineEdit>(&dialog, "scriptFileEdit")->text(), test.storedName);
    if (test.typed) typeInto(&dialog, "scriptFileEdit", test.typed);
    EXPECT_EQ(enabled(&dialog, "editScriptButton"), test.edit);
    EXPECT_EQ(enabled(&dialog, "saveScriptButton"), test.save);
    EXPECT_EQ(enabled(&dialog, "saveAndReloadButton"), test.save);
    EXPECT_TRUE(enabled(&dialog, "cancelButton"));
  }

  // After the paragraphs dialog has closed once, saving is possible while a
  // name is given.
  options.SetText(options.Find("ScriptFile"), file("new.txt"));
  EditScriptDialog dialog(options);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  whenShown("paragraphsDialog", [](QDialog* paragraphs) { click(paragraphs, "returnButton"); });
  click(&dialog, "editScriptButton");
  EXPECT_TRUE(enabled(&dialog, "saveScriptButton"));
  EXPECT_TRUE(enabled(&dialog, "saveAndReloadButton"));
  typeInto(&dialog, "scriptFileEdit", "");
  EXPECT_FALSE(enabled(&dialog, "saveScriptButton"));
}

TEST_F(EditScriptTest, BrowseTakesANewNameIntoTheField) {
  options.SetText(options.Find("ScriptFile"), file("old.txt"));
  EditScriptDialog dialog(options);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QString chosen = QString::fromStdString(file("chosen.txt"));
  // The browse dialog is found by its object name; the cast checks that it really is a QFileDialog
  // before its filters are read.
  whenShown("browseFileDialog", [&](QDialog* browse) {
    EXPECT_EQ(browse->windowTitle(), "Define script filename");
    auto* files = qobject_cast<QFileDialog*>(browse);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->nameFilters(), QStringList({"Text files (*.txt)", "All files (*.*)"}));
    // Typed into the dialog's own name field, as a user does.
    typeInto(browse, "fileNameEdit", chosen);
    // Return in the file dialog's name field accepts it, and the chosen path is then copied into
    // the script name field.
    QTest::keyClick(control<QWidget>(browse, "fileNameEdit"), Qt::Key_Return);
  });
  click(&dialog, "browseButton");
  EXPECT_EQ(control<QLineEdit>(&dialog, "scriptFileEdit")->text(), chosen);
}

// "Save script" ends with Cancel, "Save and Reload script" with OK; without
// edits neither writes.
TEST_F(EditScriptTest, SaveResultsAndNothingWrittenWithoutEdits) {
  const std::string script = file("s.txt");
  // Written once before the loop sets the option; the loop rewrites the same text so that each
  // round starts from the unsaved file.
  writeFile(script, "TRANSLATETABLE: T\n  TRANS a TO=b\n");
  options.SetText(options.Find("ScriptFile"), script);
  struct Case {
    const char* button;
    bool edit;
    int result;
    bool written;
  };
  // Both cases close the paragraphs dialog without changing anything and then save; the fields
  // edit and written are not read by the loop.
  for (const Case& test : {Case{"saveScriptButton", true, QDialog::Rejected, true},
                           Case{"saveAndReloadButton", true, QDialog::Accepted, true}}) {
    SCOPED_TRACE(test.button);
    writeFile(script, "TRANSLATETABLE: T\n  TRANS a TO=b\n");
    EditScriptDialog dialog(options);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    whenShown("paragraphsDialog", [](QDialog* paragraphs) { click(paragraphs, "returnButton"); });
    click(&dialog, "editScriptButton");
    click(&dialog, test.button);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), test.result);
    // Every save writes a "Last updated" comment line, so finding that line shows the file was
    // rewritten.
    EXPECT_NE(readFile(script).find("* Last updated: "), std::string::npos);
  }
  // Not valid script text, but Edit script is never clicked, so the file is never read; Escape
  // must close the dialog without writing anything.
  writeFile(script, "untouched");
  EditScriptDialog dialog(options);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(readFile(script), "untouched");
}

// Root is not stopped by a read-only folder, so the file name is made
// unusable instead: it names a folder, or its parent is a regular file.
TEST_F(EditScriptTest, AFailedSaveWarnsWithTheNameAndKeepsTheDialogAndItsEdits) {
  writeFile(file("plain"), "a regular file\n");
  // A folder named folder.txt, and a path below the regular file "plain", are two names that
  // cannot be written as files even when running as root.
  ASSERT_TRUE(QDir(folder.path()).mkdir("folder.txt"));
  for (const std::string& target : {file("folder.txt"), file("plain") + "/script.txt"}) {
    SCOPED_TRACE(target);
    // start.txt is saved at the end of each round; it is removed so the next round reads no file
    // and can create KEEP again, which would otherwise be refused as a duplicate name.
    std::filesystem::remove(file("start.txt"));
    boxes.boxes.clear();
    options.SetText(options.Find("ScriptFile"), file("start.txt"));
    EditScriptDialog dialog(options);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    whenShown("paragraphsDialog", [](QDialog* paragraphs) {
      createParagraph(paragraphs, "TRANSLATETABLE", "KEEP", "translateDialog",
                      [](QDialog* table) { click(table, "returnButton"); });
      click(paragraphs, "returnButton");
    });
    click(&dialog, "editScriptButton");
    typeInto(&dialog, "scriptFileEdit", QString::fromStdString(target));
    click(&dialog, "saveAndReloadButton");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The message must start with the failed name followed by a blank line; rfind from position 0
    // checks only that prefix.
    EXPECT_EQ(boxes.boxes[0].text.rfind(target + "\n\n", 0), 0u) << boxes.boxes[0].text;
    // Longer than the name plus the two newlines, so some reason text follows the name.
    EXPECT_GT(boxes.boxes[0].text.size(), target.size() + 2) << "the reason is missing";
    EXPECT_EQ(boxes.boxes[0].caption, "Cannot save file");
    EXPECT_TRUE(dialog.isVisible());
    // A failed save leaves the option at the old name and keeps the dialog open with its
    // paragraphs.
    EXPECT_EQ(options.text("ScriptFile"), file("start.txt"));
    // Named again, the same edits are saved.
    typeInto(&dialog, "scriptFileEdit", QString::fromStdString(file("start.txt")));
    click(&dialog, "saveScriptButton");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_NE(readFile(file("start.txt")).find("TRANSLATETABLE: \"KEEP\""), std::string::npos);
  }
  // The failed second attempt did not overwrite the regular file that stood in the path.
  EXPECT_EQ(readFile(file("plain")), "a regular file\n");
}

// A new user's script lives in a folder nobody has made yet: the first save
// makes it, owner-only.
TEST_F(EditScriptTest, FirstSaveMakesTheScriptsFolderOwnerOnly) {
  // Neither the kestrel folder nor its nightly subfolder exists yet, so saving has to create both
  // levels.
  const std::string script = file("kestrel/nightly/script.txt");
  options.SetText(options.Find("ScriptFile"), script);
  EditScriptDialog dialog(options);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  whenShown("paragraphsDialog", [](QDialog* paragraphs) {
    createParagraph(paragraphs, "TRANSLATETABLE", "FIRST", "translateDialog",
                    [](QDialog* table) { click(table, "returnButton"); });
    click(paragraphs, "returnButton");
  });
  click(&dialog, "editScriptButton");
  click(&dialog, "saveScriptButton");
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_NE(readFile(script).find("TRANSLATETABLE: \"FIRST\""), std::string::npos);
  namespace fs = std::filesystem;
  for (const char* made : {"kestrel", "kestrel/nightly"}) {
    // Masked to the permission bits, each folder made by the save must be exactly read, write and
    // execute for the owner (0700), with nothing for group or others.
    EXPECT_EQ(fs::status(file(made)).permissions() & fs::perms::all, fs::perms::owner_all) << made;
  }
}

// Esc, Cancel and another file's "Edit script" ask before unsaved changes
// go; No goes back to the dialog with the changes, Yes lets them go. Edits
// that changed nothing are not asked about.
TEST_F(EditScriptTest, LeavingWithUnsavedChangesAsksFirst) {
  // The second file is used only to try switching files while there are unsaved changes; it must
  // never be read while the answer is No.
  const std::string first = file("first.txt");
  const std::string second = file("second.txt");
  writeFile(first, "TRANSLATETABLE: ONE\n  TRANS a TO=b\n");
  writeFile(second, "TIMERDEFINITION: TWO\n  START 2026-01-01 TIME=01:00\n");
  options.SetText(options.Find("ScriptFile"), first);
  const char question[] =
      "The script has changes that are not saved. Do you want to discard them ?";
  {
    // Opening and closing the paragraphs dialog without any change leaves unsavedChanges false, so
    // Escape closes at once.
    EditScriptDialog dialog(options);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    whenShown("paragraphsDialog", [](QDialog* paragraphs) { click(paragraphs, "returnButton"); });
    click(&dialog, "editScriptButton");
    EXPECT_FALSE(dialog.unsavedChanges());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible()) << "nothing changed, nothing asked";
    EXPECT_TRUE(boxes.boxes.empty());
  }

  EditScriptDialog dialog(options);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  whenShown("paragraphsDialog", [](QDialog* paragraphs) {
    selectLine(paragraphs, 0);
    click(paragraphs, "deleteParagraphButton");
    click(paragraphs, "returnButton");
  });
  // This Yes is taken by the delete question inside the paragraphs dialog; the boxes are then
  // cleared so that only the leave questions are counted.
  boxes.answers = {BoxAnswer::Yes};  // the deletion
  click(&dialog, "editScriptButton");
  ASSERT_TRUE(dialog.unsavedChanges());
  boxes.boxes.clear();

  // No answer is queued for these three questions, and the test expects each of them to be taken
  // as No.
  QTest::keyClick(&dialog, Qt::Key_Escape);  // answered No
  click(&dialog, "cancelButton");            // answered No
  typeInto(&dialog, "scriptFileEdit", QString::fromStdString(second));
  click(&dialog, "editScriptButton");  // answered No: the second file is not read
  // Escape, Cancel and Edit script for another file each asked the same question once.
  ASSERT_EQ(boxes.boxes.size(), 3u);
  for (const ShownBox& box : boxes.boxes) {
    EXPECT_EQ(box.text, question);
    EXPECT_EQ(box.caption, "Edit KESTREL script");
    EXPECT_TRUE(box.question);
  }
  EXPECT_TRUE(dialog.isVisible());
  // The first file's only paragraph was deleted and the second file was not read, so the list is
  // still empty.
  EXPECT_TRUE(dialog.paragraphs().empty()) << "the first file's edit is kept";

  boxes.answers = {BoxAnswer::Yes};
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // Discarding writes nothing, so the first file keeps its original text.
  EXPECT_EQ(readFile(first), "TRANSLATETABLE: ONE\n  TRANS a TO=b\n");
}

// The file is read only when its name changed; a failed read leaves nothing
// that could be saved over the file.
TEST_F(EditScriptTest, EditScriptReadsAgainOnlyForAnotherNameAndNeverKeepsAFailedRead) {
  const std::string first = file("first.txt");
  const std::string second = file("second.txt");
  const std::string broken = file("broken.txt");
  writeFile(first, "TRANSLATETABLE: ONE\n  TRANS a TO=b\n");
  writeFile(second, "TIMERDEFINITION: TWO\n  START 2026-01-01 TIME=01:00\n");
  writeFile(broken, "TRANSLATETABLE: GOOD\n  TRANS a TO=b\nTRANSLATETABLE: BAD\n  NONSENSE\n");
  options.SetText(options.Find("ScriptFile"), first);
  EditScriptDialog dialog(options);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  whenShown("paragraphsDialog", [](QDialog* paragraphs) {
    EXPECT_EQ(lines(paragraphs), QStringList{"TRANSLATETABLE:   ONE"});
    selectLine(paragraphs, 0);
    click(paragraphs, "deleteParagraphButton");  // answered Yes below
    click(paragraphs, "returnButton");
  });
  // Yes to the deletion, and Yes to discarding it for the second file.
  boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
  click(&dialog, "editScriptButton");
  // The file changes on disk, but the name in the field is the same, so Edit script keeps the held
  // paragraphs and does not read it again.
  writeFile(first, "TRANSLATETABLE: CHANGED\n  TRANS a TO=b\n");
  whenShown("paragraphsDialog", [](QDialog* paragraphs) {
    EXPECT_TRUE(lines(paragraphs).isEmpty());  // the deletion is kept, the file not read
    click(paragraphs, "returnButton");
  });
  click(&dialog, "editScriptButton");

  // A different name makes Edit script ask about the unsaved deletion (the second Yes) and then
  // read second.txt.
  typeInto(&dialog, "scriptFileEdit", QString::fromStdString(second));
  whenShown("paragraphsDialog", [](QDialog* paragraphs) {
    EXPECT_EQ(lines(paragraphs), QStringList{"TIMERDEFINITION:   TWO"});
    click(paragraphs, "returnButton");
  });
  click(&dialog, "editScriptButton");

  // The broken file opens no paragraphs dialog; its error is in the log,
  // and saving now writes nothing.
  log.Clear();
  typeInto(&dialog, "scriptFileEdit", QString::fromStdString(broken));
  click(&dialog, "editScriptButton");
  EXPECT_NE(logText().find("Error: Undefined command (in line 4"), std::string::npos) << logText();
  EXPECT_FALSE(enabled(&dialog, "saveScriptButton"));
  // GOOD, which was parsed before the error, is not kept either; a failed read leaves no
  // paragraphs and disables both save buttons.
  EXPECT_TRUE(dialog.paragraphs().empty());
  // Read again on the next try.
  log.Clear();
  // Because the failed read is not remembered, the same name is read again and gives the same
  // error.
  click(&dialog, "editScriptButton");
  EXPECT_NE(logText().find("Error: Undefined command"), std::string::npos);
  EXPECT_FALSE(enabled(&dialog, "saveAndReloadButton"));
  QTest::keyClick(&dialog, Qt::Key_Escape);
  // Leaving writes nothing, so the broken text is still in the file.
  EXPECT_NE(readFile(broken).find("NONSENSE"), std::string::npos);
}

TEST_F(EditScriptTest, ParagraphLineTexts) {
  ParagraphList list;
  Paragraph& copy = addParagraph(list, kCopyKind, "ORDERS");
  Paragraph& off = addParagraph(list, kCopyKind, "OLD");
  // A FROM command flagged Inactive makes the whole paragraph show as inactive on its line.
  off.AddCommand(off.entry->findCommand(c::From), "src")->SetFlag(k::Inactive, true, false);
  Paragraph& lock = addParagraph(list, kLockKind, "GATE");
  // Line format: kind name, a colon, three spaces, then the paragraph name, with " (Inactive)"
  // appended for an inactive copy.
  EXPECT_EQ(paragraphLineText(copy), "COPYDEFINITION:   ORDERS");
  EXPECT_EQ(paragraphLineText(off), "COPYDEFINITION:   OLD (Inactive)");
  EXPECT_EQ(paragraphLineText(lock), "LOCKDEFINITION:   GATE");
}

TEST_F(EditScriptTest, ParagraphButtonsNeedASelectionAndDeleteAsksFirst) {
  ParagraphList list;
  addParagraph(list, kTranslateKind, "A");
  Paragraph& copy = addParagraph(list, kCopyKind, "B");
  // B is given a FROM command with a TABLE text, so that its copy-definition dialog opens from a
  // filled paragraph.
  copy.AddCommand(copy.entry->findCommand(c::From), "src")->SetText(k::Table, "a");
  ParagraphsDialog dialog(list, options);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "KESTREL script paragraphs");
  const char* const selectionButtons[] = {"editParagraphButton", "deleteParagraphButton",
                                          "renameParagraphButton"};
  // With nothing selected, edit, delete and rename are all disabled.
  for (const char* name : selectionButtons) EXPECT_FALSE(enabled(&dialog, name)) << name;
  selectLine(&dialog, 1);
  for (const char* name : selectionButtons) EXPECT_TRUE(enabled(&dialog, name)) << name;

  // The copy definition dialog marks it inactive: the line follows, in place.
  whenShown("copyDefinitionDialog", [](QDialog* copyDialog) {
    // Setting Inactive in the kind's dialog updates row 1 in place; no box is shown and the row
    // stays selected.
    control<QCheckBox>(copyDialog, "inactiveCheck")->setChecked(true);
    click(copyDialog, "returnButton");
  });
  click(&dialog, "editParagraphButton");
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(lines(&dialog)[1], "COPYDEFINITION:   B (Inactive)");
  EXPECT_TRUE(control<QListWidget>(&dialog, "paragraphList")->item(1)->isSelected());

  // With No, the question shows the line text in quotes and the list keeps both paragraphs.
  boxes.answers = {BoxAnswer::No};
  click(&dialog, "deleteParagraphButton");
  EXPECT_EQ(boxes.boxes.back().text,
            "Do you really want to delete \"COPYDEFINITION:   B (Inactive)\" ?");
  EXPECT_EQ(boxes.boxes.back().caption, "Delete ?");
  EXPECT_EQ(list.paragraphs.size(), 2u);
  boxes.answers = {BoxAnswer::Yes};
  // Yes removes B; A is then selected and removed as well, leaving an empty list and, with no
  // selection left, disabled buttons again.
  click(&dialog, "deleteParagraphButton");
  selectLine(&dialog, 0);
  boxes.answers = {BoxAnswer::Yes};
  click(&dialog, "deleteParagraphButton");
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(lines(&dialog).isEmpty());
  for (const char* name : selectionButtons) EXPECT_FALSE(enabled(&dialog, name)) << name;
}

TEST_F(EditScriptTest, DoubleClickOpensTheKindsDialog) {
  ParagraphList list;
  addParagraph(list, kTranslateKind, "A");
  addParagraph(list, kEditKind, "E");
  ParagraphsDialog dialog(list, options);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  selectLine(&dialog, 1);
  auto* view = control<QListWidget>(&dialog, "paragraphList");
  bool opened = false;
  whenShown("editDefinitionDialog", [&](QDialog* edit) {
    opened = true;
    EXPECT_EQ(control<QLabel>(edit, "paragraphName")->text(), "E");
    click(edit, "returnButton");
  });
  // A double click on row 1 opens the dialog for that row's kind, here the edit-definition dialog,
  // showing the paragraph's name.
  const QPoint line = view->visualItemRect(view->item(1)).center();
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, line);
  EXPECT_TRUE(opened);
}

// Renaming neither checks for duplicates nor follows references; an empty
// name is refused.
TEST_F(EditScriptTest, RenameTakesAnyNonEmptyName) {
  ParagraphList list;
  addParagraph(list, kTranslateKind, "A");
  addParagraph(list, kTranslateKind, "B");
  ParagraphsDialog dialog(list, options);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  selectLine(&dialog, 1);
  whenShown("renameParagraphDialog", [&](QDialog* rename) {
    EXPECT_EQ(rename->windowTitle(), "Change Pragraph name");
    EXPECT_EQ(control<QLabel>(rename, "note")->text(),
              "Note: references to the original name are NOT automatically updated. You have "
              "to do this by hand.");
    // An empty name and a name of blanks give different messages, and each keeps the rename dialog
    // open.
    typeInto(rename, "nameEdit", "");
    click(rename, "okButton");
    EXPECT_TRUE(rename->isVisible());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Missing paragraph name");
    typeInto(rename, "nameEdit", "  ");
    click(rename, "okButton");
    EXPECT_TRUE(rename->isVisible());
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, "Paragraph name consists of blanks only");
    EXPECT_EQ(boxes.boxes[1].caption, "ERROR");
    // A, which is already used by row 0, is accepted without any check, so both rows end up named
    // A.
    typeInto(rename, "nameEdit", "A");
    click(rename, "okButton");
  });
  click(&dialog, "renameParagraphButton");
  EXPECT_EQ(list.paragraphs.back().name, "A");
  EXPECT_EQ(lines(&dialog), QStringList({"TRANSLATETABLE:   A", "TRANSLATETABLE:   A"}));
  // After a rename, the renamed row stays selected.
  EXPECT_TRUE(control<QListWidget>(&dialog, "paragraphList")->item(1)->isSelected());
}

TEST_F(EditScriptTest, NewParagraphDialogStates) {
  {
    ParagraphList empty;
    // With no paragraphs there is nothing to copy, so the contents choices are disabled and the
    // new paragraph can only be empty.
    NewParagraphDialog dialog(empty);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Create New Paragraph");
    auto* kinds = control<QComboBox>(&dialog, "kindCombo");
    QStringList kindTexts;
    for (int i = 0; i < kinds->count(); ++i) kindTexts << kinds->itemText(i);
    EXPECT_EQ(kindTexts, QStringList({"COPYDEFINITION", "TRANSLATETABLE", "EDITDEFINITION",
                                      "TIMERDEFINITION", "LOCKDEFINITION"}));
    EXPECT_EQ(kinds->currentIndex(), 0);
    EXPECT_TRUE(control<QRadioButton>(&dialog, "emptyRadio")->isChecked());
    for (const char* name :
         {"contentsGroup", "emptyRadio", "copyRadio", "sourceCombo", "createButton"}) {
      EXPECT_FALSE(enabled(&dialog, name)) << name;
    }
    // Create is enabled exactly while the name field holds text.
    typeInto(&dialog, "nameEdit", "X");
    EXPECT_TRUE(enabled(&dialog, "createButton"));
    typeInto(&dialog, "nameEdit", "");
    EXPECT_FALSE(enabled(&dialog, "createButton"));
  }

  ParagraphList list;
  // Added in the order zeta, Alpha, beta; the source list below shows them sorted ignoring case.
  for (const char* name : {"zeta", "Alpha", "beta"}) addParagraph(list, kTimerKind, name);
  addParagraph(list, kTranslateKind, "T");
  NewParagraphDialog dialog(list);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(enabled(&dialog, "contentsGroup"));
  auto* sources = control<QComboBox>(&dialog, "sourceCombo");
  // The source list is enabled only while copying is chosen and the chosen kind has paragraphs.
  EXPECT_FALSE(sources->isEnabled());
  control<QRadioButton>(&dialog, "copyRadio")->setChecked(true);
  auto* kinds = control<QComboBox>(&dialog, "kindCombo");
  kinds->setCurrentIndex(kinds->findText("TIMERDEFINITION"));
  EXPECT_TRUE(sources->isEnabled());
  QStringList names;
  for (int i = 0; i < sources->count(); ++i) names << sources->itemText(i);
  EXPECT_EQ(names, QStringList({"Alpha", "beta", "zeta"}));
  EXPECT_EQ(sources->currentIndex(), 0);
  // A kind without paragraphs: nothing to copy, the new one is empty.
  kinds->setCurrentIndex(kinds->findText("LOCKDEFINITION"));
  EXPECT_EQ(sources->count(), 0);
  control<QRadioButton>(&dialog, "emptyRadio")->setChecked(true);
  EXPECT_FALSE(sources->isEnabled());

  // A name used by any kind is refused; so is one the script cannot hold.
  const std::pair<QString, const char*> refused[] = {
      {"T", "Paragraph name already exists in script file"},
      {"   ", "Paragraph name consists of blanks only"},
      {"it's \"quoted\"", nullptr},
  };
  for (const auto& [name, message] : refused) {
    boxes.boxes.clear();
    typeInto(&dialog, "nameEdit", name);
    click(&dialog, "createButton");
    // Each refused name keeps the dialog open and shows exactly one box.
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    if (message) {
      EXPECT_EQ(boxes.boxes[0].text, message);
      EXPECT_EQ(boxes.boxes[0].caption, "ERROR");
    }
  }
  control<QRadioButton>(&dialog, "copyRadio")->setChecked(true);
  kinds->setCurrentIndex(kinds->findText("TIMERDEFINITION"));
  sources->setCurrentIndex(sources->findText("beta"));
  typeInto(&dialog, "nameEdit", "gamma");
  // Return in the name field accepts the dialog like Create, and the accepted values are the name,
  // the timer kind and beta as the source.
  QTest::keyClick(control<QWidget>(&dialog, "nameEdit"), Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.name(), "gamma");
  EXPECT_EQ(dialog.kind()->kind, kTimerKind);
  ASSERT_NE(dialog.source(), nullptr);
  EXPECT_EQ(dialog.source()->name, "beta");
}

// A script written by hand with every paragraph kind comes through an edit
// without a change to what the program loads from it.
TEST_F(EditScriptTest, AnOpenedScriptIsSavedToTheSameDefinitions) {
  const std::string script = file("hand.txt");
  // Covers each kind with hand-written syntax: quoted and unquoted values, a hex character, a text
  // containing the other quote character, EVERY and DAYS, retries and a lock.
  writeFile(script,
            "* nightly\n"
            "COPYDEFINITION: ORDERS\n"
            "  FROM src TABLE=orders INACTIVE=YES LOCK=GATE\n"
            "  TO dst TABLE=orders_copy\n"
            "  COPY id KEY=YES\n"
            "  AUTORUN NIGHTLY\n"
            "TRANSLATETABLE: T\n  TRANS X'0D' TO=' '\n"
            "EDITDEFINITION: E\n  CODED 17\n  CHANGE 'a b' TO=\"c'd\"\n"
            "TIMERDEFINITION: NIGHTLY\n  START 2026-01-02 TIME=01:00 EVERY=1-00:00 DAYS=YYYYYNN\n"
            "  RETRY 3 INTERVAL=00:05\n"
            "LOCKDEFINITION: GATE\n  SOURCE dsn SELECT='SELECT 1' USERID=u\n  ACCEPT C VALUE=1\n");
  options.SetText(options.Find("ScriptFile"), script);
  ParagraphList before;
  {
    ScriptModel model(log);
    ASSERT_TRUE(loadModel(script, model, &before)) << logText();
  }
  EditScriptDialog dialog(options);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  whenShown("paragraphsDialog", [](QDialog* paragraphs) {
    // INACTIVE=YES on FROM shows as " (Inactive)" on the copy paragraph's line.
    EXPECT_EQ(lines(paragraphs).first(), "COPYDEFINITION:   ORDERS (Inactive)");
    // Every dialog opened and closed with its accepting button.
    const std::pair<int, const char*> open[] = {
        {1, "translateDialog"}, {2, "editDefinitionDialog"}, {3, "timerDialog"}, {4, "lockDialog"}};
    for (const auto& [row, name] : open) {
      selectLine(paragraphs, row);
      whenShown(name, [](QDialog* kind) {
        // The lock dialog accepts with okButton and the other kinds with returnButton, so
        // whichever of the two exists is clicked.
        QPushButton* accept = kind->findChild<QPushButton*>("okButton");
        if (!accept) accept = kind->findChild<QPushButton*>("returnButton");
        QTest::mouseClick(accept, Qt::LeftButton);
      });
      click(paragraphs, "editParagraphButton");
    }
    click(paragraphs, "returnButton");
  });
  click(&dialog, "editScriptButton");
  click(&dialog, "saveScriptButton");
  ASSERT_FALSE(dialog.isVisible());

  ScriptModel model(log);
  ParagraphList after;
  ASSERT_TRUE(loadModel(script, model, &after)) << logText() << readFile(script);
  std::ostringstream a, b;
  before.Write(a);
  after.Write(b);
  // Written by the same writer, the paragraphs parsed before and after the edit must give the same
  // text.
  EXPECT_EQ(b.str(), a.str());
}

}  // namespace
}  // namespace kestrel::test
