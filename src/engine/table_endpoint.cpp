/*
 * Builds one side's table description from its data source and hands its columns to the copy
 * definition. setTable or setSelect names the side and its connection. addColumn loads the columns
 * on its first call, from the catalog for a table or from the described result of the SELECT
 * statement, then marks each requested column in use. applyQuote rewrites the statement names of
 * the columns loaded so far and the qualified table name. endTransaction has the writer finish its
 * inserts before the connection commits, and drops held rows either way.
 */
#include "engine/table_endpoint.h"

#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/statement_texts.h"
#include "odbc/database_format.h"

namespace kestrel {

namespace {

bool isDecimalSqlType(int sqlType) { return sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL; }

// The digits p of a type name "DECIMAL(p...)" or "NUMERIC(p...)", 0 for any
// other name.
std::int32_t declaredDecimalDigits(const std::string& typeName) {
  std::string name = trimBlanks(typeName);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The prefix is matched on the upper-cased name, so "numeric(8,3)" gives 8; "DECIMALX(5)" fails
  // the '(' check and gives 0.
  if (name.rfind("DECIMAL", 0) != 0 && name.rfind("NUMERIC", 0) != 0) return 0;
  std::size_t at = 7;
  while (at < name.size() && name[at] == ' ') ++at;
  if (at >= name.size() || name[at] != '(') return 0;
  ++at;
  while (at < name.size() && name[at] == ' ') ++at;
  std::int32_t digits = 0;
  // The loop stops once digits reaches 1000, so "DECIMAL(12345)" gives 1234.
  for (; at < name.size() && name[at] >= '0' && name[at] <= '9' && digits < 1000; ++at)
    digits = digits * 10 + (name[at] - '0');
  return digits;
}

// A column whose catalog reports it as characters while its type name declares
// DECIMAL(p,s) (SQLite's catalog does so, with the scale as its size) gets a
// buffer for p digits, sign and point; its reported size stays as it is.
void widenDecimalText(EndpointColumn& column) {
  ColumnDescription& d = column.description;
  if (!isCharacterSqlType(d.sqlType)) return;
  const std::int32_t digits = declaredDecimalDigits(column.typeName);
  if (digits <= 0) return;
  d.decimalText = true;
  // DECIMAL(10,2) reported with size 2 needs 12 characters. A binding is computed on a copy with
  // that precision, and only its length is taken, and only when it is longer.
  if (digits + 2 <= d.precision) return;
  ColumnDescription wide = d;
  wide.precision = digits + 2;
  if (completeBinding(wide) && wide.bindingLength > d.bindingLength)
    d.bindingLength = wide.bindingLength;
}

}  // namespace

void TableEndpoint::setOptions(const RunOptions& options) {
  connection_.setOptions(options);
  writer_.setOptions(options);
  listColumns_ = options.listColumns;
}

void TableEndpoint::setTable(const std::string& dataSource, const std::string& qualifier,
                             const std::string& creator, const std::string& table,
                             const std::string& userId, const std::string& password,
                             MessageLog& log) {
  connection_.setDataSource(dataSource, userId, password, log);
  connection_.setTableName(table);
  table_.dataSource = dataSource;
  table_.qualifier = qualifier;
  table_.creator = creator;
  table_.table = table;
  table_.selectMode = false;
  // Unquoted until applyQuote recomputes it.
  table_.qualifiedTable = qualifiedTableName(qualifier, creator, table);
}

void TableEndpoint::setSelect(const std::string& dataSource, const std::string& selectStatement,
                              const std::string& userId, const std::string& password,
                              MessageLog& log) {
  connection_.setDataSource(dataSource, userId, password, log);
  table_.dataSource = dataSource;
  table_.selectStatement = selectStatement;
  table_.selectMode = true;
}

void TableEndpoint::applyQuote(const std::string& quote) {
  table_.quote = quote;
  for (EndpointColumn& column : table_.columns)
    column.sqlName = quoteIdentifier(column.description.name, quote);
  if (!table_.selectMode) {
    table_.qualifiedTable = qualifiedTableName(quoteIdentifier(table_.qualifier, quote),
                                               quoteIdentifier(table_.creator, quote),
                                               quoteIdentifier(table_.table, quote));
  }
}

bool TableEndpoint::endTransaction(bool success) {
  // Held insert rows are sent before the commit; if that fails, the transaction is rolled back
  // instead.
  if (success && connection_.inTransaction() && !writer_.finishInserts()) success = false;
  writer_.discardHeldRows();
  // False whenever the run failed, even when the rollback itself worked.
  return connection_.endTransaction(success) && success;
}

TableCounts TableEndpoint::counts() const {
  TableCounts counts = writer_.counts();
  counts.fetched = reader_.rowsFetched();
  return counts;
}

bool TableEndpoint::loadColumns() {
  OdbcStatement statement;
  if (table_.selectMode) {
    SqlRequest request;
    request.text = table_.selectStatement;
    // The SELECT is executed only to learn its result columns.
    if (!connection_.execute(request, statement)) return false;
    std::int16_t count = statement.resultColumnCount();
    for (std::int16_t number = 1; number <= count; ++number) {
      EndpointColumn column;
      // A column whose description fails is left out of the list.
      if (!statement.describeColumn(number, column.description)) continue;
      column.typeName = "<unknown>";
      column.sqlName = column.description.name;
      table_.columns.push_back(std::move(column));
    }
    return true;
  }
  // The catalog query does not go through execute, so the connection is made here.
  if (!connection_.connect()) return false;
  if (!connection_.odbc().queryColumns(statement, table_.qualifier, table_.creator, table_.table,
                                       "%"))
    return connection_.fail();
  // Each catalog column is bound with a description completed by the binding rule.
  auto describe = [](std::int16_t number, std::int16_t sqlType, std::int32_t precision) {
    ColumnDescription d;
    d.number = number;
    d.sqlType = sqlType;
    d.precision = precision;
    completeBinding(d);
    return d;
  };
  // Columns 4, 5, 6, 7, 9 and 11 of the ODBC column catalog result are the name, SQL type, type
  // name, size, decimal digits and nullability.
  BoundValue* name = statement.bindColumn(
      4, &static_cast<const ColumnDescription&>(describe(4, SQL_VARCHAR, 128)));
  BoundValue* type =
      statement.bindColumn(5, &static_cast<const ColumnDescription&>(describe(5, SQL_INTEGER, 10)));
  BoundValue* typeName = statement.bindColumn(
      6, &static_cast<const ColumnDescription&>(describe(6, SQL_VARCHAR, 128)));
  BoundValue* precision =
      statement.bindColumn(7, &static_cast<const ColumnDescription&>(describe(7, SQL_INTEGER, 10)));
  BoundValue* scale =
      statement.bindColumn(9, &static_cast<const ColumnDescription&>(describe(9, SQL_INTEGER, 10)));
  BoundValue* nullable = statement.bindColumn(
      11, &static_cast<const ColumnDescription&>(describe(11, SQL_INTEGER, 10)));
  if (!name || !type || !typeName || !precision || !scale || !nullable) return connection_.fail();
  std::int16_t rowNumber = 0;
  while (statement.fetch()) {
    EndpointColumn column;
    std::int32_t number = 0;
    // Numbers follow fetch order, not the catalog's ordinal position.
    column.description.number = ++rowNumber;
    name->getText(column.description.name);
    column.description.name = trimBlanks(column.description.name);
    type->getLong(number);
    column.description.sqlType = static_cast<std::int16_t>(number);
    typeName->getText(column.typeName);
    column.typeName = trimBlanks(column.typeName);
    number = 0;
    // A NULL size or scale is taken as 0.
    if (!precision->isNull()) precision->getLong(number);
    column.description.precision = number;
    number = 0;
    if (!scale->isNull()) scale->getLong(number);
    column.description.scale = static_cast<std::int16_t>(number);
    number = 0;
    nullable->getLong(number);
    // Only 1 (nullable) counts; an unknown nullability counts as not nullable.
    column.description.nullable = number == 1;
    column.supported = completeBinding(column.description);
    // Only a column with a binding is widened; an unsupported one stays listed so addColumn can
    // name its type.
    if (column.supported) widenDecimalText(column);
    int bindingClass = column.description.bindingType;
    // A character binding keeps its scale only for DECIMAL and NUMERIC columns.
    if (bindingClass == SQL_C_CHAR && !isDecimalSqlType(column.description.sqlType))
      column.description.scale = 0;
    if (bindingClass == SQL_C_BINARY) column.description.scale = 0;
    column.sqlName = column.description.name;
    table_.columns.push_back(std::move(column));
  }
  // A table the catalog does not know yields no rows and still returns true; addColumn then
  // reports it as not found.
  return true;
}

EndpointColumn* TableEndpoint::addColumn(const ColumnMapping& mapping) {
  // Loading happens on the first call; when it returned true but found nothing, each later call
  // queries again.
  if (table_.columns.empty() && !loadColumns()) return nullptr;
  MessageLog& log = connection_.log();
  const std::string& name = mapping.name;
  const std::string tableText = table_.shownTable();
  const std::string& dataSource = table_.dataSource;
  if (table_.columns.empty()) {
    log.AddLine("Table " + tableText + " in data source " + dataSource + " not found", Error);
    return nullptr;
  }
  auto found =
      std::find_if(table_.columns.begin(), table_.columns.end(),
                   [&](const EndpointColumn& column) { return column.description.name == name; });
  if (found == table_.columns.end()) {
    log.AddLine(
        "Column " + name + " not found in table " + tableText + " in data source " + dataSource,
        Error);
    return nullptr;
  }
  EndpointColumn& column = *found;
  // A column can serve only one COPY or SET command on this side.
  if (column.inUse) {
    log.AddLine("Column " + name + " already used in other COPY or SET command in table " +
                    tableText + " in data source " + dataSource,
                Error);
    return nullptr;
  }
  if (!column.supported) {
    log.AddLine("Column " + name + " in table " + tableText + " in data source " + dataSource +
                    " has a data type that cannot be copied (" + column.typeName + ", SQL type " +
                    std::to_string(column.description.sqlType) + ")",
                Error);
    return nullptr;
  }
  column.inUse = true;
  column.mapping = mapping;
  if (listColumns_) {
    char numbers[64];
    // Precision 10 and scale 2 give "(10,2)" after the type name.
    std::snprintf(numbers, sizeof numbers, "(%ld,%d)",
                  static_cast<long>(column.description.precision), column.description.scale);
    log.AddLine("Column definition read: " + name + " (in " + tableText + "/" + dataSource + ") " +
                    column.typeName + numbers,
                Note);
  }
  return &column;
}

}  // namespace kestrel
