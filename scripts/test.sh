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

export QT_QPA_PLATFORM=offscreen
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$root/build" --output-on-failure --timeout 900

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

cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DWB_SANITIZE=ON -DWB_FUZZ=ON -DWB_APPS=OFF -DWB_CALC=OFF -DWB_BENCH=OFF
cmake --build "$root/build-asan"
# Full unwinding, so that leaks Qt keeps until exit show Qt's frames and meet scripts/lsan.supp.
ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
  ctest --test-dir "$root/build-asan" --output-on-failure --timeout 900 -L 'lib|fuzz'

# The threads that read workbooks ahead and the transfer that takes from them, and the Open XML reader's
# inflate and parse threads, under ThreadSanitizer: only the targets that needs. The command's tests start
# it as a user would; their own process comes from the first build, as ThreadSanitizer cannot follow
# QProcess's way of starting a child. glib's slice allocator, which the sanitizer cannot see into, gives way
# to malloc.
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DWB_TSAN=ON -DWB_CALC=OFF -DWB_BENCH=OFF
cmake --build "$root/build-tsan" --target provider_sql_tests xlsx_sheet_runs_test xlsx_staged_parts_test quillet-transfer
export G_SLICE=always-malloc
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
# Tests that start a child (python3-xlrd, the office) are left to the builds above: the sanitizer cannot follow
# QProcess's start of a child.
GTEST_FILTER='-WriteBack.*:OpenXmlSource.*:OpenXmlGrid.*:WholeTableLimits.AStatementKeepsOnlyTheColumnsItUses:*WriteRefusals.*:*RangeTable.*' \
  ctest --test-dir "$root/build-tsan" --output-on-failure --timeout 900 -R '^provider_sql_tests$'
ctest --test-dir "$root/build-tsan" --output-on-failure --timeout 900 -R '^xlsx_sheet_runs_test$'
# The Open XML writer's staging threads.
ctest --test-dir "$root/build-tsan" --output-on-failure --timeout 900 -R '^xlsx_staged_parts_test$'
QUILLET_TRANSFER="$root/build-tsan/tools/quillet-transfer/quillet-transfer" \
  ctest --test-dir "$root/build" --output-on-failure --timeout 900 -R '^quillet_transfer_tool_tests$'
