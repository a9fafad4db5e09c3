#pragma once
// The changes made to one sheet since it was read: the editor's pending edits, in rows as read, and the
// form the sheet rewriter applies them in.

#include "book/DefinedName.h"
#include "book/RowMap.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace xls::writer {

struct CellEdit {
    enum class Kind : uint8_t { Number, Text, Boolean, Clear };
    Kind kind = Kind::Clear;
    double number = 0;          // Number: the value; Boolean: 0 or 1
    uint32_t sstIndex = 0;      // Text
    std::optional<uint16_t> xf; // forced format; otherwise the cell keeps the XF it had
};

struct SheetEdits {
    // Keyed by (row, column) as read while the editor holds them; where they are written (after every
    // deletion) once written() hands them to the sheet rewriter.
    std::map<std::pair<int, int>, CellEdit> cells;
    // Deleted rows as read; a row named twice goes once.
    std::vector<int> deletedRows;
    // Tables (ranges of the sheet, in its rows as read) whose rows were deleted: nothing outside each of
    // them may move or go with those rows, or the save is refused.
    std::vector<book::Area> deletionRanges;

    bool empty() const { return cells.empty() && deletedRows.empty(); }

    // These edits with each cell at the row it is written to under `rows` (this sheet's deletions); a cell
    // of a deleted row goes with its row.
    SheetEdits written(const book::RowMap& rows) const {
        SheetEdits out{{}, deletedRows, deletionRanges};
        for (const auto& [cell, edit] : cells)
            if (const int row = rows.row(cell.first); row >= 0)
                out.cells.emplace_hint(out.cells.end(), std::pair{row, cell.second}, edit);
        return out;
    }
};

} // namespace xls::writer
