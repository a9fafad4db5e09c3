#include "files/FileReplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace files {
namespace {

QString quoted(const QString& path) {
    return QStringLiteral("\u201C%1\u201D").arg(path);
}
QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}
QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Empty when realpath() fails, with errno still telling why; resolve() reads it straight after.
// The buffer comes from malloc(), hence the free().
QString realPath(const QByteArray& path) {
    char* real = ::realpath(path.constData(), nullptr);
    if (!real)
        return {};
    const QString result = QFile::decodeName(real);
    std::free(real);
    return result;
}

// `path` with its symbolic links followed; a file not there yet is placed in its folder, links followed.
QString resolve(const QString& path) {
    const QByteArray name = encoded(path);
    if (const QString real = realPath(name); !real.isEmpty())
        return real;
    // Saved at once, as lstat() may overwrite errno. A dangling link gives ENOENT just as a
    // missing file does, so it is told apart first; otherwise the new file would take the link's
    // place.
    const int code = errno;
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        throw ReplaceFailed(QStringLiteral("the symbolic link %1 leads to no file (%2)")
                                .arg(quoted(path), systemError(code)));
    if (code != ENOENT)
        throw ReplaceFailed(
            QStringLiteral("the path %1 cannot be followed (%2)").arg(quoted(path), systemError(code)));
    // Only the last part may be missing: with /link leading to /data, /link/new.xls becomes
    // /data/new.xls.
    const QFileInfo info(path);
    const QString folder = realPath(encoded(info.absolutePath()));
    if (folder.isEmpty())
        throw ReplaceFailed(QStringLiteral("the folder %1 does not exist").arg(quoted(info.absolutePath())));
    return folder + QLatin1Char('/') + info.fileName();
}

// Extended attributes of `from` onto the open file `to`; ACLs are kept this way too. Labels the system sets
// itself ("security.") are left to it.
void copyAttributes(const QByteArray& from, int to) {
    // The first call only measures the list, which is names one after another, each ended by a
    // zero byte. The loop steps over strlen + 1 bytes, so "user.a" moves it on by 7.
    ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size <= 0)
        return; // none, or a file system without them
    std::vector<char> names(static_cast<size_t>(size));
    size = ::listxattr(from.constData(), names.data(), names.size());
    for (ssize_t at = 0; at < size; at += ssize_t(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        const ssize_t length = ::getxattr(from.constData(), name, nullptr, 0);
        if (length < 0)
            continue;
        std::vector<char> value(static_cast<size_t>(length));
        if (::getxattr(from.constData(), name, value.data(), value.size()) != length)
            continue;
        if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0 &&
            std::strncmp(name, "security.", 9) != 0)
            throw ReplaceFailed(QStringLiteral("its extended attribute %1 cannot be kept (%2)")
                                    .arg(QString::fromLocal8Bit(name), systemError(errno)));
    }
}

void refuseHardLinks(const QString& target, const struct stat& st) {
    if (st.st_nlink > 1)
        throw ReplaceFailed(
            QStringLiteral("%1 has %2 more hard link(s), other names for the same file, which a "
                           "replacement would leave on the old content; remove the other links first")
                .arg(quoted(target), QString::number(st.st_nlink - 1)));
}

// Closes its descriptor on leaving the scope, so that the throws in commit() leak none; a negative
// one, from a failed open(), is left alone.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

} // namespace

