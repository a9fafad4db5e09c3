#pragma once
// The compound-file (OLE2) container of a workbook, read through libgsf: finds the BIFF workbook stream
// and copies it into memory. Files of other formats are recognised and refused with a precise message.

#include <QByteArray>
#include <QString>

namespace xls {

struct WorkbookStream {
    QByteArray bytes;
    QString name; // "Workbook", "Book", "BOOK", ... as spelt in the file
};

// Both throw NotAWorkbook or Corrupt naming `path`.
WorkbookStream readWorkbookStreamFromFile(const QString& path);
WorkbookStream readWorkbookStreamFromMemory(const QByteArray& data, const QString& path);

} // namespace xls
