/*
 * Splits a path with one pattern into drive letter and rest, then puts the rest under the folder
 * driveFolder finds; typedFormOf tests with the same pattern, so both agree on what reads as a
 * drive letter.
 */
#include "drives/DrivePaths.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>

namespace drives {

QString driveFolder(QChar letter) {
    const QString upper = QString(letter.toUpper());
    const QString fromEnv = qEnvironmentVariable(("WB_DRIVE_" + upper.toLatin1()).constData());
    // A variable that is set but empty counts as unset, and the settings are asked next.
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString fromSettings = QSettings(QStringLiteral("Workbooks"), QStringLiteral("Workbooks"))
                                     .value(QStringLiteral("drives/") + upper)
                                     .toString();
    if (!fromSettings.isEmpty())
        return fromSettings;
    if (upper == u"C")
        return QDir::homePath();
    return QDir::homePath() + QStringLiteral("/drive_") + upper.toLower();
}

namespace {

const QRegularExpression& driveLetter() {
    static const QRegularExpression drive(QStringLiteral("^([A-Za-z]):[\\\\/]*(.*)$"));
    return drive;
}

} // namespace

QString hostPathOf(const QString& path) {
    const auto m = driveLetter().match(path);
    if (!m.hasMatch())
        return path;
    QString rest = m.captured(2);
    // Must come before cleanPath, which outside Windows takes only / as a separator:
    // "Books\..\Week1.xls" would otherwise keep its "..".
    rest.replace(u'\\', u'/');
    return QDir::cleanPath(driveFolder(m.captured(1).at(0)) + u'/' + rest);
}

QString typedFormOf(const QString& hostPath) {
    return driveLetter().match(hostPath).hasMatch() ? QStringLiteral("./") + hostPath : hostPath;
}

} // namespace drives
