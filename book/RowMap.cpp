/*
 * Works out where each row of a sheet ends up once some rows are deleted, and checks that a
 * deletion through a table range disturbs nothing outside it. Tables are built once from the
 * deleted rows and reach only as far as the last of them. RowMaps gathers the maps of the sheets
 * with their names, so that a sheet can be found by name.
 */
#include "book/RowMap.h"

#include "book/CellName.h"
#include "book/WriteErrors.h"

#include <algorithm>
#include <cstddef>

namespace book {
namespace {

// "B7", or "A1:C9" for more than one cell.
QString rectText(const CellRect& r) {
    const QString first = cellName(r.firstRow, r.firstCol);
    return r.firstRow == r.lastRow && r.firstCol == r.lastCol ? first
                                                              : first + u':' + cellName(r.lastRow, r.lastCol);
}

} // namespace

// Deleting rows 1 and 3 builds four entries: final_ becomes 0, -1, 1, -1 and deletedBefore_
// becomes 0, 0, 1, 1, 2. Rows outside the sheet are ignored; if none remain, both tables are left
// unfilled.
RowMap::RowMap(const std::vector<int>& deletedRows, int sheetRows)
    : sheetRows_(sheetRows) {
    int lowest = -1;
    for (int r : deletedRows)
        if (r >= 0 && r < sheetRows)
            lowest = std::max(lowest, r);
    if (lowest < 0)
        return;
    const size_t rows = size_t(lowest) + 1;
    // Flags rather than a count, so a row listed twice is deleted once.
    std::vector<uint8_t> deleted(rows, 0);
    for (int r : deletedRows)
        if (r >= 0 && r < sheetRows)
            deleted[size_t(r)] = 1;
    final_.assign(rows, -1);
    // One entry longer than final_: entry r counts the deleted rows above row r, and the last
    // entry is the total.
    deletedBefore_.assign(rows + 1, 0);
    int32_t next = 0;
    for (size_t r = 0; r < rows; ++r) {
        deletedBefore_[r + 1] = deletedBefore_[r] + deleted[r];
        if (deleted[r])
            firstDeleted_ = std::min(firstDeleted_, int(r));
        else
            final_[r] = next++;
    }
}

// Members are initialised in the order they are declared, so rows_ must be declared before
// active_, which reads it.
RowMaps::RowMaps(std::vector<QString> sheetNames, std::vector<RowMap> rows)
    : sheetNames_(std::move(sheetNames))
    , rows_(std::move(rows))
    , active_(std::any_of(rows_.begin(), rows_.end(), [](const RowMap& m) { return m.active(); })) {}

// Case is ignored and the first match wins; -1 means no sheet has that name.
int RowMaps::sheetIndex(const QString& name) const {
    for (size_t i = 0; i < sheetNames_.size(); ++i)
        if (sheetNames_[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool movesOutside(const Area& range, const CellRect& what, int firstDeleted) {
    if (what.lastRow < firstDeleted)
        return false;
    return what.firstRow < range.firstRow || what.lastRow > range.lastRow || what.firstCol < range.firstCol ||
           what.lastCol > range.lastCol;
}

void checkNothingOutsideMoves(const RowMap& rows, const std::vector<Area>& ranges, const CellRect& rect,
                              const QString& sheet, const QString& what, const QString& place) {
    CellRect at = rect;
    // Brings a rectangle that reaches past the sheet down to its last row, so that the
    // whole-column test below can match it.
    at.lastRow = std::min(at.lastRow, rows.lastRow());
    if (ranges.empty() || !rows.moves(at.firstRow, at.lastRow))
        return;
    if (at.firstRow == 0 && at.lastRow == rows.lastRow())
        return; // whole columns keep their rows
    // With several ranges, lying inside one is not enough: the rectangle must pass against each of
    // them.
    for (const Area& a : ranges)
        if (movesOutside(a, at, rows.firstDeleted()))
            throw UnsafeEdit(
                QStringLiteral(
                    "deleting rows of the range %1 on sheet \u201C%2\u201D would move or remove %3 "
                    "%4, which lies outside that range")
                    .arg(rectText({a.firstRow, a.firstCol, a.lastRow, a.lastCol}), sheet, what,
                         place.isEmpty() ? rectText(at) : place));
}

} // namespace book
