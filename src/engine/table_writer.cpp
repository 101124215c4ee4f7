#include "engine/table_writer.h"

#include <sqlext.h>

#include <algorithm>

#include "engine/copy_definition.h"
#include "engine/statement_texts.h"
#include "engine/value_transforms.h"

namespace kestrel {

namespace {

// More rows per statement gain little, and a statement's text grows with them.
constexpr std::int32_t kMaxSetRows = 100;
// The parameter buffers of one set (a TEXT column's buffer is 32 KiB).
constexpr std::int64_t kMaxSetBytes = 4 << 20;

bool isDecimalSqlType(int sqlType) { return sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL; }

// A parameter's description: the column's, with a usable declared size for
// character columns whose size the catalog does not know (reported as 0),
// and for timestamps whose catalog size is shorter than "yyyy-mm-dd hh:mm:ss".
ColumnDescription parameterDescription(const ColumnDescription& column, std::int16_t number) {
  ColumnDescription d = column;
  d.number = number;
  if (isCharacterSqlType(d.sqlType) && d.precision <= 0) d.precision = d.bindingLength;
  // Drivers format a date, time or timestamp parameter to the column size
  // they are given (a size below 19 drops the seconds of a timestamp, one
  // below 20 its fraction). The catalogs' figures for these types are not
  // sizes in that sense (SQLite reports a timestamp column as 3), so the
  // parameter carries the full value the buffer holds and the database
  // rounds it to its column.
  switch (d.sqlType) {
    case SQL_DATE:
      d.precision = 10;
      d.scale = 0;
      break;
    case SQL_TIME:
      d.precision = 8;
      d.scale = 0;
      break;
    case SQL_TIMESTAMP:
      d.precision = 29;
      d.scale = 9;
      break;
    default:
      break;
  }
  return d;
}

// The value's bytes and length, exactly: both are parameters of one shape.
void copyValue(const BoundValue& from, BoundValue& to) {
  std::copy(from.data(), from.data() + std::min(from.bufferSize(), to.bufferSize()), to.data());
  to.setIndicator(from.indicator());
}

void addParameters(SqlRequest& request, const std::vector<ColumnDescription>& descriptions,
                   std::int32_t rows) {
  std::int16_t number = 0;
  for (std::int32_t row = 0; row < rows; ++row) {
    for (const ColumnDescription& d : descriptions) request.addParameter(++number, d);
  }
}

}  // namespace

// ---- values ----

bool TableWriter::decimalFromText(const EndpointColumn& column) const {
  const EndpointColumn* source = column.sourceColumn();
  return !column.setColumn() && source && isDecimalSqlType(column.description.sqlType) &&
         source->description.bindingType == SQL_C_CHAR;
}

ColumnDescription TableWriter::valueDescription(const EndpointColumn& column,
                                                std::int16_t number) const {
  ColumnDescription d = parameterDescription(column.description, number);
  if (decimalFromText(column)) {
    // The source's text goes as it is, with the column's precision and
    // scale: the database reads it as the exact number it is. The buffer
    // holds any text the source can give.
    d.bindingType = SQL_C_CHAR;
    d.bindingLength = std::max(d.bindingLength, column.sourceColumn()->description.bindingLength);
  }
  return d;
}

std::string TableWriter::valueRefusedText(const std::string& shown,
                                          const EndpointColumn& column) const {
  const EndpointColumn* source = column.sourceColumn();
  std::string from = source ? source->description.name : std::string();
  return "Value " + shown + " of column " + from + " does not fit and cannot be written to the " +
         sqlTypeName(column.description.sqlType) + " column " + column.description.name +
         " of table " + table_.table + " in data source " + table_.dataSource;
}

bool TableWriter::fillValue(BoundValue& parameter, EndpointColumn& column, std::string& error) {
  if (const SetColumn* set = column.setColumn()) {
    if (setColumnValue(*set, parameter)) return true;
    error = "Value '" + set->value + "' of SET cannot be written to column " +
            column.description.name + " of table " + table_.table + " in data source " +
            table_.dataSource;
    return false;
  }
  const BoundValue* source = column.sourceValue();
  if (!source) {
    parameter.setNull();
    return true;
  }
  if (decimalFromText(column)) {
    // The text comes from another database: only a plain number may pass.
    if (source->isNull()) {
      parameter.setNull();
      return true;
    }
    std::string literal;
    source->getText(literal);
    literal = trimBlanks(literal);
    if (!isWellFormedNumber(literal)) {
      error = "Value '" + literal + "' of column " + column.sourceColumn()->description.name +
              " is not a number and cannot be written to the DECIMAL column " +
              column.description.name + " of table " + table_.table + " in data source " +
              table_.dataSource;
      return false;
    }
    parameter.setText(literal);
    return true;
  }
  std::string shown;
  if (!convertFitting(*source, parameter, column.mapping.formatPattern,
                      connection_.odbc().valueLimits(), shown)) {
    error = valueRefusedText(shown, column);
    return false;
  }
  return true;
}

// ---- inserts ----

void TableWriter::prepareInsert() {
  counts_ = {};
  insertsSetUp_ = false;
  heldRows_ = 0;
}

void TableWriter::setUpInserts() {
  insertColumns_.clear();
  insertDescriptions_.clear();
  std::vector<std::string> names;
  for (EndpointColumn& column : table_.columns) {
    if (!column.inUse) continue;
    insertColumns_.push_back(&column);
    insertDescriptions_.push_back(valueDescription(column, 0));
    names.push_back(column.sqlName);
  }
  // Under NoUpdate nothing is sent, and every row's statement is listed
  // as before.
  const DriverProfile& profile = connection_.profile();
  const auto columns = static_cast<std::int32_t>(std::max<std::size_t>(insertColumns_.size(), 1));
  setRows_ = 1;
  if (connection_.doUpdate() && profile.multiRowValues && profile.parameterLimit > 0) {
    std::int64_t rowBytes = 1;
    for (const ColumnDescription& d : insertDescriptions_) rowBytes += d.bindingLength + 1;
    const auto byBytes = static_cast<std::int32_t>(
        std::min<std::int64_t>(kMaxSetRows, std::max<std::int64_t>(kMaxSetBytes / rowBytes, 1)));
    setRows_ = std::clamp(profile.parameterLimit / columns, 1, byBytes);
  }
  insertSet_.request.clear();
  insertSet_.request.text = insertText(table_.qualifiedTable, names, setRows_);
  insertSet_.request.prepare = true;
  addParameters(insertSet_.request, insertDescriptions_, setRows_);
  insertRow_.request.clear();
  if (setRows_ > 1) {
    insertRow_.request.text = insertText(table_.qualifiedTable, names, 1);
    insertRow_.request.prepare = true;
    addParameters(insertRow_.request, insertDescriptions_, 1);
  }
  insertPart_.request.clear();
  heldRows_ = 0;
  insertsSetUp_ = true;
}

std::int32_t TableWriter::setCapacity() const {
  return std::min(setRows_, connection_.changesBeforeCommit());
}

void TableWriter::logInsertedRow(std::int32_t row) {
  const bool anyLogged =
      std::any_of(insertColumns_.begin(), insertColumns_.end(),
                  [](const EndpointColumn* c) { return !c->setColumn() && c->logged(); });
  if (!anyLogged) return;
  const std::size_t first = static_cast<std::size_t>(row) * insertColumns_.size();
  std::string line = "Inserting row:";
  bool firstLogged = true;
  for (std::size_t i = 0; i < insertColumns_.size(); ++i) {
    const EndpointColumn& column = *insertColumns_[i];
    if (column.setColumn() || !column.logged()) continue;
    if (!firstLogged) line += ",";
    renderValue(line, *insertSet_.request.parameters()[first + i], column.hex(),
                column.sourceValue());
    firstLogged = false;
  }
  connection_.log().AddLine(line, Note);
}

bool TableWriter::insertRow() {
  if (!connection_.connect()) return false;
  if (!insertsSetUp_) setUpInserts();
  const std::size_t first = static_cast<std::size_t>(heldRows_) * insertColumns_.size();
  for (std::size_t i = 0; i < insertColumns_.size(); ++i) {
    std::string error;
    if (!fillValue(*insertSet_.request.parameters()[first + i], *insertColumns_[i], error)) {
      // The rows taken before go out first: a row of theirs that fails is
      // named before this one, as when every row went alone.
      if (!sendHeldRows()) return false;
      connection_.log().AddLine(error, Error);
      return false;
    }
  }
  logInsertedRow(heldRows_);
  ++heldRows_;
  if (connection_.doUpdate()) connection_.holdChanges(1);
  if (heldRows_ >= setCapacity()) return sendHeldRows();
  return true;
}

bool TableWriter::finishInserts() {
  if (!insertsSetUp_) return true;
  return sendHeldRows();
}

TableWriter::Prepared& TableWriter::insertRequestFor(std::int32_t rows) {
  if (rows == setRows_) return insertSet_;
  Prepared& target = rows == 1 ? insertRow_ : insertPart_;
  const std::size_t count = static_cast<std::size_t>(rows) * insertColumns_.size();
  if (target.request.parameters().size() != count) {
    std::vector<std::string> names;
    for (const EndpointColumn* column : insertColumns_) names.push_back(column->sqlName);
    target.request.clear();
    target.request.text = insertText(table_.qualifiedTable, names, rows);
    target.request.prepare = true;
    addParameters(target.request, insertDescriptions_, rows);
  }
  for (std::size_t i = 0; i < count; ++i)
    copyValue(*insertSet_.request.parameters()[i], *target.request.parameters()[i]);
  return target;
}

bool TableWriter::sendHeldRows() {
  const std::int32_t rows = heldRows_;
  if (rows == 0) return true;
  heldRows_ = 0;
  if (connection_.doUpdate()) connection_.holdChanges(-rows);
  Prepared& insert = insertRequestFor(rows);
  if (rows == 1) {
    if (!connection_.execute(insert.request, insert.statement)) return false;
  } else {
    if (!connection_.execute(insert.request, insert.statement,
                             EndpointConnection::OnFailure::Silent, rows)) {
      // A lost connection has been reported; otherwise the rows go again
      // one by one, to name the one the database refuses and why.
      if (!connection_.isConnected()) return false;
      return replayHeldRows(rows, odbcEnvironment().lastError());
    }
    const std::int32_t count = connection_.doUpdate() ? insert.statement.rowCount() : rows;
    if (count != rows) {
      connection_.log().AddLine(
          "INSERT of " + std::to_string(rows) + " rows into table " + table_.table +
              " in data source " + table_.dataSource + " inserted " +
              (count < 0 ? std::string("an unknown number of") : std::to_string(count)) + " rows",
          Error);
      return false;
    }
  }
  counts_.inserted += rows;
  return connection_.commitWhenDue();
}

bool TableWriter::replayHeldRows(std::int32_t rows, const std::string& setError) {
  // A failed statement changed nothing (PostgreSQL's driver may have rolled
  // back the whole transaction: the run fails in any case). The values of
  // the set are still in its parameters.
  const std::size_t columns = insertColumns_.size();
  Prepared& single = insertRequestFor(1);
  for (std::int32_t row = 0; row < rows; ++row) {
    for (std::size_t i = 0; i < columns; ++i) {
      copyValue(*insertSet_.request.parameters()[static_cast<std::size_t>(row) * columns + i],
                *single.request.parameters()[i]);
    }
    if (!connection_.execute(single.request, single.statement,
                             EndpointConnection::OnFailure::KeepConnection)) {
      // The driver's message is written; the row it refused is named after
      // it, then the connection is closed as after any refused insert.
      if (connection_.isConnected()) {
        connection_.log().AddLine("INSERT of the row" + renderInsertKeys(single.request) +
                                      " into table " + table_.table + " in data source " +
                                      table_.dataSource + " was refused",
                                  Error);
        connection_.disconnect();
      }
      return false;
    }
  }
  // Every row went in alone: what failed was the set (or a row changed
  // before it that the driver's rollback has undone).
  connection_.log().AddLine(setError, Error);
  return false;
}

std::string TableWriter::renderInsertKeys(const SqlRequest& request) const {
  const bool anyKey = std::any_of(insertColumns_.begin(), insertColumns_.end(),
                                  [](const EndpointColumn* c) { return c->key(); });
  std::string text;
  bool first = true;
  for (std::size_t i = 0; i < insertColumns_.size(); ++i) {
    const EndpointColumn& column = *insertColumns_[i];
    if (anyKey ? !column.key() : column.setColumn() != nullptr) continue;
    if (!first) text += ",";
    renderValue(text, *request.parameters()[i], column.hex(), column.sourceValue());
    first = false;
  }
  return text;
}

// ---- the walk ----

bool TableWriter::openForUpdate(UpdateMode updateMode, const std::string& where) {
  cursorName_.clear();
  rowIdentifierValues_.clear();
  toWhere_ = where;
  updateMode_ = updateMode;
  counts_ = {};
  insertsSetUp_ = false;
  heldRows_ = 0;
  updates_.clear();
  delete_.request.clear();
  std::string columnList;
  std::vector<std::string> nonKeys, keys;
  for (const EndpointColumn& column : table_.columns) {
    if (!column.inUse) continue;
    if (!columnList.empty()) columnList += ", ";
    columnList += reader_.selectExpression(column);
    (column.key() ? keys : nonKeys).push_back(column.sqlName);
  }
  if (updateMode == UpdateMode::OpenCursor) cursorName_ = fixedCursorName(updateMode);
  const bool keyed = updateMode == UpdateMode::Keys;
  if (keyed) {
    if (!connection_.connect()) return false;
    findRowIdentifier(keys);
    for (const std::string& name : rowIdentifierNames_) columnList += ", " + name;
  }
  SqlRequest request;
  request.text = targetSelectText(updateMode, columnList, table_.qualifiedTable, where, nonKeys);
  if (!reader_.open(request, true)) return false;
  for (ColumnDescription& d : rowIdentifierDescriptions_) {
    BoundValue* value = reader_.bindExtra(d);
    if (!value) return false;
    rowIdentifierValues_.push_back(value);
  }

  if (keyed) {
    delete_.request.text = deleteText(table_.qualifiedTable, rowConditionText_);
    delete_.request.prepare = true;
  } else if (!cursorName_.empty()) {
    delete_.request.text = deleteText(table_.qualifiedTable, " WHERE CURRENT OF " + cursorName_);
  } else {
    std::string text = deleteText(table_.qualifiedTable, "");
    if (!reader_.statement().appendWhereCurrentOf(text)) {
      // Without a cursor name no row could be addressed: nothing is changed.
      return connection_.fail();
    }
    delete_.request.text = text;
  }
  return true;
}

bool TableWriter::fetchTarget() {
  if (!reader_.fetch()) return false;
  ++counts_.targetRead;
  return true;
}

bool TableWriter::currentKeyIsNull() const {
  return std::any_of(table_.columns.begin(), table_.columns.end(), [](const EndpointColumn& c) {
    return c.inUse && c.key() && c.value && c.value->isNull();
  });
}

// What names exactly the fetched row, in this order: the database's own row
// identifier (DriverProfile::rowIdentifier, with what tells a new row in a
// reused slot from it) where the table has one, else the driver's best row
// identifier (a primary key or a unique index without NULLs, whose
// uniqueness the database keeps under its own collation), else the key
// columns. The identifying values are fetched as text (bytes for binary
// columns) and sent back unchanged, so they match what the database stored
// even where its notion of the type is not ours (SQLite keeps a TIMESTAMP as
// the text it was given). The condition always holds the run's TO condition
// as well.
void TableWriter::findRowIdentifier(const std::vector<std::string>& keys) {
  rowIdentifierNames_.clear();
  rowIdentifierDescriptions_.clear();
  const DriverProfile& profile = connection_.profile();
  bool found = false;
  if (!profile.rowIdentifier.empty()) {
    std::vector<std::string> expressions = {profile.rowIdentifier};
    if (!profile.rowVersion.empty()) expressions.push_back(profile.rowVersion);
    found = tryRowIdentifier(expressions);
  }
  if (!found) {
    OdbcStatement statement;
    if (connection_.odbc().querySpecialColumns(statement, table_.qualifier, table_.creator,
                                               table_.table)) {
      ColumnDescription nameColumn;
      nameColumn.number = 2;
      nameColumn.sqlType = SQL_VARCHAR;
      nameColumn.precision = 128;
      completeBinding(nameColumn);
      ColumnDescription numberColumn;
      numberColumn.sqlType = SQL_INTEGER;
      numberColumn.precision = 10;
      completeBinding(numberColumn);
      numberColumn.number = 3;
      BoundValue* name = statement.bindColumn(2, &nameColumn);
      BoundValue* type = statement.bindColumn(3, &numberColumn);
      numberColumn.number = 5;
      BoundValue* size = statement.bindColumn(5, &numberColumn);
      while (name && type && size && statement.fetch()) {
        std::string columnName;
        name->getText(columnName);
        columnName = trimBlanks(columnName);
        std::int32_t sqlType = SQL_VARCHAR, columnSize = 0;
        type->getLong(sqlType);
        if (!size->isNull()) size->getLong(columnSize);
        const bool isColumn =
            std::any_of(table_.columns.begin(), table_.columns.end(),
                        [&](const EndpointColumn& c) { return c.description.name == columnName; });
        ColumnDescription d;
        d.name = columnName;
        const bool binary =
            sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
        d.sqlType = binary ? SQL_VARBINARY : SQL_VARCHAR;
        // Room for up to four bytes per character of a text, and for the
        // sign, point and exponent of a number shown as text.
        d.precision = columnSize > 0 ? std::min<std::int32_t>(columnSize, 1 << 20) * 4 + 40 : 0;
        if (columnName.empty() || !completeBinding(d)) {
          found = false;
          break;
        }
        rowIdentifierNames_.push_back(isColumn ? quoteIdentifier(columnName, table_.quote)
                                               : columnName);
        rowIdentifierDescriptions_.push_back(d);
        found = true;
      }
    }
    if (!found) {
      rowIdentifierNames_.clear();
      rowIdentifierDescriptions_.clear();
    }
  }
  rowConditionText_ =
      rowConditionText(rowIdentifierNames_.empty() ? keys : rowIdentifierNames_, toWhere_);
}

bool TableWriter::tryRowIdentifier(const std::vector<std::string>& expressions) {
  std::string list;
  for (const std::string& expression : expressions) list += (list.empty() ? "" : ", ") + expression;
  if (!connection_.executeQuietly("SELECT " + list + " FROM " + table_.qualifiedTable +
                                  " WHERE 1=0")) {
    // A table without one (a SQLite table WITHOUT ROWID, a view).
    connection_.rollBackProbe();
    return false;
  }
  for (const std::string& expression : expressions) {
    ColumnDescription d;
    d.name = expression;
    d.sqlType = SQL_VARCHAR;
    d.precision = 64;
    completeBinding(d);
    rowIdentifierNames_.push_back(expression);
    rowIdentifierDescriptions_.push_back(d);
  }
  return true;
}

void TableWriter::fillRowParameters(SqlRequest& request, std::int16_t& number) {
  if (!rowIdentifierValues_.empty()) {
    for (std::size_t i = 0; i < rowIdentifierValues_.size(); ++i) {
      ++number;
      if (static_cast<std::size_t>(number) > request.parameters().size()) {
        ColumnDescription d = rowIdentifierDescriptions_[i];
        d.number = number;
        if (d.precision <= 0) d.precision = d.bindingLength;
        request.addParameter(number, d);
      }
      // The fetched bytes, exactly.
      copyValue(*rowIdentifierValues_[i], *request.parameters()[number - 1]);
    }
    return;
  }
  for (const EndpointColumn& column : table_.columns) {
    if (!column.inUse || !column.key()) continue;
    ++number;
    if (static_cast<std::size_t>(number) > request.parameters().size())
      request.addParameter(number, parameterDescription(column.description, number));
    convertValue(*column.value, *request.parameters()[number - 1], "");
  }
}

bool TableWriter::identifierIsNull() const {
  return std::any_of(rowIdentifierValues_.begin(), rowIdentifierValues_.end(),
                     [](const BoundValue* value) { return value->isNull(); });
}

std::string TableWriter::renderColumns(bool keysOnly, bool loggedOnly) const {
  std::string text;
  bool firstColumn = true;
  for (const EndpointColumn& column : table_.columns) {
    if (!column.inUse || !column.value) continue;
    if (keysOnly && !column.key()) continue;
    if (loggedOnly && !column.logged()) continue;
    if (!firstColumn) text += ",";
    renderValue(text, *column.value, column.hex(), column.sourceValue());
    firstColumn = false;
  }
  return text;
}

bool TableWriter::changedOneRow(std::int32_t count, const char* statementName, const char* verb,
                                bool rowGone) {
  // A suppressed statement was never sent. Otherwise anything but one row
  // means the statement did not address the fetched row alone: a driver
  // that emulates the cursor position by the row's values finds none when
  // one of them is NULL; a key compared under a case-insensitive collation
  // finds two.
  if (!connection_.doUpdate()) return true;
  if (count == 1) return true;
  const std::string row = renderColumns(true, false);
  std::string line = std::string(statementName) + " of the row" + row + " in table " +
                     table_.table + " in data source " + table_.dataSource + " " + verb + " ";
  if (count == 0)
    line += "no row";
  else if (count < 0)
    line += "an unknown number of rows";
  else
    line += std::to_string(count) + " rows";
  connection_.log().AddLine(line, Error);
  if (rowGone && updateMode_ == UpdateMode::Keys && !identifierIsNull()) {
    connection_.log().AddLine("The row" + row + " of table " + table_.table + " in data source " +
                                  table_.dataSource +
                                  " is no longer the row that was read: another writer has "
                                  "changed or deleted it",
                              Error);
  }
  return false;
}

std::int32_t TableWriter::currentRowCount() {
  SqlRequest request;
  request.text = rowCountText(table_.qualifiedTable, rowConditionText_,
                              connection_.profile().currentRowReadSuffix);
  std::int16_t number = 0;
  fillRowParameters(request, number);
  OdbcStatement statement;
  if (!connection_.executeQuietly(request, statement)) return -1;
  ColumnDescription d;
  d.number = 1;
  d.sqlType = SQL_INTEGER;
  d.precision = 10;
  completeBinding(d);
  BoundValue* value = statement.bindColumn(1, &d);
  std::int32_t count = 0;
  if (!value || !statement.fetch() || value->isNull() || !value->getLong(count)) return -1;
  return count;
}

bool TableWriter::deleteCurrent() {
  const bool anyLogged = std::any_of(table_.columns.begin(), table_.columns.end(),
                                     [](const EndpointColumn& c) { return c.inUse && c.logged(); });
  MessageLog& log = connection_.log();
  if (anyLogged) log.AddLine("Deleting row:" + renderColumns(false, true), Note);
  if (updateDebugging_)
    log.AddLine("Update debug: Deleting TO row: " + renderColumns(true, false), Note);
  if (delete_.request.text.empty()) {
    log.AddLine("No cursor position for DELETE in table " + table_.table + " in data source " +
                    table_.dataSource + "; the row is not deleted",
                Error);
    return false;
  }
  if (updateMode_ == UpdateMode::Keys) {
    std::int16_t number = 0;
    fillRowParameters(delete_.request, number);
  }
  if (!connection_.execute(delete_.request, delete_.statement,
                           EndpointConnection::OnFailure::KeepConnection))
    return false;
  const std::int32_t count = connection_.doUpdate() ? delete_.statement.rowCount() : 1;
  if (!changedOneRow(count, "DELETE", "deleted", count == 0)) return false;
  ++counts_.deleted;
  return connection_.commitWhenDue();
}

TableWriter::Prepared& TableWriter::updateFor(const std::vector<EndpointColumn*>& written) {
  std::vector<std::string> names;
  for (const EndpointColumn* column : written) names.push_back(column->sqlName);
  auto addValueParameters = [&](SqlRequest& request) {
    for (std::size_t i = 0; i < written.size(); ++i) {
      const auto number = static_cast<std::int16_t>(i + 1);
      request.addParameter(number, valueDescription(*written[i], number));
    }
  };
  if (updateMode_ == UpdateMode::Keys) {
    // A keyed text that repeats keeps its prepared statement.
    const std::string text = updateText(table_.qualifiedTable, names, rowConditionText_);
    std::unique_ptr<Prepared>& slot = updates_[text];
    if (!slot) {
      slot = std::make_unique<Prepared>();
      slot->request.text = text;
      slot->request.prepare = true;
      addValueParameters(slot->request);
    }
    return *slot;
  }
  // A positioned one names the cursor and is sent as it is.
  std::string condition;
  if (!cursorName_.empty())
    condition = " WHERE CURRENT OF " + cursorName_;
  else if (!reader_.statement().appendWhereCurrentOf(condition))
    condition.clear();
  positionedUpdate_.request.clear();
  if (!condition.empty()) {
    positionedUpdate_.request.text = updateText(table_.qualifiedTable, names, condition);
    addValueParameters(positionedUpdate_.request);
  }
  return positionedUpdate_;
}

void TableWriter::logUpdatedRow(const std::vector<EndpointColumn*>& changed) {
  MessageLog& log = connection_.log();
  if (updateDebugging_)
    log.AddLine("Update debug: Updating TO row: " + renderColumns(true, false), Note);
  if (std::none_of(changed.begin(), changed.end(),
                   [](const EndpointColumn* c) { return c->logged(); }))
    return;
  std::string line = "Updating row:";
  bool firstLogged = true;
  for (EndpointColumn& column : table_.columns) {
    const bool isChanged = std::find(changed.begin(), changed.end(), &column) != changed.end();
    if (!column.inUse || column.setColumn() || !column.logged() || !(isChanged || column.key()))
      continue;
    if (!firstLogged) line += ",";
    const BoundValue* source = column.sourceValue();
    renderValue(line, *column.value, column.hex(), source);
    if (!column.key() && source) {
      line += " to";
      BoundValue converted(column.description);
      convertValue(*source, converted, column.mapping.formatPattern);
      renderValue(line, converted, column.hex(), source);
    }
    firstLogged = false;
  }
  log.AddLine(line, Note);
}

bool TableWriter::updateCurrent() {
  std::vector<EndpointColumn*> changed;
  for (EndpointColumn& column : table_.columns) {
    if (!column.inUse || column.setColumn() || column.key() || column.mapping.unchanged) continue;
    if (!column.sourceValue() || !column.value) continue;
    if (!valuesEqual(*column.value, *column.sourceValue())) changed.push_back(&column);
  }
  if (changed.empty()) return true;
  // The columns SET: the changed ones and the SET columns, in table order.
  std::vector<EndpointColumn*> written;
  for (EndpointColumn& column : table_.columns) {
    const bool isChanged = std::find(changed.begin(), changed.end(), &column) != changed.end();
    if (column.inUse && !column.key() && (isChanged || column.setColumn()))
      written.push_back(&column);
  }
  Prepared& update = updateFor(written);
  // Never an UPDATE without its WHERE clause.
  if (update.request.text.empty()) return connection_.fail();
  SqlRequest& request = update.request;
  for (std::size_t i = 0; i < written.size(); ++i) {
    std::string error;
    if (!fillValue(*request.parameters()[i], *written[i], error)) {
      connection_.log().AddLine(error, Error);
      return false;
    }
  }
  logUpdatedRow(changed);
  const bool keyed = updateMode_ == UpdateMode::Keys;
  if (keyed) {
    auto number = static_cast<std::int16_t>(written.size());
    fillRowParameters(request, number);
  }
  if (!connection_.execute(request, update.statement)) return false;
  const std::int32_t count = connection_.doUpdate() ? update.statement.rowCount() : 1;
  bool rowGone = count == 0;
  if (keyed && count == 0 && connection_.profile().updateCountsChangedRowsOnly) {
    // The driver counts only rows whose stored values changed: the row may
    // be there and already hold what was sent as the database keeps it (a
    // CHAR's trailing blanks, a number rounded to the column). The look
    // sees the row as stored now, not as the transaction's snapshot has it.
    const std::int32_t current = currentRowCount();
    if (current == 1) {
      if (updateDebugging_)
        connection_.log().AddLine("Update debug: The database holds the TO row unchanged", Note);
      return true;
    }
    rowGone = current == 0;
  }
  if (!changedOneRow(count, "UPDATE", "updated", rowGone)) return false;
  ++counts_.updated;
  return connection_.commitWhenDue();
}

}  // namespace kestrel
