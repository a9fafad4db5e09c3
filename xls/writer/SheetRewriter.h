#pragma once
// Writes one sheet substream into the new workbook stream. A sheet without edits is copied whole (only the
// stream positions in its INDEX record move). An edited sheet keeps every row block its edits do not touch
// byte for byte; the blocks they touch are rebuilt with their ROW and DBCELL records, and INDEX and
// DIMENSIONS are recomputed. Embedded chart substreams and all other records stay where they are.

#include "xls/RecordStream.h"
#include "xls/writer/SheetEdits.h"
#include "xls/writer/StreamPieces.h"

#include <QString>

namespace xls::writer {

// The offset just past the EOF that closes the substream whose BOF is at `bof` (nested substreams count).
uint32_t substreamEnd(const RecordStream& stream, uint32_t bof);

struct SheetSource {
    const RecordStream* stream = nullptr;
    uint32_t begin = 0; // the sheet's BOF
    uint32_t end = 0;   // past its EOF
    QString name;       // for messages
};

// Appends the sheet to `out` (whose size is the stream position it starts at). `defaultXf` formats new
// cells that had none.
void rewriteSheet(const SheetSource& sheet, const SheetEdits* edits, uint16_t defaultXf, StreamPieces& out);

} // namespace xls::writer
