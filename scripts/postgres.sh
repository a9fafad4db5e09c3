#!/usr/bin/env bash
# Starts or stops a private PostgreSQL server for the tests: a temporary data folder, a local socket only.
#   source scripts/postgres.sh start   -> exports QUILLET_TEST_PG_HOST, PGPORT, PGUSER
#   scripts/postgres.sh stop
set -euo pipefail
pg_bin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)"
state="${WB_PG_STATE:-/tmp/wb-postgres}"
as_owner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "${1:-}" in
  start)
    as_owner "$pg_bin/pg_ctl" -D "$state/data" stop -m immediate >/dev/null 2>&1 || true
    rm -rf "$state" && mkdir -p "$state/data" "$state/socket"
    [[ $(id -u) -eq 0 ]] && chown -R postgres "$state"
    as_owner "$pg_bin/initdb" -D "$state/data" -A trust -U postgres >"$state/initdb.log"
    as_owner "$pg_bin/pg_ctl" -D "$state/data" -l "$state/server.log" -w \
      -o "-k $state/socket -p 54329 -c listen_addresses=''" start >/dev/null
    export QUILLET_TEST_PG_HOST="$state/socket" PGPORT=54329 PGUSER=postgres
    echo "PostgreSQL running on $QUILLET_TEST_PG_HOST port $PGPORT"
    ;;
  stop)
    as_owner "$pg_bin/pg_ctl" -D "$state/data" stop -m fast >/dev/null 2>&1 || true
    ;;
  *) echo "usage: postgres.sh start|stop" >&2; exit 2 ;;
esac
