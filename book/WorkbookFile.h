#pragma once
// A workbook file opened for reading only when it is a regular file (files::RegularFile), its refusals thrown
// as the errors of workbook files: book::NotAWorkbook for a named pipe, a device or a socket, book::Error for
// a file that is missing, a folder, or cannot be opened or read.

#include "files/RegularFile.h"

namespace book {

class WorkbookFile : public files::RegularFile {
public:
    explicit WorkbookFile(const QString& path);

    QByteArray readAll();
    FILE* releaseAsStream();
};

// The first bytes of a workbook file (fewer when it is shorter); throws as WorkbookFile does.
QByteArray readHead(const QString& path, qint64 length);

} // namespace book
