// Page 3: the weekly sales workbooks of a folder into Sales_Analysis, in one batch update.
#include "dataset/Dataset.h"
#include "dataset/SqlCommand.h"
#include "dataset/SqlTable.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookQuery.h"
#include "quillet/ADO_1.h"
#include "transfer/WeeklySalesTransfer.h"
#include "widgets/ColumnListGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/FolderControls.h"
#include "widgets/Labels.h"
#include "widgets/PanelStatusBar.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>

namespace quillet {
namespace {

void appendLine(QPlainTextEdit* memo, const QString& line) {
    memo->appendPlainText(line);
}

} // namespace

void TfrmConnectingToExcelwithADO::flb1Change() {
    widgets::setCaption(lblHowMany,
                        QStringLiteral("The number of files in folder = ") + QString::number(flb1->count()));
}

void TfrmConnectingToExcelwithADO::btnOpenSQLClick() {
    DelExistingRecords->execute();
    if (!Sales_AnalysisTB->isOpen())
        Sales_AnalysisTB->open();
    widgets::setCaption(lblRecords, QStringLiteral("No of records in database = ") +
                                        QString::number(Sales_AnalysisTB->recordCount()));
}

void TfrmConnectingToExcelwithADO::btnSQLCloseClick() {
    Sales_AnalysisTB->close();
}

void TfrmConnectingToExcelwithADO::btnReadAllBooksClick() {
    if (flb1->count() == 0) {
        widgets::Dialogs::current().message(
            QStringLiteral("Please choose the correct folder before trying to process Excel workbooks"));
        return;
    }
    ADOQuery1->cancelLoad(); // the transfer reads workbooks through the query itself
    if (!Sales_AnalysisTB->isOpen())
        Sales_AnalysisTB->open();
    Sales_AnalysisTB->disableControls();
    // The grids of pages 1 and 2 show this query too; they need not follow every workbook it reads.
    ADOQuery1->disableControls();
    // Whatever happens, the grids follow their datasets again and no half-filled row waits for the next
    // batch.
    struct Restore {
        dataset::SqlTable& table;
        dataset::Dataset& query;
        widgets::PanelStatusBar& status;
        ~Restore() {
            if (table.state() == dataset::DatasetState::Insert)
                table.cancel();
            table.enableControls();
            query.enableControls();
            status.hideProgress();
        }
    } restore{*Sales_AnalysisTB, *ADOQuery1, *StatusBar1};

    ADC1->setLoginPrompt(false);
    SheetName = QStringLiteral("Sales2006");
    transfer::WeeklySalesTransfer weekly(*ADC1, *ADOQuery1, *Sales_AnalysisTB);
    weekly.onReading = [this](const QString& fileName) {
        ConnText = ADC1->connectionString();
        appendLine(Memo1, fileName);
    };
    const int count = flb1->count();
    QStringList fileNames;
    for (int i = 0; i < count; ++i)
        fileNames << flb1->item(i)->text();
    weekly.readAhead(fileNames, SheetName);
    StatusBar1->showProgress(0, count);
    for (int i = 0; i < count; ++i) {
        weekly.transferWorkbook(fileNames[i], SheetName);
        StatusBar1->setProgress(i + 1);
        // Keep the window painted on long folders; input waits until the transfer ends.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    appendLine(Memo1, QStringLiteral("About to perform UpdateBatch on SQL Server"));
    weekly.sendPending(); // a refused row is named by its workbook and data row
    widgets::setCaption(lblRecords, QStringLiteral("No of records in database = ") +
                                        QString::number(Sales_AnalysisTB->recordCount()));
}

} // namespace quillet
