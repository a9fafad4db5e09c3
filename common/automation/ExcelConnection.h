#pragma once
// The Excel connection of the automation window's unit: its variables and the operations that open it,
// take a worksheet, write and read cells, and close it. One class serves both programs: Brannock's form,
// and Tamsin's smaller one (attach to a running instance, no connection flag, a silent UnLoadExcel).

#include "calc/XLApp.h"

#include <functional>
#include <optional>
#include <vector>

namespace automation {

inline const QString kCannotLoadExcel =
    QStringLiteral("Cannot load Excel, please contact your IT department for assisstance.");
inline const QString kExcelDisconnected = QStringLiteral("Excel disconnected and no longer running");
inline const QString kNoWorkbook = QStringLiteral("no workbook is open");
inline const QString kNoWorksheet = QStringLiteral("no worksheet is selected");

enum class Variation { Brannock, Tamsin };

class ExcelConnection {
public:
    // Shows a plain modal message with an OK button.
    using MessageBox = std::function<void(const QString&)>;

    ExcelConnection(calc::XLApp& xlApp, Variation variation, MessageBox message);
    ExcelConnection(const ExcelConnection&) = delete;
    ExcelConnection& operator=(const ExcelConnection&) = delete;
    // Releases the worksheet, then the workbook, then clears BookIndex.
    ~ExcelConnection();

    // The unit's variables, named as the programs know them.
    bool XLLoaded = false;
    std::optional<calc::Workbook> XLBook;
    std::optional<calc::Worksheet> XLSheet;
    double XLVersion = 0;
    int32_t XLLcid = 0;
    calc::Variant BookIndex;
    int32_t XLRow = 0;
    int32_t XLCol = 0;
    bool CalcFieldsOn = false;

    // Connects, adds a workbook and keeps one; on any failure shows kCannotLoadExcel and returns false.
    bool LoadExcel();
    // Takes sheet `index` of XLBook into XLSheet and names it; raises kNoWorkbook without a workbook.
    void CreateSheet(int32_t index, const QString& name);
    // One cell of XLSheet through "value2" when XLVersion > 10.0, else "value"; raise kNoWorksheet
    // without a worksheet.
    void SetExcelCell(int32_t row, int32_t column, const QString& text);
    QString ReadExcelCell(int32_t row, int32_t column);
    // Brannock: disconnects when loaded, then shows kExcelDisconnected (always). Tamsin: shows the
    // application and disconnects; every failure is dropped and nothing is shown.
    void UnLoadExcel();

    // The member that SetExcelCell and ReadExcelCell use for the kept version.
    QString CellMember() const;
    // The version text as a number, whatever the user's decimal separator; raises when it is none.
    static double VersionNumber(const QString& text);

    calc::XLApp& XLApp() { return xlApp_; }
    Variation variation() const { return variation_; }

private:
    calc::Range cellAt(int32_t row, int32_t column) const;
    calc::Workbook keptWorkbook(const calc::Workbook& added);

    calc::XLApp& xlApp_;
    Variation variation_;
    MessageBox message_;
    // Workbooks that this program added (Tamsin keeps one of them, never one of the user's).
    std::vector<calc::Workbook> added_;
};

} // namespace automation
