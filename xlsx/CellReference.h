#pragma once
// A1 references as Open XML writes them: "B7" in a cell's "r", "Sheet1!$A$1:$C$9" in a defined name.

#include "book/CellName.h"
#include "book/DefinedName.h"
#include "book/Sheet.h"

#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace xlsx {

// Rows and columns of the largest sheet Open XML allows.
constexpr int kMaxRows = book::kOpenXmlGrid.rows;
constexpr int kMaxColumns = book::kOpenXmlGrid.cols;

struct CellPosition {
    int row = 0; // 0-based
    int col = 0;
};

// "B7" -> row 6, column 1; "$B$7" too. Nothing for anything else or beyond the largest sheet.
std::optional<CellPosition> parseCellReference(std::string_view text);
using book::cellName;
using book::columnLetters;

// The area a defined name stands for when its formula is one reference to a cell, area, whole rows or whole
// columns of one sheet of this workbook ("Sheet1!$A$1:$B$2", "'My sheet'!A:A"); `sheetNames` finds the
// sheet, letter case ignored.
std::optional<book::Area> parseNameArea(const QString& formula, const std::vector<QString>& sheetNames);

} // namespace xlsx
