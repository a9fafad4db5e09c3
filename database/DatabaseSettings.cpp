#include "database/DatabaseSettings.h"

#include "database/OdbcConnectionString.h"

#include <QSettings>
#include <QStandardPaths>

namespace database {

namespace {

QSettings sharedSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Workbooks"),
                     QStringLiteral("Workbooks"));
}

const QString kHostKey = QStringLiteral("database/host");
const QString kOdbcKey = QStringLiteral("database/odbc");

} // namespace

Backend ConnectionTarget::backend() const {
    if (!odbc.isEmpty())
        return OdbcConnectionString(odbc).namesMariaDbDriver() ? Backend::MariaDb : Backend::Odbc;
    return host.isEmpty() ? Backend::Sqlite : Backend::Postgres;
}

QString ConnectionTarget::describe() const {
    if (backend() == Backend::Sqlite)
        return QStringLiteral("database file \u201C%1\u201D").arg(sqliteFile);
    if (backend() == Backend::Odbc)
        return QStringLiteral("ODBC data source \u201C%1\u201D").arg(odbc);
    if (backend() == Backend::MariaDb)
        return QStringLiteral("MariaDB/MySQL database \u201C%1\u201D").arg(odbc);
    return QStringLiteral("database \u201C%1\u201D on host \u201C%2\u201D").arg(catalog, host);
}

QString DatabaseSettings::hostName() {
    const QString fromEnvironment = qEnvironmentVariable("QUILLET_DB_HOST").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return sharedSettings().value(kHostKey).toString().trimmed();
}

QString DatabaseSettings::odbcConnection() {
    const QString fromEnvironment = qEnvironmentVariable("QUILLET_DB_ODBC").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return sharedSettings().value(kOdbcKey).toString().trimmed();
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
    return ConnectionTarget{hostName(), catalog, sqliteFilePath(catalog), odbcConnection()};
}

} // namespace database
