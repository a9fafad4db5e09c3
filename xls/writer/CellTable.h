#pragma once
// The cell table of an edited sheet: its shared formulas, array formulas and data tables, and the rebuilding
// of a run of row blocks with rows moved by deletions and cells replaced by edits.

#include "xls/writer/ByteBuffer.h"
#include "xls/writer/FormulaShifter.h"
#include "xls/writer/SheetEdits.h"
#include "xls/writer/SheetScan.h"

#include <map>
#include <span>
#include <unordered_map>

namespace xls::writer {

// A shared formula, array formula or data table: the record that follows the first cell of its range.
struct Anchored {
    uint16_t type;
    uint32_t offset; // of the SHRFMLA, ARRAY or TABLE record
    int rowFirst, rowLast, colFirst, colLast;
    bool expand = false; // a shared formula written out into each of its cells
};

// What the cell table's formulas need to be rewritten.
struct Formulas {
    const FormulaShifter* shift = nullptr;
    std::vector<Anchored> anchored;
    std::map<std::pair<int, int>, size_t> byFirstCell; // (row, column) -> anchored
    std::unordered_map<uint32_t, size_t> byRecord;     // record offset -> anchored
    bool rewriteAll = false; // every formula goes through the rewrite, not only those that move

    const Anchored* at(int row, int col) const {
        const auto it = byFirstCell.find({row, col});
        return it == byFirstCell.end() ? nullptr : &anchored[it->second];
    }
};

// The shared formulas, array formulas and data tables of the cell table, and what the edits do to them:
// a shared formula is written out into its cells when its first cell is edited, when rows of its sheet are
// deleted, or when it reaches a sheet that loses rows. Edits that would break an array formula or a data
// table are refused.
Formulas findFormulas(const SheetSource& s, const Scan& scan, const SheetEdits& edits,
                      const FormulaShifter& shift);

// Rebuilds the row blocks whose records are `entries`, holding the sheet rows [start, end): ROW, cell and
// DBCELL records go to `out`, and the offsets of the DBCELL records within `out` are returned; `range`
// grows by the cells written. Records among them that are not part of the cell table come back in
// `loose` (stream ranges, in order), for the caller to place after the run.
std::vector<size_t> rebuildRun(const SheetSource& s, const Formulas& formulas, uint16_t defaultXf,
                               std::span<const Entry> entries, const SheetEdits& edits, int start, int end,
                               ByteBuffer& out, CellRange& range,
                               std::vector<std::pair<uint32_t, uint32_t>>& loose);

} // namespace xls::writer
