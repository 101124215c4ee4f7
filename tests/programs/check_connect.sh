#!/usr/bin/env bash
# kestrel --check --connect: after the check, every copy definition is
# resolved against its data sources (tables and columns looked up), each one
# even when another failed, and nothing is changed; exit 0 when all resolve,
# 1 otherwise, 2 for --connect without --check.
set -u
. "$(dirname "$0")/lib/sandbox.sh"
sqlite3 src.db "CREATE TABLE A (K INTEGER, NAME VARCHAR(20)); INSERT INTO A VALUES (1, 'one');"
sqlite3 dst.db "CREATE TABLE B (K INTEGER, NAME VARCHAR(20)); INSERT INTO B VALUES (2, 'two');"

# expect <status> <pattern> <description> -- <kestrel arguments...>
expect() {
  local status=$1 pattern=$2 description=$3 rc
  shift 4
  output=$("$bin/kestrel" "$@" 2>&1)
  rc=$?
  [ "$rc" -eq "$status" ] || fail "$description: exit status $rc, expected $status"$'\n'"$output"
  if [ -n "$pattern" ] && ! grep -qE -- "$pattern" <<<"$output"; then
    fail "$description: no line matching '$pattern' in"$'\n'"$output"
  fi
}

definition() {  # name from-table to-table second-column
  printf 'COPYDEFINITION: %s\n  FROM SRC TABLE=%s\n  TO DST TABLE=%s UPDATE=KEYS\n  COPY K KEY=YES\n  COPY %s\n' "$@"
}
definition GOOD A B NAME >good.txt
{ definition GOOD A B NAME; definition NOTABLE A MISSING NAME; definition NOCOLUMN A B CITY; } >bad.txt
printf 'COPYDEFINITION: X\n  FROM SRC TABLE=A\n  TO DST TABLE=B\n  COPY K\n' >nokey.txt
before=$(sqlite3 dst.db .dump; sqlite3 src.db .dump)

expect 0 "checked against its data sources: 1 copy definitions resolved, no errors found" \
  "resolvable script" -- --check --connect ScriptFile=good.txt
grep -q "Column definitions for copy definition GOOD successfully loaded" <<<"$output" ||
  fail "GOOD was not resolved:"$'\n'"$output"
expect 0 "checked: 3 paragraphs, no errors found" "plain check" -- --check ScriptFile=bad.txt
expect 1 "checked against its data sources: 2 of 3 copy definitions could not be resolved" \
  "missing table and column" -- --check ScriptFile=bad.txt --connect
grep -q "Column definitions for copy definition GOOD successfully loaded" <<<"$output" ||
  fail "GOOD was not resolved beside the failing ones:"$'\n'"$output"
grep -q "MISSING" <<<"$output" || fail "no line names the missing table:"$'\n'"$output"
grep -q "CITY" <<<"$output" || fail "no line names the missing column:"$'\n'"$output"
expect 1 "Missing KEY=YES column definitions in copy definition X" \
  "a script error stops before connecting" -- --check --connect ScriptFile=nokey.txt
grep -q "against its data sources" <<<"$output" && fail "connected after a script error"
expect 2 "--connect goes with --check only" "--connect alone" -- --batch --connect \
  ScriptFile=good.txt
[ "$(sqlite3 dst.db .dump; sqlite3 src.db .dump)" = "$before" ] || fail "a database was changed"

[ "$failures" -eq 0 ] || exit 1
echo "check_connect: all checks passed"
