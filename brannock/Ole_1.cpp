/*
 * Builds the main window and holds what its pages have in common: the database connection with its
 * two Cars tables, the spreadsheet link and the handlers for unloading and showing. The
 * constructor sets up the link first, then the database, then the pages in tab order, and ends
 * with FormCreate. Pages reach the spreadsheet through a single ExcelConnection, so a sheet kept
 * by one page is the sheet another one goes on to change.
 */
#include "brannock/Ole_1.h"

#include "brannock/StoredWorkbookOpener.h"
#include "common/data/DataSources.h"
#include "database/DatabaseConnection.h"
#include "dataset/DatasetModel.h"
#include "dataset/SqlTable.h"
#include "widgets/Application.h"
#include "widgets/Dialogs.h"

#include <QTabWidget>

namespace brannock {

TForm1* Form1 = nullptr;

TForm1::TForm1(const calc::SessionOptions& options, QWidget* parent)
    : QMainWindow(parent)
    , unit_(xlApp_, automation::Variation::Brannock,
            [](const QString& text) { widgets::Dialogs::current().message(text); }) {
    Form1 = this;
    xlApp_.AutoConnect = false;
    xlApp_.AutoQuit = false;
    xlApp_.ConnectKind = calc::ConnectKind::ckNewInstance;
    // Must come before the pages are built: buildContainerPage hands a copy of these options to
    // its StoredWorkbookOpener, which would miss a later change.
    xlApp_.Options = options;

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Connecting to Excel with Automation"));
    resize(1036, 627);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setBackgroundRole(QPalette::Button);

    pg1 = new QTabWidget(this);
    pg1->setObjectName(QStringLiteral("pg1"));
    setCentralWidget(pg1);

    // The database connection is stored connected: it connects while the window is built, before the
    // pages whose tables use it.
    connectDatabase();

    buildConnectPage(tsBasic = addPage("tsBasic", QStringLiteral("Connect To Excel")));
    buildDataPushPage(tsDataPush = addPage("tsDataPush", QStringLiteral("Push data into Excel")));
    buildCalculatePage(tsCalc = addPage("tsCalc", QStringLiteral("Excel Can Calculate")));
    buildFormulaPage(tsFormula = addPage("tsFormula", QStringLiteral("Formulae")));
    buildCalcFieldsPage(TabSheet1 = addPage("TabSheet1", QStringLiteral("Excel Does Calc Fields")));
    buildSaveWorkbookPage(tsSaveWorkbook = addPage("tsSaveWorkbook", QStringLiteral("Saving Workbook Data")));
    buildContainerPage(tsContainer = addPage("tsContainer", QStringLiteral("Container")));

    pg1->setCurrentIndex(5); // as the window is stored; FormCreate turns to the first page
    FormCreate();
}

TForm1::~TForm1() {
    // A window built later may have taken over Form1; the pointer is then left to it.
    if (Form1 == this)
        Form1 = nullptr;
}

QWidget* TForm1::addPage(const char* name, const QString& caption) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    pg1->addTab(page, caption);
    return page;
}

void TForm1::connectDatabase() {
    ADOConnection1 = std::make_unique<database::DatabaseConnection>();
    // Two tables over one connection, so that each of the two grid pages opens its own and moves
    // through the records without shifting the other's.
    CarsTB = commondata::makeCarsTable(*ADOConnection1);
    Cars2TB = commondata::makeCarsTable(*ADOConnection1);
    CarsDS = new dataset::DatasetModel(CarsTB.get(), this);
    CarsDS->setObjectName(QStringLiteral("CarsDS"));
    Car2DS = new dataset::DatasetModel(Cars2TB.get(), this);
    Car2DS->setObjectName(QStringLiteral("Car2DS"));
    // A failure reaches the application's default error box; the window opens with the connection closed.
    database::connectWhileBuilding(*ADOConnection1, [](const QString& message) {
        widgets::Application::handleException(std::runtime_error(message.toStdString()));
    });
}

void TForm1::FormCreate() {
    unit_.CalcFieldsOn = false;
    pg1->setCurrentIndex(0);
}

void TForm1::btnUnloadExcelClick() {
    unit_.UnLoadExcel();
}

void TForm1::Button3Click() {
    // Without a connection the click does nothing, rather than starting the application.
    if (unit_.XLLoaded)
        xlApp_.Visible(unit_.XLLcid, true);
}

} // namespace brannock
