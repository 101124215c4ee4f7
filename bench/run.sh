#!/bin/bash
# Runs the whole replication benchmark and writes bench/results/latest.md.
#
#   bench/run.sh
#
# Installs missing packages (scripts/setup.sh), builds the benchmark programs and
# kestrel, starts a PostgreSQL server of its own with fsync=on and a MariaDB
# server of its own with innodb_flush_log_at_trx_commit=1
# (tests/servers/servers.sh with their own folders and ports; stopped at the
# end), writes its own odbc.ini in a temporary folder, generates the tables and
# runs every measurement on every database and size, each several times,
# restoring the target table before every run that changes it (the restore is
# not timed). Every database keeps its default durability: every commit waits
# for the disk. Beside kestrel it measures, on the same rows, what a user would
# run instead to fill the empty table: pgloader and psql's \copy (PostgreSQL),
# mysqldump piped into mariadb (MariaDB), and INSERT ... SELECT from an
# ATTACHed file (SQLite).
#
# Settings (environment):
#   KESTREL_BENCH_SIZES       row counts, default "10000 100000 1000000"
#   KESTREL_BENCH_REPS        runs of each measurement; default 5 below 100,000
#                             rows and 3 from there
#   KESTREL_BENCH_COPY_REPS   runs of the measurements that send a statement for
#                             every row (kestrel initial load and simple copy,
#                             and the naive reload); default as above, but 1
#                             from 100,000 rows
#   KESTREL_BENCH_ROW_COMMIT_MAX  largest size of the measurements that write
#                             every row into an empty table (kestrel initial
#                             load and simple copy), default no limit (a run
#                             commits once, at its end)
#   KESTREL_BENCH_DURABLE     1 (default): the databases' default durability;
#                             0: SQLite with SyncPragma=OFF, PostgreSQL with
#                             fsync=off and MariaDB with
#                             innodb_flush_log_at_trx_commit=0, which shows the
#                             programs' own costs
#   KESTREL_BENCH_10M         1: also one replication of 10,000,000 rows on
#                             SQLite (read limit and kestrel only, one run
#                             each; about 2 GB per table, 8 GB of disk in all)
#   KESTREL_BENCH_DATABASES   default "sqlite postgresql mariadb"
#   KESTREL_BENCH_PEERS       1 (default): also the other programs' loads of the
#                             empty table (pgloader, psql \copy, mysqldump |
#                             mariadb, SQLite INSERT ... SELECT); 0 leaves them out
#   KESTREL_BENCH_BUILD_DIR   default build (configured with the defaults when new)
#   KESTREL_BENCH_RESULTS     the Markdown table, default bench/results/latest.md
#   KESTREL_BENCH_SKIP_SETUP  1: do not call scripts/setup.sh
#   KESTREL_BENCH_SKIP_BUILD  1: use the programs already in the build folder
#   KESTREL_BENCH_PG_PORT     port of the benchmark's PostgreSQL server,
#                             default 55433 (55434 with KESTREL_BENCH_DURABLE=0)
#   KESTREL_BENCH_PG_DIR      its data folder, default
#                             $TMPDIR/kestrel-bench-pg-fsync-on (or -off)
#   KESTREL_BENCH_MARIADB_PORT  port of the benchmark's MariaDB server,
#                             default 53307 (53308 with KESTREL_BENCH_DURABLE=0)
#   KESTREL_BENCH_MARIADB_DIR its data folder, default
#                             $TMPDIR/kestrel-bench-mariadb-flush-1 (or -0)
#   KESTREL_BENCH_PROFILE     a folder: the read limit and the kestrel
#                             replication with 3% differences run once more,
#                             untimed, under perf record; the flat profile of
#                             each (perf report by library and function) is
#                             written there as DB-N-WHAT.txt (needs perf,
#                             Debian's linux-perf)
#
# Exit status 0 when every measurement that is available ran and left the
# target equal to the source, 1 otherwise.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KESTREL_BENCH_BUILD_DIR:-$ROOT/build}
SIZES=${KESTREL_BENCH_SIZES:-10000 100000 1000000}
DATABASES=${KESTREL_BENCH_DATABASES:-sqlite postgresql mariadb}
PEERS=${KESTREL_BENCH_PEERS:-1}
RESULTS=${KESTREL_BENCH_RESULTS:-$ROOT/bench/results/latest.md}
DURABLE=${KESTREL_BENCH_DURABLE:-1}
if [ "$DURABLE" = 1 ]; then
  PG_FSYNC=on SQLITE_SYNC='' PG_DEFAULT_PORT=55433
  MARIADB_FLUSH=1 MARIADB_DEFAULT_PORT=53307 SQLITE_CLI_SYNC=''
  DURABILITY="SQLite with the driver's default sync, PostgreSQL with fsync=on, MariaDB with innodb_flush_log_at_trx_commit=1"
else
  PG_FSYNC=off SQLITE_SYNC='SyncPragma=OFF' PG_DEFAULT_PORT=55434
  MARIADB_FLUSH=0 MARIADB_DEFAULT_PORT=53308 SQLITE_CLI_SYNC='PRAGMA synchronous=OFF;'
  DURABILITY="not durable: SQLite with SyncPragma=OFF, PostgreSQL with fsync=off, MariaDB with innodb_flush_log_at_trx_commit=0"
