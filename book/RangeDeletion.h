#pragma once
// Rows deleted through a table that is a range of its sheet (a defined name's, or one named in a
// statement): nothing that lies outside the range may move or go with them. The provider asks before it
// takes a deletion, each writer again for everything its format holds that names rows.

#include "book/DefinedName.h"
#include "book/RowMap.h"

#include <QString>
#include <vector>

namespace book {

// A rectangle of a sheet, 0-based, inclusive; whole columns run from row 0 to the sheet's last row.
struct CellRect {
    int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;
};

// Whether `what` (rows as read) lies outside `range` and would move or go once the rows from
// `firstDeleted` down are deleted.
bool movesOutside(const Area& range, const CellRect& what, int firstDeleted);

// Throws UnsafeEdit when `what`, at `rect` of sheet `sheet` (as read), would move or lose rows under `rows`
// while lying outside one of `ranges`, the ranges rows were deleted through. Whole columns keep their rows.
// The message names the place as a cell range, or as `place` when given ("the row break below row 7").
void checkNothingOutsideMoves(const RowMap& rows, const std::vector<Area>& ranges, const CellRect& rect,
                              const QString& sheet, const QString& what, const QString& place = {});

} // namespace book
