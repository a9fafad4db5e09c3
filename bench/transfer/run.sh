#!/usr/bin/env bash
# The weekly transfer of 200 workbooks × 52 weeks into SQLite (and PostgreSQL), ours beside the peers:
# python3 + xlrd + sqlite3 (psycopg2 for PostgreSQL), and pandas read_excel + to_sql where Debian's pandas
# can read .xls. One table per database: medians of interleaved runs, the ratio to the peer first.
# Usage: bench/transfer/run.sh [BUILD_DIR]   (default build-rel, a Release build: -DCMAKE_BUILD_TYPE=Release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-rel}"
work="$(mktemp -d "${TMPDIR:-/tmp}/wb-bench-transfer-XXXXXX")"
# Everything the run makes lives under $work: the books, the databases, a PostgreSQL server of its own
# (never the one the tests share), the programs' settings and temporary files.
chmod 755 "$work" # the server runs as postgres
export WB_PG_STATE="$work/pg" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$TMPDIR"
export WB_MARIADB_STATE="$work/mariadb"
trap '"$root/scripts/postgres.sh" stop; "$root/scripts/mariadb.sh" stop; rm -rf "$work"' EXIT
export DEBIAN_FRONTEND=noninteractive
for pkg in python3-xlrd python3-psycopg2 python3-pymysql; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || apt-get install -y -qq "$pkg"
done
cmake --build "$build" --target transfer_run make_weekly_books quillet-transfer >/dev/null
"$build/bench/transfer/make_weekly_books" "$work/books" 200 52
export QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$work/data"
runs="${RUNS:-9}"

source "$root/scripts/postgres.sh" start >/dev/null
runuser -u postgres -- psql -h "$QUILLET_TEST_PG_HOST" -p "$PGPORT" -qc 'CREATE DATABASE "Quillet"' postgres
tool="$build/tools/quillet-transfer/quillet-transfer"
pg="env QUILLET_DB_HOST=$QUILLET_TEST_PG_HOST"
# Creates the server's table; then each run replaces 10,400 rows. Back to back, faster than autovacuum, the
# table would swell with dead rows and every DELETE scan them. A weekly transfer meets a vacuumed table: so
# does each run here (unmeasured).
$pg "$tool" "$work/books" >/dev/null
vacuum="runuser -u postgres -- psql -h $QUILLET_TEST_PG_HOST -p $PGPORT -d Quillet -qc 'VACUUM sales_analysis'"
interleave="$root/bench/interleave.py"
# Ours twice: the companion command (no window), and Quillet's window on the offscreen platform.
"$interleave" --runs "$runs" --title "200 weekly workbooks × 52 weeks into SQLite" \
  "python3 xlrd + sqlite3=/usr/bin/python3 $root/bench/transfer/xlrd_sqlite.py '$work/books' '$work/xlrd.sqlite'" \
  "quillet-transfer=$tool '$work/books'" \
  "window=$build/bench/transfer/transfer_run '$work/books'"
if /usr/bin/python3 -c "import pandas, xlrd; assert int(xlrd.__version__.split('.')[0]) >= 2" 2>/dev/null; then
  "$interleave" --runs "$runs" --title "200 weekly workbooks into SQLite, pandas" \
    "pandas read_excel + to_sql=/usr/bin/python3 $root/bench/transfer/pandas_sqlite.py '$work/books' '$work/pandas.sqlite'" \
    "quillet-transfer=$tool '$work/books'"
else
  echo "pandas left out: Debian's pandas reads .xls only through xlrd 2, and Debian ships xlrd $(/usr/bin/python3 -c 'import xlrd; print(xlrd.__version__)')"
fi
if /usr/bin/python3 -c "import psycopg2" 2>/dev/null; then
  pg_peer=("--prepare" "$vacuum" "python3 xlrd + psycopg2 (execute_values)=$pg PYTHONPATH=$root/bench/transfer /usr/bin/python3 $root/bench/transfer/xlrd_postgres.py '$work/books'")
else
  pg_peer=("python3 xlrd + sqlite3 (psycopg2 missing)=/usr/bin/python3 $root/bench/transfer/xlrd_sqlite.py '$work/books' '$work/xlrd.sqlite'")
fi
"$interleave" --runs "$runs" --title "200 weekly workbooks × 52 weeks into PostgreSQL" \
  "${pg_peer[@]}" \
  --prepare "$vacuum" "quillet-transfer=$pg $tool '$work/books'" \
  --prepare "$vacuum" "window=$pg $build/bench/transfer/transfer_run '$work/books'"

# MariaDB: ours through Qt's MySQL driver (the setting names MariaDB's driver), the peer through PyMySQL.
source "$root/scripts/mariadb.sh" start >/dev/null
mariadb --no-defaults --socket="$WB_MARIADB_STATE/socket/mysqld.sock" -e 'CREATE DATABASE Quillet'
maria="env QUILLET_DB_ODBC='$QUILLET_TEST_ODBC_MARIADB;Database=Quillet'"
eval "$maria '$tool' '$work/books'" >/dev/null
"$interleave" --runs "$runs" --title "200 weekly workbooks × 52 weeks into MariaDB" \
  "python3 xlrd + PyMySQL (executemany)=MARIADB_SOCKET=$WB_MARIADB_STATE/socket/mysqld.sock PYTHONPATH=$root/bench/transfer /usr/bin/python3 $root/bench/transfer/xlrd_mariadb.py '$work/books'" \
  "quillet-transfer=$maria $tool '$work/books'" \
  "window=$maria $build/bench/transfer/transfer_run '$work/books'"