fi
PG_PORT=${KESTREL_BENCH_PG_PORT:-$PG_DEFAULT_PORT}
PG_DIR=${KESTREL_BENCH_PG_DIR:-${TMPDIR:-/tmp}/kestrel-bench-pg-fsync-$PG_FSYNC}
MARIADB_PORT=${KESTREL_BENCH_MARIADB_PORT:-$MARIADB_DEFAULT_PORT}
MARIADB_DIR=${KESTREL_BENCH_MARIADB_DIR:-${TMPDIR:-/tmp}/kestrel-bench-mariadb-flush-$MARIADB_FLUSH}
ROW_COMMIT_MAX=${KESTREL_BENCH_ROW_COMMIT_MAX:-1000000000}
PROFILE_DIR=${KESTREL_BENCH_PROFILE:-}
TEN_MILLION=${KESTREL_BENCH_10M:-0}
PG_USER=kestrel
PG_PASSWORD=kestrel_pw
MARIADB_USER=kestrel
MARIADB_PASSWORD=kestrel_pw
BIN=$BUILD/bin

log() { echo "bench: $*" >&2; }
die() {
  log "$*"
  exit 1
}

# --- packages, build, server -------------------------------------------------

if [ "${KESTREL_BENCH_SKIP_SETUP:-0}" != 1 ]; then
  "$ROOT/scripts/setup.sh"
fi
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (scripts/setup.sh installs it)"
if [ -n "$PROFILE_DIR" ]; then
  command -v perf >/dev/null || die "KESTREL_BENCH_PROFILE needs perf (apt-get install linux-perf)"
  mkdir -p "$PROFILE_DIR"
  PROFILE_DIR=$(cd "$PROFILE_DIR" && pwd)
fi

if [ "${KESTREL_BENCH_SKIP_BUILD:-0}" != 1 ]; then
  if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
  fi
  cmake --build "$BUILD" -j2 --target odbc_read_limit odbc_reload odbc_sql
  # kestrel needs Qt; when it is not part of this build its rows say so.
  cmake --build "$BUILD" -j2 --target kestrel || log "kestrel did not build; its rows are skipped"
fi

for db in $DATABASES; do
  case $db in
    sqlite) ;;
    postgresql)
      KESTREL_SERVERS_DIR=$PG_DIR KESTREL_PG_PORT=$PG_PORT KESTREL_PG_FSYNC=$PG_FSYNC \
        "$ROOT/tests/servers/servers.sh" start postgresql
      ;;
    mariadb)
      KESTREL_SERVERS_DIR=$MARIADB_DIR KESTREL_MARIADB_PORT=$MARIADB_PORT \
        KESTREL_MARIADB_FLUSH=$MARIADB_FLUSH "$ROOT/tests/servers/servers.sh" start mariadb
      # mysqldump writes the table under its own name: its copy goes into a
      # database of its own on the same server.
      mariadb --no-defaults --socket="$MARIADB_DIR/mariadb/mariadb.sock" -u root -e "
        CREATE DATABASE IF NOT EXISTS kestrel_copy;
        GRANT ALL ON kestrel_copy.* TO '$MARIADB_USER'@'127.0.0.1';"
      ;;
    *) die "unknown database '$db' in KESTREL_BENCH_DATABASES (sqlite, postgresql, mariadb)" ;;
  esac
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-bench-XXXXXX")
ODBCINI=$WORK/odbc.ini
export ODBCINI
# kestrel's stored options stay in the work folder, never in the user's profile.
XDG_CONFIG_HOME=$WORK/config
export XDG_CONFIG_HOME
mkdir -p "$XDG_CONFIG_HOME"
# The DSNs as a user writes them, with the keys that make both drivers stream
# a result set instead of holding all of it: StepAPI=1 (SQLite), and
# UseDeclareFetch=1 with Fetch rows per round trip (psqlODBC). The durability
# stays the drivers' and servers' default unless KESTREL_BENCH_DURABLE=0.
cat >"$ODBCINI" <<EOF
[kb_sqlite]
Driver=SQLite3
Database=$WORK/bench.db
Timeout=5000
StepAPI=1
$SQLITE_SYNC

# The simple copy's source within the same file: a stepping SELECT keeps
# the file's shared lock while the copy's other connection writes, which
# then fails with "database is locked"; this DSN reads the result whole.
[kb_sqlite_whole]
Driver=SQLite3
Database=$WORK/bench.db
Timeout=5000
$SQLITE_SYNC

[kb_postgresql]
Driver=PostgreSQL ANSI
Servername=127.0.0.1
Port=$PG_PORT
Database=kestrel_test
UseDeclareFetch=1
Fetch=10000

# MariaDB Connector/ODBC 3.1.15 (Debian 12) has no key that streams: it
# stores every result whole in the client (see README.md, streaming reads).
[kb_mariadb]
Driver=MariaDB Unicode
Server=127.0.0.1
Port=$MARIADB_PORT
Database=kestrel_test
EOF

# --- per-database connection and dialect ---------------------------------------

DB=
DSN=
COPY_SOURCE_DSN=
DB_USER=
DB_PASSWORD=
use_database() {
  DB=$1
  case $DB in
    sqlite) DSN=kb_sqlite COPY_SOURCE_DSN=kb_sqlite_whole DB_USER='' DB_PASSWORD='' ;;
    postgresql)
      DSN=kb_postgresql COPY_SOURCE_DSN=kb_postgresql DB_USER=$PG_USER DB_PASSWORD=$PG_PASSWORD
      ;;
    mariadb)
      DSN=kb_mariadb COPY_SOURCE_DSN=kb_mariadb DB_USER=$MARIADB_USER DB_PASSWORD=$MARIADB_PASSWORD
      ;;
  esac
}

# sql FILE [--autocommit]: runs a SQL file through the benchmark's DSN.
sql() { "$BIN/odbc_sql" "$DSN" "$DB_USER" "$DB_PASSWORD" "$@"; }

