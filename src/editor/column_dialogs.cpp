/*
 * Edits the COPY and SET column commands of one paragraph through two modal dialogs built on a
 * shared base. The base owns the list of command lines, the Add, Update, Delete, Select all and
 * Get definitions buttons and the ODBC fetch, and calls hooks each derived dialog supplies for
 * line text, loading and storing fields, duplicate rules, questions and fetching. Each derived
 * constructor sets column_ and builds its own widgets before calling start(), which wires the
 * signals, fills the list and sets the button states. Each action changes the paragraph's commands
 * at once, and after an Update the list is rebuilt from them.
 */
#include "editor/column_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "base/platform.h"
#include "editor/editor_support.h"
#include "odbc/odbc.h"
#include "script/script_writer.h"

namespace kestrel {

namespace c = command_id;
namespace k = keyword_id;

namespace {

// The leading decimal number of a FORMAT value; 0 when it has none.
int leadingWidth(const std::string& value) {
  // Digits add up until the first non-digit, capped at 99999 like the width validator: "12ZI"
  // gives 12, "ZI" gives 0, and a long run of digits stays at 99999 instead of overflowing.
  int width = 0;
  for (char ch : value) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) break;
    width = std::min(width * 10 + (ch - '0'), 99999);
  }
  return width;
}

QComboBox* columnCombo(const char* objectName, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(objectName);
  // Editable without insertion, so a typed name is never added to the list of fetched names.
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  // A typed name stays as typed; the fetched names are chosen from the list.
  combo->setCompleter(nullptr);
  combo->setMinimumWidth(180);
  return combo;
}

QCheckBox* checkBox(const QString& text, const char* objectName, QWidget* parent) {
  auto* check = new QCheckBox(text, parent);
  check->setObjectName(objectName);
  return check;
}

