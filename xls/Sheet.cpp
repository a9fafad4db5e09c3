/*
 * Looks up cells in a sheet whose stored cells lie in one array, row after row, with rowStarts_
 * marking where each row begins. rowBegin() and rowEnd() bound a row, cell() searches between them
 * and converts its find with toCell(), and row() and cells() wrap such pointers in iterators.
 */
#include "xls/Sheet.h"

#include <algorithm>

namespace xls {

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

Cell Sheet::toCell(const detail::StoredCell& e) const {
    const auto kind = CellKind(e.kind & detail::StoredCell::kKindMask);
    const QString* text = nullptr;
    if (kind == CellKind::Text) {
        // For text, `value` is an index into the sheet's own strings or the shared table, as
        // kLocalText says. An index past the pool leaves the text null.
        const auto index = size_t(e.value);
        const std::vector<QString>* pool = (e.kind & detail::StoredCell::kLocalText) ? &strings_ : sst_;
        if (pool && index < pool->size())
            text = &(*pool)[index];
    }
    return Cell(e.row, e.col, kind, e.value, text, e.xf, e.kind & detail::StoredCell::kFormula);
}

// A row out of range gets the end pointer from both functions, so its range is empty.
const detail::StoredCell* Sheet::rowBegin(int row) const {
    if (row < 0 || row >= rowCount_)
        return cells_.data() + cells_.size();
    return cells_.data() + rowStarts_[size_t(row)];
}

const detail::StoredCell* Sheet::rowEnd(int row) const {
    if (row < 0 || row >= rowCount_)
        return cells_.data() + cells_.size();
    // Reads the start of the following row, so rowStarts_ needs rowCount_ + 1 entries.
    return cells_.data() + rowStarts_[size_t(row) + 1];
}

Cell Sheet::cell(int row, int col) const {
    // In a row starting at column 2, column 5 is tried at b[3] first. If another column is there,
    // the binary search takes over, which needs the row sorted by column.
    const auto* b = rowBegin(row);
    const auto* e = rowEnd(row);
    // Rows of tables are mostly without gaps: the cell is then where its column says.
    const auto* it = b != e && col >= b->col && col - b->col < e - b && b[col - b->col].col == col
                         ? b + (col - b->col)
                         : std::lower_bound(b, e, col, [](const detail::StoredCell& c, int v) { return c.col < v; });
    if (it != e && it->col == col)
        return toCell(*it);
    Cell empty;
    empty.row_ = row;
    empty.col_ = col;
    return empty;
}

Sheet::Range Sheet::cells() const {
    const auto* data = cells_.data();
    return Range(Iterator(this, data), Iterator(this, data + cells_.size()));
}

Sheet::Range Sheet::row(int row) const {
    return Range(Iterator(this, rowBegin(row)), Iterator(this, rowEnd(row)));
}

} // namespace xls
