#pragma once
// Builds a Sheet from cells given in any order, for every format's reader. Cells outside the format's grid
// are not taken: add() says so and the caller decides whether that is an error. A position given twice
// keeps its last value, as Excel does. Read with a ColumnChoice of some columns, it keeps the first row and
// those columns, and gathers what the others hold as it goes.

#include "book/ColumnKeeper.h"
#include "book/Sheet.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace book {

class SheetBuilder {
public:
    // `sharedStrings` must outlive the Sheet; text cells added with addSharedText index into it.
    // `date1904` tells date serials apart in the statistics of columns not kept.
    SheetBuilder(SheetInfo info, const std::vector<QString>* sharedStrings, Grid grid,
                 ColumnChoice columns = {}, bool date1904 = false);

    // Number, Boolean (value 0 or 1), Error (value the BIFF error code) or Empty (a formula without a
    // cached result, `formula` true). False when the position lies outside the grid.
    // Inline, as addSharedText: called for nearly every cell of a sheet.
    [[gnu::always_inline]] bool add(int row, int col, CellKind kind, double value, uint16_t xf,
                                    bool formula) {
        if (!inGrid(row, col))
            return false;
        if (keeper_.keep(row, col, kind, xf, value, 0))
            push(row, col, uint8_t(uint8_t(kind) | (formula ? detail::StoredCell::kFormula : 0)), value, xf);
        return true;
    }
    [[gnu::always_inline]] bool addSharedText(int row, int col, uint32_t index, uint16_t xf, bool formula) {
        if (!inGrid(row, col))
            return false;
        if (keeper_.keep(row, col, CellKind::Text, xf, 0,
                         sheet_.sst_ && index < sheet_.sst_->size() ? (*sheet_.sst_)[index].size() : 0))
            push(row, col, uint8_t(uint8_t(CellKind::Text) | (formula ? detail::StoredCell::kFormula : 0)),
                 double(index), xf);
        return true;
    }
    bool addText(int row, int col, QString text, uint16_t xf, bool formula);
    // A formatted position without a value: its XF shows through xfAt().
    bool addBlank(int row, int col, uint16_t xf);
    // Whether the add functions take a cell at this position.
    bool takes(int row, int col) const { return inGrid(row, col); }

    // Takes rows up to `rows` although the grid ends sooner: an Excel 5.0/95 sheet numbers its rows in 16
    // bits as Excel 97's do, and the rows past its 16,384 are read, as other readers read them.
    void takeRowsUpTo(int rows) { reach_.rows = std::max(reach_.rows, rows); }

    // What a reservation of room for cells is: an estimate, given back at finish() when it proves too
    // large (a copy), or a bound the cells cannot pass (the range the sheet declares), whose room left
    // over is pages never written, which cost no memory: kept, so no copy.
    enum class Room { Estimate, Bound };
    // Room for this many value cells, so that a large sheet is not copied as it grows. A hint for the whole
    // sheet, so not taken when only some columns are kept. Returns the room reserved (empty when none was),
    // for a reader that advises the kernel about it before it is written.
    std::span<std::byte> reserve(size_t cells, Room room = Room::Estimate);
    // The range the sheet declares (a DIMENSIONS record); its cells may lie outside it.
    void setDimensions(Dimensions declared) { sheet_.dimensions_ = declared; }
    // The column runs (as COLINFO records give them) and the sheet's default widths.
    void setColumns(std::vector<ColumnInfo> runs, std::optional<int> defaultWidth,
                    std::optional<uint16_t> standardWidth);

    Sheet finish();

private:
    bool inGrid(int row, int col) const { return reach_.contains(row, col); }
    void push(int row, int col, uint8_t kind, double value, uint16_t xf) {
        std::vector<detail::StoredCell>& cells = sheet_.cells_;
        if (!cells.empty()) {
            const detail::StoredCell& last = cells.back();
            if (row < int(last.row) || (row == int(last.row) && col <= last.col))
                sorted_ = false;
        }
        cells.push_back(detail::storedCell(value, row, col, kind, xf));
    }

    Sheet sheet_;
    ColumnKeeper keeper_; // on sheet_
    Grid reach_;          // the positions taken: the grid, or more rows (takeRowsUpTo)
    bool sorted_ = true;
    bool roomIsBound_ = false;
};

} // namespace book
