#pragma once
// What the reader and the writer of one side of a copy definition share:
// the table (or SELECT statement) and its columns as the catalog describes
// them, with what the copy definition asks of each column in use.

#include <cstdint>
#include <list>
#include <string>

#include "odbc/column_value.h"

namespace kestrel {

struct SetColumn;
struct EndpointColumn;

// What a COPY or SET command asks of one column of one side.
struct ColumnMapping {
  std::string name;
  bool key = false;
  bool logged = false;
  bool hex = false;
  bool unchanged = false;                // never updated, only inserted
  std::string formatPattern;             // FORMAT of the source column; empty: none
  EndpointColumn* source = nullptr;      // target side: where its value comes from
  const SetColumn* setColumn = nullptr;  // target side: a SET column
};

struct EndpointColumn {
  std::string typeName;           // "<unknown>" for a column of a SELECT statement
  ColumnDescription description;  // its name is the column name as the data source gives it
  std::string sqlName;            // the name in statements, quoted by applyQuote
  bool supported = true;          // the binding rule has a buffer type for its SQL type
  bool inUse = false;
  ColumnMapping mapping;  // valid while inUse
  bool compareAsNumber = false;
  BoundValue* value = nullptr;  // bound in the read statement; owned by it
  // The length the temporary file reads and writes for this column: the
  // value's indicator as a 32-bit count, -1 for NULL.
  std::int32_t storedLength = 0;

  bool key() const { return mapping.key; }
  bool logged() const { return mapping.logged; }
  bool hex() const { return mapping.hex; }
  const SetColumn* setColumn() const { return mapping.setColumn; }
  EndpointColumn* sourceColumn() const { return mapping.source; }
  const BoundValue* sourceValue() const { return mapping.source ? mapping.source->value : nullptr; }
};

struct EndpointTable {
  std::string dataSource;
  std::string qualifier, creator, table;
  std::string qualifiedTable;  // quoted as QUOTE asks
  std::string quote;
  bool selectMode = false;
  std::string selectStatement;
  std::list<EndpointColumn> columns;

  // The table's name in log lines (empty for a SELECT statement).
  std::string shownTable() const { return selectMode ? std::string() : table; }
};

// What one side has done in a run, as the run reports it.
struct TableCounts {
  std::int32_t fetched = 0;     // rows of the source's last SELECT
  std::int32_t targetRead = 0;  // target rows the replication's walk read
  std::int32_t deleted = 0;
  std::int32_t updated = 0;
  std::int32_t inserted = 0;
};

}  // namespace kestrel
