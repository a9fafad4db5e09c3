#pragma once
// Writes one sheet substream into the new workbook stream. A sheet without edits is copied whole (only the
// stream positions in its INDEX record move). An edited sheet keeps every row block its edits do not touch
// byte for byte; the blocks they touch are rebuilt with their ROW and DBCELL records, and INDEX and
// DIMENSIONS are recomputed. Embedded chart substreams and all other records stay where they are. When rows
// are deleted anywhere in the workbook every cell table is rebuilt, so that each formula, shared formula and
// row-bearing record is renumbered in the same pass; a shared formula whose first cell is edited or whose
// rows move is written out into each of its cells.

#include "xls/RecordStream.h"
#include "xls/writer/FormulaShifter.h"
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
    int index = -1;     // in the workbook's sheet list
    bool cells = true;  // a worksheet or macro sheet (a chart sheet has no cell table)
};

// Appends the sheet to `out` (whose size is the stream position it starts at). `defaultXf` formats new
// cells that had none; `shift` holds the rows deleted from every sheet. Throws Corrupt, and UnsafeEdit for an
// edit that would leave a formula or range wrong.
void rewriteSheet(const SheetSource& sheet, const SheetEdits* edits, uint16_t defaultXf,
                  const FormulaShifter& shift, StreamPieces& out);

} // namespace xls::writer
