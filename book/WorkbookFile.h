#pragma once
// Workbook files on disk. Both formats are told apart by their container alone, from the file's first bytes,
// never by its name. A workbook file is opened for reading only when it is a regular file
// (files::RegularFile), its refusals thrown as the errors of workbook files: book::NotAWorkbook for a named
// pipe, a device or a socket, book::Error for a file that is missing, a folder, or cannot be opened or read.

#include "files/RegularFile.h"

#include <QByteArrayView>

namespace book {

enum class Container {
    CompoundFile, // OLE2 compound file: an Excel 97-2003 or 5.0/95 workbook, or an encrypted Open XML package
    ZipPackage,   // an Open XML package (or another zip archive)
    Other,
};

// How many first bytes detectContainer() looks at.
inline constexpr qsizetype kSignatureLength = 8;

inline Container detectContainer(QByteArrayView head) {
    if (head.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return Container::CompoundFile;
    if (head.startsWith(QByteArrayView("PK\x03\x04", 4)))
        return Container::ZipPackage;
    return Container::Other;
}

class WorkbookFile : public files::RegularFile {
public:
    explicit WorkbookFile(const QString& path);

    QByteArray readAll();
    FILE* releaseAsStream();
};

// The first bytes of a workbook file (fewer when it is shorter); throws as WorkbookFile does.
QByteArray readHead(const QString& path, qint64 length);

} // namespace book
