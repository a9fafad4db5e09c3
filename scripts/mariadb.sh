#!/usr/bin/env bash
# Starts or stops a private MariaDB server for the tests: a temporary data folder, a local socket only, no
# network and no accounts to check (the folder is closed to other users).
#   source scripts/mariadb.sh start   -> exports QUILLET_TEST_ODBC_MARIADB (an ODBC connection string)
#   scripts/mariadb.sh stop
set -euo pipefail
state="${WB_MARIADB_STATE:-/tmp/wb-mariadb}"
case "${1:-}" in
  start)
    [[ -f "$state/server.pid" ]] && kill "$(cat "$state/server.pid")" 2>/dev/null && sleep 1 || true
    rm -rf "$state" && mkdir -p "$state/data" "$state/socket" "$state/tmp"
    chmod 700 "$state"
    run_as=()
    if [[ $(id -u) -eq 0 ]]; then
      chown -R mysql "$state"
      run_as=(--user=mysql)
    fi
    TMPDIR="$state/tmp" mariadb-install-db --no-defaults "${run_as[@]}" --datadir="$state/data" --auth-root-authentication-method=normal \
      --skip-test-db >"$state/install.log" 2>&1
    mariadbd --no-defaults "${run_as[@]}" --datadir="$state/data" --socket="$state/socket/mysqld.sock" \
      --pid-file="$state/server.pid" --tmpdir="$state/tmp" --skip-networking --skip-grant-tables --log-error="$state/server.log" \
      --open-files-limit=4096 --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --skip-log-bin &
    for _ in $(seq 1 100); do
      [[ -S "$state/socket/mysqld.sock" ]] && mariadb --no-defaults --socket="$state/socket/mysqld.sock" \
        -e 'SELECT 1' >/dev/null 2>&1 && break
      sleep 0.2
    done
    mariadb --no-defaults --socket="$state/socket/mysqld.sock" -e 'SELECT 1' >/dev/null
    export QUILLET_TEST_ODBC_MARIADB="Driver=MariaDB Unicode;Socket=$state/socket/mysqld.sock"
    echo "MariaDB running on $state/socket/mysqld.sock"
    ;;
  stop)
    if [[ -f "$state/server.pid" ]]; then
      pid=$(cat "$state/server.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    fi
    ;;
  *) echo "usage: mariadb.sh start|stop" >&2; exit 2 ;;
esac
