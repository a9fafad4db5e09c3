#pragma once
// The compound-file (OLE2) container of a workbook, read through libgsf: finds the BIFF workbook stream
// and brings it into memory: where the file's bytes are read whole and the stream's sectors follow one
// another, the stream is those bytes, without a copy. Files of other formats are refused precisely.

#include "book/Error.h"

#include <QByteArray>
#include <QString>

namespace xls {

struct WorkbookStream {
    QByteArray bytes;   // may be a view into `storage`
    QString name;       // "Workbook", "Book", "BOOK", ... as spelt in the file
    QByteArray storage; // what `bytes` lies in, when it is a view; keep it as long as `bytes`
};

// Both throw NotAWorkbook or Corrupt naming `path`; EncryptedOpenXml for an Open XML workbook saved with a
// password, which is a compound file too.
WorkbookStream readWorkbookStreamFromFile(const QString& path);
WorkbookStream readWorkbookStreamFromMemory(const QByteArray& data, const QString& path);

// The compound file holds an encrypted Open XML package instead of a workbook stream.
class EncryptedOpenXml : public book::NotAWorkbook {
public:
    using NotAWorkbook::NotAWorkbook;
};

// The two streams of an encrypted Open XML package: how it is encrypted, and the package itself.
struct EncryptedPackageStreams {
    QByteArray encryptionInfo;
    QByteArray encryptedPackage;
};

// Reads them from the compound file at `path` (a regular file, read whole). Throws Corrupt naming `path` when
// either stream is missing or damaged.
EncryptedPackageStreams readEncryptedPackage(const QString& path);

} // namespace xls
