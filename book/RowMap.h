#pragma once
// Rows deleted from the sheets of a workbook: where each row ends up (the old-row-to-new-row map both
// writers renumber with, one per sheet), and the rule for rows deleted through a table that is a range of
// its sheet (a defined name's, or one named in a statement): nothing that lies outside the range may move
// or go with them. The maps know rows only; what holds a reference to them (formula tokens, formula text)
// is each format's own.

#include "book/DefinedName.h"
#include "book/Sheet.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace book {

// Where each row of one sheet, as read, ends up. The map holds the rows down to the lowest deleted one;
// every row below moves up by all the deleted rows, so a delete near the top of a large sheet costs little.
class RowMap {
public:
    RowMap() = default; // keeps every row
    // `deletedRows`: rows as read, in any order, each as often as it was named; on a sheet of `sheetRows`
    // rows (its format's grid), a row at or past the last is none.
    RowMap(const std::vector<int>& deletedRows, int sheetRows);

    bool active() const { return !final_.empty(); }
    // The row's new number; -1 when it was deleted.
    int row(int original) const {
        if (!active())
            return original;
        return size_t(original) < final_.size() ? final_[size_t(original)] : original - deletedCount();
    }
    // The new first and last row of a range that starts or ends at `original`; a range is empty when its new
    // first row lies below its new last.
    int first(int original) const { return active() ? original - deletedAbove(original) : original; }
    int last(int original) const { return active() ? original - deletedAbove(original + 1) : original; }
    // How many rows of [first, last] are deleted.
    int deletedIn(int first, int last) const {
        return active() ? deletedAbove(last + 1) - deletedAbove(first) : 0;
    }
    // How many of its rows a range over first..last keeps.
    int kept(int first, int last) const {
        return last < first ? 0 : last - first + 1 - deletedIn(first, last);
    }
    // Whether a range over rows first..last loses rows or moves.
    bool moves(int first, int last) const { return active() && first <= last && last >= firstDeleted_; }
    int deletedCount() const { return deletedBefore_.empty() ? 0 : deletedBefore_.back(); }
    // The first deleted row; past every grid's last row when none is.
    int firstDeleted() const { return firstDeleted_; }
    // The sheet's last row: a range from row 0 down to it is whole columns, which keep their rows.
    int lastRow() const { return sheetRows_ - 1; }

private:
    // Deleted rows above row `r`.
    int deletedAbove(int r) const {
        return size_t(r) < deletedBefore_.size() ? deletedBefore_[size_t(r)] : deletedCount();
    }

    std::vector<int32_t> final_;
    std::vector<int32_t> deletedBefore_; // deletedBefore_[r]: deleted rows above row r; one past final_
    int firstDeleted_ = kOpenXmlGrid.rows;
    int sheetRows_ = kOpenXmlGrid.rows;
};

// The row maps of every sheet of one workbook, in workbook order, with the sheets' names (references
// name their sheet; messages do too).
class RowMaps {
public:
    RowMaps() = default;
    // `rows[i]` is sheet i's; sheets past its end keep every row.
    RowMaps(std::vector<QString> sheetNames, std::vector<RowMap> rows);

    // Whether any sheet loses rows.
    bool active() const { return active_; }
    // The rows of sheet `sheet`; an inactive map when none were deleted there or there is no such sheet.
    const RowMap& of(int sheet) const {
        return sheet >= 0 && size_t(sheet) < rows_.size() ? rows_[size_t(sheet)] : none_;
    }
    const std::vector<QString>& sheetNames() const { return sheetNames_; }
    // The sheet named `name`, letter case ignored; -1 when there is none.
    int sheetIndex(const QString& name) const;

private:
    std::vector<QString> sheetNames_;
    std::vector<RowMap> rows_;
    RowMap none_;
    bool active_ = false;
};

// A rectangle of a sheet, 0-based, inclusive; whole columns run from row 0 to the sheet's last row.
struct CellRect {
    int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;
};

// Whether `what` (rows as read) lies outside `range` and would move or go once the rows from
// `firstDeleted` down are deleted: what the provider asks before it takes a deletion through a range.
bool movesOutside(const Area& range, const CellRect& what, int firstDeleted);

// Throws UnsafeEdit when `what`, at `rect` of sheet `sheet` (as read), would move or lose rows under `rows`
// while lying outside one of `ranges`, the ranges rows were deleted through: what each writer asks of
// everything its format holds that names rows. Whole columns keep their rows.
// The message names the place as a cell range, or as `place` when given ("the row break below row 7").
void checkNothingOutsideMoves(const RowMap& rows, const std::vector<Area>& ranges, const CellRect& rect,
                              const QString& sheet, const QString& what, const QString& place = {});

} // namespace book