# sql_text [--autocommit] <<< "statements": the same for a text.
sql_text() {
  local file=$WORK/statements.sql
  cat >"$file"
  sql "$file" "$@"
}

COLUMNS_LIST="id, code, note, qty, price, amount, due_date, changed_at"
NON_KEY_COLUMNS="code note qty price amount due_date changed_at"
# Long text values are slices of this, 100 to 229 characters.
LONG_TEXT=$(printf 'The quick brown fox jumps over the lazy dog %.0s' {1..10})

# SQLite can only declare the key with the table (INTEGER PRIMARY KEY, the row id),
# and InnoDB stores the rows in the key's order, so both get it with the table;
# PostgreSQL gets it after the table is filled, which is faster than keeping it.
# MariaDB's TIMESTAMP is kept in UTC and converted by the session's time zone
# (a local time in a daylight saving gap would change), so it gets DATETIME.
create_table() {  # create_table NAME
  local double=DOUBLE key=" PRIMARY KEY" timestamp=TIMESTAMP
  if [ "$DB" = postgresql ]; then
    double="DOUBLE PRECISION"
    key=""
  fi
  [ "$DB" = mariadb ] && timestamp=DATETIME
  echo "DROP TABLE IF EXISTS $1;"
  echo "CREATE TABLE $1 (id INTEGER NOT NULL$key, code VARCHAR(10), note VARCHAR(250),"
  echo "  qty INTEGER, price $double, amount DECIMAL(12,2), due_date DATE, changed_at $timestamp);"
}

add_key() {  # add_key NAME: after create_table and filling the table
  if [ "$DB" = postgresql ]; then
    echo "ALTER TABLE $1 ADD PRIMARY KEY (id);"
  fi
}

# generated_rows N KEY CONDITION: SELECT of rows i = 1..N whose CONDITION holds,
# with key KEY (an expression of i) and every other value computed from i.
generated_rows() {
  local n=$1 key=$2 condition=$3
  if [ "$DB" = sqlite ]; then
    cat <<EOF
WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < $n)
SELECT $key, printf('C%07d', i), 'Row ' || i || ' ' || substr('$LONG_TEXT', 1 + i % 97, 100 + i % 130),
  (i * 7919) % 100000, ((i * 37) % 1000000) / 100.0,
  CASE WHEN i % 101 = 0 THEN NULL ELSE ((i * 13) % 10000000) / 100.0 END,
  date('2020-01-01', '+' || (i % 2000) || ' days'),
  datetime('2020-01-01 00:00:00', '+' || ((i * 17) % 50000000) || ' seconds')
FROM seq WHERE $condition
EOF
  elif [ "$DB" = mariadb ]; then
    cat <<EOF
SELECT $key, CONCAT('C', LPAD(i, 7, '0')),
  CONCAT('Row ', i, ' ', SUBSTR('$LONG_TEXT', 1 + i % 97, 100 + i % 130)),
  (i * 7919) % 100000, ((i * 37) % 1000000) / 100.0,
  CASE WHEN i % 101 = 0 THEN NULL ELSE ((i * 13) % 10000000) / 100.0 END,
  DATE '2020-01-01' + INTERVAL (i % 2000) DAY,
  TIMESTAMP '2020-01-01 00:00:00' + INTERVAL ((i * 17) % 50000000) SECOND
FROM (SELECT seq AS i FROM seq_1_to_$n) g WHERE $condition
EOF
  else
    cat <<EOF
SELECT $key, 'C' || lpad(i::text, 7, '0'),
  'Row ' || i || ' ' || substr('$LONG_TEXT', (1 + i % 97)::integer, (100 + i % 130)::integer),
  (i * 7919) % 100000, ((i * 37) % 1000000) / 100.0,
  CASE WHEN i % 101 = 0 THEN NULL ELSE ((i * 13) % 10000000) / 100.0 END,
  date '2020-01-01' + (i % 2000)::integer,
  timestamp '2020-01-01 00:00:00' + ((i * 17) % 50000000) * interval '1 second'
FROM generate_series(1::bigint, $n) AS g(i) WHERE $condition
EOF
  fi
}

# The source holds N rows with the even keys 2..2N. A pristine target differs
# from it in one row of every M so that a sync has to insert (rows i % M = 1
# are missing), update (rows i % M = 2 carry other qty, note and changed_at
# values) and delete (rows i % M = 3 exist once more with the odd key 2i + 1):
# bench_base_N with M = 100 (3% of the rows differ), bench_base10_N with
# M = 30 (10%).
base_target() {  # base_target N TABLE M
  local n=$1 t=$2 m=$3 shift_back old_note="'Old ' || note" half="id / 2"
  if [ "$DB" = sqlite ]; then
    shift_back="datetime(changed_at, '-1 day')"
  elif [ "$DB" = mariadb ]; then
    shift_back="changed_at - INTERVAL 1 DAY" old_note="CONCAT('Old ', note)" half="id DIV 2"
  else
    shift_back="changed_at - interval '1 day'"
  fi
  create_table "$t"
  echo "INSERT INTO $t ($COLUMNS_LIST)"
  echo "SELECT $COLUMNS_LIST FROM bench_src_$n WHERE ($half) % $m <> 1;"
  echo "UPDATE $t SET qty = qty + 1, note = $old_note,"
  echo "  changed_at = $shift_back WHERE ($half) % $m = 2;"
  echo "INSERT INTO $t ($COLUMNS_LIST)"
  generated_rows "$n" "2 * i + 1" "i % $m = 3"
  echo ";"
  add_key "$t"
}

