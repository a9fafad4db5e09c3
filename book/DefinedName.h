#pragma once
// Defined names of a workbook (NAME records), with the sheet range they stand for when they are a plain
// reference to one rectangular area of one sheet of this workbook.

#include <QString>
#include <optional>

namespace book {

// 0-based, inclusive.
struct Area {
    int sheet = 0;
    int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;
    bool operator==(const Area&) const = default;
};

struct DefinedName {
    // Built-in names carry their English name: "Print_Area", "_FilterDatabase", ...
    QString name;
    int localSheet = -1; // the sheet a sheet-local name belongs to; -1 for workbook names
    bool builtIn = false;
    bool hidden = false;
    bool function = false; // a macro or function name, not a reference
    // Set when the formula is exactly one 3-D reference to a cell or area of a sheet of this workbook.
    std::optional<Area> area;
    // The formula as "Sheet!$A$1:$B$2" when it is a range, "#REF!" when it refers to a deleted range;
    // empty for any other formula.
    QString formulaText;
};

} // namespace book
