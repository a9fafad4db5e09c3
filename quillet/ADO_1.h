#pragma once
// Quillet's main window: reading workbooks, editing them, and the weekly sales transfer.

#include <QMainWindow>
#include <QString>
#include <exception>
#include <memory>

class QCheckBox;
class QListWidget;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace widgets {
class PanelStatusBar;
class RecordNavigator;
class ColumnListGrid;
class DataGrid;
class DriveComboBox;
class DirectoryListBox;
class FileListBox;
} // namespace widgets
namespace provider {
class WorkbookConnection;
class WorkbookQuery;
} // namespace provider
namespace database {
class DatabaseConnection;
}
namespace dataset {
class DatasetModel;
class SqlCommand;
class SqlTable;
} // namespace dataset

namespace quillet {

// State that outlives one click, shared by the pages.
extern QString ConnText;  // the workbook connection string assembled last (page 1 or the transfer)
extern QString HdrText;   // page 1's header option: "HDR=Yes;" or "HDR=No;"
extern QString BookName;  // the workbook file name taken from page 1's edit box
extern QString SheetName; // the table in use

class TfrmConnectingToExcelwithADO : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmConnectingToExcelwithADO(QWidget* parent = nullptr);
    ~TfrmConnectingToExcelwithADO() override;

    // Handlers, bound to their controls' events.
    void btnBrowseClick();
    void btnReadClick();
    void FormClose();
    void FormShow();
    void FormCreate();
    void btnBrowse2Click();
    void btnRead2Click();
    void ShowExceptions(const std::exception& E);
    void ShowFieldInfo();
    void ShowFieldInfo2();
    void tblMemoMouseDown();
    void tblMemo2MouseDown();
    void btnExecuteClick();
    void flb1Change();
    void btnReadAllBooksClick();
    void btnOpenSQLClick();
    void btnSQLCloseClick();

    // Components and controls, public as on a designed form so that tests reach them by name.
    QTabWidget* pg1;
    QWidget* tsbasic;
    QWidget* tsEdit;
    QWidget* tsTransferData;
    widgets::PanelStatusBar* StatusBar1;
    provider::WorkbookConnection* ADC1;
    provider::WorkbookQuery* ADOQuery1;
    dataset::DatasetModel* DataSource1;
    std::unique_ptr<database::DatabaseConnection> SQLcon;
    std::unique_ptr<dataset::SqlTable> Sales_AnalysisTB;
    std::unique_ptr<dataset::SqlCommand> DelExistingRecords;

    QLabel* Label4;
    QPushButton* btnBrowse;
    QLineEdit* Edit1;
    QPushButton* btnRead;
    QLabel* Label5;
    QPlainTextEdit* tblMemo;
    QCheckBox* cbLogon;
    QCheckBox* cbHDR;
    QLabel* lblTableName;
    QPlainTextEdit* fldMemo;
    QLabel* Label6;
    QLineEdit* edtSQLString;
    QPushButton* btnExecute;
    widgets::RecordNavigator* wwDBNavigator2;
    widgets::DataGrid* DBGrid2;

    QLabel* Label1;
    QPushButton* btnBrowse2;
    QLineEdit* Edit2;
    QPushButton* btnRead2;
    QLabel* Label2;
    QPlainTextEdit* tblMemo2;
    QLabel* Label3;
    QPlainTextEdit* fldmemo2;
    widgets::RecordNavigator* wwDBNavigator1;
    widgets::DataGrid* DBGrid1;

    widgets::DriveComboBox* DriveComboBox1;
    widgets::DirectoryListBox* DirectoryListBox1;
    widgets::FileListBox* flb1;
    QLabel* lblHowMany;
    QPlainTextEdit* Memo1;
    QPushButton* btnOpenSQL;
    QPushButton* btnReadAllBooks;
    QPushButton* btnSQLClose;
    QLabel* lblRecords;
    widgets::ColumnListGrid* wwDBGrid1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildReadingPage();
    void buildEditingPage();
    void buildTransferPage();
    void buildStatusBar();
    // Opens ADC1 on a connection string and fills a memo with the tables; the failure message, then rethrow.
    void openWorkbookInto(const QString& connectionString, bool loginPrompt, QPlainTextEdit* memo);
    bool checkWorkbookFile(const QString& fileName);
    void connectDatabase();
    void runQuery(const QString& sql);
    void fillFieldList(QPlainTextEdit* memo);
    // A message in the status bar's middle panel, files named by name there and by full path in its tooltip.
    void showMessage(const QString& message);
    void showLoading(bool loading);

    bool showingLoad_ = false;
};

extern TfrmConnectingToExcelwithADO* frmConnectingToExcelwithADO;

} // namespace quillet