generate() {  # generate N [small]: small leaves out the 10% target
  local n=$1
  {
    create_table "bench_src_$n"
    echo "INSERT INTO bench_src_$n ($COLUMNS_LIST)"
    generated_rows "$n" "2 * i" "1 = 1"
    echo ";"
    add_key "bench_src_$n"
    base_target "$n" "bench_base_$n" 100
    [ "${2:-}" = small ] || base_target "$n" "bench_base10_$n" 30
  } | sql_text
  if [ "$DB" = postgresql ]; then
    printf 'VACUUM ANALYZE bench_%s_%s;\n' src "$n" base "$n" base10 "$n" | sql_text --autocommit
  fi
}

# Puts the target back into its pristine state: a fresh table, no dead rows.
restore_from() {  # restore_from N BASE
  local n=$1
  {
    create_table "bench_dst_$n"
    echo "INSERT INTO bench_dst_$n ($COLUMNS_LIST) SELECT $COLUMNS_LIST FROM $2;"
    add_key "bench_dst_$n"
    if [ "$DB" = postgresql ]; then echo "VACUUM ANALYZE bench_dst_$n;"; fi
  } | sql_text --autocommit
}
restore_target() { restore_from "$1" "bench_base_$1"; }      # 3% differ
restore_target_10() { restore_from "$1" "bench_base10_$1"; }  # 10% differ

restore_copy_target() {  # restore_copy_target N: the empty target of the simple copy
  {
    create_table "bench_copy_$1"
    add_key "bench_copy_$1"
  } | sql_text --autocommit
}

# The set-based sync of the target from the source in one database: the lower
# bound for a replication (run in one transaction by odbc_sql).
write_set_based_sync() {  # write_set_based_sync N FILE
  local n=$1 src=bench_src_$1 dst=bench_dst_$1 differs='IS NOT' assignments='' changed=''
  [ "$DB" = postgresql ] && differs="IS DISTINCT FROM"
  if [ "$DB" = mariadb ]; then
    # No UPDATE ... FROM: a join of both tables, and NULL-safe <=> for "differs".
    for c in $NON_KEY_COLUMNS; do
      assignments+="${assignments:+, }$dst.$c = s.$c"
      changed+="${changed:+ OR }NOT ($dst.$c <=> s.$c)"
    done
    cat >"$2" <<EOF
DELETE FROM $dst WHERE NOT EXISTS (SELECT 1 FROM $src s WHERE s.id = $dst.id);
UPDATE $dst JOIN $src s ON s.id = $dst.id SET $assignments WHERE $changed;
INSERT INTO $dst ($COLUMNS_LIST) SELECT $COLUMNS_LIST FROM $src s
  WHERE NOT EXISTS (SELECT 1 FROM $dst d WHERE d.id = s.id);
EOF
    return
  fi
  for c in $NON_KEY_COLUMNS; do
    assignments+="${assignments:+, }$c = s.$c"
    changed+="${changed:+ OR }$dst.$c $differs s.$c"
  done
  cat >"$2" <<EOF
DELETE FROM $dst WHERE NOT EXISTS (SELECT 1 FROM $src s WHERE s.id = $dst.id);
UPDATE $dst SET $assignments FROM $src s WHERE s.id = $dst.id AND ($changed);
INSERT INTO $dst ($COLUMNS_LIST) SELECT $COLUMNS_LIST FROM $src s
  WHERE NOT EXISTS (SELECT 1 FROM $dst d WHERE d.id = s.id);
EOF
}

# Prints the number of rows by which TABLE differs from the source (0: equal).
# SQLite keeps dates as the text they were written with, so they are compared
# as dates; numbers compare by value in every database. A TABLE in "cp." is in
# the SQLite file of the ATTACH load (SQLite cannot ATTACH inside a
# transaction, so that check runs with autocommit); MariaDB names a table of
# another database as DATABASE.TABLE.
differing_rows() {  # differing_rows N TABLE
  local n=$1 t=$2 cols=$COLUMNS_LIST attach='' mode=()
  [ "$DB" = sqlite ] &&
    cols="id, code, note, qty, price, amount, date(due_date), datetime(changed_at)"
  if [ "$DB" = sqlite ] && [[ $t == cp.* ]]; then
    attach="ATTACH '$ATTACH_FILE' AS cp;"
    mode=(--autocommit)
  fi
  sql_text "${mode[@]}" <<EOF
$attach
SELECT (SELECT COUNT(*) FROM (SELECT $cols FROM bench_src_$n EXCEPT SELECT $cols FROM $t) a)
     + (SELECT COUNT(*) FROM (SELECT $cols FROM $t EXCEPT SELECT $cols FROM bench_src_$n) b)
     + (SELECT ABS((SELECT COUNT(*) FROM bench_src_$n) - (SELECT COUNT(*) FROM $t)));
EOF
}

# --- what a user would run instead to fill the empty table -------------------

ATTACH_FILE=$WORK/copy.db

# SQLite: a file of its own holding the empty bench_copy_N.
restore_attach_target() {  # restore_attach_target N
  rm -f "$ATTACH_FILE"
  create_table "bench_copy_$1" | sqlite3 "$ATTACH_FILE"
}

# MariaDB: mysqldump's script drops and creates the table itself.
restore_dump_target() {  # restore_dump_target N
  echo "DROP TABLE IF EXISTS kestrel_copy.bench_src_$1;" | sql_text --autocommit
}

