/*
 * Finds the folder for SQLite's temporary files by testing candidates in order, and words the
 * advice for when it is full. Nothing is cached: each call looks at the environment and the
 * folders as they are then.
 */
#include "provider/TemporaryStore.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace provider {

namespace {

// Creating a file in a folder takes both write and search permission, hence W_OK with X_OK.
bool usable(const QByteArray& folder) {
    struct stat info {};
    return !folder.isEmpty() && ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(folder.constData(), W_OK | X_OK) == 0;
}

} // namespace

TemporaryFolder sqliteTemporaryFolder() {
    for (const char* variable : {"SQLITE_TMPDIR", "TMPDIR"}) {
        const QByteArray folder = qgetenv(variable);
        if (usable(folder))
            return {QFile::decodeName(folder), QString::fromLatin1(variable)};
    }
    for (const char* folder : {"/var/tmp", "/usr/tmp", "/tmp", "."})
        if (usable(QByteArray(folder)))
            return {QString::fromLatin1(folder), {}};
    // Both fields stay empty, which temporaryStoreFull turns into a general phrase without a path.
    return {};
}

QString temporaryStoreFull() {
    const TemporaryFolder folder = sqliteTemporaryFolder();
    const QString where =
        folder.path.isEmpty() ? QStringLiteral("the folder for SQLite's temporary files")
        : folder.namedBy.isEmpty()
            ? QStringLiteral("the folder \u201C%1\u201D where SQLite keeps its temporary files").arg(folder.path)
            : QStringLiteral("the folder \u201C%1\u201D (from %2) where SQLite keeps its temporary files")
                  .arg(folder.path, folder.namedBy);
    // ENOSPC is passed directly because errno may hold something else by now. Giving both
    // arguments in one arg() call keeps a "%2" inside a folder's name from being replaced.
    return QStringLiteral(
               "a large sort or grouping filled %1 (%2); set SQLITE_TMPDIR (or TMPDIR) to a folder with more room")
        .arg(where, QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

} // namespace provider
