#pragma once
// A driver's reason for a failure as one line a user can read: the database's own words, without Qt's
// wrapping ("QPSQL: Unable to connect", the SQLSTATE in brackets) and libpq's severity words, its lines
// joined into sentences (a tab-indented line going on with the one before), followed by the system's cause
// where SQLite left it out.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace database {

QString driverReason(const QSqlDatabase& db, const QSqlError& error);

// The same for a server's message text as libpq gives it (PQerrorMessage).
QString readableReason(const QString& serverText);

} // namespace database
