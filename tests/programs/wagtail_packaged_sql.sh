#!/usr/bin/env bash
# The SQL files that the installed PostgreSQL and MariaDB packages ship, run
# by wagtail --batch --continue into a fresh database and by the database's
# own client (psql, mariadb) into another: both databases must end with the
# same catalog (functions, relations, types and operators; tables, views,
# routines and the rows of every table), and wagtail must fail no more
# statements than the client does. A file that is not installed is skipped
# with the reason.
set -u
. "$(dirname "$0")/lib/sandbox.sh"
wagtail="$bin/wagtail"
pg_port=${KESTREL_PG_PORT:-55432}
maria_port=${KESTREL_MARIADB_PORT:-53306}
servers_dir=${KESTREL_SERVERS_DIR:-/tmp/kestrel-test-servers}
export WAGTAIL_PW=kestrel_pw PGPASSWORD=kestrel_pw

server_up() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
skip() { echo "skipped $*"; }
unavailable() {
  [ "${KESTREL_REQUIRE_SERVERS:-0}" = 1 ] && fail "$*"
  skip "$*"
}

# packaged <name>: the path of a file of the installed database packages.
packaged() {
  dpkg -L postgresql-15 mariadb-server mariadb-server-core 2>/dev/null | grep "/$1\$" | head -1
}

# wagtail_run <dsn> <user> <file>: output in $work/wagtail.out, the count of
# failed statements from the summary line in $failed, less those that the
# MariaDB driver refuses by its own rule (SET NAMES, which would change the
# character set under it).
wagtail_run() {
  "$wagtail" --batch --continue --user "$2" --password-env WAGTAIL_PW "$1" "$3" >wagtail.out 2>&1
  failed=$(sed -n 's/.*  Statements run: [0-9]*, failed: \([0-9]*\), skipped: [0-9]*$/\1/p' wagtail.out)
  [ -n "$failed" ] || {
    fail "wagtail on $3: no summary line"
    tail -5 wagtail.out
    failed=-1
  }
  local refused
  refused=$(grep -c 'SQL command SET NAMES is not allowed$' wagtail.out)
  failed=$((failed - refused))
}

# same <what> <native catalog> <native errors> <wagtail catalog>: compares.
same() {
  if [ "$2" != "$4" ]; then
    fail "$1: the catalog differs"$'\n'"native client: $2"$'\n'"wagtail:       $4"
    grep -B3 -A1 '^[0-9-]* [0-9:]*  The statement that failed' wagtail.out | head -40
  fi
  if [ "$failed" -gt "$3" ]; then
    fail "$1: wagtail failed $failed statements, the native client $3"
    grep -B3 -A1 'The statement that failed' wagtail.out | head -40
  fi
  [ "$2" = "$4" ] && [ "$failed" -le "$3" ] && echo "same catalog: $1 ($(tr "\n" " " <<<"$2" | cut -c1-160))"
}

databases_pg=()
databases_maria=()
admin=wgt_pkg_admin_$$
cleanup() {
  for db in "${databases_pg[@]}"; do
    psql_as postgres -c "DROP DATABASE IF EXISTS $db" >/dev/null 2>&1
  done
  for db in "${databases_maria[@]}"; do maria_root -e "DROP DATABASE IF EXISTS $db" >/dev/null 2>&1; done
  [ "${maria_admin:-0}" = 1 ] && maria_root -e "DROP USER IF EXISTS '$admin'@'127.0.0.1'" >/dev/null 2>&1
  sandbox_cleanup
}
trap cleanup EXIT

