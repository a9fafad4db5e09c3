/*
 * Picks the read-only message by asking statvfs about the path's volume; if that call fails, the
 * file's permissions are named.
 */
#include "files/ReadOnlyCause.h"

#include <QFile>
#include <sys/statvfs.h>

namespace files {

QString readOnlyCause(const QString& path) {
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(path).constData(), &volume) == 0 && (volume.f_flag & ST_RDONLY))
        return QStringLiteral("the file system it is on is mounted read-only");
    return QStringLiteral("the file has no write permission");
}

} // namespace files
