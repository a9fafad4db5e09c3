#pragma once
// xlsql --layout: what a sheet looks like rather than what its tables hold — the column widths and each
// cell's value, font weight and number format, read straight from the file.

#include <QString>
#include <cstdio>

namespace xlsql {

// Prints every worksheet of the workbook at `path`. A sheet that cannot be read is reported on `errors`
// (the reader's message names the file, sheet and part) and the others are printed; false when one failed.
// Throws the reader's errors when the workbook cannot be opened at all.
bool printLayout(const QString& path, std::FILE* out, std::FILE* errors);

} // namespace xlsql
