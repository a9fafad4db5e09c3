#pragma once
// Builds a Sheet from cells given in any order, for readers other than the BIFF sheet parser. Cells outside
// the format's grid are not taken: add() says so and the caller decides whether that is an error. A position
// given twice keeps its last value, as Excel does.

#include "book/Sheet.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace book {

class SheetBuilder {
public:
    // `sharedStrings` must outlive the Sheet; text cells added with addSharedText index into it.
    SheetBuilder(SheetInfo info, const std::vector<QString>* sharedStrings, Grid grid);

    // Number, Boolean (value 0 or 1), Error (value the BIFF error code) or Empty (a formula without a
    // cached result, `formula` true). False when the position lies outside the grid.
    bool add(int row, int col, CellKind kind, double value, uint16_t xf, bool formula);
    bool addSharedText(int row, int col, uint32_t index, uint16_t xf, bool formula);
    bool addText(int row, int col, QString text, uint16_t xf, bool formula);
    // A formatted position without a value: its XF shows through xfAt().
    bool addBlank(int row, int col, uint16_t xf);

    // Room for this many value cells, so that a large sheet is not copied as it grows.
    void reserve(size_t cells) { sheet_.cells_.reserve(cells); }
    // The column runs (as COLINFO records give them) and the sheet's default widths.
    void setColumns(std::vector<ColumnInfo> runs, std::optional<int> defaultWidth,
                    std::optional<uint16_t> standardWidth);

    Sheet finish();

private:
    bool inGrid(int row, int col) const { return sheet_.grid_.contains(row, col); }
    void push(int row, int col, uint8_t kind, double value, uint16_t xf);

    Sheet sheet_;
    bool sorted_ = true;
};

} // namespace book
