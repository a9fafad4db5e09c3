#pragma once
// Cells and areas named as both formats and every message name them: columns by letters (A..XFD), rows
// from 1.

#include "book/DefinedName.h"

#include <QString>

namespace book {

// "AB" for column 27 (0-based).
QString columnLetters(int col);
// "B7" for row 6, column 1.
QString cellName(int row, int col);
// "$B$7".
QString absoluteCellText(int row, int col);
// "Sheet!$A$1:$B$2", or "Sheet!$A$1" for one cell, with the sheet name quoted when it needs to be.
QString areaText(const QString& sheetName, const Area& area);

} // namespace book
