/*
 * Looks for the lock file an office program leaves beside a document and turns it into a sentence
 * a caller can show. officeLockOf() follows links to the real document, then tries the LibreOffice
 * name before the Microsoft one, so when both exist only LibreOffice is reported. Presence alone
 * counts as a lock: content that cannot be read or parsed merely leaves fields empty, and
 * describe() leaves those out.
 */
#include "files/OfficeLock.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// What a lock file holds is a few hundred bytes; more is not one.
constexpr qint64 kMaxLockFile = 4096;

// The file's first bytes, without following a link or waiting on a pipe; nullopt when there is no such
// file (a lock file that is there but cannot be read still counts).
std::optional<QByteArray> readLockFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return std::nullopt;
    QByteArray bytes;
    // A symbolic link under the lock's name fails to open here because of O_NOFOLLOW, so it counts
    // as a lock with no details.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0)
        return bytes;
    // The kind is checked on the descriptor, since the name may lead elsewhere since the lstat; a
    // pipe or device is never read and yields empty bytes.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.resize(kMaxLockFile);
        const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.resize(got > 0 ? got : 0);
    }
    ::close(fd);
    return bytes;
}

QStringList libreOfficeFields(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    // Starts with one empty field, so that fields.back() is valid from the first character and
    // empty input gives one empty field.
    QStringList fields(1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The escaped character is taken literally: "a\,b,c;" gives "a,b" and "c". A backslash at
        // the very end stays as itself.
        if (c == u'\\' && i + 1 < text.size())
            fields.back() += text[++i];
        else if (c == u',')
            fields.append(QString());
        else if (c == u';' || c == u'\n')
            break;
        else
            fields.back() += c;
    }
    return fields;
}

QString ownerFileUser(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    const int length = static_cast<unsigned char>(bytes[0]);
    // A length of 53 fills bytes 1 to 53, just short of the UTF-16 copy's length at byte 54;
    // anything longer cannot be a name.
    if (length == 0 || length > 53 || bytes.size() < 1 + length)
        return {};
    // The UTF-16 copy is preferred, but only if whole and of the same length: a 3-character name
    // needs 62 bytes. Otherwise the single-byte name is read as Latin-1.
    if (bytes.size() >= 56 + 2 * length && static_cast<unsigned char>(bytes[54]) == length && bytes[55] == 0)
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 56), length);
    return QString::fromLatin1(bytes.constData() + 1, length);
}

} // namespace

std::optional<OfficeLock> officeLockOf(const QString& path) {
    QString target = path;
    if (char* real = ::realpath(QFile::encodeName(path).constData(), nullptr)) {
        target = QFile::decodeName(real);
        std::free(real);
    }
    const QFileInfo info(target);
    const QString folder = info.absolutePath() + u'/';
    const QString libre = folder + QStringLiteral(".~lock.") + info.fileName() + u'#';
    if (const auto bytes = readLockFile(libre)) {
        const QStringList fields = libreOfficeFields(*bytes);
        OfficeLock lock;
        lock.lockFile = libre;
        lock.program = QStringLiteral("LibreOffice");
        // The name the user gave the office when there is one, else the system's.
        lock.user = fields.value(0).trimmed().isEmpty() ? fields.value(1).trimmed() : fields.value(0).trimmed();
        // value() gives an empty string for a field the line lacks, so a short or empty lock file
        // is harmless here.
        lock.host = fields.value(2).trimmed();
        lock.since = fields.value(3).trimmed();
        lock.profileUrl = fields.value(4).trimmed();
        return lock;
    }
    const QString owner = folder + QStringLiteral("~$") + info.fileName();
    if (const auto bytes = readLockFile(owner)) {
        OfficeLock lock;
        lock.lockFile = owner;
        lock.program = QStringLiteral("Microsoft Office");
        lock.user = ownerFileUser(*bytes).trimmed();
        return lock;
    }
    return std::nullopt;
}

QString describe(const OfficeLock& lock) {
    QStringList who;
    if (!lock.user.isEmpty())
        who << QStringLiteral("user \u201C%1\u201D").arg(lock.user);
    if (!lock.host.isEmpty())
        who << QStringLiteral("on host \u201C%1\u201D").arg(lock.host);
    QString details = who.join(u' ');
    if (!lock.since.isEmpty())
        details += (details.isEmpty() ? QString() : QStringLiteral(", ")) +
                   QStringLiteral("since %1").arg(lock.since);
    // With no user, host or time known, the brackets hold only the lock file's name, without a
    // leading separator.
    details += (details.isEmpty() ? QString() : QStringLiteral("; ")) +
               QStringLiteral("its lock file is \u201C%1\u201D").arg(QFileInfo(lock.lockFile).fileName());
    return QStringLiteral("is open in %1 (%2)").arg(lock.program, details);
}

} // namespace files
