/*
 * Collects cells into a Sheet and makes it searchable at the end. Each add checks the position,
 * lets the keeper decide whether the value is stored, and appends it; push() notes when the order
 * breaks. finish() then sorts if needed, drops repeated positions, and builds the row index that
 * Sheet's lookups rely on. It moves the sheet out, so it comes last.
 */
#include "book/SheetBuilder.h"

#include <algorithm>

namespace book {

using detail::StoredCell;

SheetBuilder::SheetBuilder(SheetInfo info, const std::vector<QString>* sharedStrings, Grid grid,
                           ColumnChoice columns, bool date1904)
    : keeper_(sheet_, std::move(columns), date1904)
    , reach_(grid) {
    sheet_.info_ = std::move(info);
    sheet_.grid_ = grid;
    sheet_.sst_ = sharedStrings;
}

std::span<std::byte> SheetBuilder::reserve(size_t cells, Room room) {
    if (!keeper_.all())
        return {};
    std::vector<StoredCell>& stored = sheet_.cells_;
    stored.reserve(cells);
    // finish() gives back only an estimate's spare room, and only beyond a quarter: 1,000 cells in
    // room for 1,300 are shrunk, in room for 1,200 not.
    roomIsBound_ = room == Room::Bound;
    return std::as_writable_bytes(std::span(stored.data(), stored.capacity()));
}

bool SheetBuilder::addText(int row, int col, QString text, uint16_t xf, bool formula) {
    if (!inGrid(row, col))
        return false;
    // True means the position was accepted, even if the value is not stored.
    if (!keeper_.keep(row, col, CellKind::Text, xf, 0, text.size()))
        return true;
    // The string goes in first, so that its index is the pool's size less one.
    sheet_.strings_.push_back(std::move(text));
    push(row, col,
         uint8_t(uint8_t(CellKind::Text) | StoredCell::kLocalText | (formula ? StoredCell::kFormula : 0)),
         double(sheet_.strings_.size() - 1), xf);
    return true;
}

bool SheetBuilder::addBlank(int row, int col, uint16_t xf) {
    if (!inGrid(row, col))
        return false;
    if (!keeper_.keepBlank(row, col))
        return true;
    sheet_.blanks_.push_back(detail::storedCell(0, row, col, uint8_t(CellKind::Empty), xf));
    return true;
}

void SheetBuilder::setColumns(std::vector<ColumnInfo> runs, std::optional<int> defaultWidth,
                              std::optional<uint16_t> standardWidth) {
    sheet_.columns_ = std::move(runs);
    sheet_.defaultWidth_ = defaultWidth;
    sheet_.standardWidth_ = standardWidth;
}

Sheet SheetBuilder::finish() {
    auto byPosition = [](const StoredCell& a, const StoredCell& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    };
    std::vector<StoredCell>& cells = sheet_.cells_;
    if (!sorted_) {
        // Stability keeps equal positions in order of arrival, so the loop below can let the later
        // one overwrite the earlier. push() marks repeats as unsorted too, so they get here.
        std::stable_sort(cells.begin(), cells.end(), byPosition);
        auto out = cells.begin();
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            if (out != cells.begin() && std::prev(out)->row == it->row && std::prev(out)->col == it->col)
                *std::prev(out) = *it;
            else
                *out++ = *it;
        }
        cells.erase(out, cells.end());
    }
    std::stable_sort(sheet_.blanks_.begin(), sheet_.blanks_.end(), byPosition);
    keeper_.finish();
    // With only some columns kept, the stored cells would undercount the sheet, so its size is not
    // taken from them.
    if (keeper_.all() && !cells.empty()) {
        sheet_.rowCount_ = int(cells.back().row) + 1;
        uint16_t maxCol = 0;
        // Row order says nothing about the widest row, so every cell is looked at.
        for (const StoredCell& c : cells)
            maxCol = std::max(maxCol, c.col);
        sheet_.colCount_ = maxCol + 1;
    }
    if (sheet_.rowCount_ > 0) {
        // Cells in rows 0, 0 and 2 give starts 0, 2, 2, 3: row 1 is empty because its start equals
        // the next, and the extra last entry ends row 2.
        sheet_.rowStarts_.assign(size_t(sheet_.rowCount_) + 1, 0);
        size_t i = 0;
        for (int row = 0; row <= sheet_.rowCount_; ++row) {
            while (i < cells.size() && int(cells[i].row) < row)
                ++i;
            sheet_.rowStarts_[size_t(row)] = uint32_t(i);
        }
    }
    // A reservation from an estimate that was too large is given back; one that fitted costs no copy. Without
    // a hint, or below a bound, the room left is pages never touched, which cost no memory: no copy then.
    if (keeper_.all() && !roomIsBound_ && cells.capacity() > cells.size() + cells.size() / 4)
        cells.shrink_to_fit();
    return std::move(sheet_);
}

} // namespace book
