#include "engine/table_reader.h"

#include <algorithm>

#include "base/shown_text.h"
#include "engine/statement_texts.h"

namespace kestrel {

std::string TableReader::sourceSelectText(const std::string& where,
                                          const std::string& orderBy) const {
  if (table_.selectMode) return table_.selectStatement;
  std::vector<std::string> expressions;
  for (const EndpointColumn& column : table_.columns) {
    if (column.inUse && !column.setColumn()) expressions.push_back(selectExpression(column));
  }
  return selectText(expressions, table_.qualifiedTable, where, orderBy);
}

bool TableReader::openSourceSelect(const std::string& where, const std::string& orderBy) {
  // The select list depends on the database.
  if (!connection_.connect()) return false;
  SqlRequest request;
  request.text = sourceSelectText(where, orderBy);
  return open(request, false);
}

bool TableReader::open(SqlRequest& request, bool includeSet) {
  readFailed_ = false;
  rowsFetched_ = 0;
  extraValues_.clear();
  if (!connection_.execute(request, statement_)) return false;
  return bindColumns(includeSet);
}

bool TableReader::bindColumns(bool includeSet) {
  int position = 0;
  for (EndpointColumn& column : table_.columns) {
    column.value = nullptr;
    if (!column.inUse || (column.setColumn() && !includeSet)) continue;
    // A SELECT statement's columns keep their place in its result; a
    // generated SELECT lists the columns in use in list order.
    const int place = table_.selectMode ? column.description.number : ++position;
    column.value = statement_.bindColumn(static_cast<std::int16_t>(place), &column.description);
    if (!column.value) return connection_.fail();
    column.storedLength = 0;
  }
  return true;
}

BoundValue* TableReader::bindExtra(ColumnDescription& description) {
  const int inUse =
      static_cast<int>(std::count_if(table_.columns.begin(), table_.columns.end(),
                                     [](const EndpointColumn& c) { return c.inUse; }));
  description.number = static_cast<std::int16_t>(inUse + 1 + static_cast<int>(extraValues_.size()));
  BoundValue* value = statement_.bindColumn(description.number, &description);
  if (!value) {
    connection_.fail();
    return nullptr;
  }
  extraValues_.push_back(value);
  return value;
}

bool TableReader::checkFetched(FetchResult fetched) {
  OdbcEnvironment& environment = odbcEnvironment();
  if (!fetched) {
    readFailed_ = fetched.failed();
    if (readFailed_) {
      // lastError was cleared before the fetch: a failure without a message
      // of its own is a statement lost with its connection.
      std::string reason = environment.lastError().empty()
                               ? "Connection to " + table_.dataSource + " lost while reading"
                               : environment.lastError();
      // A value the column's type cannot hold: the line names its row.
      if (statement_.refusedColumn())
        reason += " in table " + table_.table + " in data source " + table_.dataSource +
                  rowKeyText(false);
      connection_.log().AddLine(reason, Error);
      // As after every ODBC failure: the next statement reconnects rather
      // than reuse a connection that may be lost.
      connection_.disconnect();
    } else {
      environment.setLastError("OK");
    }
    return false;
  }
  for (const EndpointColumn& column : table_.columns) {
    if (column.value && column.value->truncated()) {
      readFailed_ = true;
      connection_.log().AddLine("Value of column " + column.description.name + " in table " +
                                    table_.table + " in data source " + table_.dataSource +
                                    " is longer than its buffer of " +
                                    std::to_string(column.description.bindingLength) +
                                    " bytes; it is not copied cut short",
                                Error);
      return false;
    }
  }
  if (std::any_of(extraValues_.begin(), extraValues_.end(),
                  [](const BoundValue* value) { return value->truncated(); })) {
    readFailed_ = true;
    connection_.log().AddLine("The row identifier of a row of table " + table_.table +
                                  " in data source " + table_.dataSource +
                                  " is longer than its buffer; no row is changed by it",
                              Error);
    return false;
  }
  return true;
}

std::string TableReader::rowKeyText(bool fromSource) const {
  std::string keys;
  for (const EndpointColumn& column : table_.columns) {
    if (!column.inUse || !column.key()) continue;
    const BoundValue* value =
        fromSource && column.sourceColumn() ? column.sourceValue() : column.value;
    if (!value) continue;
    std::string shown;
    if (isSecretColumnName(value->description.name))
      shown = " " + value->description.name + "=" + std::string(kMaskedSecret);
    else if (value == statement_.refusedColumn())
      shown = " " + value->description.name + "=" + statement_.refusedText();
    else
      renderValue(shown, *value, false);
    keys += (keys.empty() ? "" : ",") + shown;
  }
  return keys.empty() ? std::string() : " (row with key" + keys + ")";
}

bool TableReader::fetch() {
  odbcEnvironment().setLastError("");
  if (!checkFetched(statement_.fetch())) return false;
  ++rowsFetched_;
  return true;
}

void TableReader::closeCursor() {
  // The source's values are still read from its buffers (the temporary
  // file unpacks into them), so they stay; the driver's copy of the result
  // goes before the target is read.
  statement_.release();
}

}  // namespace kestrel