// A framed label whose table name can be selected and copied but not edited.
QLabel* tableName(const std::string& text, const char* objectName, QWidget* parent) {
  auto* label = new QLabel(qtText(text), parent);
  label->setObjectName(objectName);
  label->setFrameShape(QFrame::StyledPanel);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

// Builds a COPY list line: the source column, " -> target" when TO is set, then the set flags and
// the present valued keywords in parentheses. A command for A with To B, Key and Format 5I reads
// "A -> B (Key,Format=5I)".
std::string copyColumnLineText(const Command& command) {
  std::string text = command.argument;
  const std::string to = command.GetText(k::To);
  if (!to.empty()) text += " -> " + to;
  std::vector<std::string> options;
  const std::pair<int, const char*> flags[] = {{k::Key, "Key"},
                                               {k::Log, "Log"},
                                               {k::Hex, "Hex"},
                                               {k::LeftTrim, "Lefttrim"},
                                               {k::Unchanged, "Unghg"}};
  for (const auto& [keyword, name] : flags) {
    if (command.GetFlag(keyword, false)) options.emplace_back(name);
  }
  const std::pair<int, const char*> values[] = {
      {k::Trans, "Trans="}, {k::Edit, "Edit="}, {k::Format, "Format="}};
  for (const auto& [keyword, name] : values) {
    // A valued keyword is listed whenever Find reports it present, whatever its text.
    if (command.Find(keyword)) options.push_back(name + command.GetText(keyword));
  }
  // The first option opens the parenthesis and later ones are joined by commas; the closing
  // parenthesis is added only when there was at least one.
  for (std::size_t i = 0; i < options.size(); ++i) text += (i == 0 ? " (" : ",") + options[i];
  if (!options.empty()) text += ")";
  return text;
}

std::string setColumnLineText(const Command& command) {
  // With CurrentDate set the line shows the date placeholder and no Value text; otherwise the
  // constant appears in double quotes.
  if (command.GetFlag(k::CurrentDate, false)) return command.argument + " = <yyyy-mm-dd>";
  return command.argument + " = \"" + command.GetText(k::Value) + "\"";
}

// Width 8 with leading zeroes gives "8ZI" and without gives "8I"; a width of 0 or less gives empty
// text. leadingWidth and the Z test in loadFields read these texts back.
std::string formatValue(int width, bool leadingZeroes) {
  if (width <= 0) return {};
  return std::to_string(width) + (leadingZeroes ? "Z" : "") + "I";
}

// ---------------------------------------------------------------------------
// What both dialogs share

ColumnListDialog::ColumnListDialog(Paragraph& paragraph, int commandId, QWidget* parent)
    : QDialog(parent), paragraph_(paragraph), commandId_(commandId) {
  // Only the shared widgets are made here; column_ is left to the derived constructor, which lays
  // everything out and then calls start().
  setModal(true);
  const bool set = commandId == c::Set;
  targetName_ = tableName(paragraph.TableLabel(c::To), "toName", this);
  getDefinitions_ = dialogButton("&Get ODBC definitions", "getDefinitionsButton", this);
  list_ = new QListWidget(this);
  list_->setObjectName("columnList");
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setMinimumSize(320, 160);
  add_ = dialogButton("&Add one column", "addButton", this);
  update_ = dialogButton("&Update current column", "updateButton", this);
  // The delete buttons get different mnemonics in the two dialogs: D and E in the Set dialog, C
  // and D in the Copy dialog.
  deleteCurrent_ = dialogButton(set ? "&Delete current column" : "Delete &current column",
                                "deleteCurrentButton", this);
  selectAll_ = dialogButton("&Select all columns", "selectAllButton", this);
  deleteAll_ =
      dialogButton(set ? "D&elete all columns" : "&Delete all columns", "deleteAllButton", this);
  return_ = dialogButton("&Return", "returnButton", this);
  // Return is the default button, so Enter closes the dialog.
  return_->setDefault(true);
}

// Must run after the derived constructor has set column_, which is connected here. updateStates
// also reaches the derived updateOwnStates, whose widgets must already exist.
void ColumnListDialog::start() {
  connect(getDefinitions_, &QPushButton::clicked, this, [this] { fetch(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { lineSelected(); });
  connect(column_, &QComboBox::currentTextChanged, this, [this] { updateStates(); });
  connect(add_, &QPushButton::clicked, this, [this] { add(); });
  connect(update_, &QPushButton::clicked, this, [this] {
    // Update writes only while its button is enabled, that is, while the selected line names the
    // typed column.
    if (update_->isEnabled()) updateSelected();
  });
  connect(deleteCurrent_, &QPushButton::clicked, this, [this] { deleteCurrent(); });
  connect(selectAll_, &QPushButton::clicked, this, [this] { selectAll(); });
  connect(deleteAll_, &QPushButton::clicked, this, [this] { deleteAll(); });
  connect(return_, &QPushButton::clicked, this, &QDialog::accept);
  // The list is filled before updateStates, whose enablings read the list's count and selection.
  fillList();
  updateStates();
  column_->setFocus();
}

// An empty result here disables Add, Update and Delete current.
std::string ColumnListDialog::columnText() const { return scriptText(column_->currentText()); }

// Compares the commands behind the lines, not the line texts; a line without a command is skipped.
bool ColumnListDialog::namedByLine(const std::string& column) const {
  for (int row = 0; row < list_->count(); ++row) {
    const Command* command = commandOf(list_->item(row));
    if (command && command->argument == column) return true;
  }
  return false;
}

// Rebuilds the lines from the paragraph's commands of this dialog's kind, in paragraph order.
// Clearing drops the selection, so callers that need it restore it.
void ColumnListDialog::fillList() {
  list_->clear();
  for (Command& command : paragraph_.commands) {
    if (command.entry->id == commandId_) addCommandLine(list_, command, qtText(lineText(command)));
  }
  setExtent();
}

// extent_ becomes the widest line text in pixels for the dialog font, never less than 10.
void ColumnListDialog::setExtent() {
  const QFontMetrics metrics(font());
  extent_ = 10;
  for (int row = 0; row < list_->count(); ++row)
    extent_ = std::max(extent_, metrics.horizontalAdvance(list_->item(row)->text()));
}

// Add needs a non-empty name that no line uses yet. Update and Delete current need the selected
// line to name exactly the typed column, so typing another name disables them. Select all stays
// enabled while the list has fewer lines than the selectable combo has names, and Get definitions
// only until the first fetch.
void ColumnListDialog::updateStates() {
  const std::string column = columnText();
  add_->setEnabled(!column.empty() && !namedByLine(column));
  const Command* selected = selectedCommand(list_);
  const bool same = selected && !column.empty() && selected->argument == column;
  update_->setEnabled(same);
  deleteCurrent_->setEnabled(same);
  deleteAll_->setEnabled(list_->count() > 0);
  selectAll_->setEnabled(list_->count() < selectableCombo()->count());
  getDefinitions_->setEnabled(!fetched_);
  updateOwnStates();
}

void ColumnListDialog::lineSelected() {
  // An empty selection leaves the fields as they are and only recomputes the states.
  if (const Command* command = selectedCommand(list_)) loadFields(*command);
  updateStates();
}

void ColumnListDialog::add() {
  const std::string column = columnText();
  if (column.empty()) return;
  // The duplicate rule is checked before the name's script text; the Set dialog also refuses a
  // name used by a COPY command.
  const std::string warning = duplicateWarning(column);
  if (!warning.empty()) {
    programMessageBox().show(warning, "Error", BoxIcon::Warning);
    return;
  }
  if (!acceptScriptText(column, "The column name", column_)) return;
  // The command is added first so the new line can point at it; the "---" text is replaced when
  // updateSelected rebuilds the list.
  Command* command = paragraph_.AddCommand(paragraph_.entry->findCommand(commandId_), column);
  QListWidgetItem* item = addCommandLine(list_, *command, "---");
  // The new line is selected without loading its empty command into the
  // fields: Update then writes what the fields hold.
  {
    const QSignalBlocker blocker(list_);
    list_->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
  }
  // If the fields are refused, the new line and its command are removed again, so a failed Add
  // leaves the paragraph as it was.
  if (!updateSelected()) {
    delete item;
    paragraph_.RemoveCommand(command);
    updateStates();
  }
}

// Writes the typed name and the fields into the selected command. The argument is set before
// storeFields and restored when storeFields refuses; both shown storeFields refuse before writing
// anything.
bool ColumnListDialog::updateSelected() {
  Command* command = selectedCommand(list_);
  const std::string column = columnText();
  if (!command || column.empty()) return false;
  if (!acceptScriptText(column, "The column name", column_)) return false;
  const std::string previous = command->argument;
  command->argument = column;
  if (!storeFields(*command)) {
    command->argument = previous;
    return false;
  }
  // The row is kept across fillList, which clears the list. Signals are blocked so the rebuild
  // does not reload the fields halfway, and lineSelected then runs once.
  const int row = list_->currentRow();
  {
    const QSignalBlocker blocker(list_);
    fillList();
    list_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  }
  // Reloading from the stored command shows the values as stored, such as the Format width read
  // back from its text.
  lineSelected();
  return true;
}

void ColumnListDialog::deleteCurrent() {
  const std::string column = columnText();
  // The enabled check limits deletion to the case where the selected line names the typed column.
  if (column.empty() || !deleteCurrent_->isEnabled()) return;
  if (programMessageBox().ask(deleteQuestion(column), "Delete", BoxIcon::Question,
                              BoxButtons::YesNo) != BoxAnswer::Yes) {
    return;
  }
  // The command is found by name in the paragraph, and its row is then found by pointer in the
  // list.
  Command* command = paragraph_.FindCommand(commandId_, &column);
  if (!command) return;
  int row = 0;
  while (row < list_->count() && commandOf(list_->item(row)) != command) ++row;
  // If no line holds the command, row ends at count, takeItem returns null and the delete does
  // nothing.
  paragraph_.RemoveCommand(command);
  {
    const QSignalBlocker blocker(list_);
    delete list_->takeItem(row);
    list_->clearSelection();
  }
  setExtent();
  // The line above the removed one is selected next; the selection signal loads its fields and
  // updates the states. Removing the first line leaves nothing selected, so the states are updated
  // directly.
  if (row > 0) {
    list_->setCurrentRow(row - 1, QItemSelectionModel::ClearAndSelect);
  } else {
    updateStates();
  }
}

// Adds a command for each selectable fetched column that this dialog's rule does not already count
// as named, in the fetched order.
void ColumnListDialog::selectAll() {
  if (!selectAll_->isEnabled()) return;
  for (const CatalogColumn& column : selectableColumns()) {
    // A name the script cannot hold is left for the user to see and type.
    if (alreadyNamed(column.name) || !representableInScript(column.name)) continue;
    Command* command =
        paragraph_.AddCommand(paragraph_.entry->findCommand(commandId_), column.name);
    // These lines get their real text at once, without going through the fields.
    addCommandLine(list_, *command, qtText(lineText(*command)));
  }
  setExtent();
  updateStates();
}

void ColumnListDialog::deleteAll() {
  // Asks only when a command of this kind exists. The loop then removes one command at a time
  // until none is found, so commands of the other kind stay.
  if (!paragraph_.FindCommand(commandId_)) return;
  if (programMessageBox().ask(deleteAllQuestion(), "Delete", BoxIcon::Question,
                              BoxButtons::YesNo) != BoxAnswer::Yes) {
    return;
  }
  while (Command* command = paragraph_.FindCommand(commandId_)) paragraph_.RemoveCommand(command);
  {
    // Signals are blocked so clearing does not trigger lineSelected on a vanishing selection.
    const QSignalBlocker blocker(list_);
    list_->clear();
  }
  setExtent();
  updateStates();
}

void ColumnListDialog::fetch() {
  if (fetched_) return;
  fetchDefinitions();
  // fetched_ is set even after an ODBC error, so Get definitions is offered only once per dialog.
  fetched_ = true;
  updateStates();
}

// Reads one endpoint's column definitions through ODBC and puts their names in combo; a null
// command does nothing. With allowSelect and a SELECT text the columns come from that statement,
// otherwise from the catalog entry for qualifier, creator and table.
void ColumnListDialog::fetchSide(const Command* command, bool allowSelect,
                                 std::vector<CatalogColumn>& columns, QComboBox* combo) {
  if (!command) return;
  WaitCursor wait;
  const CatalogSource source{command->argument, command->GetText(k::Userid),
                             command->GetText(k::Password)};
  const std::string select = allowSelect ? command->GetText(k::Select) : std::string();
  Catalog catalog(odbcEnvironment());
  std::vector<CatalogColumn> found;
  const bool fetched = select.empty() ? catalog.columns(source, command->GetText(k::Qualifier),
                                                        command->GetText(k::Creator),
                                                        command->GetText(k::Table), found)
                                      : catalog.selectColumns(source, select, found);
  // The wait cursor ends before the error box; columns and the combo keep what they held.
  if (!fetched) {
    wait.end();
    showOdbcError(catalog.lastError());
    return;
  }
  columns = std::move(found);
  // The typed text is kept across clear(). With the index at -1 no fetched name replaces it, and
  // the blocked signals leave updateStates to the caller.
  const QString text = combo->currentText();
  {
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const CatalogColumn& column : columns) {
      combo->addItem(qtText(column.name));
      QString tip = QString("Precision %1, scale %2").arg(column.precision).arg(column.scale);
      if (!column.remarks.empty()) tip += "\n" + qtText(column.remarks);
      // count() - 1 is the item just added.
      combo->setItemData(combo->count() - 1, tip, Qt::ToolTipRole);
    }
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
  }
}

// ---------------------------------------------------------------------------
// Copy column definitions

CopyColumnsDialog::CopyColumnsDialog(ParagraphList& paragraphs, Paragraph& paragraph,
                                     QWidget* parent)
    : ColumnListDialog(paragraph, c::Copy, parent) {
  setObjectName("copyColumnsDialog");
  setWindowTitle("Copy column definitions");

  auto* sourceName = tableName(paragraph.TableLabel(c::From), "fromName", this);
  // Here column_ holds the source column, which becomes the command's argument, and target_ the TO
  // column.
  column_ = columnCombo("fromColumnCombo", this);
  target_ = columnCombo("toColumnCombo", this);
  // Made in the order they stand (the two combos above the checks), which
  // is the order Tab visits them.
  translate_ = new QComboBox(this);
  translate_->setObjectName("translateCombo");
  translateLabel_ = new QLabel("Optional translate ta&ble:", this);
  translateLabel_->setBuddy(translate_);
  edit_ = new QComboBox(this);
  edit_->setObjectName("editCombo");
  editLabel_ = new QLabel("Optional &edit operations:", this);
  editLabel_->setBuddy(edit_);
  key_ = checkBox("This is a &KEY column", "keyCheck", this);
  log_ = checkBox("&Log changes to this column", "logCheck", this);
  hex_ = checkBox("Log characters in &HEX format", "hexCheck", this);
  trim_ = checkBox("&Trim trailing spaces", "trimCheck", this);
  unchanged_ = checkBox("&Never update this column once inserted", "unchangedCheck", this);
  format_ = checkBox("&Format integer columns:", "formatCheck", this);
  width_ = new QLineEdit(this);
  width_->setObjectName("widthEdit");
  // Widths run from 0 to 99999, the same cap leadingWidth applies.
  width_->setValidator(new QIntValidator(0, 99999, width_));
  width_->setMaximumWidth(60);
  zeroes_ = checkBox("Leading &zeroes", "zeroesCheck", this);

  auto* names = new QGridLayout;
  names->addWidget(new QLabel("Source table:", this), 0, 0);
  names->addWidget(sourceName, 0, 1);
  names->addWidget(new QLabel("Target table:", this), 1, 0);
  names->addWidget(targetName_, 1, 1);
  // The button spans both table rows and is centred between them.
  names->addWidget(getDefinitions_, 0, 2, 2, 1, Qt::AlignVCenter);
  names->setColumnStretch(1, 1);

  auto* fields = new QGridLayout;
  auto* fromLabel = new QLabel("Copy fr&om column:", this);
  fromLabel->setBuddy(column_);
  auto* toLabel = new QLabel("Copy to colu&mn:", this);
  toLabel->setBuddy(target_);
  fields->addWidget(fromLabel, 0, 0);
  fields->addWidget(column_, 0, 1);
  fields->addWidget(toLabel, 1, 0);
  fields->addWidget(target_, 1, 1);
  fields->addWidget(translateLabel_, 2, 0);
  fields->addWidget(translate_, 2, 1);
  fields->addWidget(editLabel_, 3, 0);
  fields->addWidget(edit_, 3, 1);
  fields->setColumnStretch(1, 1);
  auto* checks = new QVBoxLayout;
  for (QCheckBox* check : {key_, log_, hex_, trim_, unchanged_}) checks->addWidget(check);
  auto* format = new QHBoxLayout;
  format->addWidget(format_);
  auto* widthLabel = new QLabel("&Width:", this);
  widthLabel->setBuddy(width_);
  format->addWidget(widthLabel);
  format->addWidget(width_);
  format->addWidget(zeroes_);
  format->addStretch();
  checks->addLayout(format);

  auto* entry = new QGroupBox("Current column", this);
  auto* entryLayout = new QVBoxLayout(entry);
  entryLayout->addLayout(fields);
  entryLayout->addLayout(checks);
  auto* entryButtons = new QHBoxLayout;
  entryButtons->addWidget(add_);
  entryButtons->addWidget(update_);
  entryButtons->addWidget(deleteCurrent_);
  entryLayout->addLayout(entryButtons);

  auto* bulk = new QHBoxLayout;
  bulk->addWidget(selectAll_);
  bulk->addWidget(deleteAll_);
  auto* left = new QVBoxLayout;
  left->addWidget(list_, 1);
  left->addLayout(bulk);
  auto* middle = new QHBoxLayout;
  middle->addLayout(left, 1);
  middle->addWidget(entry);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(return_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(names);
  layout->addLayout(middle, 1);
  layout->addLayout(buttons);

  // The code treats index 0 of these combos as no paragraph: storeFields writes empty text for it,
  // and updateOwnStates needs a count above 1.
  fillParagraphCombo(edit_, paragraphs, kEditKind);
  fillParagraphCombo(translate_, paragraphs, kTranslateKind);
  // Log decides whether HEX is enabled, so toggling it recomputes the states; target_ changes are
  // watched as well.
  connect(log_, &QCheckBox::toggled, this, [this] { updateStates(); });
  connect(target_, &QComboBox::currentTextChanged, this, [this] { updateStates(); });
  // start() comes last, after every widget it connects or enables exists.
  start();
}

std::string CopyColumnsDialog::lineText(const Command& command) const {
  return copyColumnLineText(command);
}

void CopyColumnsDialog::loadFields(const Command& command) {
  column_->setEditText(qtText(command.argument));
  target_->setEditText(qtText(command.GetText(k::To)));
  selectParagraphEntry(edit_, command.GetText(k::Edit));
  selectParagraphEntry(translate_, command.GetText(k::Trans));
  key_->setChecked(command.GetFlag(k::Key, false));
  log_->setChecked(command.GetFlag(k::Log, false));
  hex_->setChecked(command.GetFlag(k::Hex, false));
  trim_->setChecked(command.GetFlag(k::LeftTrim, false));
  unchanged_->setChecked(command.GetFlag(k::Unchanged, false));
  // A present FORMAT checks the box and splits its text: "6ZI" gives width 6 and leading zeroes,
  // since any Z in either case counts.
  if (const KeywordValue* value = command.Find(k::Format)) {
    format_->setChecked(true);
    width_->setText(QString::number(leadingWidth(value->value)));
    zeroes_->setChecked(qtText(value->value).toUpper().contains('Z'));
  } else {
    format_->setChecked(false);
    width_->clear();
    zeroes_->setChecked(false);
  }
}

bool CopyColumnsDialog::storeFields(Command& command) {
  const std::string target = scriptText(target_->currentText());
  // Only the target name can refuse, and it does so before anything is written into the command.
  if (!acceptScriptText(target, "The target column name", target_)) return false;
  command.SetText(k::To, target);
  // Index 0 writes an empty text for the translate table.
  command.SetText(k::Trans,
                  translate_->currentIndex() > 0 ? scriptText(translate_->currentText()) : "");
  command.SetText(k::Edit, edit_->currentIndex() > 0 ? scriptText(edit_->currentText()) : "");
  command.SetFlag(k::Log, log_->isChecked(), false);
  command.SetFlag(k::Hex, hex_->isChecked(), false);
  command.SetFlag(k::Key, key_->isChecked(), false);
  command.SetFlag(k::LeftTrim, trim_->isChecked(), false);
  command.SetFlag(k::Unchanged, unchanged_->isChecked(), false);
  // An unchecked Format writes empty text. A blank width reads as 0 through toInt, and formatValue
  // turns 0 into empty text as well.
  command.SetText(k::Format, format_->isChecked()
                                 ? formatValue(width_->text().toInt(), zeroes_->isChecked())
                                 : std::string());
  return true;
}

std::string CopyColumnsDialog::duplicateWarning(const std::string& column) const {
  // Only COPY commands count here: the same source column may not be copied twice.
  if (paragraph_.FindCommand(c::Copy, &column)) return "From column '" + column + "' already used";
  return {};
}

bool CopyColumnsDialog::alreadyNamed(const std::string& column) const {
  return paragraph_.FindCommand(c::Copy, &column) != nullptr;
}

std::string CopyColumnsDialog::deleteQuestion(const std::string& column) const {
  return "Do you really want to delete copy column '" + column + "' ?";
}

std::string CopyColumnsDialog::deleteAllQuestion() const {
  return "Do you really want to delete all copy columns ?";
}

void CopyColumnsDialog::fetchDefinitions() {
  // The SELECT statement is used only for the FROM side; the TO side always comes from the
  // catalog.
  fetchSide(paragraph_.FindCommand(c::From), true, sourceColumns_, column_);
  fetchSide(paragraph_.FindCommand(c::To), false, targetColumns_, target_);
  // When the source field is still empty after the fetch, the first fetched source column is put
  // in.
  if (column_->currentText().isEmpty() && column_->count() > 0)
    column_->setEditText(column_->itemText(0));
}

void CopyColumnsDialog::updateOwnStates() {
  // HEX is enabled only while Log is checked; its own check state is left alone.
  hex_->setEnabled(log_->isChecked());
  // A count above 1 means at least one paragraph besides entry 0.
  const bool edits = edit_->count() > 1;
  editLabel_->setEnabled(edits);
  edit_->setEnabled(edits);
  const bool tables = translate_->count() > 1;
  translateLabel_->setEnabled(tables);
  translate_->setEnabled(tables);
}

// ---------------------------------------------------------------------------
// Set constant output columns

SetColumnsDialog::SetColumnsDialog(Paragraph& paragraph, QWidget* parent)
    : ColumnListDialog(paragraph, c::Set, parent) {
  setObjectName("setColumnsDialog");
  setWindowTitle("Set constant output columns");

  // Here column_ is the target column, since SET names a column of the TO table.
  column_ = columnCombo("toColumnCombo", this);
  currentDate_ = checkBox("Set the column to the date of the last change (yyyy-mm-dd)",
                          "currentDateCheck", this);
  value_ = new QLineEdit(this);
  value_->setObjectName("valueEdit");
  valueLabel_ = new QLabel("Or set the column to this constant value: ", this);
  valueLabel_->setObjectName("valueLabel");
  valueLabel_->setBuddy(value_);

  auto* names = new QHBoxLayout;
  names->addWidget(new QLabel("Target table:", this));
  names->addWidget(targetName_, 1);
  names->addWidget(getDefinitions_);

  auto* entry = new QGroupBox("Current column", this);
  auto* fields = new QGridLayout(entry);
  auto* columnLabel = new QLabel("Set this table &column:", this);
  columnLabel->setBuddy(column_);
  fields->addWidget(columnLabel, 0, 0);
  fields->addWidget(column_, 0, 1);
  fields->addWidget(currentDate_, 1, 0, 1, 2);
  fields->addWidget(valueLabel_, 2, 0);
  fields->addWidget(value_, 2, 1);
  auto* entryButtons = new QHBoxLayout;
  entryButtons->addWidget(add_);
  entryButtons->addWidget(update_);
  entryButtons->addWidget(deleteCurrent_);
  fields->addLayout(entryButtons, 3, 0, 1, 2);
  fields->setColumnStretch(1, 1);

  auto* bulk = new QHBoxLayout;
  bulk->addWidget(selectAll_);
  bulk->addWidget(deleteAll_);
  bulk->addStretch();
  bulk->addWidget(return_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(names);
  layout->addWidget(list_, 1);
  layout->addWidget(entry);
  layout->addLayout(bulk);

  // Toggling CurrentDate enables or disables the constant value, so the states are recomputed.
  connect(currentDate_, &QCheckBox::toggled, this, [this] { updateStates(); });
  start();
}

std::string SetColumnsDialog::lineText(const Command& command) const {
  return setColumnLineText(command);
}

void SetColumnsDialog::loadFields(const Command& command) {
  column_->setEditText(qtText(command.argument));
  value_->setText(qtText(command.GetText(k::Value)));
  currentDate_->setChecked(command.GetFlag(k::CurrentDate, false));
}

bool SetColumnsDialog::storeFields(Command& command) {
  // With CurrentDate the constant is neither checked nor kept, and Value is written empty. Without
  // it the constant must pass acceptScriptText first.
  const bool currentDate = currentDate_->isChecked();
  const std::string value = scriptText(value_->text());
  if (!currentDate && !acceptScriptText(value, "The constant value", value_)) return false;
  command.SetFlag(k::CurrentDate, currentDate, false);
  command.SetText(k::Value, currentDate ? std::string() : value);
  return true;
}

std::string SetColumnsDialog::duplicateWarning(const std::string& column) const {
  if (alreadyNamed(column)) return "To column '" + column + "' already used";
  return {};
}

bool SetColumnsDialog::alreadyNamed(const std::string& column) const {
  // Also refuses a name found among the COPY commands, so one column is not both copied and set.
  return paragraph_.FindCommand(c::Set, &column) || paragraph_.FindCommand(c::Copy, &column);
}

std::string SetColumnsDialog::deleteQuestion(const std::string& column) const {
  return "Do you really want to delete SET column '" + column + "' ?";
}

std::string SetColumnsDialog::deleteAllQuestion() const {
  return "Do you really want to delete all SET columns ?";
}

void SetColumnsDialog::fetchDefinitions() {
  // Only the TO table is read, straight into the target column combo.
  fetchSide(paragraph_.FindCommand(c::To), false, targetColumns_, column_);
}

void SetColumnsDialog::updateOwnStates() {
  // The constant value is offered only while the current date is not chosen.
  const bool constant = !currentDate_->isChecked();
  value_->setEnabled(constant);
  valueLabel_->setEnabled(constant);
}

}  // namespace kestrel
