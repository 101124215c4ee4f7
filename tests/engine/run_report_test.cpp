// The run report (RunReport) and the guard against mass deletes
// (MaxDeletePercent): the line format, how the file is written, and real
// replications from SQLite into SQLite and PostgreSQL whose source came back
// cut to a few rows.

#include "engine/run_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/platform.h"
#include "engine/delete_guard.h"
#include "engine_run_fixture.h"

namespace kestrel::test {
namespace {

// Reads a file line by line without the newline characters; a file that cannot be opened gives an
// empty vector, because the first getline already fails.
std::vector<std::string> fileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The time zone for one test; the previous one comes back at the end.
class TimeZone {
 public:
  // The previous value is copied into previous_ before setenv, since setenv may change or free the
  // text that getenv pointed to.
  explicit TimeZone(const char* zone) {
    const char* previous = std::getenv("TZ");
    if (previous) previous_ = previous;
    // hadZone_ tells an unset TZ apart from one set to empty text, so the destructor can put back
    // exactly the state it found.
    hadZone_ = previous != nullptr;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // tzset runs after either branch so that later local time conversions see the restored zone and
  // not the zone this test used.
  ~TimeZone() {
    if (hadZone_) {
      ::setenv("TZ", previous_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string previous_;
  bool hadZone_ = false;
};

// Checks the whole report line at once, so a change to key order, number format or escaping
// anywhere in it fails here.
TEST(RunReportLineTest, HoldsEveryKeyInOrderWithTextsEscaped) {
  TimeZone zone("UTC");
  RunReportEntry entry;
  entry.definition = "NIGHTLY \"A\"";
  entry.source = "SALES/CUSTOMER";
  entry.target = "BACKUP/dbo.CUSTOMER_COPY";
  entry.start = 1796438400;  // 2026-12-05 02:40:00 UTC
  entry.end = 1796438404;
  // Seconds are written with three decimals: 4.1326 comes out as 4.133 in the expected line.
  entry.seconds = 4.1326;
  // The five counts fill read_from, read_to, inserted, updated and deleted in that order, as the
  // expected line shows: 1000, 998, 2, 10, 0.
  entry.counts = {1000, 998, 2, 10, 0};
  entry.outcome = RunOutcome::Failed;
  entry.error = std::string("bad \\ path\ttab \xC3\xA9 \xFF end");
  EXPECT_EQ(runReportLine(entry),
            "{\"definition\": \"NIGHTLY \\\"A\\\"\", \"source\": \"SALES/CUSTOMER\", "
            "\"target\": \"BACKUP/dbo.CUSTOMER_COPY\", \"start\": \"2026-12-05T02:40:00+00:00\", "
            "\"end\": \"2026-12-05T02:40:04+00:00\", \"seconds\": 4.133, \"read_from\": 1000, "
            "\"read_to\": 998, \"inserted\": 2, \"updated\": 10, \"deleted\": 0, "
            "\"outcome\": \"failed\", \"error\": \"bad \\\\ path\\u0009tab \xC3\xA9 \xEF\xBF\xBD "
            "end\"}");
  // Without an error text the key still appears, with a JSON null, and the outcome Guarded is
  // written as "guarded".
  entry.error.reset();
  entry.outcome = RunOutcome::Guarded;
  EXPECT_TRUE(contains(runReportLine(entry), "\"outcome\": \"guarded\", \"error\": null}"));
}

// The same moment gives different wall clock texts with different offsets: +01:00 in winter and
// +02:00 in summer for Berlin, and the half-hour offset -03:30 for St. John's, which a whole-hour
// format would get wrong.
TEST(RunReportLineTest, LocalTimesCarryTheirOffset) {
  struct Case {
    const char* zone;
    std::time_t moment;
    const char* expected;
  } cases[] = {
      {"UTC", 1796438400, "2026-12-05T02:40:00+00:00"},
      {"Europe/Berlin", 1796438400, "2026-12-05T03:40:00+01:00"},
      {"Europe/Berlin", 1783219200, "2026-07-05T04:40:00+02:00"},  // summer time
      {"America/St_Johns", 1796438400, "2026-12-04T23:10:00-03:30"},
  };
  for (const Case& c : cases) {
    // A fresh TimeZone for each case; its destructor at the end of the loop body restores TZ
    // before the next case sets its own.
    TimeZone zone(c.zone);
    EXPECT_EQ(isoLocalTime(c.moment), c.expected) << c.zone;
  }
}

TEST(RunReportFileTest, AppendsWholeLinesWithTheLogFilesMode) {
  OdbcTestFolder folder;
  const std::string report = folder.file("runs.jsonl");
  std::string error;
  // Two appends must give two separate lines, so each call ends its line itself and never joins
  // with the text before it.
  ASSERT_TRUE(appendRunReportLine(report, "{\"n\": 1}", error)) << error;
  ASSERT_TRUE(appendRunReportLine(report, "{\"n\": 2}", error)) << error;
  EXPECT_EQ(fileLines(report), (std::vector<std::string>{"{\"n\": 1}", "{\"n\": 2}"}));
  struct stat info {};
  ASSERT_EQ(::stat(report.c_str(), &info), 0);
  // Masking with 07777 keeps only the permission bits and drops the file type bits that st_mode
  // also carries.
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "a new report is its owner's only";

  // An existing file keeps the mode its owner gave it.
  ASSERT_EQ(::chmod(report.c_str(), 0640), 0);
  // After chmod to 0640 a further append must not reset the mode to 0600: the mode is only chosen
  // when the file is created.
  ASSERT_TRUE(appendRunReportLine(report, "{\"n\": 3}", error)) << error;
  ASSERT_EQ(::stat(report.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A symbolic link at the name is never followed.
  const std::string link = folder.file("link.jsonl");
  ASSERT_EQ(::symlink(report.c_str(), link.c_str()), 0);
  // The link points to the real report, so following it would have added a fourth line; the line
  // count check below shows nothing was written through it.
  EXPECT_FALSE(appendRunReportLine(link, "{\"n\": 4}", error));
  EXPECT_EQ(error, "it is a symbolic link");
  EXPECT_EQ(fileLines(report).size(), 3u);
  // A folder that does not exist makes the append fail; the error text is not checked here.
  EXPECT_FALSE(appendRunReportLine(folder.file("no/such/folder.jsonl"), "{}", error));
}

// Each case is percent, rows to delete, rows in the target and whether the delete is refused. A
// delete is refused when deleted exceeds percent of rows: 50% of 1000 is 500, so 500 passes and
// 501 is refused; 1 of 1 row is 100%, over 50; 2 of 100 is 2%, over 1; and 0 of 0 passes.
TEST(DeleteGuardTest, RefusesMoreThanTheShareOfTheTargetRows) {
  const DeleteGuardSubject subject{"NIGHTLY", "CUSTOMER", "BACKUP"};
  struct Case {
    int percent;
    long long deleted, rows;
    bool refused;
  } cases[] = {
      {0, 999, 1000, false},   // off
      {-5, 999, 1000, false},  // off
      {50, 500, 1000, false},  // exactly the share
      {50, 501, 1000, true},  {50, 1, 1, true},      {50, 0, 0, false},        {1, 1, 100, false},
      {1, 2, 100, true},      {99, 999, 1000, true}, {100, 1000, 1000, false},  // never refuses
  };
  for (const Case& c : cases) {
    EXPECT_EQ(deleteGuardVerdict(c.percent, c.deleted, c.rows, subject).has_value(), c.refused)
        << c.percent << "% " << c.deleted << " of " << c.rows;
  }
  // 990 of 1000 is 99%, over 50, so a verdict text is given; it names the definition, the table,
  // the data source and the limit.
  EXPECT_EQ(*deleteGuardVerdict(50, 990, 1000, subject),
            "Copy definition NIGHTLY would delete 990 of the 1000 rows of table CUSTOMER in data "
            "source BACKUP, more than MaxDeletePercent 50 allows: nothing is committed");
  // Of these three calls only the one where both numbers are nonzero reports a refusal.
  EXPECT_FALSE(deleteGuardRefusal(50, 0, subject));
  EXPECT_FALSE(deleteGuardRefusal(0, 100, subject));
  EXPECT_TRUE(deleteGuardRefusal(50, 100, subject));
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

const char kFailed[] = "Processing could not be performed";

// A replication of 100 rows from SQLite into the database under test, with
// the run report on; the source can be cut to its first rows.
class GuardedReplicationTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  void SetUp() override {
    KESTREL_REQUIRE_DATABASE(GetParam());
    target_ = GetParam() == DatabaseKind::SQLite ? folder_.sqlite(OdbcTestFolder::kSqliteB)
                                                 : folder_.database(GetParam());
    // The PostgreSQL table name is lowercased, because the unquoted CREATE TABLE below folds the
    // name to lower case while the copy definition names it in quotes.
    table_ = GetParam() == DatabaseKind::SQLite ? "b" : lowerCase(uniqueTableName("KT_GUARD"));
    // A recursive query makes keys 1 to 100 with names n1 to n100; source and target get the same
    // rows, so a run before any cut would change nothing.
    const std::string rows =
        " WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < 100) "
        "SELECT k, 'n' || k FROM c";
    ASSERT_EQ(
        execSql(source_, {"CREATE TABLE a (k INTEGER, name VARCHAR(20))", "INSERT INTO a" + rows}),
        "");
    ASSERT_EQ(execSql(target_, {"CREATE TABLE " + table_ + " (k INTEGER, name VARCHAR(20))",
                                "INSERT INTO " + table_ + rows}),
              "");
    // The report option is set before load, and every runAll below appends one line to the same
    // file.
    engine_.option("RunReport=" + report());
    ASSERT_TRUE(engine_.load("COPYDEFINITION: GUARDED\n  FROM " + connectionPart(source_) +
                             " TABLE='a'\n  TO " + connectionPart(target_) + " TABLE='" + table_ +
                             "' UPDATE=KEYS\n  COPY 'k' KEY=YES\n  COPY 'name'\n"))
        << engine_.transcript();
  }
  void TearDown() override {
    // Only tables on a shared database server are dropped; the SQLite target is not dropped here.
    if (GetParam() != DatabaseKind::SQLite && !table_.empty())
      execSql(target_, {"DROP TABLE IF EXISTS " + table_});
  }
  // The source keeps its rows up to k.
  void cutSourceTo(int k) {
    // cutSourceTo(1) leaves only key 1, so 99 of the 100 target rows would have to be deleted.
    ASSERT_EQ(execSql(source_, {"DELETE FROM a WHERE k > " + std::to_string(k)}), "");
  }
  std::string image() {
    return tableImage(target_, "SELECT k, name FROM " + table_ + " ORDER BY k");
  }
  std::string report() const { return folder_.file("runs.jsonl"); }

  OdbcTestFolder folder_;
  // folder_ is declared before source_ and engine_, so it is built first; both of them are
  // initialised from it.
  TestDatabase source_ = folder_.sqlite(OdbcTestFolder::kSqliteA);
  TestDatabase target_;
  std::string table_;
  EngineRun engine_{folder_};
};

// A source cut to 1% with the guard at 50%: the run fails before its commit,
// the target is as it was, and the report says "guarded"; within the share
// the deletes go through.
TEST_P(GuardedReplicationTest, SourceCutToOnePercentLeavesTheTargetUntouched) {
  const std::string before = image();
  cutSourceTo(1);
  // Changing row 1 in the target gives the run one update as well as the deletes, so the image
  // check shows that the update was rolled back too.
  ASSERT_EQ(execSql(target_, {"UPDATE " + table_ + " SET name = 'changed' WHERE k = 1"}), "");
  const std::string changed = image();
  engine_.option("MaxDeletePercent=50");
  EXPECT_FALSE(engine_.runAll());
  EXPECT_EQ(image(), changed) << "the update of row 1 and the deletes were rolled back";
  const std::string guardLine =
      "Copy definition GUARDED would delete 99 of the 100 rows of table " + table_ +
      " in data source " + target_.dsn +
      ", more than MaxDeletePercent 50 allows: nothing is committed";
  EXPECT_TRUE(engine_.hasLine(guardLine, Error)) << engine_.transcript();
  EXPECT_TRUE(engine_.lineContaining("were rolled back", Error)) << engine_.transcript();
  EXPECT_TRUE(engine_.hasLine(kFailed, Error));
  EXPECT_FALSE(engine_.lineContaining("Output table statistics", Normal)) << "no insert phase";

  // Exactly one line: the guarded run still writes its report line.
  std::vector<std::string> lines = fileLines(report());
  ASSERT_EQ(lines.size(), 1u);
  // The start time is matched field by field; the end is only checked as 25 characters of the
  // timestamp form, which is the length of date, T, time and a signed hh:mm offset. Group 1
  // captures the error text, which must equal the guard line.
  const std::regex shape(
      "\\{\"definition\": \"GUARDED\", \"source\": \"" + source_.dsn + "/a\", \"target\": \"" +
      target_.dsn + "/" + table_ +
      "\", \"start\": \"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2}\", \"end\": "
      "\"[-0-9T:+]{25}\", \"seconds\": [0-9]+\\.[0-9]{3}, \"read_from\": 1, \"read_to\": 100, "
      "\"inserted\": 0, \"updated\": 1, \"deleted\": 99, \"outcome\": \"guarded\", \"error\": "
      "\"([^\"]*)\"\\}");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[0], match, shape)) << lines[0];
  EXPECT_EQ(match[1].str(), guardLine);
  // Only checked when there is a password, since find of an empty string always succeeds.
  if (!target_.password.empty()) {
    EXPECT_FALSE(contains(lines[0], target_.password));
  }

  // 40 of 100 rows gone is within the share: the run deletes them.
  ASSERT_EQ(execSql(source_, {"DELETE FROM a"}), "");
  ASSERT_EQ(execSql(source_, {"INSERT INTO a SELECT k, name FROM (WITH RECURSIVE c(k) AS (SELECT 1 "
                              "UNION ALL SELECT k + 1 FROM c WHERE k < 60) SELECT k, 'n' || k AS "
                              "name FROM c)"}),
            "");
  EXPECT_TRUE(engine_.runAll()) << engine_.transcript();
  lines = fileLines(report());
  ASSERT_EQ(lines.size(), 2u);
  // Row 1 still reads 'changed' in the target because the first run was rolled back, so it is
  // updated once again; 100 target rows are read, 60 source rows and 40 deleted.
  EXPECT_TRUE(contains(lines[1],
                       "\"read_from\": 60, \"read_to\": 100, \"inserted\": 0, \"updated\": 1, "
                       "\"deleted\": 40, \"outcome\": \"succeeded\", \"error\": null}"))
      << lines[1];
  // The target now holds 60 rows instead of 100, so it differs from its first image.
  EXPECT_NE(image(), before);
}

// With batches committed on the way the share cannot be known before the
// first commit: the replication refuses to start and changes nothing.
TEST_P(GuardedReplicationTest, RefusesToStartWhenBatchesWouldBeCommitted) {
  const std::string before = image();
  cutSourceTo(1);
  engine_.option("MaxDeletePercent=50");
  // With commits after every 10 rows, deletes could be committed before the share is known, so the
  // guard refuses the whole run.
  engine_.option("MaxBeforeCommit=10");
  EXPECT_FALSE(engine_.runAll());
  EXPECT_EQ(image(), before);
  EXPECT_TRUE(engine_.lineContaining("MaxDeletePercent 50 can guard table " + table_ +
                                         " in data source " + target_.dsn +
                                         " only when MaxBeforeCommit is 0 (it is 10)",
                                     Error))
      << engine_.transcript();
  const std::vector<std::string> lines = fileLines(report());
  ASSERT_EQ(lines.size(), 1u);
  // The run stopped before reading any rows, so every count is zero, yet the outcome is still
  // "guarded".
  EXPECT_TRUE(contains(lines[0],
                       "\"read_from\": 0, \"read_to\": 0, \"inserted\": 0, "
                       "\"updated\": 0, \"deleted\": 0, \"outcome\": \"guarded\""))
      << lines[0];
}

// Only SQLite and PostgreSQL are used as targets; the source is always SQLite.
INSTANTIATE_TEST_SUITE_P(Drivers, GuardedReplicationTest,
                         ::testing::Values(DatabaseKind::SQLite, DatabaseKind::PostgreSQL),
                         [](const auto& info) { return databaseKindName(info.param); });

// The outcome of each way a run ends, and its first error line.
TEST(RunReportOutcomeTest, NamesHowEachRunEnded) {
  struct Case {
    const char* name;
    const char* options;
    const char* sourceRows;  // besides (1, 'one')
    bool stop;               // the program is asked to end before the run
    const char* outcome;
    const char* error;  // the start of the error text; nullptr: null
  } cases[] = {
      {"succeeded", "", ", (2, 'two')", false, "succeeded", nullptr},
      {"failed", "", ", (2, NULL)", false, "failed", "[SQLite]NOT NULL constraint failed: b.name"},
      {"cancelled", "", "", true, "cancelled", "Run stopped: the program was asked to end"},
      {"guarded by CheckForZeroRows", "CheckForZeroRows=1", "", false, "guarded",
       "Operation aborted due to CheckForZeroRows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, so its report file holds exactly the one line written by its
    // own run.
    OdbcTestFolder folder;
    const TestDatabase source = folder.sqlite(OdbcTestFolder::kSqliteA);
    const TestDatabase target = folder.sqlite(OdbcTestFolder::kSqliteB);
    ASSERT_EQ(execSql(source, {"CREATE TABLE a (k INTEGER, name VARCHAR(20))",
                               std::string("INSERT INTO a VALUES (1, 'one')") + c.sourceRows}),
              "");
    // An empty source table is what trips CheckForZeroRows, so this case removes the row it has
    // just inserted.
    if (std::string(c.options) == "CheckForZeroRows=1") {
      ASSERT_EQ(execSql(source, {"DELETE FROM a"}), "");
    }
    ASSERT_EQ(execSql(target, {"CREATE TABLE b (k INTEGER, name VARCHAR(20) NOT NULL)"}), "");
    EngineRun engine(folder);
    const std::string report = folder.file("runs.jsonl");
    engine.option("RunReport=" + report);
    // An empty options text sets no option at all.
    if (*c.options) engine.option(c.options);
    ASSERT_TRUE(engine.load("COPYDEFINITION: OUTCOME\n  FROM " + connectionPart(source) +
                            " TABLE='a'\n  TO " + connectionPart(target) +
                            " TABLE='b' UPDATE=KEYS\n  COPY 'k' KEY=YES\n  COPY 'name'\n"))
        << engine.transcript();
    if (c.stop) requestProgramStop();
    const bool ok = engine.runAll();
    // The stop request is cleared at once, whatever the outcome, so it does not cancel the later
    // cases or other tests.
    clearProgramStop();
    EXPECT_EQ(ok, std::string(c.outcome) == "succeeded") << engine.transcript();
    const std::vector<std::string> lines = fileLines(report);
    ASSERT_EQ(lines.size(), 1u) << engine.transcript();
    EXPECT_TRUE(contains(lines[0], std::string("\"outcome\": \"") + c.outcome + "\"")) << lines[0];
    if (c.error) {
      EXPECT_TRUE(contains(lines[0], std::string("\"error\": \"") + c.error)) << lines[0];
    } else {
      EXPECT_TRUE(contains(lines[0], "\"error\": null}")) << lines[0];
    }
  }
}

// Without RunReport nothing is written, and a report that cannot be written
// says so in the log without changing the run's result.
TEST(RunReportOutcomeTest, AnUnwritableReportIsAnErrorLineOnly) {
  OdbcTestFolder folder;
  const TestDatabase source = folder.sqlite(OdbcTestFolder::kSqliteA);
  const TestDatabase target = folder.sqlite(OdbcTestFolder::kSqliteB);
  ASSERT_EQ(execSql(source, {"CREATE TABLE a (k INTEGER)", "INSERT INTO a VALUES (1)"}), "");
  ASSERT_EQ(execSql(target, {"CREATE TABLE b (k INTEGER)"}), "");
  EngineRun engine(folder);
  ASSERT_TRUE(engine.load("COPYDEFINITION: NOREPORT\n  FROM " + connectionPart(source) +
                          " TABLE='a'\n  TO " + connectionPart(target) +
                          " TABLE='b' UPDATE=KEYS\n  COPY 'k' KEY=YES\n"))
      << engine.transcript();
  EXPECT_TRUE(engine.runAll()) << engine.transcript();
  // Without RunReport the run writes no report and logs no error about one.
  EXPECT_FALSE(engine.lineContaining("run report", Error));

  engine.option("RunReport=" + folder.file("missing/runs.jsonl"));
  // A report in a missing folder still lets the run succeed; only an error line naming the
  // definition and the path says the report was not written.
  EXPECT_TRUE(engine.runAll()) << engine.transcript();
  EXPECT_TRUE(engine.lineContaining("Cannot write the run report of copy definition NOREPORT to '" +
                                        folder.file("missing/runs.jsonl") + "': ",
                                    Error))
      << engine.transcript();
}

}  // namespace
}  // namespace kestrel::test
