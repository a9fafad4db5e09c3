/*
 * Builds a window with three tabbed pages: one reads an Excel workbook, one edits it, and one
 * works with a folder of workbooks and a SQL table. The first two pages share one workbook
 * connection, one query and one model, so their grids and navigators show the same rows, and
 * reading a workbook on either page replaces the one open before. A Read button checks the file
 * name, builds a connection string, opens the connection and lists the table names in that page's
 * memo. Exceptions and grid errors both end in the status bar. The constructor's build steps
 * depend on their order.
 */
#include "quillet/ADO_1.h"

#include "common/data/DataSources.h"
#include "database/DatabaseConnection.h"
#include "dataset/DatasetModel.h"
#include "dataset/SqlCommand.h"
#include "dataset/SqlTable.h"
#include "drives/DrivePaths.h"
#include "provider/ConnectionString.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookQuery.h"
#include "quillet/StatusMessages.h"
#include "widgets/Application.h"
#include "widgets/ColumnListGrid.h"
#include "widgets/DataGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/FolderControls.h"
#include "widgets/PanelStatusBar.h"
#include "widgets/RecordNavigator.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <type_traits>

namespace quillet {

// ConnText, HdrText and BookName are written by btnReadClick alone among the handlers here.
// btnRead2Click keeps its strings local, so after a read on the editing page these still describe
// the last read on the first page.
QString ConnText;
QString HdrText;
QString BookName;
QString SheetName;
// Set by the constructor and cleared by the destructor only if it still points at the window being
// destroyed, so a second window created meanwhile keeps its own entry.
TfrmConnectingToExcelwithADO* frmConnectingToExcelwithADO = nullptr;

namespace {

// Ends in an open Data Source key: the file name must follow directly, then a semicolon before the
// next key.
const QString kConnectionPrefix = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=");
const QString kNoWorkbookChosen = QStringLiteral("Please browse for an Excel workbook before proceeding");
const QString kNoSuchFile = QStringLiteral(
    "The file selected does not now exist. Please browse for an Excel workbook before proceeding");
const QString kCannotOpen = QStringLiteral("Unable to open the Excel workbook specified");

// Controls sit where the design puts them: left, top, width, height in pixels on their page.
template <typename W>
W* place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    if constexpr (std::is_base_of_v<QLabel, W>) {
        // Only left and top hold for a label; the width and height passed in are replaced here.
        widget->adjustSize(); // labels size themselves to their caption in whatever font the desktop has
    } else if constexpr (std::is_base_of_v<QCheckBox, W>) {
        // The caption stands left of the box: grow leftwards so that the box keeps its place.
        const int wanted = widget->sizeHint().width();
        // The right edge stays fixed. With left 52 and width 87 it is at 139; if the caption needs
        // 110 pixels, the new left is 52 + 87 - 110 = 29, and 29 + 110 is 139 again. A caption
        // that fits leaves the geometry alone.
        if (wanted > width)
            widget->setGeometry(left + width - wanted, top, wanted, height);
    }
    return widget;
}

// Right-to-left layout is what puts the box at the right end of the widget, which place() relies
// on when it grows a check box to the left.
QCheckBox* captionLeftCheckBox(QWidget* page, const QString& caption) {
    auto* box = new QCheckBox(caption, page);
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

QPlainTextEdit* memo(QWidget* page, const QString& text = QString()) {
    auto* edit = new QPlainTextEdit(page);
    edit->setPlainText(text);
    edit->setTabChangesFocus(true); // Tab moves on to the next control rather than into the text
    return edit;
}

// Runs a handler after the memo has taken a mouse press as a memo does (the caret moves first).
class MouseDownHandler : public QObject {
public:
    // The memo is the parent and deletes this object with itself, so callers create it with new
    // and keep no pointer.
    MouseDownHandler(QPlainTextEdit* memo, std::function<void()> handler)
        : QObject(memo)
        , handler_(std::move(handler)) {
        // In a scrolling text widget the mouse events arrive at the viewport, so a filter on the
        // memo itself would not see the presses.
        memo->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // A filter runs before the widget gets the event. Queuing the call puts the handler off
        // until control is back in the event loop, when the press has been handled; returning
        // false lets the press go on to the memo. The second press of a double click has an event
        // type of its own and does not run the handler again.
        if (event->type() == QEvent::MouseButtonPress)
            QMetaObject::invokeMethod(this, handler_, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> handler_;
};

// Links each widget to the one before it, so n widgets give n - 1 links. They must already be in
// the same window, which is why the pages call this after all their controls are made.
void chainTabOrder(std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace

// The three objects are built on one another: the query runs on ADC1 and the model shows the
// query. All have this window as parent, which deletes them.
TfrmConnectingToExcelwithADO::TfrmConnectingToExcelwithADO(QWidget* parent)
    : QMainWindow(parent)
    , ADC1(new provider::WorkbookConnection(this))
    , ADOQuery1(new provider::WorkbookQuery(*ADC1, this))
    , DataSource1(new dataset::DatasetModel(ADOQuery1, this)) {
    frmConnectingToExcelwithADO = this;
    setObjectName(QStringLiteral("frmConnectingToExcelwithADO"));
    setWindowTitle(QStringLiteral("Connecting to Excel Workbooks with ADO"));
    setGeometry(18, 0, 1006, 738);
    // Set before the pages exist. place() sizes labels and check boxes once, from the font they
    // have at that moment; a font set later would leave those sizes measured for the old one.
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pg1 = new QTabWidget(central);
    pg1->setObjectName(QStringLiteral("pg1"));
    layout->addWidget(pg1, 1);
    setCentralWidget(central);

    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    buildStatusBar();
    buildReadingPage();
    buildEditingPage();
    // Must come before buildTransferPage, which hands Sales_AnalysisTB to its grid; in the other
    // order the grid would be given a null table.
    connectDatabase();
    buildTransferPage();
    // Added after pg1 so that it lies below the tabs. The bar itself is made earlier, before
    // anything that could write a message to it.
    layout->addWidget(StatusBar1);

    // No answer from the dialog is passed on as no credentials at all, which stays distinct from
    // an empty user name and password.
    ADC1->setLoginHandler([](const QString& name) -> std::optional<provider::Credentials> {
        auto answer = widgets::Dialogs::current().login(name);
        if (!answer)
            return std::nullopt;
        return provider::Credentials{answer->userName, answer->password};
    });

    // A value typed into a grid cell that does not convert is reported like any other error.
    connect(DataSource1, &dataset::DatasetModel::errorOccurred, this,
            [this](const QString& message) { showMessage(message); });
    // The transfer page's grid has a model of its own, apart from DataSource1, so its errors need
    // their own connection.
    connect(wwDBGrid1->datasetModel(), &dataset::DatasetModel::errorOccurred, this,
            [this](const QString& message) { showMessage(message); });
    connect(ADOQuery1, &provider::WorkbookQuery::loadingChanged, this,
            &TfrmConnectingToExcelwithADO::showLoading);

    // Comes last because it installs ShowExceptions as the application's handler, and that uses
    // both ADOQuery1 and StatusBar1.
    FormCreate();
}

TfrmConnectingToExcelwithADO::~TfrmConnectingToExcelwithADO() {
    // ShowExceptions must not outlive the window that it writes into.
    if (auto* app = qobject_cast<widgets::Application*>(QApplication::instance()))
        app->setExceptionHandler({});
    if (frmConnectingToExcelwithADO == this)
        frmConnectingToExcelwithADO = nullptr;
    // Child widgets are deleted by the base class, after this class's members are gone. The grid
    // must therefore let go of the table before the table is destroyed, or it would be left with a
    // dangling pointer.
    wwDBGrid1->setDataset(nullptr);
    Sales_AnalysisTB.reset();
}

void TfrmConnectingToExcelwithADO::buildReadingPage() {
    tsbasic = new QWidget;
    tsbasic->setObjectName(QStringLiteral("tsbasic"));
    pg1->addTab(tsbasic, QStringLiteral("ADO Read of Excel"));
    QWidget* p = tsbasic;

    Label4 = place(new QLabel(QStringLiteral("Excel Workbook Filename"), p), "Label4", 156, 6, 124, 13);
    btnBrowse = place(new QPushButton(QStringLiteral("Browse For Workbook"), p), "btnBrowse", 8, 26, 131, 25);
    Edit1 = place(new QLineEdit(p), "Edit1", 156, 28, 291, 21);
    btnRead = place(new QPushButton(QStringLiteral("Read Workbook"), p), "btnRead", 8, 64, 133, 25);
    Label5 = place(new QLabel(QStringLiteral("Workbook Table Names"), p), "Label5", 156, 66, 116, 13);
    tblMemo = place(memo(p), "tblMemo", 156, 88, 203, 109);
    cbLogon = place(captionLeftCheckBox(p, QStringLiteral("Logon Prompt")), "cbLogon", 52, 106, 87, 17);
    cbHDR = place(captionLeftCheckBox(p, QStringLiteral("HDR Yes/No")), "cbHDR", 50, 136, 89, 17);
    lblTableName =
        place(new QLabel(QStringLiteral("Field Names for table"), p), "lblTableName", 373, 66, 99, 13);
    fldMemo = place(memo(p), "fldMemo", 370, 88, 360, 109);
    Label6 = place(new QLabel(QStringLiteral("SQL String"), p), "Label6", 304, 216, 51, 13);
    edtSQLString = place(new QLineEdit(QStringLiteral("SQL String"), p), "edtSQLString", 370, 212, 360, 21);
    btnExecute = place(new QPushButton(QStringLiteral("Get Data"), p), "btnExecute", 744, 212, 75, 25);
    wwDBNavigator2 = place(new widgets::RecordNavigator(QStringLiteral("wwNavButton"), 1, p),
                           "wwDBNavigator2", 6, 212, 250, 25);
    wwDBNavigator2->setDataset(ADOQuery1);
    DBGrid2 = place(new widgets::DataGrid(p), "DBGrid2", 8, 246, 725, 307);
    // DBGrid1 on the editing page gets this same model, so a query run from either page fills both
    // grids.
    DBGrid2->setDatasetModel(DataSource1);
    chainTabOrder(
        {btnBrowse, Edit1, btnRead, tblMemo, fldMemo, DBGrid2, cbLogon, cbHDR, edtSQLString, btnExecute});

    connect(btnBrowse, &QPushButton::clicked, this, &TfrmConnectingToExcelwithADO::btnBrowseClick);
    connect(btnRead, &QPushButton::clicked, this, &TfrmConnectingToExcelwithADO::btnReadClick);
    connect(btnExecute, &QPushButton::clicked, this, &TfrmConnectingToExcelwithADO::btnExecuteClick);
    new MouseDownHandler(tblMemo, [this] { tblMemoMouseDown(); });
}

void TfrmConnectingToExcelwithADO::buildEditingPage() {
    tsEdit = new QWidget;
    tsEdit->setObjectName(QStringLiteral("tsEdit"));
    pg1->addTab(tsEdit, QStringLiteral("Excel Editing"));
    QWidget* p = tsEdit;

    Label1 = place(new QLabel(QStringLiteral("Excel Workbook Filename"), p), "Label1", 156, 6, 124, 13);
    btnBrowse2 =
        place(new QPushButton(QStringLiteral("Browse For Workbook"), p), "btnBrowse2", 8, 26, 131, 25);
    Edit2 = place(new QLineEdit(p), "Edit2", 156, 28, 291, 21);
    btnRead2 = place(new QPushButton(QStringLiteral("Read Workbook"), p), "btnRead2", 8, 64, 133, 25);
    Label2 = place(new QLabel(QStringLiteral("Workbook Table Names"), p), "Label2", 156, 66, 116, 13);
    tblMemo2 = place(memo(p), "tblMemo2", 156, 88, 203, 117);
    Label3 = place(new QLabel(QStringLiteral("\"Table\" Field Names"), p), "Label3", 373, 66, 98, 13);
    fldmemo2 = place(memo(p), "fldmemo2", 370, 88, 359, 115);
    wwDBNavigator1 = place(new widgets::RecordNavigator(QStringLiteral("wwNavButton"), 11, p),
                           "wwDBNavigator1", 6, 216, 250, 25);
    wwDBNavigator1->setDataset(ADOQuery1);
    DBGrid1 = place(new widgets::DataGrid(p), "DBGrid1", 8, 252, 725, 298);
    DBGrid1->setDatasetModel(DataSource1);
    chainTabOrder({btnBrowse2, Edit2, btnRead2, tblMemo2, fldmemo2, DBGrid1});

    connect(btnBrowse2, &QPushButton::clicked, this, &TfrmConnectingToExcelwithADO::btnBrowse2Click);
    connect(btnRead2, &QPushButton::clicked, this, &TfrmConnectingToExcelwithADO::btnRead2Click);
    new MouseDownHandler(tblMemo2, [this] { tblMemo2MouseDown(); });
}

void TfrmConnectingToExcelwithADO::buildTransferPage() {
    tsTransferData = new QWidget;
    tsTransferData->setObjectName(QStringLiteral("tsTransferData"));
    pg1->addTab(tsTransferData, QStringLiteral("Transfer of Data From Excel"));
    QWidget* p = tsTransferData;

    DriveComboBox1 = place(new widgets::DriveComboBox(p), "DriveComboBox1", 8, 14, 209, 19);
    DirectoryListBox1 = place(new widgets::DirectoryListBox(p), "DirectoryListBox1", 8, 40, 209, 97);
    flb1 = place(new widgets::FileListBox(p), "flb1", 226, 14, 323, 125);
    flb1->setMask(QStringLiteral("*.xls;*.xlsx;*.xlsm"));
    lblHowMany = place(new QLabel(QStringLiteral("The number of files in folder = "), p), "lblHowMany", 10,
                       148, 142, 13);
    Memo1 = place(memo(p, QStringLiteral("Memo1")), "Memo1", 226, 160, 323, 101);
    btnOpenSQL = place(new QPushButton(QStringLiteral("Open SQL Table"), p), "btnOpenSQL", 10, 176, 145, 25);
    btnReadAllBooks =
        place(new QPushButton(QStringLiteral("Read Workbooks"), p), "btnReadAllBooks", 10, 208, 145, 25);
    btnSQLClose =
        place(new QPushButton(QStringLiteral("Close SQL Table"), p), "btnSQLClose", 10, 236, 145, 25);
    lblRecords = place(new QLabel(QStringLiteral("Records"), p), "lblRecords", 12, 276, 40, 13);
    wwDBGrid1 = place(new widgets::ColumnListGrid(p), "wwDBGrid1", 10, 300, 539, 227);
    wwDBGrid1->setSelected({QStringLiteral("Staff_Name\t20\tStaff~Name\tF"),
                            QStringLiteral("Week_Commencing\t18\tWeek~Commencing\tF"),
                            QStringLiteral("Hours_Worked\t10\tHours~Worked\tF"),
                            QStringLiteral("Total_Sales\t20\tTotal~Sales\tF")});
    // The grid only borrows the table; Sales_AnalysisTB keeps ownership, and the destructor
    // detaches the grid first.
    wwDBGrid1->setDataset(Sales_AnalysisTB.get());

    connect(flb1, &widgets::FileListBox::changed, this, &TfrmConnectingToExcelwithADO::flb1Change);
    connect(btnOpenSQL, &QPushButton::clicked, this, &TfrmConnectingToExcelwithADO::btnOpenSQLClick);
    connect(btnReadAllBooks, &QPushButton::clicked, this,
            &TfrmConnectingToExcelwithADO::btnReadAllBooksClick);
    connect(btnSQLClose, &QPushButton::clicked, this, &TfrmConnectingToExcelwithADO::btnSQLCloseClick);
    // Done after flb1Change is connected, so a change of the file list that the chaining sets off
    // already reaches it.
    widgets::chainFolderControls(DriveComboBox1, DirectoryListBox1, flb1);
}

void TfrmConnectingToExcelwithADO::connectDatabase() {
    // The connection comes first because the table and the delete command are both made from a
    // reference to it.
    SQLcon = std::make_unique<database::DatabaseConnection>();
    Sales_AnalysisTB = commondata::makeSalesAnalysisTable(*SQLcon);
    DelExistingRecords = commondata::makeDeleteExistingRecords(*SQLcon);
    // Stored as connected: it connects while the window is built. Our handler is not installed yet, so a
    // failure reaches the application's default error box; the window opens with the connection closed.
    database::connectWhileBuilding(*SQLcon, [](const QString& message) {
        widgets::Application::handleException(std::runtime_error(message.toStdString()));
    });
}

void TfrmConnectingToExcelwithADO::buildStatusBar() {
    StatusBar1 = new widgets::PanelStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // showMessage addresses its panel by number, so the order in which panels are added here
    // matters.
    StatusBar1->addPanel(QStringLiteral("Errors"), 200);
    StatusBar1->addPanel(QStringLiteral("Panel1"), 480,
                         QStringLiteral("Working with Excel and Excel Workbooks"));
    StatusBar1->addTimePanel(QStringLiteral("Panel0"), 50);
}

void TfrmConnectingToExcelwithADO::FormCreate() {
    cbLogon->setChecked(true);
    if (auto* app = qobject_cast<widgets::Application*>(QApplication::instance()))
        app->setExceptionHandler([this](const std::exception& e) { ShowExceptions(e); });
}

void TfrmConnectingToExcelwithADO::FormShow() {
    pg1->setCurrentIndex(0);
}

void TfrmConnectingToExcelwithADO::FormClose() {
    // The window may close without a workbook having been read, or after a failed open, so the
    // connection is closed only if it is open.
    if (ADC1->isConnected())
        ADC1->close();
}

void TfrmConnectingToExcelwithADO::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Skipping them keeps the user on the current page; only a show asked for by the
    // program goes back to the first tab.
    if (!event->spontaneous())
        FormShow();
}

void TfrmConnectingToExcelwithADO::closeEvent(QCloseEvent* event) {
    FormClose();
    QMainWindow::closeEvent(event);
}

// While a query's rows are read: a running bar in the status bar and a busy pointer over the grids.
void TfrmConnectingToExcelwithADO::showLoading(bool loading) {
    // A repeated signal with the same state changes nothing, so the bar is neither restarted nor
    // hidden twice.
    if (loading == showingLoad_)
        return;
    showingLoad_ = loading;
    for (QWidget* grid : {static_cast<QWidget*>(DBGrid1), static_cast<QWidget*>(DBGrid2)}) {
        if (loading)
            grid->setCursor(Qt::BusyCursor);
        else
            grid->unsetCursor();
    }
    if (loading)
        StatusBar1->showProgress(0, 0);
    else
        StatusBar1->hideProgress();
}

// Tells messageOf whether a record is being edited or inserted at the time, since the wording may
// depend on it.
void TfrmConnectingToExcelwithADO::ShowExceptions(const std::exception& E) {
    const auto state = ADOQuery1->state();
    showMessage(messageOf(E, state == dataset::DatasetState::Edit || state == dataset::DatasetState::Insert));
}

void TfrmConnectingToExcelwithADO::showMessage(const QString& message) {
    // The panel shows the text as namingFilesByName returns it, and the unaltered message is
    // passed along with it.
    StatusBar1->setPanelText(1, namingFilesByName(message), message);
}

void TfrmConnectingToExcelwithADO::btnBrowseClick() {
    // When the dialog returns no name the box is emptied, and a name that stood there before is
    // lost; a Read after that asks the user to browse first.
    Edit1->setText(widgets::Dialogs::current().openFile(this).value_or(QString()));
}

void TfrmConnectingToExcelwithADO::btnBrowse2Click() {
    Edit2->setText(widgets::Dialogs::current().openFile(this).value_or(QString()));
}

// Tells the user what is wrong in a dialog and returns false, so callers simply stop. It throws
// nothing, and the status bar is left as it was. The translated path serves this test alone; the
// connection string gets the name as entered.
bool TfrmConnectingToExcelwithADO::checkWorkbookFile(const QString& fileName) {
    if (fileName.isEmpty()) {
        widgets::Dialogs::current().message(kNoWorkbookChosen);
        return false;
    }
    // A drive letter stands for the folder it does for the provider; a folder of that name does not count.
    if (!QFileInfo(drives::hostPathOf(fileName)).isFile()) {
        widgets::Dialogs::current().message(kNoSuchFile);
        return false;
    }
    return true;
}

void TfrmConnectingToExcelwithADO::openWorkbookInto(const QString& connectionString, bool loginPrompt,
                                                    QPlainTextEdit* memoOfPage) {
    // Both pages use this one connection, so a workbook opened from the other page is closed here
    // before the string changes.
    if (ADC1->isConnected())
        ADC1->close();
    ADC1->setConnectionString(QString());
    ADC1->setConnectionString(connectionString);
    ADC1->setLoginPrompt(loginPrompt);
    try {
        ADC1->open();
        memoOfPage->setPlainText(ADC1->tableNames().join(u'\n'));
    } catch (...) {
        // The dialog gives the general message; throwing on lets the actual cause reach
        // ShowExceptions and the status bar. A failure to list the tables takes the same way as a
        // failed open. The memo stays empty then, because both callers clear it beforehand.
        widgets::Dialogs::current().message(kCannotOpen);
        throw;
    }
}

void TfrmConnectingToExcelwithADO::btnReadClick() {
    // Set before the file is checked, so HdrText and BookName change even when the read is
    // refused, while ConnText keeps its previous value.
    HdrText = cbHDR->isChecked() ? QStringLiteral("HDR=Yes;") : QStringLiteral("HDR=No;");
    tblMemo->clear();
    BookName = Edit1->text();
    if (!checkWorkbookFile(BookName))
        return;
    // With the box unticked the string ends in Extended Properties="Excel 8.0;HDR=No;". The quotes
    // keep the inner semicolons within that one value. The file name goes through dataSourceValue
    // for a like reason: a bare semicolon in it would end the value.
    ConnText = kConnectionPrefix + provider::dataSourceValue(BookName) + u';' +
               QStringLiteral("Extended Properties=\"Excel 8.0;") + HdrText + u'"';
    openWorkbookInto(ConnText, cbLogon->isChecked(), tblMemo);
}

void TfrmConnectingToExcelwithADO::btnRead2Click() {
    tblMemo2->clear();
    const QString fileName = Edit2->text();
    if (!checkWorkbookFile(fileName))
        return;
    // This page always takes the first row as headings and never asks for a login, whatever the
    // check boxes on the first page say.
    const QString connection = kConnectionPrefix + provider::dataSourceValue(fileName) + u';' +
                               QStringLiteral("Extended Properties=\"Excel 8.0;HDR=Yes;\"");
    openWorkbookInto(connection, false, tblMemo2);
}

} // namespace quillet
