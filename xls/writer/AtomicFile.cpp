#include "xls/writer/AtomicFile.h"

#include "xls/writer/WriteErrors.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xls::writer {
namespace {

QString quoted(const QString& path) { return QStringLiteral("\u201C%1\u201D").arg(path); }

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

[[noreturn]] void fail(const QString& path, const QString& what) {
    throw WriteFailed(path, QStringLiteral("The workbook %1 could not be saved: %2. The file on disk is unchanged.")
                                .arg(quoted(path), what));
}

// Removes the temporary file unless the rename took it over.
class TemporaryFile {
public:
    explicit TemporaryFile(QByteArray name)
        : name_(std::move(name)) {}
    ~TemporaryFile() {
        if (file_)
            std::fclose(file_);
        if (!name_.isEmpty())
            ::unlink(name_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    QByteArray& name() { return name_; }
    FILE*& file() { return file_; }
    void release() { name_.clear(); }

private:
    QByteArray name_;
    FILE* file_ = nullptr;
};

} // namespace

void replaceFileAtomically(const QString& path, const std::function<void(FILE*)>& write, const SaveHooks& hooks) {
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    TemporaryFile temp(target + ".XXXXXX");
    const int fd = ::mkstemp(temp.name().data());
    if (fd < 0) {
        const int code = errno;
        temp.name().clear();
        fail(path, QStringLiteral("no temporary file can be made in the folder %1 (%2)")
                       .arg(quoted(info.absolutePath()), systemError(code)));
    }
    struct stat original {};
    const mode_t mode = ::stat(target.constData(), &original) == 0 ? (original.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    temp.file() = ::fdopen(fd, "wb");
    if (!temp.file()) {
        ::close(fd);
        fail(path, systemError(errno));
    }

    write(temp.file());

    if (std::fflush(temp.file()) != 0 || std::ferror(temp.file()))
        fail(path, QStringLiteral("writing the temporary file failed (%1)").arg(systemError(errno)));
    if (::fsync(::fileno(temp.file())) != 0)
        fail(path, QStringLiteral("the temporary file could not be synced to disk (%1)").arg(systemError(errno)));
    const int closed = std::fclose(temp.file());
    temp.file() = nullptr;
    if (closed != 0)
        fail(path, QStringLiteral("closing the temporary file failed (%1)").arg(systemError(errno)));

    if (hooks.beforeRename)
        hooks.beforeRename(QFile::decodeName(temp.name()));

    if (::rename(temp.name().constData(), target.constData()) != 0)
        fail(path, QStringLiteral("the new file could not replace the old one (%1)").arg(systemError(errno)));
    temp.release();

    // The rename itself must reach the disk too.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace xls::writer
