/*
 * Chooses the folder anew on each call: TMPDIR if it is an absolute path to a directory with the
 * needed permissions, else /tmp, which is not checked.
 */
#include "files/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

bool usableFolder(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Creating a file in a directory takes both write and search permission.
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(native.constData(), W_OK | X_OK) == 0;
}

} // namespace

QString temporaryFolder() {
    const QString fromEnvironment = qEnvironmentVariable("TMPDIR");
    if (usableFolder(fromEnvironment))
        return QDir::cleanPath(fromEnvironment);
    return QStringLiteral("/tmp");
}

} // namespace files
