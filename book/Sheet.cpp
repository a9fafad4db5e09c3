/*
 * Answers questions about a parsed sheet from its compact entries, without changing it. A lookup
 * narrows to one row's slice of the sorted array and then searches by column; what it finds is
 * expanded into a Cell, with text fetched by index from a pool. Widths and formats fall back step
 * by step to column runs and sheet defaults.
 */
#include "book/Sheet.h"

#include <algorithm>
#include <cmath>

namespace book {

QString errorCodeText(uint8_t code) {
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    case 0x2B:
        return QStringLiteral("#GETTING_DATA");
    default:
        return QStringLiteral("#ERR?");
    }
}

// The index was stored as a double. An index past the pool's end, or a missing shared table, gives
// nullptr rather than a stray read.
const QString* Sheet::textOf(const detail::StoredCell& e) const {
    const auto index = size_t(e.value);
    const std::vector<QString>* pool = (e.kind & detail::StoredCell::kLocalText) ? &strings_ : sst_;
    return pool && index < pool->size() ? &(*pool)[index] : nullptr;
}

Cell Sheet::cellAmong(const detail::StoredCell* b, const detail::StoredCell* e, int row, int col) const {
    const auto* it =
        std::lower_bound(b, e, col, [](const detail::StoredCell& c, int v) { return c.col < v; });
    if (it != e && it->col == col)
        return toCell(*it);
    // The empty cell still carries the position asked for.
    Cell empty;
    empty.row_ = row;
    empty.col_ = col;
    return empty;
}

double widthInCharacters(uint16_t width) {
    constexpr double digit = 7.0, padding = 5.0;
    // Width 2304 is 9 digits, so 63 pixels; less 5 of padding, 58 / 7 gives 8.29. Widths narrower
    // than the padding give 0.
    const double pixels = std::trunc(width / 256.0 * digit + 0.5);
    return std::max(0.0, std::round((pixels - padding) / digit * 100.0) / 100.0);
}

double Sheet::columnWidth(int col) const {
    // Where runs overlap, the first in file order wins.
    for (const ColumnInfo& c : columns_)
        if (col >= c.firstCol && col <= c.lastCol)
            return widthInCharacters(c.width);
    return defaultColumnWidthInCharacters();
}

double Sheet::defaultColumnWidthInCharacters() const {
    if (standardWidth_)
        return widthInCharacters(*standardWidth_);
    // Already in characters without padding, so it is not converted.
    if (defaultWidth_)
        return *defaultWidth_;
    return 8.43;
}

uint16_t Sheet::xfAt(int row, int col) const {
    const Cell value = cell(row, col);
    // A formula without a cached result is Empty but still has its own format, hence the second
    // test.
    if (!value.isEmpty() || value.isFormula())
        return value.xfIndex();
    const auto blank = std::lower_bound(blanks_.begin(), blanks_.end(), std::pair(row, col),
                                        [](const detail::StoredCell& c, std::pair<int, int> at) {
                                            return std::pair<int, int>(c.row, c.col) < at;
                                        });
    if (blank != blanks_.end() && blank->row == row && blank->col == col)
        return blank->xf;
    for (const ColumnInfo& c : columns_)
        if (col >= c.firstCol && col <= c.lastCol)
            return c.xf;
    return 0;
}

Sheet::Range Sheet::cells() const {
    // Iterators point into this sheet's storage, so a range must not outlive it.
    const auto* data = cells_.data();
    return Range(Iterator(this, data), Iterator(this, data + cells_.size()));
}

Sheet::Range Sheet::blanks() const {
    const auto* data = blanks_.data();
    return Range(Iterator(this, data), Iterator(this, data + blanks_.size()));
}

Sheet::Range Sheet::row(int row) const {
    return Range(Iterator(this, rowBegin(row)), Iterator(this, rowEnd(row)));
}

std::vector<int> widenedColumns(const Sheet& sheet, const std::vector<int>& wanted) {
    if (std::all_of(wanted.begin(), wanted.end(), [&](int c) { return sheet.keeps(c); }))
        return {};
    std::vector<int> kept = wanted;
    // Columns both wanted and kept come twice: wanted {2, 5} with 0 and 2 kept gives {2, 5, 0, 2}.
    for (int c = 0; c < sheet.grid().cols; ++c)
        if (sheet.keeps(c))
            kept.push_back(c);
    return kept;
}

} // namespace book
