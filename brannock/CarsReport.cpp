/*
 * Uses a connected Excel in two ways: as a calculator for one record's depreciation, and as the
 * target of a report on the cars table. The report steps build on each other through the
 * connection's state: pushCarsReport() needs a workbook and leaves XLRow just below the last
 * record, formatCarsReport() relies on that row and on the sheet, and saveCarsReport() saves
 * through the same sheet. quitExcel() ends the connection.
 */
#include "brannock/CarsReport.h"

#include "common/automation/Errors.h"
#include "common/automation/ExcelConnection.h"
#include "common/automation/NumberText.h"
#include "dataset/Dataset.h"

#include <QSettings>

namespace brannock {
namespace {

QString fieldText(dataset::Dataset& table, const QString& name) {
    return table.fieldByName(name).asString();
}

} // namespace

// The order is the column order of the report: the first five headings stand over the fields
// pushCarsReport() copies, the sixth over the formula it writes.
QStringList reportHeadings() {
    return {QStringLiteral("Car Name"),     QStringLiteral("Original Cost"),
            QStringLiteral("Salvage Cost"), QStringLiteral("Car Life In Months"),
            QStringLiteral("Month Number"), QStringLiteral("Depreciation In This Month")};
}

// Cells 1 to 4 of row 1 take the inputs and cell 5 gives the result. Cell 5 is not written here,
// so the sheet in use must already calculate it from the other four.
void calculateDepreciation(automation::ExcelConnection& excel, dataset::Dataset& cars) {
    if (!excel.CalcFieldsOn)
        return;
    // A field that is 0 or null leaves its cell as the record calculated before left it.
    if (cars.fieldByName(QStringLiteral("Cost")).asDouble() != 0)
        excel.SetExcelCell(1, 1, fieldText(cars, QStringLiteral("Cost")));
    if (cars.fieldByName(QStringLiteral("Salvage")).asDouble() != 0)
        excel.SetExcelCell(1, 2, fieldText(cars, QStringLiteral("Salvage")));
    if (cars.fieldByName(QStringLiteral("Life")).asInteger() != 0)
        excel.SetExcelCell(1, 3, fieldText(cars, QStringLiteral("Life")));
    if (cars.fieldByName(QStringLiteral("Month_ID")).asInteger() != 0)
        excel.SetExcelCell(1, 4, fieldText(cars, QStringLiteral("Month_ID")));
    // The cell comes back as text and has to be converted before it can be stored in the field.
    cars.fieldByName(QStringLiteral("Depreciation"))
        .setValue(automation::StrToFloat(excel.ReadExcelCell(1, 5)));
}

// Lays the sheet out as title in row 1, headings in row 3 and records from row 5. XLCol stays 1
// throughout and serves as the left edge; XLRow moves down. With 3 records, rows 5 to 7 are filled
// and XLRow ends at 8.
void pushCarsReport(automation::ExcelConnection& excel, dataset::Dataset& cars) {
    if (!excel.XLBook)
        throw automation::Error(
            QStringLiteral("There is no workbook to write the report into: press \u201COpen Data "
                           "Table & Excel Connection\u201D first."));
    excel.CreateSheet(1, kReportTitle);
    if (!cars.isOpen())
        cars.open();
    excel.XLRow = 1;
    excel.XLCol = 1;
    excel.SetExcelCell(excel.XLRow, excel.XLCol, kReportTitle);
    excel.XLRow += 2;
    const QStringList headings = reportHeadings();
    for (int i = 0; i < headings.size(); ++i)
        excel.SetExcelCell(excel.XLRow, excel.XLCol + i, headings[i]);
    excel.XLRow += 2;
    // From the current record on, not from the first: a table left open mid-way goes on from there.
    static const QString fields[] = {QStringLiteral("CarName"), QStringLiteral("Cost"),
                                     QStringLiteral("Salvage"), QStringLiteral("Life"),
                                     QStringLiteral("Month_ID")};
    while (!cars.eof()) {
        for (int i = 0; i < 5; ++i)
            excel.SetExcelCell(excel.XLRow, excel.XLCol + i, fieldText(cars, fields[i]));
        // The sixth column gets a formula instead of the table's Depreciation field, so Excel
        // works the value out in the sheet.
        excel.SetExcelCell(excel.XLRow, excel.XLCol + 5, kReportDepreciationFormula);
        ++excel.XLRow;
        // Moving to the next record is what ends the loop; without it eof() would never come true.
        cars.next();
    }
    // XLRow is already one past the last record, so the range takes in one row more than was
    // written.
    excel.XLSheet->Range(QStringLiteral("F1"), QStringLiteral("F%1").arg(excel.XLRow))
        .SetNumberFormat(QStringLiteral("0.00"));
    cars.close();
}

// Run it after pushCarsReport() and before anything else moves XLRow, which sets how far down the
// number format reaches.
void formatCarsReport(automation::ExcelConnection& excel) {
    if (!excel.XLSheet)
        throw automation::Error(
            QStringLiteral("There is no report worksheet to format: press \u201CPush Data To Excel\u201D first."));
    const calc::Worksheet& sheet = *excel.XLSheet;
    // A column width applies to the whole column, so naming a cell in row 1 is enough.
    sheet.Range(QStringLiteral("A1"), QStringLiteral("A1")).SetColumnWidth(int32_t{20});
    sheet.Range(QStringLiteral("B1"), QStringLiteral("E1")).SetColumnWidth(int32_t{12});
    sheet.Range(QStringLiteral("F1"), QStringLiteral("F1")).SetColumnWidth(int32_t{24});
    sheet.Range(QStringLiteral("A3"), QStringLiteral("F3")).Font().SetBold(true);
    sheet.Range(QStringLiteral("F1"), QStringLiteral("F%1").arg(excel.XLRow))
        .SetNumberFormat(QStringLiteral("0.00"));
}

// The environment variable goes before the setting, and the setting before the built-in name. Both
// are trimmed, so a value of blanks counts as not set.
QString carsReportFile() {
    const QString fromEnvironment = qEnvironmentVariable("WB_CARS_REPORT").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromSettings = QSettings(QStringLiteral("Workbooks"), QStringLiteral("Workbooks"))
                                     .value(QStringLiteral("brannock/reportFile"))
                                     .toString()
                                     .trimmed();
    return fromSettings.isEmpty() ? kCarsWorkbookFile : fromSettings;
}

void saveCarsReport(automation::ExcelConnection& excel) {
    if (!excel.XLSheet)
        throw automation::Error(
            QStringLiteral("There is no workbook to save: press \u201COpen Data Table & Excel Connection\u201D and "
                           "\u201CPush Data To Excel\u201D first."));
    // The arguments of SaveAs go by position, so those not wanted must be passed as omitted. The
    // false in sixth place is CreateBackup: no backup copy is kept.
    const calc::Variant omitted = calc::Variant::omitted();
    // No FileFormat: the name's extension decides, so a setting ending in ".xlsx" gives an Open XML report.
    excel.XLSheet->SaveAs(calc::Variant(carsReportFile()), omitted, omitted, omitted, omitted,
                          calc::Variant::boolean(false), omitted, omitted, omitted,
                          calc::Variant(excel.XLLcid));
}

void quitExcel(automation::ExcelConnection& excel) {
    if (!excel.XLLoaded)
        return;
    // Quit has to go out while the connection still stands. The flag is cleared last, so if either
    // call throws, Excel still counts as loaded and a later call tries again.
    excel.XLApp().Quit();
    excel.XLApp().Disconnect();
    excel.XLLoaded = false;
}

} // namespace brannock
