#pragma once
// A workbook file opened for reading only when it is a regular file. A named pipe would block the open, or
// the read, for ever, and a device such as /dev/zero never ends; either may sit in a folder under a
// workbook's name. So the file is opened without waiting (O_NONBLOCK) and its kind is checked on the
// descriptor: a name swapped between a look at it and the open cannot slip through. (The name is looked at
// first as well, so that what is plainly a device is never opened.) The messages name the file as a workbook, the
// only kind of file read through here; book::WorkbookFile gives them as the errors of workbook files.

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

namespace files {

// Why a file cannot be read, as a whole sentence naming it.
class Unreadable : public std::runtime_error {
public:
    // `notRegular`: the name leads to a named pipe, a device or a socket.
    Unreadable(const QString& path, const QString& message, bool notRegular = false)
        : std::runtime_error(message.toStdString())
        , path_(path)
        , notRegular_(notRegular) {}
    const QString& path() const { return path_; }
    QString message() const { return QString::fromUtf8(what()); }
    bool notRegular() const { return notRegular_; }

private:
    QString path_;
    bool notRegular_;
};

class RegularFile {
public:
    // Throws Unreadable naming `path` when it does not exist, is a folder or cannot be opened, or is a named
    // pipe, a device or a socket (notRegular()).
    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    const struct stat& status() const { return status_; }
    qint64 size() const { return qint64(status_.st_size); }

    // Reads at most `limit` bytes from where the file stands; false when reading fails.
    bool read(QByteArray& bytes, qint64 limit);
    // Reads to the end of the file; throws Unreadable naming the file when reading fails.
    QByteArray readAll();
    // The descriptor as a stream at the file's start, which owns it from now on (for readers that take a
    // FILE).
    FILE* releaseAsStream();

private:
    QString path_;
    int fd_ = -1;
    struct stat status_ {};
};

} // namespace files
