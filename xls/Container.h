#pragma once
// The compound-file (OLE2) container of a workbook, read through libgsf: finds the BIFF workbook stream
// and brings it into memory: where the file's bytes are read whole and the stream's sectors follow one
// another, the stream is those bytes, without a copy. Files of other formats are refused precisely.

#include <QByteArray>
#include <QString>

namespace xls {

struct WorkbookStream {
    QByteArray bytes;   // may be a view into `storage`
    QString name;       // "Workbook", "Book", "BOOK", ... as spelt in the file
    QByteArray storage; // what `bytes` lies in, when it is a view; keep it as long as `bytes`
};

// Both throw NotAWorkbook or Corrupt naming `path`.
WorkbookStream readWorkbookStreamFromFile(const QString& path);
WorkbookStream readWorkbookStreamFromMemory(const QByteArray& data, const QString& path);

} // namespace xls
