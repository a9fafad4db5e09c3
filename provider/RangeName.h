#pragma once
// A range of a sheet named as a table: "Sheet1$A6:C40" (bounded), "Sheet1$A6:C" (from row 6 down to the
// sheet's last row, so that the table ends at its last used row) and "Sheet1$B:D" (whole columns). The
// sheet part may be quoted ("'My Sheet'$A1:C9", or "'My Sheet$'A1:C9" as sheet tables are quoted
// elsewhere) or hold spaces as it is; cell names take either letter case and "$" marks.

#include "book/DefinedName.h"
#include "book/Sheet.h"

#include <QString>
#include <utility>
#include <vector>

namespace provider {

// The ways to read `name` as sheet name and cells, the longest sheet name first (a sheet's name may hold
// "$"); none when it has no "$" followed by something.
std::vector<std::pair<QString, QString>> rangeNameSplits(const QString& name);

// The area of `cells` ("A6:C40", "A6:C", "B:D") on the sheet `sheetIndex`, corners put in order. Throws
// ProviderError naming the table `tableName` and the forms it may take when `cells` is no range, or when
// the range reaches beyond `grid`.
book::Area parseRangeCells(const QString& tableName, const QString& sheetName, const QString& cells,
                           int sheetIndex, const book::Grid& grid);

} // namespace provider