# write_peer_loads N: the command files of the other programs' loads of the
# empty table, each the way its manual shows it, with default options.
write_peer_loads() {
  local n=$1
  case $DB in
    sqlite)
      cat >"$WORK/attach_$n.sh" <<EOF
#!/bin/bash
exec sqlite3 "$ATTACH_FILE" "$SQLITE_CLI_SYNC ATTACH '$WORK/bench.db' AS src;
INSERT INTO bench_copy_$n ($COLUMNS_LIST) SELECT $COLUMNS_LIST FROM src.bench_src_$n;"
EOF
      ;;
    postgresql)
      local url="pgsql://$PG_USER:$PG_PASSWORD@127.0.0.1:$PG_PORT/kestrel_test"
      cat >"$WORK/pgloader_$n.load" <<EOF
LOAD DATABASE
  FROM $url
  INTO $url
  WITH data only
  INCLUDING ONLY TABLE NAMES MATCHING 'bench_src_$n' IN SCHEMA 'public'
  ALTER TABLE NAMES MATCHING 'bench_src_$n' RENAME TO 'bench_copy_$n';
EOF
      local psql="psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p $PG_PORT -U $PG_USER -d kestrel_test"
      cat >"$WORK/psql_copy_$n.sh" <<EOF
#!/bin/bash
set -eo pipefail
export PGPASSWORD=$PG_PASSWORD
$psql -c "\\copy (SELECT $COLUMNS_LIST FROM bench_src_$n) TO STDOUT" |
  $psql -c "\\copy bench_copy_$n ($COLUMNS_LIST) FROM STDIN"
EOF
      ;;
    mariadb)
      local login="--no-defaults -h 127.0.0.1 -P $MARIADB_PORT -u $MARIADB_USER -p$MARIADB_PASSWORD"
      cat >"$WORK/dump_$n.sh" <<EOF
