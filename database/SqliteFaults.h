#pragma once
// What SQLite's own words leave out of a failure of the embedded catalog: the system's cause of a failed
// write ("database or disk is full" says neither which), for the messages of every layer that writes it.

#include <QSqlDatabase>
#include <QString>

struct sqlite3;

namespace database {

// SQLite's handle behind a Qt connection; nullptr for any other driver.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// message followed by the system's cause of SQLite's last failure on db, when it had one and message does
// not say it already: "database or disk is full (No space left on device)".
QString withSystemCause(sqlite3* db, const QString& message);

} // namespace database
