#pragma once
// The work behind the pages "Excel Does Calc Fields" and "Saving Workbook Data": the depreciation of one
// car computed by the spreadsheet, and the Cars report written into the kept worksheet cell by cell,
// formatted and saved. No widgets: the window's handlers call these, and so does the benchmark.

#include <QString>
#include <QStringList>

namespace automation {
class ExcelConnection;
}
namespace dataset {
class Dataset;
}

namespace brannock {

inline const QString kReportTitle = QStringLiteral("We Sell Cars We Do");
// The report's file when no setting names another.
inline const QString kCarsWorkbookFile = QStringLiteral("C:\\Cars.xls");
// The same text in every data row: its references are relative to the formula's own cell.
inline const QString kReportDepreciationFormula =
    QStringLiteral("=IF(IsError(DB(RC[-4],RC[-3],RC[-2],RC[-1])),-1,DB(RC[-4],RC[-3],RC[-2],RC[-1]))");
QStringList reportHeadings();

// CarsTBCalcFields: when CalcFieldsOn, writes the current record's Cost, Salvage, Life and Month_ID (each
// only when not 0) into A1 to D1 of the kept worksheet and sets "Depreciation" from E1. Nothing is caught.
void calculateDepreciation(automation::ExcelConnection& excel, dataset::Dataset& cars);

// btnPushDataToExcelClick: names the first worksheet of the kept workbook, writes the title, the headings
// and one row per record from the table's current record on, formats F1 down to the row below the last
// record, and closes the table. Raises before any cell is touched when no workbook is kept.
void pushCarsReport(automation::ExcelConnection& excel, dataset::Dataset& cars);
// btnApplyFormattingClick: widths, bold headings and the "0.00" of column F down to XLRow. Raises before
// any change when no worksheet is kept; with XLRow 0 the last step is refused after the others.
void formatCarsReport(automation::ExcelConnection& excel);
// The report's file as typed (drive letters mapped when it is saved): WB_CARS_REPORT, else the key
// "brannock/reportFile" of the shared settings file, else kCarsWorkbookFile. Its extension picks the
// format (calc::saveFormatFor): ".xlsx" an Open XML workbook, ".xls" or none Excel 97-2003.
QString carsReportFile();
// btnSaveWorkbookClick: SaveAs of the kept worksheet into carsReportFile(), with its ten arguments.
// Raises when none is kept.
void saveCarsReport(automation::ExcelConnection& excel);
// btnDiscandQuitClick: when connected, quits the spreadsheet application and disconnects; XLLoaded false.
void quitExcel(automation::ExcelConnection& excel);

} // namespace brannock