#!/bin/bash
set -eo pipefail
mysqldump $login kestrel_test bench_src_$n | mariadb $login kestrel_copy
EOF
      ;;
  esac
  chmod +x "$WORK"/*.sh 2>/dev/null || true
}

measure_peer_loads() {  # measure_peer_loads N
  local n=$1
  [ "$PEERS" = 1 ] || return 0
  write_peer_loads "$n"
  REPS=$(reps_for "$n" copy)
  case $DB in
    sqlite)
      measure "$n" "INSERT ... SELECT across ATTACH (sqlite3, initial load)" restore_attach_target \
        "cp.bench_copy_$n" -- "$WORK/attach_$n.sh"
      ;;
    postgresql)
      measure "$n" "pgloader (initial load)" restore_copy_target "bench_copy_$n" -- \
        pgloader --root-dir "$WORK/pgloader" "$WORK/pgloader_$n.load"
      measure "$n" "psql \\copy out and in (initial load)" restore_copy_target "bench_copy_$n" -- \
        "$WORK/psql_copy_$n.sh"
      ;;
    mariadb)
      measure "$n" "mysqldump \\| mariadb (initial load)" restore_dump_target \
        "kestrel_copy.bench_src_$n" -- "$WORK/dump_$n.sh"
      ;;
  esac
  REPS=$(reps_for "$n")
}

# --- kestrel scripts ----------------------------------------------------------

# write_kestrel_script N replicate|copy FILE [TARGET]: TARGET defaults to
# bench_dst_N for a replication and bench_copy_N for a copy.
write_kestrel_script() {
  local n=$1 kind=$2 target=${4:-} credentials=
  [ -n "$DB_USER" ] && credentials=" USERID='$DB_USER' PASSWORD='$DB_PASSWORD'"
  {
    if [ "$kind" = replicate ]; then
      echo "* Replication by key: update changed rows, delete missing ones, insert new ones."
      echo "COPYDEFINITION: BENCH_REPLICATE_$n"
      echo "  FROM '$DSN' TABLE='bench_src_$n'$credentials"
      echo "  TO '$DSN' TABLE='${target:-bench_dst_$n}'$credentials UPDATE=KEYS"
    else
      echo "* Simple copy of every source row into an empty table."
      echo "COPYDEFINITION: BENCH_COPY_$n"
      echo "  FROM '$COPY_SOURCE_DSN' TABLE='bench_src_$n'$credentials REPLICATE=NO"
      echo "  TO '$DSN' TABLE='${target:-bench_copy_$n}'$credentials"
    fi
    echo "  COPY 'id' KEY=YES"
    for c in $NON_KEY_COLUMNS; do echo "  COPY '$c'"; done
  } >"$3"
}

kestrel_available() {
  [ -x "$BIN/kestrel" ] || return 1
  # The batch mode exits 2 with "not available yet" until the copy engine is in.
  local out rc=0
  out=$("$BIN/kestrel" --batch "ScriptFile=$WORK/none.txt" 2>&1) || rc=$?
  ! { [ "$rc" -eq 2 ] && grep -q "not available" <<<"$out"; }
}

# --- measuring ----------------------------------------------------------------

ROWS_FILE=$WORK/rows.tsv
: >"$ROWS_FILE"
FAILURES=0

# measure N LABEL PREPARE CHECK -- command...
# Runs the command REPS times under /usr/bin/time -v, calling PREPARE and sync (untimed)
# before each run, and CHECK (a table name whose contents must then equal the
# source, or "-") after the first run. Appends one line to ROWS_FILE:
# db, N, label, status, median, min, max, peak RSS kB, notes.
measure() {
  local n=$1 label=$2 prepare=$3 check=$4
  shift 5
  local times=() rss=0 notes='' status=ok rep out=$WORK/out.txt err=$WORK/err.txt tv=$WORK/time.txt
  for ((rep = 1; rep <= REPS; rep++)); do
    [ "$prepare" = - ] || $prepare "$n"
    # The gigabytes that generating and restoring wrote would otherwise still be
    # going to the disk during the run, and its commit would wait behind them.
    sync
    local t0 t1 rc=0
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$tv" "$@" >"$out" 2>"$err" || rc=$?
    t1=$(date +%s%N)
    if [ "$rc" -ne 0 ]; then
      status=failed
      # The error is the last line on standard error, or, for kestrel, whose log
      # goes to standard output, the last line there.
      local last
      last=$(grep -v '^[[:space:]]*$' "$err" | tail -n 1 || true)
      [ -n "$last" ] || last=$(grep -v '^[[:space:]]*$' "$out" | tail -n 1 || true)
      notes="exit $rc: $(tr '\t|' '  ' <<<"$last")"
      log "$DB $n $label failed: $(cat "$err")"
      break
    fi
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
    local r
    r=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tv")
    [ "${r:-0}" -gt "$rss" ] && rss=$r
    if [ "$rep" -eq 1 ]; then
      local hash
      hash=$(grep -o 'Hash statistics:.*' "$out" | head -n 1 || true)
      [ -n "$hash" ] && notes=$(tr '|' ' ' <<<"$hash")
      if [ "$check" != - ]; then
        local diff
        # A check that cannot run fails the measurement, not the whole run.
        if ! diff=$(differing_rows "$n" "$check"); then
          status=failed
          notes="${notes:+$notes; }the comparison with the source failed (see the log)"
        elif [ "$diff" = 0 ]; then
          notes="${notes:+$notes; }target equals source"
        else
          status=failed
          notes="${notes:+$notes; }target differs from source in $diff rows"
        fi
      fi
    fi
    log "$DB $n $label run $rep: ${times[-1]} s, ${r} kB"
  done
  [ "$status" = ok ] || FAILURES=$((FAILURES + 1))
  if [ "$status" = ok ]; then profile "$n" "$label" "$prepare" "$@"; fi
  local stats="- - -"
  if [ "${#times[@]}" -gt 0 ]; then
    stats=$(printf '%s\n' "${times[@]}" | sort -g | awk '
      { v[NR] = $1 }
      END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.3f %.3f %.3f", m, v[1], v[NR] }')
  fi
  # shellcheck disable=SC2086
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$DB" "$n" "$label" "$status" \
    "${#times[@]}" $stats "$rss" "$notes" >>"$ROWS_FILE"
}

# profile N LABEL PREPARE command...: with KESTREL_BENCH_PROFILE, one more run
# of the read limit or the 3% replication under perf record (sampled, so the
# program runs at nearly its own speed), reported by library and function.
profile() {
  local n=$1 label=$2 prepare=$3 name
  shift 3
  [ -n "$PROFILE_DIR" ] || return 0
  case $label in
    "read limit"*) name=read-limit ;;
    "kestrel replication, 3% differ") name=replication-3pct ;;
    *) return 0 ;;
  esac
  [ "$prepare" = - ] || $prepare "$n"
  local data=$WORK/perf.data report=$PROFILE_DIR/$DB-$n-$name.txt
  if perf record -F 499 -o "$data" -- "$@" >/dev/null 2>"$WORK/perf.err"; then
    {
      echo "# $DB, $n rows, $label: perf record -F 499, perf report by library and function"
      perf report -i "$data" --stdio --no-children --sort dso,sym --percent-limit 0.3 2>/dev/null |
        grep -v '^#' | grep -v '^$'
    } >"$report"
    log "$DB $n $label: profile in $report"
  else
    log "$DB $n $label: perf record failed: $(tail -n 1 "$WORK/perf.err")"
  fi
  rm -f "$data"
}

not_available() {  # not_available N LABEL REASON
  printf '%s\t%s\t%s\tnot available\t0\t-\t-\t-\t-\t%s\n' "$DB" "$1" "$2" "$3" >>"$ROWS_FILE"
}

cleanup() {
  local db
  if [[ " $DATABASES " == *" postgresql "* ]] && [ -x "$BIN/odbc_sql" ]; then
    use_database postgresql
    for n in $SIZES; do
      printf 'DROP TABLE IF EXISTS bench_%s_%s;\n' src "$n" base "$n" base10 "$n" dst "$n" \
        copy "$n"
    done | sql_text --autocommit >/dev/null 2>&1 || true
    KESTREL_SERVERS_DIR=$PG_DIR KESTREL_PG_PORT=$PG_PORT \
      "$ROOT/tests/servers/servers.sh" stop postgresql >/dev/null 2>&1 || true
  fi
  if [[ " $DATABASES " == *" mariadb "* ]] && [ -x "$BIN/odbc_sql" ]; then
    use_database mariadb
    for n in $SIZES; do
      printf 'DROP TABLE IF EXISTS bench_%s_%s;\n' src "$n" base "$n" base10 "$n" dst "$n" \
        copy "$n"
      echo "DROP TABLE IF EXISTS kestrel_copy.bench_src_$n;"
    done | sql_text --autocommit >/dev/null 2>&1 || true
    KESTREL_SERVERS_DIR=$MARIADB_DIR KESTREL_MARIADB_PORT=$MARIADB_PORT \
      "$ROOT/tests/servers/servers.sh" stop mariadb >/dev/null 2>&1 || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

reps_for() {  # reps_for N [copy]
  if [ "${2:-}" = copy ] && [ -n "${KESTREL_BENCH_COPY_REPS:-}" ]; then
    echo "$KESTREL_BENCH_COPY_REPS"
  elif [ "${2:-}" = copy ] && [ "$1" -ge 100000 ]; then
    echo 1
  elif [ -n "${KESTREL_BENCH_REPS:-}" ]; then
    echo "$KESTREL_BENCH_REPS"
  elif [ "$1" -ge 100000 ]; then
    echo 3
  else
    echo 5
  fi
}

KESTREL_READY=0
kestrel_available && KESTREL_READY=1
STARTED=$(date -u '+%Y-%m-%d %H:%M UTC')
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
SECONDS=0

# kestrel in batch mode with the default options, the hash statistics line on.
KESTREL_BATCH=("$BIN/kestrel" --batch DebugMode=1 "TempFile=$WORK/kestrel.tmp")

drop_tables() {  # drop_tables N
  printf 'DROP TABLE IF EXISTS bench_%s_%s;\n' dst "$1" base "$1" base10 "$1" copy "$1" \
    src "$1" | sql_text --autocommit
}

for db in $DATABASES; do
  use_database "$db"
  for n in $SIZES; do
    REPS=$(reps_for "$n")
    log "$DB, $n rows: generating"
    generated_at=$SECONDS
    generate "$n"
    restore_target "$n"
    log "$DB, $n rows: generated in $((SECONDS - generated_at)) s"

    # Both tables are only read, so the target needs no restore between runs.
    measure "$n" "read limit (odbc_read_limit)" - - -- \
      "$BIN/odbc_read_limit" "$DSN" "$DB_USER" "$DB_PASSWORD" "bench_src_$n" "bench_dst_$n"

    write_kestrel_script "$n" replicate "$WORK/replicate_$n.txt"
    write_kestrel_script "$n" replicate "$WORK/load_$n.txt" "bench_copy_$n"
    write_kestrel_script "$n" copy "$WORK/copy_$n.txt"
    if [ "$KESTREL_READY" = 1 ]; then
      measure "$n" "kestrel replication, 3% differ" restore_target "bench_dst_$n" -- \
        "${KESTREL_BATCH[@]}" "ScriptFile=$WORK/replicate_$n.txt"
      measure "$n" "kestrel replication, 10% differ" restore_target_10 "bench_dst_$n" -- \
        "${KESTREL_BATCH[@]}" "ScriptFile=$WORK/replicate_$n.txt"
      if [ "$n" -le "$ROW_COMMIT_MAX" ]; then
        REPS=$(reps_for "$n" copy)
        measure "$n" "kestrel initial load (replication into an empty table)" \
          restore_copy_target "bench_copy_$n" -- "${KESTREL_BATCH[@]}" "ScriptFile=$WORK/load_$n.txt"
        measure "$n" "kestrel simple copy" restore_copy_target "bench_copy_$n" -- \
          "${KESTREL_BATCH[@]}" "ScriptFile=$WORK/copy_$n.txt"
        REPS=$(reps_for "$n")
      else
        for what in "kestrel initial load (replication into an empty table)" \
          "kestrel simple copy"; do
          not_available "$n" "$what" \
            "not run: larger than KESTREL_BENCH_ROW_COMMIT_MAX=$ROW_COMMIT_MAX"
        done
      fi
    else
      not_available "$n" "kestrel replication, 3% differ" "kestrel --batch not available yet"
      not_available "$n" "kestrel simple copy" "kestrel --batch not available yet"
    fi

    REPS=$(reps_for "$n" copy)
    measure "$n" "naive full reload (odbc_reload)" restore_target "bench_dst_$n" -- \
      "$BIN/odbc_reload" "$DSN" "$DB_USER" "$DB_PASSWORD" "bench_src_$n" "bench_dst_$n"
    REPS=$(reps_for "$n")

    write_set_based_sync "$n" "$WORK/sync_$n.sql"
    measure "$n" "set-based SQL sync (odbc_sql)" restore_target "bench_dst_$n" -- \
      "$BIN/odbc_sql" "$DSN" "$DB_USER" "$DB_PASSWORD" "$WORK/sync_$n.sql"

    measure_peer_loads "$n"

    drop_tables "$n"
  done
done

# One replication of 10,000,000 rows on SQLite, to show how time and memory
# grow past the sizes above.
if [ "$TEN_MILLION" = 1 ] && [[ " $DATABASES " == *" sqlite "* ]] && [ "$KESTREL_READY" = 1 ]; then
  use_database sqlite
  n=10000000
  REPS=1
  log "$DB, $n rows: generating"
  generated_at=$SECONDS
  generate "$n" small
  restore_target "$n"
  log "$DB, $n rows: generated in $((SECONDS - generated_at)) s"
  measure "$n" "read limit (odbc_read_limit)" - - -- \
    "$BIN/odbc_read_limit" "$DSN" "$DB_USER" "$DB_PASSWORD" "bench_src_$n" "bench_dst_$n"
  write_kestrel_script "$n" replicate "$WORK/replicate_$n.txt"
  measure "$n" "kestrel replication, 3% differ" restore_target "bench_dst_$n" -- \
    "${KESTREL_BATCH[@]}" "ScriptFile=$WORK/replicate_$n.txt"
  drop_tables "$n"
  SIZES="$SIZES $n (SQLite)"
fi

# --- the table ------------------------------------------------------------------

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
sqlite_version=$(sqlite3 --version 2>/dev/null | awk '{ print $1 }')
pg_version=$(psql --version 2>/dev/null | awk '{ print $3 }')
mariadb_version=$(mariadb --version 2>/dev/null | grep -o '[0-9.]*-MariaDB' | head -n 1 || true)
mariadb_odbc=$(dpkg-query -W -f='${Version}' odbc-mariadb 2>/dev/null || true)
# awk reads to the end: pgloader must not die of a closed pipe under pipefail.
pgloader_version=$(pgloader --version 2>/dev/null | awk '/version/ && !v { v = $3 } END { gsub(/"/, "", v); print v }' || true)
mkdir -p "$(dirname "$RESULTS")"
{
  echo "- Machine: $cpu, $(nproc) cores, $memory memory, $(uname -sr); the cores are"
  echo "  shared with other processes (load average over 1, 5, 15 min before the run:"
  echo "  $LOAD_BEFORE; after: $(cut -d' ' -f1-3 /proc/loadavg))."
  echo "- Run: $STARTED, $((SECONDS / 60)) min $((SECONDS % 60)) s in all; sizes $SIZES."
  echo "- Databases: SQLite ${sqlite_version:-?} (file in ${TMPDIR:-/tmp}, StepAPI=1);"
  echo "  PostgreSQL ${pg_version:-?}, a server of the benchmark's own on loopback"
  echo "  (UseDeclareFetch=1, Fetch=10000); MariaDB ${mariadb_version%-MariaDB}, a server of"
  echo "  the benchmark's own on loopback, InnoDB with the server's default options"
  echo "  (Connector/ODBC ${mariadb_odbc:-?}, which holds every result whole)."
  echo "  Durability: $DURABILITY. pgloader ${pgloader_version:-?}."
  echo
  echo "Times are wall seconds of the whole process (connect included); × read limit is"
  echo "the median divided by the read limit's median on the same database and size;"
  echo "rows/s is source rows per median second; peak RSS is the largest maximum"
  echo "resident set of the process over the runs (/usr/bin/time -v)."
  echo
  echo "| Database | Rows | Measurement | Runs | Median s | Min s | Max s | × read limit | Rows/s | Peak RSS MiB | Notes |"
  echo "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---|"
  awk -F'\t' '
    $3 ~ /^read limit/ && $4 == "ok" { limit[$1 "/" $2] = $6 }
    { line[NR] = $0 }
    END {
      for (i = 1; i <= NR; i++) {
        split(line[i], f, "\t")
        if (f[4] != "ok") {
          printf "| %s | %s | %s | %s | %s | | | | | | %s |\n", f[1], f[2], f[3], f[5], f[4], f[10]
          continue
        }
        base = limit[f[1] "/" f[2]]
        ratio = base > 0 ? sprintf("%.2f", f[6] / base) : "-"
        rate = f[6] > 0 ? sprintf("%d", f[2] / f[6]) : "-"
        printf "| %s | %s | %s | %s | %.3f | %.3f | %.3f | %s | %s | %.1f | %s |\n",
          f[1], f[2], f[3], f[5], f[6], f[7], f[8], ratio, rate, f[9] / 1024, f[10]
      }
    }' "$ROWS_FILE"
  echo
  echo "Ratios to the read limit of the same round (database and size): kestrel beside"
  echo "what a user would run instead to fill the empty table; kestrel's memory is the"
  echo "peak RSS of its 3% replication less the read limit's (the simple copy's SQLite"
  echo "source holds its whole result, see the measurements)."
  echo
  echo "| Database | Rows | Read limit s | kestrel initial load | kestrel simple copy | kestrel replication 3% | kestrel replication 10% | kestrel replication MiB over the read limit | other loads of the empty table |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---|"
  awk -F'\t' '
    function cell(key) { return (key in ratio) ? ratio[key] " ×" : "-" }
    $4 == "ok" && $3 ~ /^read limit/ { limit[$1 "/" $2] = $6; limitRss[$1 "/" $2] = $9 }
    { line[NR] = $0 }
    END {
      for (i = 1; i <= NR; i++) {
        split(line[i], f, "\t")
        round = f[1] "/" f[2]
        if (!(round in seen)) { seen[round] = 1; order[++rounds] = round; db[round] = f[1]; rows[round] = f[2] }
        if (f[4] != "ok" || !(limit[round] > 0)) continue
        r = sprintf("%.2f", f[6] / limit[round])
        if (f[3] ~ /^kestrel initial load/) ratio[round "/load"] = r
        else if (f[3] == "kestrel simple copy") ratio[round "/copy"] = r
        else if (f[3] == "kestrel replication, 3% differ") ratio[round "/r3"] = r
        else if (f[3] == "kestrel replication, 10% differ") ratio[round "/r10"] = r
        else if (f[3] ~ /\(.*initial load\)$/) {
          name = f[3]; sub(/ \(.*initial load\)$/, "", name)
          peers[round] = peers[round] (peers[round] == "" ? "" : "; ") name " " r " ×"
        }
        if (f[3] == "kestrel replication, 3% differ") over[round] = f[9] - limitRss[round]
      }
      for (k = 1; k <= rounds; k++) {
        round = order[k]
        if (!(limit[round] > 0)) continue
        printf "| %s | %s | %.3f | %s | %s | %s | %s | %s | %s |\n", db[round], rows[round],
          limit[round], cell(round "/load"), cell(round "/copy"), cell(round "/r3"),
          cell(round "/r10"), (round in over) ? sprintf("%.1f", over[round] / 1024) : "-",
          peers[round] == "" ? "-" : peers[round]
      }
    }' "$ROWS_FILE"
} >"$RESULTS.tmp"
mv "$RESULTS.tmp" "$RESULTS"
cat "$RESULTS"

if [ "$FAILURES" -ne 0 ]; then
  log "$FAILURES measurement(s) failed"
  exit 1
fi
