#pragma once
// xlsql --layout: what a sheet looks like rather than what its tables hold — the column widths and each
// cell's value, font weight and number format, read straight from the file.

#include <QString>
#include <cstdio>

namespace xlsql {

// Prints every worksheet of the workbook at `path`; throws the reader's errors, which name the file.
void printLayout(const QString& path, std::FILE* out);

} // namespace xlsql
