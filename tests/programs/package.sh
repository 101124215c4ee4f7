#!/usr/bin/env bash
# The Debian package: cpack makes kestrel_<version>_<arch>.deb from the build
# tree with both programs, their desktop files, manual and manual pages, the
# runtime libraries as dependencies and the drivers as recommendations;
# lintian finds no error in it; apt could install it here; and the programs
# extracted from it into a scratch root run: kestrel --version, and
# wagtail --batch on a SQLite data source.
set -u
bin=${KESTREL_BIN:?}
build=$(dirname "$bin")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
for tool in cpack dpkg-deb dpkg sqlite3 gzip man; do
  command -v "$tool" >/dev/null || { echo "$tool not found (scripts/setup.sh installs it)"; exit 1; }
done

version=$("$bin/kestrel" --version | sed -n 's/^kestrel //p')
[ -n "$version" ] || { echo "FAIL: kestrel --version says no version"; exit 1; }
arch=$(dpkg --print-architecture)

out=$(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" 2>&1) ||
  { echo "FAIL: cpack failed:"$'\n'"$out"; exit 1; }
deb=$work/out/kestrel_${version}_${arch}.deb
[ -f "$deb" ] || { echo "FAIL: no $(basename "$deb") in:"$'\n'"$(ls "$work/out")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Version)" = "$version" ] || fail "package version '$(field Version)', program $version"
depends=$(field Depends)
for library in libqt6widgets6 libqt6core6 libodbc2 libc6; do
  grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
recommends=$(field Recommends)
for driver in libsqliteodbc odbc-postgresql odbc-mariadb; do
  grep -q "$driver" <<<"$recommends" || fail "Recommends lacks $driver: $recommends"
done

root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
for path in usr/bin/kestrel usr/bin/wagtail \
  usr/share/applications/org.orvanedata.Kestrel.desktop \
  usr/share/applications/org.orvanedata.Wagtail.desktop \
  usr/share/metainfo/org.orvanedata.Kestrel.metainfo.xml \
  usr/share/metainfo/org.orvanedata.Wagtail.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/org.orvanedata.Kestrel.svg \
  usr/share/kestrel/KESTRL32.html \
  usr/share/man/man1/kestrel.1.gz usr/share/man/man1/wagtail.1.gz \
  usr/share/doc/kestrel/copyright usr/share/doc/kestrel/changelog.gz; do
  [ -e "$root/$path" ] || fail "$path is not in the package"
done
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.orvanedata.Kestrel.metainfo.xml" ||
  fail "the metainfo does not name release $version"

# The programs from the package, not from the build tree.
out=$("$root/usr/bin/kestrel" --version 2>&1)
[ "$out" = "kestrel $version" ] || fail "packaged kestrel --version: '$out'"
export ODBCINI=$work/odbc.ini XDG_CONFIG_HOME=$work/config
sqlite3 "$work/db.sqlite" "CREATE TABLE T (N INTEGER); INSERT INTO T VALUES (41), (1);"
printf '[PKG]\nDriver=SQLite3\nDatabase=%s\n' "$work/db.sqlite" >"$ODBCINI"
out=$(echo "SELECT SUM(N) AS TOTAL FROM T;" | "$root/usr/bin/wagtail" --batch PKG 2>&1)
rc=$?
[ "$rc" -eq 0 ] || fail "packaged wagtail --batch exit $rc:"$'\n'"$out"
grep -qx "42" <<<"$out" || fail "packaged wagtail --batch gave no 42:"$'\n'"$out"

# The manual pages render without a warning, and say what --help says.
for program in kestrel wagtail; do
  page=$root/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || continue
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$work/man.err")
  [ -s "$work/man.err" ] && fail "man -l $program.1 warns:"$'\n'"$(cat "$work/man.err")"
  for heading in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES EXAMPLES; do
    grep -q "^$heading" <<<"$rendered" || fail "$program(1) has no $heading section"
  done
done
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/usr/share/man/man1/kestrel.1.gz" 2>/dev/null)
for word in XDG_RUNTIME_DIR ODBCINI MaxDeletePercent RunReport "--connect"; do
  grep -q -- "$word" <<<"$rendered" || fail "kestrel(1) does not mention $word"
done

if command -v lintian >/dev/null; then
  out=$(lintian --no-tag-display-limit "$deb" 2>&1)
  rc=$?
  errors=$(grep '^E:' <<<"$out")
  [ "$rc" -eq 0 ] && [ -z "$errors" ] || fail "lintian (exit $rc) reports:"$'\n'"$out"
else
  echo "lintian not found (scripts/setup.sh installs it): not run"
fi
# Every dependency resolves from the package lists this machine has.
if command -v apt-get >/dev/null && [ "$(id -u)" -eq 0 ]; then
  out=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1) ||
    fail "apt-get cannot install the package:"$'\n'"$out"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package: all checks passed"
