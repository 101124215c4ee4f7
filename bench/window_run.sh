#!/bin/bash
# Times one replication into an empty table (SQLite to SQLite) run from the
# main window (F7 under Xvfb, driven by xdotool) against the same run with
# kestrel --batch, one after the other on the same machine.
#
#   bench/window_run.sh
#
# Settings (environment):
#   KESTREL_BENCH_WINDOW_ROWS   source rows, default 200000
#   KESTREL_BENCH_REPS          runs of each, default 3
#   KESTREL_BENCH_BUILD_DIR     build folder with bin/kestrel, default build
#   KESTREL_BENCH_DISPLAY       the Xvfb display number, default 57
#
# The window's time runs from the F7 key to the statistics line in the log
# file (polled every 10 ms); the headless time is the whole kestrel --batch
# process, start-up included. Beside the wall-clock times, the processor time
# (user and system) of each: on a busy machine the wall clock scatters with
# the other processes, the processor time much less. Prints one line per run
# and the medians.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KESTREL_BENCH_BUILD_DIR:-$ROOT/build}
BIN=$BUILD/bin
N=${KESTREL_BENCH_WINDOW_ROWS:-200000}
REPS=${KESTREL_BENCH_REPS:-3}
DISPLAY_NUMBER=${KESTREL_BENCH_DISPLAY:-57}

log() { echo "bench: $*" >&2; }
die() {
  log "$*"
  exit 1
}
[ -x "$BIN/kestrel" ] || die "$BIN/kestrel is missing (cmake --build $BUILD --target kestrel)"
for tool in Xvfb xdotool sqlite3; do
  command -v "$tool" >/dev/null || die "$tool not found (scripts/setup.sh installs it)"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-window-bench-XXXXXX")
XVFB_PID=
KESTREL_PID=
cleanup() {
  [ -n "$KESTREL_PID" ] && kill "$KESTREL_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export ODBCINI=$WORK/odbc.ini XDG_CONFIG_HOME=$WORK/config
mkdir -p "$XDG_CONFIG_HOME"
cat >"$ODBCINI" <<EOF
[kw_src]
Driver=SQLite3
Database=$WORK/src.db
Timeout=5000
StepAPI=1

[kw_dst]
Driver=SQLite3
Database=$WORK/dst.db
Timeout=5000
EOF

COLUMNS_SQL="id INTEGER, code VARCHAR(10), note VARCHAR(250), qty INTEGER, price DOUBLE"
sqlite3 "$WORK/src.db" "CREATE TABLE bench_src ($COLUMNS_SQL);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $N)
  INSERT INTO bench_src SELECT 2 * i, 'C' || (i % 1000),
    substr(printf('%0250d', 0), 1, 100 + i % 146), i % 97, i * 0.25 FROM n;"
# Bare names are upper-cased by the reader: the lower-case names are quoted.
cat >"$WORK/script.txt" <<EOF
COPYDEFINITION: WINDOW_LOAD
  FROM 'kw_src' TABLE='bench_src'
  TO 'kw_dst' TABLE='bench_copy' UPDATE=KEYS
  COPY 'id' KEY=YES
  COPY 'code'
  COPY 'note'
  COPY 'qty'
  COPY 'price'
EOF
restore() {
  sqlite3 "$WORK/dst.db" "DROP TABLE IF EXISTS bench_copy; CREATE TABLE bench_copy ($COLUMNS_SQL);"
  sync
}
check() {
  local rows
  rows=$(sqlite3 "$WORK/dst.db" "SELECT COUNT(*) FROM bench_copy")
  [ "$rows" = "$N" ] || die "$1: the target holds $rows rows, not $N"
}
now() { date +%s.%N; }
TICKS=$(getconf CLK_TCK)
cpu_of() { awk -v t="$TICKS" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$1/stat"; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
OPTIONS=("ScriptFile=$WORK/script.txt" "TempFile=$WORK/k-%p.tmp")

# wait_for <seconds> <command...>: true as soon as the command succeeds.
wait_for() {
  local tries=$(($1 * 100))
  shift
  while [ "$tries" -gt 0 ]; do
    "$@" && return 0
    sleep 0.01
    tries=$((tries - 1))
  done
  return 1
}

Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
wait_for 10 xdotool getmouselocation >/dev/null 2>&1 || die "Xvfb :$DISPLAY_NUMBER did not start"

headless=() window=() headless_cpu=() window_cpu=()
for rep in $(seq "$REPS"); do
  restore
  start=$(now)
  /usr/bin/time -f "%U %S" -o "$WORK/batch.cpu" "$BIN/kestrel" --batch "${OPTIONS[@]}" \
    >"$WORK/batch.log" 2>&1 || die "kestrel --batch failed: $(cat "$WORK/batch.log")"
  headless+=("$(seconds "$start" "$(now)")")
  headless_cpu+=("$(awk '{ printf "%.2f", $1 + $2 }' "$WORK/batch.cpu")")
  check "kestrel --batch"

  restore
  rm -f "$WORK/window.log"
  env -u QT_QPA_PLATFORM "$BIN/kestrel" "${OPTIONS[@]}" "LogFile=$WORK/window.log" \
    InitiallyReadScript=1 >"$WORK/window.out" 2>&1 &
  KESTREL_PID=$!
  id=
  find_window() {
    id=$(xdotool search --onlyvisible --name "ODBC copy and data propagation utility" 2>/dev/null | head -1)
    [ -n "$id" ]
  }
  wait_for 20 find_window || die "the main window did not appear"
  xdotool windowfocus --sync "$id"
  # The window shows once its initial update (which loads the script) is over.
  wait_for 10 grep -q "KESTREL program started" "$WORK/window.log" || die "the window did not start"
  cpu_before=$(cpu_of "$KESTREL_PID")
  start=$(now)
  xdotool key F7
  wait_for 600 grep -q "Output table statistics" "$WORK/window.log" || die "F7 ran nothing"
  window+=("$(seconds "$start" "$(now)")")
  window_cpu+=("$(seconds "$cpu_before" "$(cpu_of "$KESTREL_PID")")")
  xdotool windowfocus --sync "$id"
  xdotool key Escape
  wait "$KESTREL_PID" || true
  KESTREL_PID=
  check "the window's run"
  log "run $rep: kestrel --batch ${headless[-1]} s (processor ${headless_cpu[-1]} s)," \
    "from the window ${window[-1]} s (processor ${window_cpu[-1]} s)"
done
h=$(echo "${headless[*]}" | median) w=$(echo "${window[*]}" | median)
hc=$(echo "${headless_cpu[*]}" | median) wc=$(echo "${window_cpu[*]}" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }
echo "$N rows SQLite to SQLite, initial load, median of $REPS: kestrel --batch $h s" \
  "(processor $hc s), from the window (F7) $w s (processor $wc s);" \
  "window / batch: wall $(ratio "$h" "$w"), processor $(ratio "$hc" "$wc")"
