#!/usr/bin/env bash
# kestrel --batch with RunReport and MaxDeletePercent: one JSON line per run
# in a file of the log file's mode; a replication whose source came back
# nearly empty fails, leaves its target as it was and is reported "guarded",
# and the exit status says so. The monitoring examples of the README read it.
set -u
. "$(dirname "$0")/lib/sandbox.sh"
sqlite3 src.db <<'SQL'
CREATE TABLE A (K INTEGER, NAME VARCHAR(20));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO A SELECT i, 'name ' || i FROM n;
SQL
sqlite3 dst.db "CREATE TABLE B (K INTEGER, NAME VARCHAR(20));"
cat >script.txt <<'SCRIPT'
COPYDEFINITION: NIGHTLY
  FROM SRC TABLE=A USERID=ADMIN PASSWORD=s3cret_pw
  TO DST TABLE=B UPDATE=KEYS
  COPY K KEY=YES
  COPY NAME
SCRIPT
report=$work/reports/runs.jsonl
mkdir -p reports

out=$("$bin/kestrel" --batch ScriptFile=script.txt RunReport="$report" MaxDeletePercent=50 2>&1) ||
  fail "first run failed:"$'\n'"$out"
[ "$(wc -l <"$report")" -eq 1 ] || fail "not one line after one run"
[ "$(stat -c %a "$report")" = 600 ] || fail "report mode $(stat -c %a "$report"), expected 600"
grep -qE '^\{"definition": "NIGHTLY", "source": "SRC/A", "target": "DST/B", "start": "[^"]+", "end": "[^"]+", "seconds": [0-9.]+, "read_from": 200, "read_to": 0, "inserted": 200, "updated": 0, "deleted": 0, "outcome": "succeeded", "error": null\}$' \
  "$report" || fail "unexpected first line: $(cat "$report")"

# The source cut to 1%: 198 of 200 deletes would go beyond 50%.
sqlite3 src.db "DELETE FROM A WHERE K > 2"
before=$(sqlite3 dst.db "SELECT COUNT(*), SUM(K) FROM B")
out=$("$bin/kestrel" --batch ScriptFile=script.txt RunReport="$report" MaxDeletePercent=50 2>&1)
rc=$?
[ "$rc" -eq 1 ] || fail "guarded run: exit status $rc, expected 1"$'\n'"$out"
grep -q "Copy definition NIGHTLY would delete 198 of the 200 rows of table B in data source DST, more than MaxDeletePercent 50 allows: nothing is committed" <<<"$out" ||
  fail "no guard line in"$'\n'"$out"
grep -q "Processing ended with errors" <<<"$out" || fail "no failure summary"
[ "$(sqlite3 dst.db "SELECT COUNT(*), SUM(K) FROM B")" = "$before" ] || fail "the target changed"
last=$(tail -n 1 "$report")
grep -q '"deleted": 198, "outcome": "guarded", "error": "Copy definition NIGHTLY would delete 198' <<<"$last" ||
  fail "unexpected guarded line: $last"
grep -q s3cret_pw "$report" && fail "a password is in the report"

# The README's Prometheus textfile example.
prom=$(tail -n 1 "$report" | sed -nE 's/.*"definition": "([^"]*)".*"outcome": "([^"]*)".*/kestrel_run_ok{definition="\1"} \2/p' |
  sed -E 's/ succeeded$/ 1/; s/ (failed|cancelled|guarded)$/ 0/')
[ "$prom" = 'kestrel_run_ok{definition="NIGHTLY"} 0' ] || fail "Prometheus example gives '$prom'"

[ "$failures" -eq 0 ] || exit 1
echo "run_report: all checks passed"
