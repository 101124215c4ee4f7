#pragma once
// Reading the rows of one side: the source's SELECT, and the replication's
// walk over the target, into the bound values of the columns in use.
//
// A fetch that ends on an error (or a lost connection) is never taken for
// the end of the data, and a value longer than its buffer stops the read
// instead of being copied cut short; both write their error line.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/endpoint_connection.h"
#include "engine/endpoint_table.h"

namespace kestrel {

class TableReader {
 public:
  TableReader(EndpointConnection& connection, EndpointTable& table)
      : connection_(connection), table_(table) {}
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  // The SELECT of the source: the statement given, or the columns in use
  // from the table with the condition and the order.
  std::string sourceSelectText(const std::string& where, const std::string& orderBy) const;
  // Executes the source SELECT and binds its columns; counts from 0.
  bool openSourceSelect(const std::string& where, const std::string& orderBy);
  // Executes `text` and binds the columns in use (with the SET columns when
  // `includeSet`) at their places; the row identifying values follow with
  // bindExtra.
  bool open(SqlRequest& request, bool includeSet);
  // Binds an extra result column after the columns in use; a value too
  // long for it stops the read (it is a row identifier).
  BoundValue* bindExtra(ColumnDescription& description);
  // The next row into the bound values (counted). False at the end and on
  // failure (readFailed() tells which).
  bool fetch();
  // Ends the read but keeps the bound buffers, which the temporary file
  // reads records into afterwards.
  void closeCursor();
  void drop() { statement_.drop(); }
  bool readFailed() const { return readFailed_; }
  std::int32_t rowsFetched() const { return rowsFetched_; }
  OdbcStatement& statement() { return statement_; }
  // The column as the SELECT lists it (see columnSelectText).
  std::string selectExpression(const EndpointColumn& column) const {
    return columnSelectText(connection_.odbc(), column.sqlName, column.description);
  }

 private:
  bool bindColumns(bool includeSet);
  bool checkFetched(FetchResult fetched);

  EndpointConnection& connection_;
  EndpointTable& table_;
  OdbcStatement statement_;
  std::vector<BoundValue*> extraValues_;
  bool readFailed_ = false;
  std::int32_t rowsFetched_ = 0;
};

}  // namespace kestrel
