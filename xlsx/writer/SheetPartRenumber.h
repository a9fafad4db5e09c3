#pragma once
// One worksheet part renumbered for deleted rows, in one streaming pass: the deleted rows go, rows and cells
// below move up, and every formula, range and break of the sheet follows (dimension, merged areas,
// conditional formats, validations, hyperlinks, auto-filter and sort, row breaks, ignored errors, protected
// ranges). Formulas of a sheet that loses no rows are renumbered for the other sheets' deletions. Shared
// formulas that would change are written out per cell. Relationship targets (drawings, comments, tables)
// are not read here.

#include "xlsx/writer/FormulaText.h"
#include "xlsx/writer/SheetRows.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace xlsx::writer {

struct SheetPartJob {
    QString path;     // the workbook, for messages
    std::string part; // "xl/worksheets/sheet1.xml"
    int sheet = 0;    // in workbook order
    QString sheetName;
    const book::RowMaps* maps = nullptr;
    const book::RowMap& rows; // this sheet's
    // Areas rows of this sheet were deleted through (SheetDeletion::ranges).
    const std::vector<book::Area>* deletionRanges = nullptr;
    // Sheets losing rows, for references that cannot be renumbered here (extension lists).
    std::vector<QString> losingSheets;
};

struct SheetPartResult {
    QByteArray xml;               // the new part; empty when nothing changed
    bool hasFormulas = false;     // the part holds cell formulas
    bool formulasChanged = false; // some formula's references were renumbered
};

// Throws book::UnsafeEdit naming the sheet and the cell or range that cannot be renumbered safely,
// and book::Corrupt when the part is not well-formed.
SheetPartResult renumberSheetPart(const SheetPartJob& job, const QByteArray& xml);

// Whether formula text names the sheet `name` ("Data!A1", "'My data'!A1", "Data:Other!A1"), letter case
// ignored. Text in strings may match too: callers refuse, which is the safe side.
bool mentionsSheet(std::string_view formula, const QString& name);

} // namespace xlsx::writer
