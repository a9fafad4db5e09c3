#pragma once
// Ranges of an Open XML sheet as its parts write them ("A1:C9", "A:C", "3:5"), for renumbering them when
// rows are deleted (book::RowMap) and checking them against the ranges rows were deleted through
// (book::checkNothingOutsideMoves).

#include "book/RowMap.h"

#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace xlsx::writer {

// A rectangle of a sheet, 0-based; whole columns run from row 0 to the last row of the largest sheet.
using CellRect = book::CellRect;

// "B7", "A1:C9", "A:C", "3:5" (with or without $); nothing for anything else.
std::optional<CellRect> parseRect(std::string_view text);
// Each range of a space-separated list ("A1:B2 D4"); ranges it cannot read are left out.
std::vector<CellRect> parseRects(std::string_view list);
// "B7" or "A1:C9".
QString rectName(const CellRect& rect);

} // namespace xlsx::writer
