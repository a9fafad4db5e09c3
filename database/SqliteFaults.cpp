#include "database/SqliteFaults.h"

#include <QSqlDriver>
#include <QVariant>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace database {

sqlite3* sqliteHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

QString withSystemCause(sqlite3* db, const QString& message) {
    if (!db)
        return message;
    int error = 0;
    switch (sqlite3_errcode(db) & 0xff) { // Qt's driver turns on extended codes (SQLITE_IOERR_WRITE)
    case SQLITE_FULL:
        // SQLite keeps no errno for a short write: a full file system is what it reports so.
        error = ENOSPC;
        break;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
        error = sqlite3_system_errno(db);
        break;
    default:
        break;
    }
    if (error == 0)
        return message;
    const QString cause = QString::fromLocal8Bit(std::strerror(error));
    return message.contains(cause) ? message : QStringLiteral("%1 (%2)").arg(message, cause);
}

} // namespace database
