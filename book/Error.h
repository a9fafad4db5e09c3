#pragma once
// Exceptions of workbook files, whatever their format. Messages are complete sentences in UTF-8 that name the
// file and, where there is one, the sheet, record and stream offset, so that they can be shown to a user as
// they are.

#include <QString>
#include <stdexcept>

namespace book {

class Error : public std::runtime_error {
public:
    Error(const QString& path, const QString& message);
    // The file the error is about, as the caller named it.
    const QString& path() const { return path_; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString path_;
};

// The file is not a workbook of a format that is read at all: another format, or a format too old.
class NotAWorkbook : public Error {
public:
    using Error::Error;
};

// The file is a workbook but its container or its records are damaged.
class Corrupt : public Error {
public:
    using Error::Error;
};

} // namespace book
