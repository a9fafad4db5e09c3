#pragma once
// A driver's reason for a failure as one line a user can read: the database's own words, without Qt's
// wrapping ("QPSQL: Unable to connect") and with libpq's several lines and tab indents joined, followed by
// the system's cause where SQLite left it out.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace database {

QString driverReason(const QSqlDatabase& db, const QSqlError& error);

} // namespace database
