#include "book/SaveGuard.h"

#include "book/WriteErrors.h"
#include "files/OfficeLock.h"
#include "files/ReadOnlyCause.h"

#include <QFile>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace book {
namespace {

QString quoted(const QString& path) {
    return QStringLiteral("\u201C%1\u201D").arg(path);
}

files::FileLock lockFor(const QString& path) {
    try {
        return files::FileLock(path);
    } catch (const files::LockTimedOut& e) {
        throw WorkbookInUse(path,
                            QStringLiteral("The workbook %1 was not changed: %2. Try again when it is done.")
                                .arg(quoted(path), e.reason()));
    } catch (const files::ReplaceFailed& e) {
        throw WriteFailed(
            path, QStringLiteral("The workbook %1 was not changed: %2.").arg(quoted(path), e.reason()));
    }
}

struct ReadOnlyCause {
    QString cause;  // in parentheses after "is read-only"
    QString advice; // what to do
};

// Why the file must not be written and what to do; nullopt when it may. Root passes every access() test,
// so the mode bits are asked too: a file nobody may write stays as it is.
std::optional<ReadOnlyCause> readOnlyCause(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return std::nullopt; // gone: the save says so
    struct statvfs volume {};
    if ((::statvfs(name.constData(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) ||
        (::access(name.constData(), W_OK) != 0 && errno == EROFS))
        return ReadOnlyCause{files::readOnlyCause(path),
                             QStringLiteral("copy it to a writable folder and read the copy")};
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(name.constData(), W_OK) != 0)
        return ReadOnlyCause{QStringLiteral("the file has no write permission"),
                             QStringLiteral("make it writable (for example chmod u+w), then read it again")};
    return std::nullopt;
}

} // namespace

SaveGuard::SaveGuard(const QString& path)
    : lock_(lockFor(path)) {
    if (const auto office = files::officeLockOf(path))
        throw WorkbookInUse(
            path, QStringLiteral("The workbook %1 %2; nothing was written. Close it there, then read it "
                                 "again.")
                      .arg(quoted(path), files::describe(*office)));
    if (const auto readOnly = readOnlyCause(path))
        throw ReadOnlyWorkbook(
            path, QStringLiteral("The workbook %1 is read-only (%2); nothing was saved. To change it, %3.")
                      .arg(quoted(path), readOnly->cause, readOnly->advice));
}

} // namespace book
