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

# The README's monitoring examples, on this report: the Prometheus textfile
# lines and the Nagios check.
command -v jq >/dev/null || { echo "jq not found (scripts/setup.sh installs it)"; exit 1; }
prom=$(jq -rs 'group_by(.definition)[] | last |
  "kestrel_run_success{definition=\"\(.definition)\"} \(if .outcome == "succeeded" then 1 else 0 end)",
  "kestrel_run_deleted_rows{definition=\"\(.definition)\"} \(.deleted)",
  "kestrel_run_seconds{definition=\"\(.definition)\"} \(.seconds)"' "$report")
grep -qx 'kestrel_run_success{definition="NIGHTLY"} 0' <<<"$prom" &&
  grep -qx 'kestrel_run_deleted_rows{definition="NIGHTLY"} 198' <<<"$prom" ||
  fail "Prometheus example gives:"$'\n'"$prom"
cat >check_kestrel <<'CHECK'
#!/bin/sh
# check_kestrel REPORT DEFINITION: the outcome of the definition's last run.
line=$(jq -c --arg d "$2" 'select(.definition == $d)' "$1" | tail -n 1)
[ -n "$line" ] || { echo "UNKNOWN - no run of $2 in $1"; exit 3; }
outcome=$(echo "$line" | jq -r .outcome)
summary=$(echo "$line" | jq -r '"\(.end): \(.inserted) inserted, \(.updated) updated, \(.deleted) deleted"')
case $outcome in
  succeeded) echo "OK - $2 $summary"; exit 0 ;;
  *) echo "CRITICAL - $2 $outcome at $(echo "$line" | jq -r '.end + ": " + (.error // "")')"; exit 2 ;;
esac
CHECK
out=$(sh check_kestrel "$report" NIGHTLY)
rc=$?
[ "$rc" -eq 2 ] && grep -q "^CRITICAL - NIGHTLY guarded at .*: Copy definition NIGHTLY would delete 198" <<<"$out" ||
  fail "Nagios check (exit $rc): $out"
out=$(sh check_kestrel "$report" OTHER)
[ $? -eq 3 ] || fail "Nagios check of an unknown definition: $out"
head -n 1 "$report" >first.jsonl
out=$(sh check_kestrel first.jsonl NIGHTLY)
[ $? -eq 0 ] && grep -q "^OK - NIGHTLY .*: 200 inserted, 0 updated, 0 deleted$" <<<"$out" ||
  fail "Nagios check of a good run: $out"

[ "$failures" -eq 0 ] || exit 1
echo "run_report: all checks passed"
