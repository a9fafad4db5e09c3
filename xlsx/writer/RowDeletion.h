#pragma once
// Rows deleted from the sheets of an Open XML workbook, carried into every part that refers to rows: the
// sheets' rows and cells, formulas on every sheet, defined names, merged areas, conditional formats,
// validations, hyperlinks, auto-filters, tables and row breaks. What this writer cannot renumber safely is
// refused before anything is written.

#include "book/DefinedName.h"
#include "xlsx/writer/PartChanges.h"

#include <vector>

namespace xlsx {
class Workbook;
}

namespace xlsx::writer {

struct SheetDeletion {
    std::vector<int> rows; // 0-based rows as read; a row named twice goes once
    // Ranges of defined names that rows were deleted through: nothing outside them may move or go.
    std::vector<book::Area> ranges;
};

// Applies every deletion of one save; `deletions[i]` is sheet i's (workbook order; sheets without rows to
// delete have none). Reads parts through `changes`, which may already hold the sheets' new cells, and puts
// the renumbered parts back; sets dropCalcChain and fullCalcOnLoad as needed. Throws book::EditRefused
// naming the file, the sheet and what would be left pointing at the wrong cells.
void applyRowDeletions(const Workbook& book, const std::vector<SheetDeletion>& deletions, PartChanges& changes);

} // namespace xlsx::writer
