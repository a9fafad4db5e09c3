#include "files/RegularFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace files {
namespace {

QString quoted(const QString& path) {
    return QStringLiteral("\u201C%1\u201D").arg(path);
}

QString kindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// Throws unless `mode` is a regular file's.
void requireRegular(const QString& path, mode_t mode) {
    if (S_ISDIR(mode))
        throw Unreadable(path, QStringLiteral("%1 is a folder, not an Excel workbook.").arg(quoted(path)));
    if (!S_ISREG(mode))
        throw Unreadable(path,
                         QStringLiteral("%1 is %2, not an Excel workbook: only regular files are read.")
                             .arg(quoted(path), kindOf(mode)),
                         true);
}

} // namespace

RegularFile::RegularFile(const QString& path)
    : path_(path) {
    const QByteArray name = QFile::encodeName(path);
    // What the name already shows to be a device is not even opened: opening some devices has effects of
    // its own. The check on the descriptor below is the one that counts.
    struct stat named {};
    if (::stat(name.constData(), &named) == 0)
        requireRegular(path, named.st_mode);
    // O_NOCTTY: a terminal opened by mistake must not become the program's own.
    fd_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        const int code = errno;
        struct stat link {};
        const bool isLink = ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode);
        if (code == ENOENT && isLink)
            throw Unreadable(path, QStringLiteral("The file %1 is a symbolic link that leads to no file.")
                                        .arg(quoted(path)));
        if (code == ENOENT)
            throw Unreadable(path, QStringLiteral("The file %1 does not exist.").arg(quoted(path)));
        if (code == ELOOP)
            throw Unreadable(path, QStringLiteral("The file %1 is a symbolic link that leads round in a loop "
                                                   "(%2).")
                                        .arg(quoted(path), QString::fromLocal8Bit(std::strerror(code))));
        throw Unreadable(path, QStringLiteral("The file %1 cannot be opened: %2.")
                                    .arg(quoted(path), QString::fromLocal8Bit(std::strerror(code))));
    }
    if (::fstat(fd_, &status_) != 0) {
        const int code = errno;
        ::close(std::exchange(fd_, -1));
        throw Unreadable(path, QStringLiteral("The file %1 cannot be opened: %2.")
                                    .arg(quoted(path), QString::fromLocal8Bit(std::strerror(code))));
    }
    if (!S_ISREG(status_.st_mode)) {
        ::close(std::exchange(fd_, -1));
        requireRegular(path, status_.st_mode);
    }
    // Reads of a regular file never wait anyway; the flag goes so that the stream behaves as any other.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool RegularFile::read(QByteArray& bytes, qint64 limit) {
    bytes.resize(qsizetype(limit));
    qint64 done = 0;
    while (done < limit) {
        const ssize_t n = ::read(fd_, bytes.data() + done, size_t(limit - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.resize(qsizetype(done));
    return true;
}

QByteArray RegularFile::readAll() {
    QByteArray all;
    // One read more than the size at opening finds the end, or that the file has grown since.
    for (qint64 chunk = size() + 1;; chunk = std::max<qint64>(chunk, 1 << 20)) {
        QByteArray more;
        if (!read(more, chunk))
            throw Unreadable(path_, QStringLiteral("The file %1 cannot be read: %2.")
                                         .arg(quoted(path_), QString::fromLocal8Bit(std::strerror(errno))));
        all += more;
        if (more.size() < chunk)
            return all;
    }
}

FILE* RegularFile::releaseAsStream() {
    ::lseek(fd_, 0, SEEK_SET); // from the start, whatever was read before
    FILE* stream = ::fdopen(fd_, "rb");
    if (!stream)
        throw Unreadable(path_, QStringLiteral("The file %1 cannot be read: %2.")
                                     .arg(quoted(path_), QString::fromLocal8Bit(std::strerror(errno))));
    fd_ = -1;
    return stream;
}

} // namespace files
