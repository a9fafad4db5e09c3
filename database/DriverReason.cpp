#include "database/DriverReason.h"

#include "database/SqliteFaults.h"

#include <QRegularExpression>
#include <QStringList>

namespace database {

QString readableReason(const QString& serverText) {
    static const QRegularExpression severity(QStringLiteral("^(ERROR|FATAL|PANIC|WARNING|NOTICE):\\s*"));
    static const QRegularExpression sqlState(QStringLiteral("^\\(([0-9A-Z]{5})?\\)$"));
    QString reason;
    for (const QString& raw : serverText.split(u'\n')) {
        // An indented line that starts in lower case goes on with the sentence before it (libpq wraps its
        // hints so); the SQLSTATE is Qt's addition.
        const QString line = raw.simplified().remove(severity);
        if (line.isEmpty() || sqlState.match(line).hasMatch())
            continue;
        const bool goesOn = (raw.startsWith(u'\t') || raw.startsWith(u' ')) && line.front().isLower();
        if (!reason.isEmpty())
            reason += goesOn || QStringLiteral(".?!:").contains(reason.back()) ? QStringLiteral(" ")
                                                                                : QStringLiteral(". ");
        reason += line;
    }
    return reason;
}

QString driverReason(const QSqlDatabase& db, const QSqlError& error) {
    QString reason = readableReason(error.databaseText());
    if (reason.isEmpty())
        reason = error.text().simplified();
    return withSystemCause(sqliteHandle(db), reason);
}

} // namespace database
