/*
 * Turns range text into 0-based rectangles and back. parseRects cuts a list into pieces for
 * parseRect, which reads both ends through parseEnd and puts them in order. An end carries -1 for
 * the axis it leaves open; parseRect widens that axis to the whole sheet, so no -1 reaches the
 * callers.
 */
#include "xlsx/writer/SheetRows.h"

#include "xlsx/CellReference.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace xlsx::writer {

namespace {

// One end of a range: a cell, a column ("C", row -1) or a row ("7", column -1).
std::optional<CellPosition> parseEnd(std::string_view text) {
    std::string plain;
    for (char c : text)
        if (c != '$')
            plain += c;
    if (plain.empty())
        return std::nullopt;
    if (auto cell = parseCellReference(plain))
        return cell;
    if (std::all_of(plain.begin(), plain.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Seven digits at most keep std::stoi from overflowing and throwing.
        if (plain.size() > 7)
            return std::nullopt;
        const int row = std::stoi(plain);
        return row >= 1 && row <= kMaxRows ? std::optional(CellPosition{row - 1, -1}) : std::nullopt;
    }
    // A bare column borrows row 1 so that parseCellReference can judge it: "C" is read as "C1" and
    // gives row -1, column 2.
    if (plain.size() <= 3 && std::all_of(plain.begin(), plain.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
        if (auto cell = parseCellReference(plain + "1"))
            return CellPosition{-1, cell->col};
    return std::nullopt;
}

} // namespace

std::optional<CellRect> parseRect(std::string_view text) {
    const size_t colon = text.find(':');
    const auto a = parseEnd(text.substr(0, colon));
    const auto b = colon == std::string_view::npos ? a : parseEnd(text.substr(colon + 1));
    // Both ends must leave the same axis open, so "A1:C" is refused. Without a colon b equals a.
    if (!a || !b || (a->row < 0) != (b->row < 0) || (a->col < 0) != (b->col < 0))
        return std::nullopt;
    CellRect r;
    // "C9:A1" gives rows 0 to 8 and columns 0 to 2, the same as "A1:C9".
    r.firstRow = a->row < 0 ? 0 : std::min(a->row, b->row);
    r.lastRow = a->row < 0 ? kMaxRows - 1 : std::max(a->row, b->row);
    r.firstCol = a->col < 0 ? 0 : std::min(a->col, b->col);
    r.lastCol = a->col < 0 ? kMaxColumns - 1 : std::max(a->col, b->col);
    return r;
}

std::vector<CellRect> parseRects(std::string_view list) {
    std::vector<CellRect> rects;
    size_t at = 0;
    while (at < list.size()) {
        // The last item has no space after it, so npos becomes the end of the list.
        const size_t space = std::min(list.find(' ', at), list.size());
        if (space > at)
            if (auto r = parseRect(list.substr(at, space - at)))
                rects.push_back(*r);
        at = space + 1;
    }
    return rects;
}

QString rectName(const CellRect& r) {
    const QString first = cellName(r.firstRow, r.firstCol);
    return r.firstRow == r.lastRow && r.firstCol == r.lastCol ? first
                                                              : first + u':' + cellName(r.lastRow, r.lastCol);
}

} // namespace xlsx::writer
