#pragma once
// The records of a sheet outside its cell table that name rows: merged areas, notes, hyperlinks,
// conditional formats, validations, page breaks, and the series formulas of charts. When rows of the sheet
// are deleted they are renumbered as the cells are; a range left without rows goes. Records this writer
// cannot renumber (pivot tables, newer table and format records, a note on a deleted row) make the delete
// fail with UnsafeEdit before anything is written.

#include "book/CellName.h"
#include "book/DefinedName.h"
#include "xls/writer/FormulaShifter.h"
#include "xls/writer/SheetRewriter.h"
#include "xls/writer/StreamPieces.h"

namespace xls::writer {

// Appends the records of [from, to) of sheet `s` (nested chart substreams included) to `out`, renumbered
// for `shift`. With `deletionRanges`, a record outside any of them that would move throws UnsafeEdit.
void copyRenumbered(const SheetSource& s, uint32_t from, uint32_t to, const FormulaShifter& shift,
                    StreamPieces& out, const std::vector<book::Area>* deletionRanges = nullptr);

using book::cellName;

} // namespace xls::writer
