#pragma once
// The columns of a workbook table a statement may use, guessed from its text before SQLite reads it, so
// that its sheet is read keeping only those columns' values (and every column's statistics, for the types).
// The guess may keep more than the statement uses; where it keeps fewer, the virtual table has the sheet
// read again with the columns SQLite says it uses before it reads a row.

#include "book/Sheet.h"
#include "provider/WorkbookTable.h"

#include <QString>

namespace book {
class Workbook;
}

namespace provider {

// Every column for "SELECT *"; for a range, its columns; else the columns whose field names (from the
// header row when `firstRowHasNames`, or positional, "F3") the statement's identifiers name.
book::ColumnChoice statementColumns(const QString& sql, const TableSource& source, bool firstRowHasNames,
                                    const book::Workbook& book);

} // namespace provider
