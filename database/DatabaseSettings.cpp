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
const QString kHostVariable = QStringLiteral("QUILLET_DB_HOST");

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

namespace {

// QUILLET_DB_HOST and QUILLET_DB_ODBC are variables of the environment; "database/…" keys of the settings file.
bool isEnvironmentVariable(const QString& setting) {
    return setting.startsWith(QStringLiteral("QUILLET_"));
}

} // namespace

QString ConnectionTarget::hostOrigin() const {
    if (hostSetting.isEmpty())
        return {};
    if (isEnvironmentVariable(hostSetting))
        return QStringLiteral(", which %1 names").arg(hostSetting);
    return QStringLiteral(", which the settings key %1 in \u201C%2\u201D names").arg(hostSetting, settingsFile);
}

QString ConnectionTarget::withoutHost() const {
    if (hostSetting.isEmpty())
        return {};
    return QStringLiteral("%1 to use the embedded catalog \u201C%2\u201D instead.")
        .arg(isEnvironmentVariable(hostSetting) ? QStringLiteral("Unset %1").arg(hostSetting)
                                                : QStringLiteral("Remove the key %1").arg(hostSetting),
             sqliteFile);
}

QString DatabaseSettings::hostName() {
    // A value of blanks counts as unset and falls through to the stored host.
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
    // Written out at once, so that other programs sharing these settings can read it.
    settings.sync();
}

QString DatabaseSettings::sqliteFilePath(const QString& catalog) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/workbooks/") + catalog + QStringLiteral(".sqlite");
}

ConnectionTarget DatabaseSettings::target(const QString& catalog) {
    ConnectionTarget target{hostName(), catalog, sqliteFilePath(catalog), odbcConnection(), {}, {}};
    const auto chosenBy = [&target](const QString& variable, const QString& key) {
        if (!qEnvironmentVariable(variable.toUtf8().constData()).trimmed().isEmpty()) {
            target.hostSetting = variable;
        } else {
            target.hostSetting = key;
            target.settingsFile = sharedSettings().fileName();
        }
    };
    if (!target.odbc.isEmpty())
        chosenBy(QStringLiteral("QUILLET_DB_ODBC"), kOdbcKey);
    else if (!target.host.isEmpty())
        chosenBy(kHostVariable, kHostKey);
    return target;
}

} // namespace database
