/*
 * Takes device, inode, size and modification time from one stat call; any failure gives no
 * identity.
 */
#include "files/FileIdentity.h"

#include <QFile>
#include <sys/stat.h>

namespace files {

std::optional<FileIdentity> identityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

} // namespace files
