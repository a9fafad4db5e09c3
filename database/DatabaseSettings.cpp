#include "database/DatabaseSettings.h"

#include <QSettings>
#include <QStandardPaths>

namespace database {

namespace {

QSettings sharedSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Workbooks"),
                     QStringLiteral("Workbooks"));
}

const QString kHostKey = QStringLiteral("database/host");

} // namespace

QString ConnectionTarget::describe() const {
    if (backend() == Backend::Sqlite)
        return QStringLiteral("database file \u201C%1\u201D").arg(sqliteFile);
    return QStringLiteral("database \u201C%1\u201D on host \u201C%2\u201D").arg(catalog, host);
}

QString DatabaseSettings::hostName() {
    const QString fromEnvironment = qEnvironmentVariable("QUILLET_DB_HOST").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return sharedSettings().value(kHostKey).toString().trimmed();
}

void DatabaseSettings::setHostName(const QString& host) {
    QSettings settings = sharedSettings();
    if (host.trimmed().isEmpty())
        settings.remove(kHostKey);
    else
        settings.setValue(kHostKey, host.trimmed());
    settings.sync();
}

QString DatabaseSettings::sqliteFilePath(const QString& catalog) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/workbooks/") + catalog + QStringLiteral(".sqlite");
}

ConnectionTarget DatabaseSettings::target(const QString& catalog) {
    return ConnectionTarget{hostName(), catalog, sqliteFilePath(catalog)};
}

} // namespace database
