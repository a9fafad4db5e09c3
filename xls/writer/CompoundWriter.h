#pragma once
// Writing the compound-file (OLE2) container through libgsf: the new workbook stream, and every other
// stream and storage of the original file copied unchanged (summary information, VBA project, controls...).

#include "xls/writer/StreamPieces.h"

#include <QByteArray>
#include <QString>
#include <cstdio>

namespace xls::writer {

// Writes a compound file to `file` whose workbook stream, named `streamName`, holds `workbook`. When
// `original` (the bytes of the old compound file) is given, its other entries are copied, recursively
// for storages, with their class ids. `path` names the file in messages. Throws WriteFailed.
void writeCompoundFile(FILE* file, const QString& path, const QString& streamName,
                       const StreamPieces& workbook, const QByteArray* original = nullptr);

} // namespace xls::writer
