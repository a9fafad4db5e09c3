/*
 * Refuses a row deletion made through a table range when something outside that range would move
 * or vanish with it. The check first drops cases where nothing moves, then tests the rectangle
 * against each range and throws UnsafeEdit at the first conflict, with places written as cell
 * names.
 */
#include "book/RangeDeletion.h"

#include "book/WriteErrors.h"

#include <algorithm>

namespace book {
namespace {

QString cellText(int row, int col) {
    // Column letters have no zero digit, hence the c - 1: column 27 starts as c = 28, gives B,
    // then c = 1 gives A, so row 6 reads "AB7".
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// "B7", or "A1:C9" for more than one cell.
QString rectText(const CellRect& r) {
    const QString first = cellText(r.firstRow, r.firstCol);
    return r.firstRow == r.lastRow && r.firstCol == r.lastCol ? first
                                                              : first + u':' + cellText(r.lastRow, r.lastCol);
}

} // namespace

// A rectangle that only partly leaves the range counts as outside. One that ends above the first
// deleted row stays put and passes wherever it lies.
bool movesOutside(const Area& range, const CellRect& what, int firstDeleted) {
    if (what.lastRow < firstDeleted)
        return false;
    return what.firstRow < range.firstRow || what.lastRow > range.lastRow || what.firstCol < range.firstCol ||
           what.lastCol > range.lastCol;
}

void checkNothingOutsideMoves(const RowMap& rows, const std::vector<Area>& ranges, const CellRect& rect,
                              const QString& sheet, const QString& what, const QString& place) {
    CellRect at = rect;
    at.lastRow = std::min(at.lastRow, rows.lastRow());
    if (ranges.empty() || !rows.moves(at.firstRow, at.lastRow))
        return;
    if (at.firstRow == 0 && at.lastRow == rows.lastRow())
        return; // whole columns keep their rows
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
