// The keyboard in every dialog of the script editor: each Alt+letter reaches
// exactly one control (a letter used twice only moves the focus between its
// controls, and a label's letter without a buddy reaches nothing), Alt+letter
// presses the button that carries it, and Esc leaves every dialog without
// storing anything.

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <functional>
#include <map>
#include <sstream>

#include "base/message_log.h"
#include "editor/column_dialogs.h"
#include "editor/copy_definition_dialogs.h"
#include "editor/edit_definition_dialog.h"
#include "editor/edit_script_dialog.h"
#include "editor/lock_dialog.h"
#include "editor/paragraph_dialogs.h"
#include "editor/timer_dialog.h"
#include "editor/translate_dialog.h"
#include "editor_fixture.h"
#include "odbc/odbc.h"
#include "odbc_test_folder.h"

namespace kestrel::test {
namespace {

namespace c = command_id;
namespace k = keyword_id;

// The letter after the first single "&" of a text ("&&" is a plain "&"), in
// lower case; a null character when there is none.
QChar mnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return {};
}

// Every letter of the dialog with the texts that carry it, and the texts of
// labels whose letter reaches no control.
struct Letters {
  std::map<QChar, QStringList> carriers;
  QStringList withoutBuddy;
};

Letters lettersOf(QDialog& dialog) {
  Letters letters;
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      text = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      text = label->text();
      if (!mnemonicOf(text).isNull() && !label->buddy()) letters.withoutBuddy << text;
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      text = group->title();
    }
    const QChar letter = mnemonicOf(text);
    if (!letter.isNull()) letters.carriers[letter] << text;
  }
  return letters;
}

class DialogKeysTest : public EditorTest {
 protected:
  DialogKeysTest() {
    setProgramLog(&log);
    odbcEnvironment().open(true);
    // A paragraph of every kind, each with its commands, so that every
    // control a dialog can show is there and enabled.
    copy = &addParagraph(list, kCopyKind, "COPY");
    Command* from = copy->AddCommand(copy->entry->findCommand(c::From), "SRC");
    from->SetText(k::Table, "T");
    Command* to = copy->AddCommand(copy->entry->findCommand(c::To), "DST");
    to->SetText(k::Table, "U");
    copy->AddCommand(copy->entry->findCommand(c::Copy), "K");
    copy->AddCommand(copy->entry->findCommand(c::Set), "S");
    translate = &addParagraph(list, kTranslateKind, "TRANS");
    edit = &addParagraph(list, kEditKind, "EDIT");
    timer = &addParagraph(list, kTimerKind, "TIMER");
    lock = &addParagraph(list, kLockKind, "LOCK");
  }
  ~DialogKeysTest() override {
    odbcEnvironment().close();
    setProgramLog(nullptr);
  }

  // Every dialog of the editor, made on the paragraphs above.
  std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> dialogs() {
    return {
        {"Edit KESTREL script", [&] { return std::make_unique<EditScriptDialog>(options); }},
        {"KESTREL script paragraphs",
         [&] { return std::make_unique<ParagraphsDialog>(list, options); }},
        {"Create New Paragraph", [&] { return std::make_unique<NewParagraphDialog>(list); }},
        {"Change Pragraph name", [&] { return std::make_unique<RenameParagraphDialog>("A"); }},
        {"Copy definition",
         [&] { return std::make_unique<CopyDefinitionDialog>(list, *copy, options); }},
        {"Copy FROM definition",
         [&] { return std::make_unique<CopyEndpointDialog>(*copy, c::From, options); }},
        {"Copy TO definitions",
         [&] { return std::make_unique<CopyEndpointDialog>(*copy, c::To, options); }},
        {"Browse ODBC definitions",
         [&] { return std::make_unique<BrowseOdbcDialog>(options, "SRC", "", ""); }},
        {"FROM select sql statement",
         [&] { return std::make_unique<SelectStatementDialog>("SELECT 1"); }},
        {"Copy column definitions",
         [&] { return std::make_unique<CopyColumnsDialog>(list, *copy); }},
        {"Set constant output columns", [&] { return std::make_unique<SetColumnsDialog>(*copy); }},
        {"Translate definition", [&] { return std::make_unique<TranslateDialog>(*translate); }},
        {"Edit definition", [&] { return std::make_unique<EditDefinitionDialog>(*edit); }},
        {"Timer definition", [&] { return std::make_unique<TimerDialog>(*timer); }},
        {"Processing Lock definition",
         [&] { return std::make_unique<LockDialog>(*lock, options); }},
    };
  }

  // The paragraphs as the writer writes them.
  std::string image() const {
    std::ostringstream out;
    EXPECT_TRUE(list.Write(out));
    return out.str();
  }

  MessageLog log;
  OdbcTestFolder odbc;
  ParagraphList list;
  Paragraph* copy = nullptr;
  Paragraph* translate = nullptr;
  Paragraph* edit = nullptr;
  Paragraph* timer = nullptr;
  Paragraph* lock = nullptr;
};

