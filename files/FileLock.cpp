#include "files/FileLock.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace files {
namespace {

using Key = std::pair<unsigned long long, unsigned long long>;

struct Held {
    int fd = -1;
    int count = 0;
};

// The locks this process holds, by file: flock excludes a second open of the same file even within one
// process, so a nested lock must find the outer one here rather than wait for itself.
std::mutex heldMutex;
std::map<Key, Held>& held() {
    static std::map<Key, Held> locks;
    return locks;
}

bool joinHeld(const Key& key) {
    const std::lock_guard guard(heldMutex);
    const auto it = held().find(key);
    if (it == held().end())
        return false;
    ++it->second.count;
    return true;
}

QString quoted(const QString& path) {
    return QStringLiteral("\u201C%1\u201D").arg(path);
}

int openForLock(const QByteArray& path) {
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = ::open(path.constData(), O_RDWR | flags);
    if (fd >= 0 || (errno != EACCES && errno != EROFS && errno != ETXTBSY && errno != EPERM))
        return fd;
    return ::open(path.constData(), O_RDONLY | flags);
}

} // namespace

FileLock::FileLock(const QString& path, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    char* real = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!real)
        return; // no file yet, or none the links lead to: the writer says what is wrong
    const QByteArray target(real);
    std::free(real);
    for (;;) {
        const int fd = openForLock(target);
        if (fd < 0) {
            if (errno == ENOENT)
                return;
            throw ReplaceFailed(QStringLiteral("%1 cannot be opened to lock it against other writers (%2)")
                                    .arg(quoted(QFile::decodeName(target)),
                                         QString::fromLocal8Bit(std::strerror(errno))));
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return; // not a regular file: nothing of ours writes it, and the writer refuses it by name
        }
        const Key key{st.st_dev, st.st_ino};
        auto pause = std::chrono::milliseconds(2);
        for (;;) {
            if (joinHeld(key)) {
                ::close(fd);
                key_[0] = key.first;
                key_[1] = key.second;
                locked_ = true;
                return;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL || errno == EBADF) {
                // A file system that keeps no locks (an NFS mount without its lock service, a file opened
                // read-only there): the writer goes on as without a lock, its content check still made.
                ::close(fd);
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                const int code = errno;
                ::close(fd);
                throw ReplaceFailed(QStringLiteral("%1 cannot be locked against other writers (%2)")
                                        .arg(quoted(QFile::decodeName(target)),
                                             QString::fromLocal8Bit(std::strerror(code))));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                throw LockTimedOut(QStringLiteral("another program is changing it and did not finish within %1 "
                                                  "seconds")
                                       .arg(std::chrono::duration<double>(wait).count()));
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
        // The holder before us may have renamed a new file over the name: then that one is the workbook.
        struct stat now {};
        if (::stat(target.constData(), &now) == 0 && Key{now.st_dev, now.st_ino} == key) {
            const std::lock_guard guard(heldMutex);
            held()[key] = Held{fd, 1};
            key_[0] = key.first;
            key_[1] = key.second;
            locked_ = true;
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock() {
    if (!locked_)
        return;
    const std::lock_guard guard(heldMutex);
    const auto it = held().find(Key{key_[0], key_[1]});
    if (it != held().end() && --it->second.count == 0) {
        ::close(it->second.fd);
        held().erase(it);
    }
}

} // namespace files
