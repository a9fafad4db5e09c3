/*
 * Sets the environment variables that decide which folders a test binary uses, and looks up the
 * corpus folder from them. The setters must run before other code reads those variables.
 */
#include "testsupport/TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace testsupport {

// Unlike useSourceFolders, this overwrites values already set, so a developer's own XDG folders
// are not used.
void usePrivateHome(const char* argv0) {
    QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString binary = self.exists() ? self.canonicalFilePath()
                                         : QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
    const QString home = binary + QStringLiteral("-home");
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_CONFIG_HOME", "/config"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CACHE_HOME", "/cache"}};
    for (const auto& [variable, folder] : folders) {
        const QString path = home + QString::fromLatin1(folder);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
}

void useSourceFolders() {
    if (qEnvironmentVariableIsEmpty("WB_SOURCE_DIR"))
        qputenv("WB_SOURCE_DIR", WB_BUILT_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("WB_CORPUS_DIR"))
        qputenv("WB_CORPUS_DIR", WB_BUILT_CORPUS_DIR);
}

QString corpusDir() {
    const QString dir = qEnvironmentVariable("WB_CORPUS_DIR");
    // A folder that is named but does not exist counts as none, and the caller gets an empty
    // string.
    if (!dir.isEmpty() && QDir(dir).exists())
        return QDir(dir).canonicalPath();
    return {};
}

ScratchDir::ScratchDir() {
    EXPECT_TRUE(dir_.isValid()) << "cannot make a temporary folder";
}

} // namespace testsupport
