/*
 * Decides, value by value as a sheet is read, what is kept, and records its findings directly in
 * the Sheet: kept flags, column statistics and used range. keepSome does this for each value,
 * countText amends the statistics afterwards, and finish comes last because only then are the
 * outermost row and column known. A choice based on the first row waits for the first value below
 * it, so row 0 must be delivered and stored before any other row.
 */
#include "book/ColumnKeeper.h"

#include "book/DateTime.h"

#include <algorithm>

namespace book {

ColumnKeeper::ColumnKeeper(Sheet& sheet, ColumnChoice choice, bool date1904)
    : sheet_(sheet)
    , all_(choice.all)
    , choice_(std::move(choice))
    , date1904_(date1904) {
    if (all_)
        return;
    sheet_.allColumns_ = false;
    for (const int c : choice_.columns)
        markKept(c);
}

void ColumnKeeper::markKept(int col) {
    // Columns outside the grid are ignored, which also bounds the resize below.
    if (col < 0 || col >= kOpenXmlGrid.cols)
        return;
    if (sheet_.kept_.size() <= size_t(col))
        sheet_.kept_.resize(size_t(col) + 1, 0);
    sheet_.kept_[size_t(col)] = 1;
}

void ColumnKeeper::chooseByFirstRow() {
    auto choose = std::move(choice_.byFirstRow);
    // Cleared so that the choice is made once, whether keepSome or finish gets here first.
    choice_.byFirstRow = nullptr;
    if (!choose)
        return;
    std::vector<Cell> firstRow;
    for (const detail::StoredCell& c : sheet_.cells_)
        if (c.row == 0)
            firstRow.push_back(sheet_.toCell(c));
    // Cells may be stored out of column order; the chooser sees them left to right.
    std::stable_sort(firstRow.begin(), firstRow.end(),
                     [](const Cell& a, const Cell& b) { return a.col() < b.col(); });
    for (const int c : choose(firstRow))
        markKept(c);
}

bool ColumnKeeper::keepSome(int row, int col, CellKind kind, uint16_t xf, double number, qsizetype textSize) {
    maxRow_ = std::max(maxRow_, row);
    maxCol_ = std::max(maxCol_, col);
    // The first row is kept whole and stays out of the statistics, though it has already widened
    // the used range.
    if (row == 0)
        return true;
    if (choice_.byFirstRow)
        chooseByFirstRow(); // the first cell below the first row: the header is whole
    if (sheet_.stats_.size() <= size_t(col))
        sheet_.stats_.resize(size_t(col) + 1);
    ColumnStats& stats = sheet_.stats_[size_t(col)];
    switch (kind) {
    case CellKind::Number: {
        // Numbers are tracked per format, so dates and plain numbers under different formats stay
        // distinguishable; in the 1900 system, serial 60 counts as a plain number.
        auto it = std::find_if(stats.numbers.rbegin(), stats.numbers.rend(),
                               [xf](const ColumnStats::Numbers& n) { return n.xf == xf; });
        ColumnStats::Numbers& numbers =
            it != stats.numbers.rend() ? *it : stats.numbers.emplace_back(ColumnStats::Numbers{xf});
        (isDateSerial(number, date1904_) ? numbers.dateSerials : numbers.otherNumbers) = true;
        break;
    }
    case CellKind::Text:
        stats.text = true;
        stats.longestText = std::max(stats.longestText, uint32_t(textSize));
        break;
    case CellKind::Boolean:
        stats.boolean = true;
        break;
    case CellKind::Empty:
    case CellKind::Error:
        break;
    }
    return sheet_.keeps(col);
}

void ColumnKeeper::countText(int row, int col, qsizetype textSize) {
    // A column without statistics has had no value below the first row, so there is nothing to
    // amend.
    if (all_ || row == 0 || col < 0 || size_t(col) >= sheet_.stats_.size())
        return;
    ColumnStats& stats = sheet_.stats_[size_t(col)];
    stats.text = true;
    stats.longestText = std::max(stats.longestText, uint32_t(textSize));
}

void ColumnKeeper::finish() {
    if (all_)
        return;
    if (choice_.byFirstRow)
        chooseByFirstRow();
    // Values of columns not kept count too: the used range is the sheet's.
    if (maxRow_ >= 0) {
        // Indexes are 0-based, so a last row of 9 gives 10 rows; a sheet without values leaves
        // both counts untouched.
        sheet_.rowCount_ = maxRow_ + 1;
        sheet_.colCount_ = maxCol_ + 1;
    }
}

} // namespace book
