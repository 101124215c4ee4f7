/*
 * Runs the phases of one copy-definition run against the two table endpoints that the definition
 * owns, writing progress to two status lines and every failure to the log. simpleCopy streams each
 * fetched source row straight into a target insert. replicate chains spoolSource, walkTarget and
 * insertUnmatched through one temporary file. That file and the source endpoint share the source
 * columns' value buffers and stored lengths: the file copies from them when it stores a record and
 * writes into them when it reads one back. walkTarget also fills them with target keys for the
 * lookup. Every row loop polls cancelled.
 */
#include "engine/copy_run.h"

#include <sqlext.h>

#include <string>

#include "base/platform.h"
#include "engine/copy_definition.h"
#include "engine/table_endpoint.h"
#include "engine/temporary_file.h"
#include "engine/value_transforms.h"

namespace kestrel {

namespace {

const char kCancelLine[] = "CANCEL pressed by operator...";

// A record read from the temporary file gives every source column its length
// again (also -1 for a stored NULL).
void restoreStoredLengths(TableEndpoint& source) {
  for (EndpointColumn& column : source.columns()) {
    // storedLength is the length slot handed to declareField, so after a read it holds the
    // record's length. Copying it into the indicator gives the bound value that length back, or -1
    // for a stored NULL.
    if (column.value) column.value->setIndicator(column.storedLength);
  }
}

}  // namespace

// Character, date and binary bindings fall to the default and count as no number.
bool isNumberBinding(int bindingType) {
  switch (bindingType) {
    case SQL_C_LONG:
    case SQL_C_SHORT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
    case SQL_C_BIT:
    case SQL_C_TINYINT:
      return true;
    default:
      return false;
  }
}

// Both endpoints are dereferenced here, so the definition's sourceEndpoint and targetEndpoint must
// exist before a run is built.
CopyRun::CopyRun(CopyDefinition& definition, MessageLog& log, StatusDisplay& status,
                 StatusLine* operation, StatusLine* rowNumber, const RunOptions& options)
    : definition_(definition),
      log_(log),
      status_(status),
      options_(options),
      source_(*definition.sourceEndpoint),
      target_(*definition.targetEndpoint),
      operation_(operation),
      rowNumber_(rowNumber) {}

bool CopyRun::cancelled() {
  // Pending messages are handled first, so a cancel click made during a row loop reaches the
  // status display before it is asked. An operator cancel is checked and logged before a program
  // stop.
  PumpMessages();
  if (status_.CancelRequested()) {
    log_.AddLine(kCancelLine, Error);
    return true;
  }
  if (programStopRequested()) {
    log_.AddLine("Run stopped: the program was asked to end", Error);
    return true;
  }
  return false;
}

// Never updates or deletes. Rows are counted by the reader's fetch count.
bool CopyRun::simpleCopy() {
  const CopyDefinition& d = definition_;
  log_.AddLine("Starting copying records to " + d.toTable + " in " + d.toSource, Normal);
  status_.SetValue(operation_, "Connecting to TO table");
  status_.SetValue(rowNumber_, " ");
  status_.Show();
  TableReader& reader = source_.reader();
  TableWriter& writer = target_.writer();
  if (!reader.openSourceSelect(d.fromWhere, d.orderBy)) return false;
  writer.prepareInsert();
  status_.SetValue(operation_, "Copying rows directly to target table");
  while (reader.fetch()) {
    if (cancelled()) return false;
    status_.SetValue(rowNumber_, static_cast<long>(reader.rowsFetched()));
    if (!writer.insertRow()) return false;
  }
  // A read that ended on an error is no end of the data.
  if (reader.readFailed()) return false;
  if (!writer.finishInserts()) return false;
  // Only the source connection is committed here, and only when it has counted pending changes.
  // The target's transaction is left to the caller.
  source_.connection().commitPending();
  log_.AddLine("Table counts: " + std::to_string(reader.rowsFetched()) + " rows copied", Normal);
  return true;
}

bool CopyRun::replicate() {
  const CopyDefinition& d = definition_;
  log_.AddLine(
      "Starting to copy rows from " + d.fromTable + " in " + d.fromSource + " to temporary file",
      Normal);
  status_.SetValue(operation_, "Copying rows to temporary file");
  status_.SetValue(rowNumber_, " ");
  status_.Show();
  TemporaryFile file;
  if (!file.create(options_.tempFile, options_.hashTableBytes(), TemporaryFile::kBufferBytes)) {
    log_.AddLine(file.lastError(), Error);
    log_.AddLine("Error writing to temporary file", Error);
    return false;
  }
  if (!spoolSource(file)) return false;
  log_.AddLine(std::to_string(file.recordCount()) + " rows copied to temporary file", Normal);
  // Checked between phases, so a cancel during the spool stops the run before any target row is
  // touched.
  if (cancelled()) return false;
  // This check comes before walkTarget. An empty source, where recordCount is 0, thus never
  // reaches the phase that deletes every unmatched target row.
  if (options_.checkForZeroRows && file.recordCount() < 1) {
    log_.AddLine(
        "Operation aborted due to CheckForZeroRows preferences option and zero rows read from "
        "input table",
        Error);
    return false;
  }
  // Ends the source's read work with a COMMIT before the target walk starts. It does nothing when
  // the source is not connected.
  source_.connection().executeCommitStatement();
  if (!walkTarget(file)) return false;
  if (!insertUnmatched(file)) return false;
  logStatistics(file);
  file.destroy();
  return true;
}

// Every selected source row, transformed, into the temporary file.
bool CopyRun::spoolSource(TemporaryFile& file) {
  CopyDefinition& definition = definition_;
  TableEndpoint& source = source_;
  MessageLog& log = log_;
  const bool updateDebugging = options_.updateDebugging;
  // The file stores the source's record status with each record. The New set next is what each
  // spooled record starts with. walkTarget rewrites it to Matched, and insertUnmatched inserts
  // only records still New.
  file.attachStatus(source.recordStatusBuffer());
  source.setRecordStatus(RecordStatus::New);
  TableReader& reader = source.reader();
  if (!reader.openSourceSelect(definition.fromWhere, definition.orderBy)) return false;

  // Key fields first: hashing and comparing stop at the first other field.
  for (bool keys : {true, false}) {
    for (CopyColumn& column : definition.copyColumns) {
      EndpointColumn* field = column.sourceColumn;
      // Each pass declares only the columns whose key flag matches it, so every source column with
      // a value is declared exactly once.
      if (!field || field->key() != keys || !field->value) continue;
      const ColumnDescription& d = field->value->description;
      if (!file.declareField(field->value->data(), d.bindingLength, &field->storedLength,
                             field->key(), hashTypeFor(d.bindingType, d.sqlType),
                             field->compareAsNumber)) {
        log.AddLine(file.lastError(), Error);
        return false;
      }
    }
  }

  // rowsRead_ counts every fetched row, including rows thinned out by EVERY and rows refused for a
  // NULL key.
  rowsRead_ = 0;
  std::int32_t skipCounter = 0;
  while (reader.fetch()) {
    if (cancelled()) return false;
    ++rowsRead_;
    if (definition.every > 1) {
      std::int32_t k = skipCounter;
      skipCounter = k + 1;
      if (definition.every >= k) continue;
      skipCounter = 0;
    }
    for (CopyColumn& column : definition.copyColumns) {
      if (!column.sourceColumn || !column.sourceColumn->value) continue;
      std::string error;
      bool targetIsNumber =
          column.targetColumn && isNumberBinding(column.targetColumn->description.bindingType);
      // The transform changes the source buffer in place before the record is stored. A column
      // without a target column is treated as a non-number target.
      if (!transformSourceValue(column, *column.sourceColumn->value, targetIsNumber, error)) {
        log.AddLine(error, Error);
        return false;
      }
    }
    for (EndpointColumn& column : source.columns()) {
      // Taken after the transforms, because a transform may change a value's length. The file
      // stores whatever storedLength holds.
      if (column.value) column.storedLength = column.value->indicator();
    }
    if (updateDebugging) {
      for (EndpointColumn& column : source.columns()) {
        if (!column.value || !column.key()) continue;
        std::string line = "Update debug: Copying to temp file: ";
        renderValue(line, *column.value, column.hex());
        log.AddLine(line, Note);
      }
    }
    // An insert result of 0 means the record was refused. Only a NULL-key refusal lets the loop go
    // on; any other refusal ends the phase.
    if (file.insert(updateDebugging) == 0) {
      if (file.lastRefusal() == TemporaryFile::Refusal::NullKey) {
        // A row without a key value could never be matched to a target row;
        // it is read but not used.
        log.AddLine("Row " + std::to_string(rowsRead_) + " of copy definition " + definition.name +
                        " has a NULL key value and is not copied",
                    Note);
        continue;
      }
      log.AddLine("Error writing to temporary file", Error);
      if (!file.lastError().empty()) log.AddLine(file.lastError(), Error);
      return false;
    }
    // FIRST limits the records stored, not the rows read. The default of -1 sets no limit.
    if (definition.first >= 0 && file.recordCount() >= definition.first) break;
    status_.SetValue(rowNumber_, static_cast<long>(file.recordCount()));
  }
  if (reader.readFailed()) return false;
  // Buffered records must reach the file before walkTarget looks them up.
  if (!file.flush()) {
    log.AddLine("Error writing to temporary file", Error);
    log.AddLine(file.lastError(), Error);
    return false;
  }
  rowsUsed_ = 0;
  reader.closeCursor();
  return true;
}

// Every target row inside the TO condition: updated from the source row of
// its key, or deleted when the source has none.
bool CopyRun::walkTarget(TemporaryFile& file) {
  const CopyDefinition& d = definition_;
  log_.AddLine("Starting to read records for update from " + d.toTable + " in " + d.toSource,
               Normal);
  status_.SetValue(operation_, "Connecting to TO table");
  status_.SetValue(rowNumber_, " ");
  TableWriter& writer = target_.writer();
  // Only target rows inside TO WHERE are walked. Rows outside it are neither updated nor deleted.
  if (!writer.openForUpdate(d.updateMode, d.toWhere)) return false;
  if (cancelled()) return false;

  status_.SetValue(operation_, "Updating existing rows in TO table");
  while (writer.fetchTarget()) {
    if (cancelled()) return false;
    const std::int32_t targetRead = writer.counts().targetRead;
    status_.SetValue(rowNumber_, static_cast<long>(targetRead));
    if (writer.currentKeyIsNull()) {
      // No row is ever changed on the strength of another row's key.
      log_.AddLine("Row " + std::to_string(targetRead) + " of table " + d.toTable +
                       " in copy definition " + d.name +
                       " has a NULL key value and is neither updated nor deleted",
                   Note);
      continue;
    }
    // The target's key values, converted, into the source buffers that the
    // hash and the key comparison read. A key the source's type cannot hold
    // (70000 for a SMALLINT key) is no source key: narrowed, it would match
    // another row.
    bool keyFits = true;
    for (const CopyColumn& column : d.copyColumns) {
      if (!column.key || !column.sourceColumn || !column.targetColumn) continue;
      BoundValue& into = *column.sourceColumn->value;
      std::string shown;
      // The loop goes on after a failed conversion, so every key column's storedLength is still
      // set. The converted text is not used.
      if (!convertFitting(*column.targetColumn->value, into, "", ValueLimits{}, shown))
        keyFits = false;
      column.sourceColumn->storedLength = into.indicator();
    }
    // An offset of 0 means not found. For example, a target key of 70000 with a SMALLINT source
    // key sets keyFits to false and skips the lookup. The row is then deleted, because the file
    // has not failed.
    std::uint32_t offset = keyFits ? file.lookup(0, options_.updateDebugging) : 0;
    if (offset == 0) {
      if (file.failed()) {
        // An unreadable temporary file must never read as "no such key":
        // that would delete the target row.
        log_.AddLine(file.lastError(), Error);
        return false;
      }
      // The run stops at the first changing statement that fails: its
      // uncommitted changes are rolled back, and a later statement would
      // be refused anyway on some databases (PostgreSQL) until then.
      if (!writer.deleteCurrent()) return false;
      continue;
    }
    // The lookup read the matched record into the source buffers. Their lengths are restored
    // before the update binds them.
    restoreStoredLengths(source_);
    source_.setRecordStatus(RecordStatus::Matched);
    // Records with an equal key are also marked Matched, so that duplicate source keys are not
    // inserted again by insertUnmatched.
    if (!file.writeStatus(offset) || !file.writeStatusOfEqualKeys(offset)) {
      log_.AddLine(file.lastError(), Error);
      return false;
    }
    if (!writer.updateCurrent()) return false;
  }
  // A walk that ended on a read error fails the phase instead of passing as the end of the target.
  return !target_.reader().readFailed();
}

// Every source record that no target row matched, inserted in file order.
bool CopyRun::insertUnmatched(TemporaryFile& file) {
  log_.AddLine("Starting to copy new records from the temporary file", Normal);
  status_.SetValue(operation_, "Writing new rows to TO table");
  status_.SetValue(rowNumber_, " ");
  TableWriter& writer = target_.writer();
  file.rewind();
  for (;;) {
    // readNext returns 0 both at the end and on a read failure. file.failed tells the two apart.
    std::uint32_t offset = file.readNext(options_.updateDebugging);
    if (offset == 0) {
      if (file.failed()) {
        log_.AddLine(file.lastError(), Error);
        return false;
      }
      break;
    }
    restoreStoredLengths(source_);
    // Counts every record read back, matched or not. rowsUsed_ therefore differs from rowsRead_
    // only by rows that were thinned out, refused or cut off by FIRST.
    ++rowsUsed_;
    if (cancelled()) return false;
    status_.SetValue(rowNumber_, static_cast<long>(writer.counts().inserted));
    if (source_.recordStatus() == RecordStatus::New && !writer.insertRow()) return false;
  }
  return writer.finishInserts();
}

void CopyRun::logStatistics(const TemporaryFile& file) {
  if (options_.debugMode) {
    long long lookups = file.lookups();
    // This is integer division: 7 probes over 2 lookups gives a mean of 3. With no lookups the
    // mean is 0, not a division by zero.
    long long mean = lookups > 0 ? file.totalProbes() / lookups : 0;
    std::string line =
        "Hash statistics: " + std::to_string(file.usedSlots()) + " table entries used out of " +
        std::to_string(file.slotCount()) + ". " + std::to_string(file.recordCount()) +
        " inserted records resulted in a max search parth of " + std::to_string(file.maxProbe()) +
        " records (Mean value: " + std::to_string(mean) + ")";
    log_.AddDebugLine(line.c_str());
  }
  const TableCounts target = target_.counts();
  std::string counts = "Table counts: " + std::to_string(rowsRead_) + " read from FROM table";
  // With 10 rows read and 8 used, the line reads "10 read from FROM table (8 actually used), ".
  // With equal counts the parenthesis is left out.
  counts += rowsRead_ == rowsUsed_ ? ", " : " (" + std::to_string(rowsUsed_) + " actually used), ";
  counts += std::to_string(target.targetRead) + " read from TO table.";
  log_.AddLine(counts, Normal);
  log_.AddLine("Output table statistics: " + std::to_string(target.deleted) + " deleted, " +
                   std::to_string(target.updated) + " updated and " +
                   std::to_string(target.inserted) + " inserted.",
               Normal);
}

}  // namespace kestrel
