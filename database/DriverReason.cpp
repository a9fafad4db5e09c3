#include "database/DriverReason.h"

#include "database/SqliteFaults.h"

namespace database {

QString driverReason(const QSqlDatabase& db, const QSqlError& error) {
    QString reason = error.databaseText().simplified();
    if (reason.isEmpty())
        reason = error.text().simplified();
    return withSystemCause(sqliteHandle(db), reason);
}

} // namespace database