# PostgreSQL: psql against wagtail, each file into fresh databases.
psql_bin=$(ls /usr/lib/postgresql/15/bin/psql 2>/dev/null || command -v psql)
psql_as() {
  local db=$1
  shift
  "$psql_bin" -X -q -At -h 127.0.0.1 -p "$pg_port" -U postgres -d "$db" "$@"
}
pg_catalog() {
  psql_as "$1" -c "SELECT (SELECT count(*) FROM pg_proc) || ' functions, ' ||
    (SELECT count(*) FROM pg_class) || ' relations, ' || (SELECT count(*) FROM pg_type) ||
    ' types, ' || (SELECT count(*) FROM pg_operator) || ' operators'"
}
# pg_case <file> <sed script for both runs> [<sed script for psql only>]
pg_case() {
  local name=$1 path
  path=$(packaged "$name")
  [ -n "$path" ] || { skip "$name: not installed (package postgresql-15)"; return; }
  sed -e "$2" "$path" >wagtail.sql
  sed -e "${3:-}" wagtail.sql >native.sql
  local native=wgt_pkg_$$_n${#databases_pg[@]} ours=wgt_pkg_$$_w${#databases_pg[@]}
  databases_pg+=("$native" "$ours")
  psql_as postgres -c "CREATE DATABASE $native" && psql_as postgres -c "CREATE DATABASE $ours" ||
    { fail "$name: cannot create the databases"; return; }
  psql_as "$native" -f native.sql >native.out 2>&1
  local errors
  errors=$(grep -c 'ERROR:' native.out)
  cat >>odbc.ini <<INI

[$ours]
Driver=PostgreSQL ANSI
Servername=127.0.0.1
Port=$pg_port
Database=$ours
INI
  wagtail_run "$ours" postgres wagtail.sql
  same "PostgreSQL $name" "$(pg_catalog "$native")" "$errors" "$(pg_catalog "$ours")"
}

if [ -z "$psql_bin" ]; then
  skip "PostgreSQL files: no psql"
elif ! server_up "$pg_port"; then
  unavailable "PostgreSQL files: no server on port $pg_port"
elif ! psql_as postgres -c "SELECT 1" >/dev/null 2>&1; then
  unavailable "PostgreSQL files: the superuser cannot log in on port $pg_port"
else
  pg_case system_functions.sql ''
  # An extension script as CREATE EXTENSION would run it; psql would obey
  # the \quit of its first line, which wagtail reports and skips.
  pg_case citext--1.4.sql "s|MODULE_PATHNAME|\$libdir/citext|g; s|@extschema@|public|g" '/^\\echo/d'
  grep -q '  psql command in line 4 skipped, it is no SQL: \\echo Use "CREATE EXTENSION citext"' \
    wagtail.out 2>/dev/null || [ -z "$(packaged citext--1.4.sql)" ] ||
    fail "citext: the \\echo line was not reported"
  pg_case information_schema.sql 's/information_schema/wgt_information_schema/g'
fi

# MariaDB: the mariadb client against wagtail. The system tables, the test
# time zones and the help texts go into one fresh database each, in that
# order (the later files fill the tables of the first); the sys schema,
# which names itself, replaces the server's own.
maria_socket=$servers_dir/mariadb/mariadb.sock
maria_root() { mariadb --no-defaults --socket="$maria_socket" -u root "$@"; }
maria_as() {
  mariadb --no-defaults -h 127.0.0.1 -P "$maria_port" -u "$admin" -pkestrel_pw "$@"
}
# maria_catalog <schema>: tables and views, routines, and the rows of each table.
maria_catalog() {
  local schema=$1 tables query="SELECT ''"
  tables=$(maria_as -N -e "SELECT table_name FROM information_schema.tables
    WHERE table_schema='$schema' AND table_type='BASE TABLE' ORDER BY table_name")
  for t in $tables; do query+=", CONCAT('$t=', (SELECT count(*) FROM \`$schema\`.\`$t\`))"; done
  maria_as -N -e "SELECT CONCAT(
      (SELECT count(*) FROM information_schema.tables WHERE table_schema='$schema' AND table_type='BASE TABLE'),
      ' tables, ', (SELECT count(*) FROM information_schema.views WHERE table_schema='$schema'),
      ' views, ', (SELECT count(*) FROM information_schema.routines WHERE routine_schema='$schema'),
      ' routines')"
  maria_as -N -e "$query" | tr '\t' ' '
}
maria_dsn() {
  cat >>odbc.ini <<INI

[$1]
Driver=MariaDB Unicode
Server=127.0.0.1
Port=$maria_port
Database=$2
INI
}
# maria_case <file> <native db> <wagtail db> [<sed script>]
maria_case() {
  local name=$1 path
  path=$(packaged "$name")
  [ -n "$path" ] || { skip "$name: not installed (package mariadb-server)"; return 1; }
  sed -e "${4:-}" "$path" >both.sql
  maria_as --force "$2" <both.sql >native.out 2>&1
  local errors
  errors=$(grep -c '^ERROR' native.out)
  wagtail_run "M_$3" "$admin" both.sql
  same "MariaDB $name" "$(maria_catalog "$2")" "$errors" "$(maria_catalog "$3")"
}

if ! server_up "$maria_port"; then
  unavailable "MariaDB files: no server on port $maria_port"
elif ! command -v mariadb >/dev/null; then
  skip "MariaDB files: no mariadb client"
elif ! maria_root -e "CREATE USER IF NOT EXISTS '$admin'@'127.0.0.1' IDENTIFIED BY 'kestrel_pw';
    GRANT ALL ON *.* TO '$admin'@'127.0.0.1' WITH GRANT OPTION" 2>/dev/null; then
  unavailable "MariaDB files: root cannot log in through $maria_socket"
else
  maria_admin=1
  native=wgt_pkg_$$_n ours=wgt_pkg_$$_w
  databases_maria+=("$native" "$ours")
  maria_root -e "CREATE DATABASE $native; CREATE DATABASE $ours"
  maria_dsn "M_$ours" "$ours"
  maria_dsn M_sys mysql
  if maria_case mysql_system_tables.sql "$native" "$ours"; then
    maria_case mysql_test_data_timezone.sql "$native" "$ours"
    # The help texts fill the help tables of the database in hand, not mysql's.
    maria_case fill_help_tables.sql "$native" "$ours" '/^use mysql;$/d'
  fi
  path=$(packaged mysql_sys_schema.sql)
  if [ -z "$path" ]; then
    skip "mysql_sys_schema.sql: not installed (package mariadb-server)"
  else
    maria_as -e "DROP DATABASE IF EXISTS sys"
    maria_as --force <"$path" >native.out 2>&1
    errors=$(grep -c '^ERROR' native.out)
    native_catalog=$(maria_catalog sys)
    maria_as -e "DROP DATABASE IF EXISTS sys"
    wagtail_run M_sys "$admin" "$path"
    same "MariaDB mysql_sys_schema.sql" "$native_catalog" "$errors" "$(maria_catalog sys)"
    # The server keeps the sys schema its own client made.
    maria_as -e "DROP DATABASE IF EXISTS sys" && maria_as --force <"$path" >/dev/null 2>&1
  fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "wagtail packaged SQL files: all checks passed"
