#pragma once
// The parts besides the worksheets that hold row references a deletion renumbers: the defined names of the
// workbook part, and the tables of a sheet (their range, auto-filter, sort and column formulas). A table
// must keep its header row and at least one data row, so a deletion that takes them is refused.

#include "xlsx/writer/FormulaText.h"
#include "xlsx/writer/SheetRows.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace xlsx::writer {

struct PartRenumbering {
    QByteArray xml; // the new part; empty when nothing changed
    bool formulasChanged = false;
};

// Each <definedName> of the workbook part through renumberFormula, with its localSheetId's sheet as host.
PartRenumbering renumberDefinedNames(const QByteArray& xml, const QString& path, const std::string& part,
                                     const book::RowMaps& maps);

struct TableJob {
    QString path;
    std::string part; // "xl/tables/table1.xml"
    int sheet = 0;
    QString sheetName;
    const book::RowMaps* maps = nullptr;
    const book::RowMap& rows; // this sheet's
    const std::vector<book::Area>* deletionRanges = nullptr;
};

// Throws book::UnsafeEdit when the deletion takes the table's header, totals or every data row.
PartRenumbering renumberTablePart(const TableJob& job, const QByteArray& xml);

} // namespace xlsx::writer
