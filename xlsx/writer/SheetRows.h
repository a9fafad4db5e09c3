#pragma once
// Rows of an Open XML sheet as deletions move them, and the rule for rows deleted through a defined name's
// range: nothing outside the range may move or go.

#include "book/DefinedName.h"
#include "xls/writer/RowShift.h"

#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace xlsx::writer {

class RowMove {
public:
    RowMove() = default;
    explicit RowMove(const book::RowMap& map);

    bool active() const { return map_ && map_->active(); }
    const book::RowMap& map() const;
    int deletedCount() const { return deleted_; }
    // The first deleted row (0-based); beyond the largest sheet when none is.
    int firstDeleted() const;
    // The row's new number, -1 when deleted.
    int row(int original) const;
    // Whether a range over rows first..last loses rows or moves.
    bool moves(int first, int last) const;
    // How many of its rows a range keeps.
    int kept(int first, int last) const;

private:
    const book::RowMap* map_ = nullptr;
    int deleted_ = 0;
};

// A rectangle of a sheet, 0-based; whole columns run from row 0 to the last row of the largest sheet.
struct CellRect {
    int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;
};

// "B7", "A1:C9", "A:C", "3:5" (with or without $); nothing for anything else.
std::optional<CellRect> parseRect(std::string_view text);
// Each range of a space-separated list ("A1:B2 D4"); ranges it cannot read are left out.
std::vector<CellRect> parseRects(std::string_view list);
// "B7" or "A1:C9".
QString rectName(const CellRect& rect);

// Throws book::UnsafeEdit when `what` at `rect` (on sheet `sheet`) would move or lose rows under
// `rows` and lies outside one of `ranges`, the areas rows were deleted through. `place` names it when its
// cell range would not ("the row break below row 7").
void checkStaysInside(const RowMove& rows, const std::vector<book::Area>& ranges, const CellRect& rect,
                      const QString& sheet, const QString& what, const QString& place = {});

} // namespace xlsx::writer