TEST_F(DialogKeysTest, EveryLetterOfEveryDialogReachesOneControl) {
  for (const auto& [title, make] : dialogs()) {
    std::unique_ptr<QDialog> dialog = make();
    EXPECT_EQ(dialog->windowTitle(), title);
    const Letters letters = lettersOf(*dialog);
    for (const auto& [letter, texts] : letters.carriers) {
      EXPECT_EQ(texts.size(), 1) << title << ": Alt+" << QString(letter).toStdString()
                                 << " is carried by " << texts.join(", ").toStdString();
    }
    EXPECT_TRUE(letters.withoutBuddy.isEmpty())
        << title << ": the letter of " << letters.withoutBuddy.join(", ").toStdString()
        << " reaches no control";
  }
}

// The letters that only moved the focus before: each now presses its button.
TEST_F(DialogKeysTest, AltLetterPressesTheButtonThatCarriesIt) {
  struct Case {
    const char* title;
    Qt::Key key;
    const char* button;
  };
  const Case cases[] = {
      {"Copy FROM definition", Qt::Key_R, "returnButton"},
      {"Browse ODBC definitions", Qt::Key_Y, "okButton"},
      {"Copy column definitions", Qt::Key_A, "addButton"},
      {"Copy column definitions", Qt::Key_S, "selectAllButton"},
  };
  for (const Case& c : cases) {
    for (const auto& [title, make] : dialogs()) {
      if (std::string(title) != c.title) continue;
      std::unique_ptr<QDialog> dialog = make();
      dialog->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
      // A letter is a shortcut of the active window.
      dialog->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
      auto* button = control<QPushButton>(dialog.get(), c.button);
      ASSERT_NE(button, nullptr);
      // Enabled for the press: the states are not under test here.
      button->setEnabled(true);
      QSignalSpy pressed(button, &QAbstractButton::clicked);
      QTest::keyClick(dialog.get(), c.key, Qt::AltModifier);
      // A letter presses its button as a click does, after a short animation.
      QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 2000);
      if (pressed.count() != 1) ADD_FAILURE() << c.title << ": " << c.button;
      dialog->close();
    }
  }
}

TEST_F(DialogKeysTest, TabReachesTheColumnCombosRightAfterTheColumnFields) {
  CopyColumnsDialog dialog(list, *copy);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QStringList visited;
  control<QWidget>(&dialog, "fromColumnCombo")->setFocus();
  for (int i = 0; i < 5; ++i) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // An editable combo box hands the focus to its unnamed line edit.
    while (focused->objectName().isEmpty() && focused->parentWidget()) {
      focused = focused->parentWidget();
    }
    visited << focused->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(visited.join(' ').toStdString(),
            "fromColumnCombo toColumnCombo translateCombo editCombo keyCheck");
}

// Esc after a change in each field-editing dialog: the paragraph is as it
// was (the lock dialog's Cancel is disabled with a complete definition, and
// OK was its only way out).
TEST_F(DialogKeysTest, EscLeavesEveryDialogWithoutStoringAnything) {
  Command* source = lock->AddCommand(lock->entry->findCommand(c::Source), "SRC");
  source->SetText(k::Select, "SELECT STATE FROM LOCKS");
  Command* accept = lock->AddCommand(lock->entry->findCommand(c::Accept), "STATE");
  accept->AddKeywordValue(accept->entry->findKeyword(k::Value), "0");
  Command* coded = edit->AddCommand(edit->entry->findCommand(c::Coded), "4711");
  ASSERT_NE(coded, nullptr);
  options.SetText(options.Find("LockSource"), "stored");
  const std::string before = image();

  struct Change {
    const char* title;
    std::function<void(QDialog*)> change;
  };
  const Change changes[] = {
      {"Processing Lock definition", [](QDialog* d) { typeInto(d, "columnValueEdit", "1"); }},
      {"Edit definition",
       [](QDialog* d) { control<QAbstractButton>(d, "encryptCheck")->setChecked(false); }},
      {"Timer definition", [](QDialog* d) { typeInto(d, "startTimeEdit", "12:00"); }},
      {"Copy definition",
       [](QDialog* d) { control<QAbstractButton>(d, "inactiveCheck")->setChecked(true); }},
      {"Copy FROM definition", [](QDialog* d) { typeInto(d, "tableEdit", "OTHER"); }},
      {"Copy TO definitions", [](QDialog* d) { typeInto(d, "tableEdit", "OTHER"); }},
  };
  for (const Change& change : changes) {
    for (const auto& [title, make] : dialogs()) {
      if (std::string(title) != change.title) continue;
      std::unique_ptr<QDialog> dialog = make();
      dialog->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
      change.change(dialog.get());
      QTest::keyClick(dialog.get(), Qt::Key_Escape);
      EXPECT_FALSE(dialog->isVisible()) << title << " stays open on Esc";
      EXPECT_EQ(dialog->result(), QDialog::Rejected) << title;
      EXPECT_EQ(image(), before) << title << " stored on Esc";
    }
  }
  EXPECT_EQ(options.text("LockSource"), "stored");
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
}  // namespace kestrel::test
