#pragma once
// Where SQLite keeps the temporary files of a large sort, GROUP BY or DISTINCT, for the message of a
// statement that filled it: "database or disk is full" says neither where nor how to move it.

#include <QString>

namespace provider {

// The folder SQLite picks on this system, in its own order (SQLITE_TMPDIR, TMPDIR, /var/tmp, /usr/tmp,
// /tmp, the current folder: the first that is a folder we may write in), with what named it.
struct TemporaryFolder {
    QString path;    // empty when none is usable
    QString namedBy; // "SQLITE_TMPDIR", "TMPDIR", or empty for one of SQLite's defaults
};
TemporaryFolder sqliteTemporaryFolder();

// What to add to SQLite's "database or disk is full" of the SQL engine, whose database lives in memory:
// the folder that filled and how to move it.
QString temporaryStoreFull();

} // namespace provider
