#pragma once
// Which cells a sheet being read keeps, for the SheetBuilder every format's reader fills a Sheet through:
// under a ColumnChoice of some columns, the first row and those columns are kept, and what every
// other column holds is gathered into its ColumnStats. Every column is kept by default, at no cost.

#include "book/Sheet.h"

namespace book {

class ColumnKeeper {
public:
    // `sheet` is the one being filled (its cells_ hold the first row when the choice asks for it);
    // `date1904` tells date serials apart in the statistics.
    ColumnKeeper(Sheet& sheet, ColumnChoice choice, bool date1904);

    bool all() const { return all_; }
    // Whether the value at this place is kept; counts it in the used range and its column's statistics
    // either way. `number` for numbers, `textSize` for text.
    bool keep(int row, int col, CellKind kind, uint16_t xf, double number, qsizetype textSize) {
        if (all_)
            return true;
        return keepSome(row, col, kind, xf, number, textSize);
    }
    // A blank cell (a format without a value) is kept where values are.
    bool keepBlank(int row, int col) const { return all_ || row == 0 || sheet_.keeps(col); }
    // A value turned out other than it was counted (a formula's text that follows in a record of its own).
    void countText(int row, int col, qsizetype textSize);
    // Sets the used range from every value, kept or not; the first row's choice is made if it was not.
    // Nothing for a keeper of every column: the cells tell.
    void finish();

private:
    bool keepSome(int row, int col, CellKind kind, uint16_t xf, double number, qsizetype textSize);
    void chooseByFirstRow();
    void markKept(int col);

    Sheet& sheet_;
    bool all_;
    ColumnChoice choice_;
    bool date1904_;
    int maxRow_ = -1, maxCol_ = -1;
};

} // namespace book
