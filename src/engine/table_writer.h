#pragma once
// The changes a copy run makes to its target: INSERT of new rows, and for a
// replication the walk over the target that updates or deletes each row it
// reads.
//
// Inserts go out in sets: one prepared INSERT with a VALUES list of many
// rows, as many as the driver's parameter limit allows (DriverProfile), and
// never across a commit that MaxBeforeCommit makes due, so that commits
// fall after the same rows as if every row were sent alone. Every value is a
// parameter. A set is accepted only when the database reports that it
// inserted every row of it; when it fails, its rows are sent again one by
// one, so that the failing row and the driver's reason are named as for a
// row sent alone, and the run fails.
//
// A DELETE or UPDATE is only ever executed with its WHERE clause: WHERE
// CURRENT OF the read cursor, or, in the KEYS update mode, the condition that
// names the fetched row (its row identifier where the database has one,
// with what tells a new row in its slot from it, else its key values, and
// always inside the run's TO condition), with the values as the walk fetched
// them as parameters. Each must change exactly one row; any other count is
// an error line and a failure. A row that is no longer there as it was read
// (another writer deleted or replaced it) fails the run and is named.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/endpoint_connection.h"
#include "engine/endpoint_table.h"
#include "engine/table_reader.h"
#include "odbc/database_format.h"

namespace kestrel {

class TableWriter {
 public:
  TableWriter(EndpointConnection& connection, EndpointTable& table, TableReader& reader)
      : connection_(connection), table_(table), reader_(reader) {}
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  void setOptions(const RunOptions& options) { updateDebugging_ = options.updateDebugging; }

  // The replication's walk: selects the target rows inside the TO condition
  // (with what identifies each row in the KEYS mode) and counts from 0.
  bool openForUpdate(UpdateMode updateMode, const std::string& where);
  bool fetchTarget();
  // True when a key of the current target row holds NULL: such a row is
  // never updated or deleted.
  bool currentKeyIsNull() const;
  bool deleteCurrent();
  bool updateCurrent();

  // Starts the inserts of a simple copy.
  void prepareInsert();
  // Takes the row in the source buffers into the set being filled, which
  // goes out when it is full (or a commit falls due).
  bool insertRow();
  // Sends the rows taken and not sent yet; call at the end of the inserts.
  bool finishInserts();
  // Drops the rows taken and not sent (the run failed).
  void discardHeldRows() { heldRows_ = 0; }

  TableCounts counts() const { return counts_; }

 private:
  // One statement text with its prepared request.
  struct Prepared {
    SqlRequest request;
    OdbcStatement statement;
  };

  // The value of a column for an INSERT or UPDATE into its parameter; false
  // with the error line in `error` when the value cannot be written.
  bool fillValue(BoundValue& parameter, EndpointColumn& column, std::string& error);
  // The parameter's description for a column's value.
  ColumnDescription valueDescription(const EndpointColumn& column, std::int16_t number) const;
  // Whether the column's value is decimal text from a character source: sent
  // as exact text, checked to be a plain number.
  bool decimalFromText(const EndpointColumn& column) const;
  std::string valueRefusedText(const std::string& shown, const EndpointColumn& column) const;

  void setUpInserts();
  std::int32_t setCapacity() const;
  // The request that sends `rows` rows (the set's, the single row's, or the
  // one for a smaller set), with the held rows' values copied into it.
  Prepared& insertRequestFor(std::int32_t rows);
  bool sendHeldRows();
  bool replayHeldRows(std::int32_t rows, const std::string& setError);
  void logInsertedRow(std::int32_t row);
  // " k=1" for the key columns of a one-row INSERT (every copied column when
  // none is a key).
  std::string renderInsertKeys(const SqlRequest& request) const;

  void findRowIdentifier(const std::vector<std::string>& keys);
  bool tryRowIdentifier(const std::vector<std::string>& expressions);
  // Appends the row's identifying parameters from `number` + 1 on (adding
  // them when the request has fewer) and fills them with the fetched values.
  void fillRowParameters(SqlRequest& request, std::int16_t& number);
  bool identifierIsNull() const;
  // After an executed DELETE or UPDATE of the current row: false, after an
  // error line naming the table, the row's key and the count, unless the
  // driver reports exactly one changed row.
  // `rowGone`: the condition found no row at all, so another writer has
  // deleted or replaced the row since the walk read it.
  bool changedOneRow(std::int32_t count, const char* statementName, const char* verb, bool rowGone);
  // The rows of the table that the current row's condition finds now,
  // outside the transaction's snapshot; -1 when the count failed.
  std::int32_t currentRowCount();
  std::string renderColumns(bool keysOnly, bool loggedOnly) const;
  // The UPDATE that sets `written` for the current row, its value
  // parameters added (an empty text when no cursor position can be had).
  Prepared& updateFor(const std::vector<EndpointColumn*>& written);
  // "Update debug: Updating TO row:" and the LOG=YES line of an update.
  void logUpdatedRow(const std::vector<EndpointColumn*>& changed);

  EndpointConnection& connection_;
  EndpointTable& table_;
  TableReader& reader_;
  bool updateDebugging_ = false;
  TableCounts counts_;

  // Inserts.
  std::vector<EndpointColumn*> insertColumns_;
  std::vector<ColumnDescription> insertDescriptions_;
  bool insertsSetUp_ = false;
  std::int32_t setRows_ = 1;
  std::int32_t heldRows_ = 0;
  Prepared insertSet_, insertRow_, insertPart_;

  // The walk and its changes.
  UpdateMode updateMode_ = kDefaultUpdateMode;
  std::string cursorName_;
  std::string toWhere_;
  std::string rowConditionText_;  // keyed mode: " WHERE ..." naming the fetched row
  // Keyed mode: the identifying expressions of a fetched row (empty: the
  // key columns) and their fetched values, bound after the columns in use.
  std::vector<std::string> rowIdentifierNames_;
  std::vector<ColumnDescription> rowIdentifierDescriptions_;
  std::vector<BoundValue*> rowIdentifierValues_;
  Prepared delete_;
  Prepared rowCount_;
  // Keyed UPDATEs by text: each text that repeats is prepared once.
  std::map<std::string, std::unique_ptr<Prepared>> updates_;
  Prepared positionedUpdate_;
};

}  // namespace kestrel
