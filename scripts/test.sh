#!/usr/bin/env bash
# Installs what is missing, builds, starts the services the tests need, and runs every test:
# the full build under a virtual display, then the library tests and the fuzz smoke runs with sanitizers,
# then the read-ahead and transfer tests under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

source "$root/scripts/postgres.sh" start
source "$root/scripts/mariadb.sh" start
# The same PostgreSQL server through its ODBC driver, for the ODBC path of the catalog.
export QUILLET_TEST_ODBC_POSTGRES="Driver=PostgreSQL Unicode;Servername=$QUILLET_TEST_PG_HOST;Port=$PGPORT;Username=$PGUSER"
package_root=""
trap '"$root/scripts/postgres.sh" stop; "$root/scripts/mariadb.sh" stop; [[ -z "$package_root" ]] || rm -rf "$package_root"' EXIT

# The number-settings tests run under English and German locales, for the program and the office it starts.
for name in de_DE en_US; do
  if ! locale -a 2>/dev/null | grep -qix "$name.utf8"; then
    sudo_cmd=""
    [[ $(id -u) -eq 0 ]] || sudo_cmd="sudo"
    $sudo_cmd localedef -i "$name" -f UTF-8 "$name.UTF-8"
  fi
done

# Tests run side by side, one a processor and at most eight (a test that starts an office takes a processor and
# a few hundred megabytes while it runs); tests that share a database, an office profile or a folder hold a
# RESOURCE_LOCK, so ctest runs those one after another.
jobs=$(nproc)
((jobs <= 8)) || jobs=8

export QT_QPA_PLATFORM=offscreen
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir "$root/build" --output-on-failure --timeout 900 -j "$jobs"

# The Debian package: built by CPack (dependencies from dpkg-shlibdeps), installed into a scratch root, and its
# command run from there.
rm -f "$root"/build/workbooks_*.deb
(cd "$root/build" && cpack -G DEB >/dev/null)
deb=$(ls "$root"/build/workbooks_*.deb)
echo "Package $(basename "$deb"), depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6' || { echo "the package names no Qt dependency" >&2; exit 1; }
package_root=$(mktemp -d)
dpkg-deb -x "$deb" "$package_root"
"$package_root/usr/bin/xlsql" --version
desktop-file-validate "$package_root"/usr/share/applications/*.desktop
man -l "$package_root/usr/share/man/man1/xlsql.1" >/dev/null
man -l "$package_root/usr/share/man/man7/sqlite3-workbook.7" >/dev/null
# The SQLite extension loads from where the package put it, and answers.
extension=$(find "$package_root/usr/lib" -name workbook.so)
answer=$(sqlite3 -bail :memory: ".load ${extension%.so}" "SELECT * FROM workbook_tables('$root/no such.xls');" 2>&1 || true)
grep -q 'does not exist' <<<"$answer" || { echo "the packaged SQLite extension does not load: $answer" >&2; exit 1; }

# The presets of CMakePresets.json: build-asan (the libraries and the fuzz targets under AddressSanitizer and
# UBSan, with clang; leaks Qt keeps until exit unwound fully to meet scripts/lsan.supp), then build-tsan.
cd "$root"
cmake --preset sanitizers
cmake --build --preset sanitizers
ctest --preset sanitizers -j "$jobs"

# The threads that read workbooks ahead and the transfer that takes from them, and the Open XML reader's
# inflate and parse threads, under ThreadSanitizer: only the targets that needs. The command's tests start
# it as a user would; their own process comes from the first build, as ThreadSanitizer cannot follow
# QProcess's way of starting a child. glib's slice allocator, which the sanitizer cannot see into, gives way
# to malloc.
cmake --preset thread-sanitizer
cmake --build --preset thread-sanitizer
# provider_sql_tests, xlsx_sheet_runs_test and xlsx_staged_parts_test (the Open XML writer's staging threads);
# the preset's GTEST_FILTER leaves the tests that start a child (python3-xlrd, the office) to the builds above.
ctest --preset thread-sanitizer -j "$jobs"
export G_SLICE=always-malloc
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
QUILLET_TRANSFER="$root/build-tsan/tools/quillet-transfer/quillet-transfer" \
  ctest --test-dir "$root/build" --output-on-failure --timeout 900 -R '^quillet_transfer_tool_tests$'
