#pragma once
// One side of a copy definition: the source (FROM) or the target (TO) table
// in an ODBC data source. It holds the connection and its policy
// (EndpointConnection), the table and its columns as the catalog describes
// them (EndpointTable), the reading of rows (TableReader) and, on the target
// side, the changes (TableWriter). The run of a copy definition decides
// which operation comes when.

#include <cstdint>
#include <list>
#include <string>

#include "base/message_log.h"
#include "engine/endpoint_connection.h"
#include "engine/endpoint_table.h"
#include "engine/run_options.h"
#include "engine/table_reader.h"
#include "engine/table_writer.h"

namespace kestrel {

// The status of a source record in a replication's temporary file: New until
// a target row with its key is found, then Matched (never inserted).
enum class RecordStatus : std::int16_t { New = 1, Matched = 2 };

class TableEndpoint {
 public:
  TableEndpoint() = default;
  TableEndpoint(const TableEndpoint&) = delete;
  TableEndpoint& operator=(const TableEndpoint&) = delete;

  void setTable(const std::string& dataSource, const std::string& qualifier,
                const std::string& creator, const std::string& table, const std::string& userId,
                const std::string& password, MessageLog& log);
  void setSelect(const std::string& dataSource, const std::string& selectStatement,
                 const std::string& userId, const std::string& password, MessageLog& log);
  // Quotes the identifiers ("" for none) and builds the qualified table name.
  // Called after the columns have been added.
  void applyQuote(const std::string& quote);
  // The options of the run (or of loading the columns) in hand; until the
  // first call every option has its default.
  void setOptions(const RunOptions& options);

  // Finds the column (loading the column list first when it is empty), marks
  // it in use with what the copy definition asks of it; nullptr after an
  // error line.
  EndpointColumn* addColumn(const ColumnMapping& mapping);

  bool isConnected() const { return connection_.isConnected(); }
  void disconnect() { connection_.disconnect(); }
  // The run's transaction (see EndpointConnection). Ending it successfully
  // sends the rows the writer still holds first.
  bool beginTransaction() { return connection_.beginTransaction(); }
  bool endTransaction(bool success);

  EndpointConnection& connection() { return connection_; }
  TableReader& reader() { return reader_; }
  TableWriter& writer() { return writer_; }
  std::list<EndpointColumn>& columns() { return table_.columns; }
  const std::string& dataSource() const { return table_.dataSource; }
  const std::string& table() const { return table_.table; }
  const std::string& qualifiedTable() const { return table_.qualifiedTable; }
  // The source's rows fetched and the target's changes of the last run.
  TableCounts counts() const;

  // The record status of the row in the source buffers, as the temporary
  // file stores it with the record (it reads and writes the buffer).
  RecordStatus recordStatus() const { return static_cast<RecordStatus>(recordStatusWord_); }
  void setRecordStatus(RecordStatus status) {
    recordStatusWord_ = static_cast<std::int16_t>(status);
  }
  std::int16_t* recordStatusBuffer() { return &recordStatusWord_; }

 private:
  bool loadColumns();

  // Declared first: destroyed last, after the statements on it.
  EndpointConnection connection_;
  EndpointTable table_;
  TableReader reader_{connection_, table_};
  TableWriter writer_{connection_, table_, reader_};
  bool listColumns_ = false;
  std::int16_t recordStatusWord_ = static_cast<std::int16_t>(RecordStatus::New);
};

}  // namespace kestrel