FileReplacement::FileReplacement(const QString& path, SaveHooks hooks)
    : target_(resolve(path))
    , hooks_(std::move(hooks)) {
    struct stat st {};
    if (::stat(encoded(target_).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw ReplaceFailed(QStringLiteral("%1 is a folder").arg(quoted(target_)));
        refuseHardLinks(target_, st);
    }
    const QFileInfo info(target_);
    removeAbandonedTemporaryFiles(info.absolutePath());
    // A short name of its own: the target's name with anything added would not fit beside a name near the
    // 255-byte limit. The process's number tells a later run whether its writer is still there. The name is
    // handed to the signal handler before the file is made, so that no signal finds a file it does not
    // know of.
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        QByteArray random(6, 'X');
        for (char& c : random)
            c = kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
        name = encoded(info.absolutePath() + QStringLiteral("/.wb-save-%1-").arg(::getpid())) + random;
        live_.hold(name);
        fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            const int code = errno;
            live_.release();
            if (code != EEXIST || attempt == 100)
                throw ReplaceFailed(QStringLiteral("no temporary file can be made in the folder %1 (%2)")
                                        .arg(quoted(info.absolutePath()), systemError(code)));
        }
    }
    temporary_ = QFile::decodeName(name);
    lockFd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (lockFd_ >= 0)
        ::flock(lockFd_, LOCK_EX | LOCK_NB);
}

FileReplacement::~FileReplacement() {
    if (stream_)
        std::fclose(stream_);
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temporary_.isEmpty())
        ::unlink(encoded(temporary_).constData());
    live_.release();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

FILE* FileReplacement::stream() {
    if (!stream_) {
        stream_ = ::fdopen(fd_, "wb");
        if (!stream_)
            throw ReplaceFailed(
                QStringLiteral("the temporary file cannot be written (%1)").arg(systemError(errno)));
        fd_ = -1; // the stream owns it now
    }
    return stream_;
}

void FileReplacement::commit() {
    if (stream_) {
        const bool failed = std::fflush(stream_) != 0 || std::ferror(stream_);
        const int code = errno;
        const int closed = std::fclose(stream_);
        stream_ = nullptr;
        if (failed || closed != 0)
            throw ReplaceFailed(
                QStringLiteral("writing the temporary file failed (%1)").arg(systemError(code)));
    }
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    // Opened again by name: a writer may have put a file of its own there.
    const QByteArray temp = encoded(temporary_), target = encoded(target_);
    Descriptor fd(::open(temp.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw ReplaceFailed(QStringLiteral("the temporary file is gone (%1)").arg(systemError(errno)));
    struct stat original {};
    if (::stat(target.constData(), &original) == 0) {
        refuseHardLinks(target_, original);
        if (::fchown(fd.get(), original.st_uid, original.st_gid) != 0) {
            struct stat now {};
            ::fstat(fd.get(), &now);
            if (now.st_uid != original.st_uid || now.st_gid != original.st_gid)
                throw ReplaceFailed(
                    QStringLiteral("%1 belongs to user %2 and group %3, which this user cannot give a "
                                   "file it writes; make the change as a user who can")
                        .arg(quoted(target_), QString::number(original.st_uid),
                             QString::number(original.st_gid)));
        }
        if (::fchmod(fd.get(), original.st_mode & 07777) != 0)
            throw ReplaceFailed(
                QStringLiteral("the file's permissions cannot be kept (%1)").arg(systemError(errno)));
        copyAttributes(target, fd.get());
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd.get(), 0666 & ~mask);
    }
    if (::fsync(fd.get()) != 0)
        throw ReplaceFailed(
            QStringLiteral("the temporary file could not be synced to disk (%1)").arg(systemError(errno)));
    ::close(fd.release());

    if (hooks_.beforeRename)
        hooks_.beforeRename(temporary_);
    // Let go before the rename, so that nothing of ours stays open on the workbook (its process, named in
    // the temporary file's name, is what keeps it from being taken for abandoned now).
    if (lockFd_ >= 0)
        ::close(std::exchange(lockFd_, -1));
    if (::rename(temp.constData(), target.constData()) != 0)
        throw ReplaceFailed(
            QStringLiteral("the new file could not replace the old one (%1)").arg(systemError(errno)));
    committed_ = true;
    live_.release();
    // The rename itself must reach the disk too.
    Descriptor folder(
        ::open(encoded(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

} // namespace files
