#pragma once
// Builds a Sheet from cells given in any order, for readers other than the BIFF sheet parser. Cells outside
// the format's grid are not taken: add() says so and the caller decides whether that is an error. A position
// given twice keeps its last value, as Excel does. Read with a ColumnChoice of some columns, it keeps the
// first row and those columns, and gathers what the others hold as it goes.

#include "book/ColumnKeeper.h"
#include "book/Sheet.h"

#include <QString>
#include <cstdint>
#include <optional>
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
    bool add(int row, int col, CellKind kind, double value, uint16_t xf, bool formula);
    bool addSharedText(int row, int col, uint32_t index, uint16_t xf, bool formula);
    bool addText(int row, int col, QString text, uint16_t xf, bool formula);
    // A formatted position without a value: its XF shows through xfAt().
    bool addBlank(int row, int col, uint16_t xf);

    // Room for this many value cells, so that a large sheet is not copied as it grows. A hint for the whole
    // sheet, so not taken when only some columns are kept.
    void reserve(size_t cells) {
        if (keeper_.all())
            sheet_.cells_.reserve(cells);
    }
    // The column runs (as COLINFO records give them) and the sheet's default widths.
    void setColumns(std::vector<ColumnInfo> runs, std::optional<int> defaultWidth,
                    std::optional<uint16_t> standardWidth);

    Sheet finish();

private:
    bool inGrid(int row, int col) const { return sheet_.grid_.contains(row, col); }
    void push(int row, int col, uint8_t kind, double value, uint16_t xf);

    Sheet sheet_;
    ColumnKeeper keeper_; // on sheet_
    bool sorted_ = true;
};

} // namespace book
