#pragma once
// Brannock's main window: seven pages, each a worked example of driving the spreadsheet application.
// This unit keeps the form, its components, the Excel connection state that every page shares, and the
// handlers used by several pages; each page is built, and its own handlers live, in a file of its own:
//
//   ConnectPage.cpp       "Connect To Excel"
//   DataPushPage.cpp      "Push data into Excel"
//   CalculatePage.cpp     "Excel Can Calculate"
//   FormulaPage.cpp       "Formulae"
//   CalcFieldsPage.cpp    "Excel Does Calc Fields"
//   SaveWorkbookPage.cpp  "Saving Workbook Data"
//   ContainerPage.cpp     "Container"

#include "calc/XLApp.h"
#include "common/automation/ExcelConnection.h"

#include <QMainWindow>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace database {
class DatabaseConnection;
}
namespace dataset {
class Dataset;
class DatasetModel;
class SqlTable;
} // namespace dataset
namespace widgets {
class ColumnListGrid;
class OleContainer;
}

namespace brannock {

class StoredWorkbookOpener;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // `options` say how the private application instance is started (headless, time limits).
    explicit TForm1(const calc::SessionOptions& options, QWidget* parent = nullptr);
    ~TForm1() override;

    // The Excel connection state of the unit (XLLoaded, XLBook, XLSheet, XLVersion, XLLcid, BookIndex,
    // XLRow, XLCol, CalcFieldsOn) and its operations (LoadExcel, CreateSheet, SetExcelCell,
    // ReadExcelCell, UnLoadExcel). Every page works through this one object.
    automation::ExcelConnection& Unit() { return unit_; }
    calc::XLApp& XLApp() { return xlApp_; }

    // Handlers of the window and those shared by several pages.
    void FormCreate();
    void btnUnloadExcelClick(); // Button1, Button6, Button7
    void Button3Click();        // Button3, Button2
    // "Connect To Excel"
    void btnConnectClick();
    // "Push data into Excel"
    void Button4Click();
    // "Excel Can Calculate"
    void btnSumsClick();
    void DoSimpleSum();
    void Button8Click();
    // "Formulae"
    void btnDDBClick();
    void edtCarPriceChange();
    void cbLocalFormatClick();
    void btnFormattingClick();
    // "Excel Does Calc Fields"
    void btnShowCarsClick();
    void CarsTBCalcFields(dataset::Dataset& DataSet);
    // "Saving Workbook Data"
    void btnOpenCars2Click();
    void btnPushDataToExcelClick();
    void btnApplyFormattingClick();
    void btnSaveWorkbookClick();
    void btnDiscandQuitClick();

    // Components, public as on a designed form so that tests reach them by name.
    std::unique_ptr<database::DatabaseConnection> ADOConnection1;
    std::unique_ptr<dataset::SqlTable> CarsTB;  // "Excel Does Calc Fields"
    dataset::DatasetModel* CarsDS = nullptr;    // on CarsTB
    std::unique_ptr<dataset::SqlTable> Cars2TB; // "Saving Workbook Data"
    dataset::DatasetModel* Car2DS = nullptr;    // on Cars2TB

    QTabWidget* pg1 = nullptr;
    QWidget* tsBasic = nullptr;
    QWidget* tsDataPush = nullptr;
    QWidget* tsCalc = nullptr;
    QWidget* tsFormula = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* tsSaveWorkbook = nullptr;
    QWidget* tsContainer = nullptr;

    // "Connect To Excel"
    QPushButton* btnConnect = nullptr;
    QPushButton* Button1 = nullptr;
    // "Push data into Excel"
    QPushButton* Button4 = nullptr;
    QLineEdit* edtAddToA1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button6 = nullptr;
    // "Excel Can Calculate"
    QPushButton* btnSums = nullptr;
    QPushButton* Button8 = nullptr;
    QLineEdit* edtNum1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtNum2 = nullptr;
    QLabel* lblSum = nullptr;
    // "Formulae"
    QPushButton* btnDDB = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* btnFormatting = nullptr;
    QPushButton* Button7 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* edtCarPrice = nullptr;
    QLineEdit* edtSalvagePrice = nullptr;
    QLineEdit* edtLife = nullptr;
    QLineEdit* edtMonthNumber = nullptr;
    QCheckBox* cbLocalFormat = nullptr;
    QLabel* lblCarDep = nullptr;
    // "Excel Does Calc Fields": created by its page, disabled at start; "Excel Does Depreciation"
    // enables it.
    QPushButton* btnShowCars = nullptr;
    widgets::ColumnListGrid* grdCars = nullptr;
    // "Saving Workbook Data"
    QPushButton* btnOpenCars2 = nullptr;
    QPushButton* btnPushDataToExcel = nullptr;
    QPushButton* btnApplyFormatting = nullptr;
    QPushButton* btnSaveWorkbook = nullptr;
    QPushButton* btnDiscandQuit = nullptr;
    widgets::ColumnListGrid* wwDBGrid1 = nullptr;
    // "Container": the stored invoice worksheet; below it, what keeps the object from being shown or opened.
    widgets::OleContainer* OleContainer1 = nullptr;
    QLabel* lblContainerStatus = nullptr;

private:
    // One builder per page, each in the page's own file; they run in page order and fill `page`.
    void buildConnectPage(QWidget* page);
    void buildDataPushPage(QWidget* page);
    void buildCalculatePage(QWidget* page);
    void buildFormulaPage(QWidget* page);
    void buildCalcFieldsPage(QWidget* page);
    void buildSaveWorkbookPage(QWidget* page);
    void buildContainerPage(QWidget* page);
    void connectDatabase();
    QWidget* addPage(const char* name, const QString& caption);
    // Reads E1 into lblCarDep, formatted here when cbLocalFormat is ticked.
    void showDepreciation();
    // DoSimpleSum as the change handler of both sum boxes (true), or no handler (false).
    void hookSimpleSum(bool hooked);

    QMetaObject::Connection num1Change_;
    QMetaObject::Connection num2Change_;

    calc::XLApp xlApp_; // declared first: the unit's references are released before it disconnects
    automation::ExcelConnection unit_;
    // Opens OleContainer1's workbook on a double click; made with the page.
    std::unique_ptr<StoredWorkbookOpener> containerOpener_;
};

extern TForm1* Form1;

} // namespace brannock
