#pragma once
// What this writer does not renumber, checked before a sheet's rows are deleted: notes, drawings and
// controls anchored at or below the first deleted row, pivot tables on the sheet, pivot caches that read
// from it, and charts whose series name it. Each check throws book::UnsafeEdit saying what holds
// the sheet; none changes anything.

#include "xlsx/writer/SheetRows.h"

#include <QString>
#include <string>
#include <vector>

namespace xlsx {
class Package;
class Workbook;
} // namespace xlsx

namespace xlsx::writer {

// The parts the sheet's relationships lead to: pivot tables, notes (and their drawing), drawings.
void checkSheetRelations(const Package& package, const std::string& sheetPart, const QString& sheetName,
                         const book::RowMap& rows);

// Pivot caches and charts anywhere in the package that read from one of `losingSheets`.
void checkReadersOfSheets(const Workbook& book, const std::vector<QString>& losingSheets);

} // namespace xlsx::writer
