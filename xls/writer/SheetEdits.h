#pragma once
// The changes made to one sheet since it was read, in the form the sheet rewriter applies them.

#include "book/DefinedName.h"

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
    // Keyed by (row, column) as they are after every deletion below.
    std::map<std::pair<int, int>, CellEdit> cells;
    // Deleted rows in the order of deletion, each in the row numbers of its moment.
    std::vector<int> deletedRows;
    // Tables (ranges of the sheet, in its rows as read) whose rows were deleted: nothing outside each of
    // them may move or go with those rows, or the save is refused.
    std::vector<book::Area> deletionRanges;

    bool empty() const { return cells.empty() && deletedRows.empty(); }
};

} // namespace xls::writer
