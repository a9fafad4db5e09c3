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
const QString kHostVariable = QStringLiteral("QUILLET_DB_HOST");

} // namespace

QString ConnectionTarget::describe() const {
    if (backend() == Backend::Sqlite)
        return QStringLiteral("database file '%1'").arg(sqliteFile);
    return QStringLiteral("database '%1' on host '%2'").arg(catalog, host);
}

QString ConnectionTarget::hostOrigin() const {
    if (hostSetting.isEmpty())
        return {};
    if (hostSetting == kHostVariable)
        return QStringLiteral(", which %1 names").arg(hostSetting);
    return QStringLiteral(", which the settings key %1 in '%2' names").arg(hostSetting, settingsFile);
}

QString ConnectionTarget::withoutHost() const {
    if (hostSetting.isEmpty())
        return {};
    return QStringLiteral("%1 to use the embedded catalog '%2' instead.")
        .arg(hostSetting == kHostVariable ? QStringLiteral("Unset %1").arg(hostSetting)
                                          : QStringLiteral("Remove the key %1").arg(hostSetting),
             sqliteFile);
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
    ConnectionTarget target{hostName(), catalog, sqliteFilePath(catalog), {}, {}};
    if (!target.host.isEmpty()) {
        if (!qEnvironmentVariable("QUILLET_DB_HOST").trimmed().isEmpty()) {
            target.hostSetting = kHostVariable;
        } else {
            target.hostSetting = kHostKey;
            target.settingsFile = sharedSettings().fileName();
        }
    }
    return target;
}

} // namespace database
