#!/bin/sh
# The objects of the extension call SQLite only through the loading program's routines (sqlite3_api): a
# source that includes <sqlite3.h> itself would reach a libsqlite3 of its own, which may not be the loader's.
status=0
for object in "$@"; do
  direct=$(nm -u "$object" | awk '$2 ~ /^sqlite3_/ && $2 != "sqlite3_api" { printf "%s ", $2 }')
  if [ -n "$direct" ]; then
    echo "$(basename "$object") calls SQLite directly: $direct (include provider/SqliteApi.h instead)"
    status=1
  fi
done
exit $status
