// Page 3: the weekly sales workbooks of a folder into Sales_Analysis, in one batch update.
#include "dataset/Dataset.h"
#include "dataset/SqlCommand.h"
#include "dataset/SqlTable.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookQuery.h"
#include "quillet/ADO_1.h"
#include "widgets/ColumnListGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/FolderControls.h"
#include "widgets/PanelStatusBar.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <array>
#include <stdexcept>

namespace quillet {
namespace {

const std::array<QString, 7> kSalesColumns = {
    QStringLiteral("Mon Sales"), QStringLiteral("Tue Sales"), QStringLiteral("Wed Sales"),
    QStringLiteral("Thu Sales"), QStringLiteral("Fri Sales"), QStringLiteral("Sat Sales"),
    QStringLiteral("Sun Sales")};
const std::array<QString, 7> kHoursColumns = {
    QStringLiteral("Mon Hrs Worked"), QStringLiteral("Tue Hrs Worked"), QStringLiteral("Wed Hrs Worked"),
    QStringLiteral("Thu Hrs Worked"), QStringLiteral("Fri Hrs Worked"), QStringLiteral("Sat Hrs Worked"),
    QStringLiteral("Sun Hrs Worked")};

// Monday to Sunday, each partial sum in extended precision, rounded once to double.
double sumInDayOrder(const std::array<const dataset::Field*, 7>& days) {
    long double sum = 0;
    for (const dataset::Field* day : days)
        sum += static_cast<long double>(day->asDouble());
    return static_cast<double>(sum);
}

void appendLine(QPlainTextEdit* memo, const QString& line) {
    memo->appendPlainText(line);
}

} // namespace

// The columns a transfer reads, found by name (in any case and order) once per workbook.
struct WeekColumns {
    std::array<const dataset::Field*, 7> sales;
    std::array<const dataset::Field*, 7> hours;
    const dataset::Field* weekCommencing;

    explicit WeekColumns(const dataset::Dataset& query) {
        for (size_t day = 0; day < 7; ++day) {
            sales[day] = &query.fieldByName(kSalesColumns[day]);
            hours[day] = &query.fieldByName(kHoursColumns[day]);
        }
        weekCommencing = &query.fieldByName(QStringLiteral("WC"));
    }
};

void TfrmConnectingToExcelwithADO::flb1Change() {
    lblHowMany->setText(QStringLiteral("The number of files in folder = ") + QString::number(flb1->count()));
}

void TfrmConnectingToExcelwithADO::btnOpenSQLClick() {
    DelExistingRecords->execute();
    if (!Sales_AnalysisTB->isOpen())
        Sales_AnalysisTB->open();
    lblRecords->setText(QStringLiteral("No of records in database = ") +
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
    if (!Sales_AnalysisTB->isOpen())
        Sales_AnalysisTB->open();
    Sales_AnalysisTB->disableControls();
    // The grids of pages 1 and 2 show this query too; they need not follow every workbook it reads.
    ADOQuery1->disableControls();
    // Whatever happens, the grids follow their datasets again, and a row begun when an error struck is
    // dropped rather than left half-filled for the next batch to send.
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
    const int count = flb1->count();
    StatusBar1->showProgress(0, count);
    for (int i = 0; i < count; ++i) {
        transferWorkbook(flb1->item(i)->text());
        StatusBar1->setProgress(i + 1);
        // Keep the window painted on long folders; input waits until the transfer ends.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    appendLine(Memo1, QStringLiteral("About to perform UpdateBatch on SQL Server"));
    Sales_AnalysisTB->updateBatch();
    lblRecords->setText(QStringLiteral("No of records in database = ") +
                        QString::number(Sales_AnalysisTB->recordCount()));
}

void TfrmConnectingToExcelwithADO::transferWorkbook(const QString& fileName) {
    if (!QFileInfo(fileName).isFile())
        return; // vanished since it was listed
    if (ADC1->isConnected())
        ADC1->close();
    ADC1->setConnectionString(QString());
    ConnText = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + fileName + u';' +
               QStringLiteral("Extended Properties=Excel 8.0;");
    ADC1->setConnectionString(ConnText);
    appendLine(Memo1, fileName);
    if (ADOQuery1->isOpen())
        ADOQuery1->close();
    ADOQuery1->setSql(QStringLiteral("SELECT * FROM [") + SheetName + u']');
    try {
        ADOQuery1->open();
    } catch (const std::exception& e) {
        throw std::runtime_error(QStringLiteral("Workbook \"%1\": %2").arg(fileName, QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    const WeekColumns columns = [&] {
        try {
            return WeekColumns(*ADOQuery1);
        } catch (const std::exception& e) {
            throw std::runtime_error(QStringLiteral("Workbook \"%1\", table %2: %3")
                                         .arg(fileName, SheetName, QString::fromUtf8(e.what()))
                                         .toStdString());
        }
    }();
    for (int row = 1; !ADOQuery1->eof(); ++row) {
        transferRow(fileName, row, columns);
        ADOQuery1->next();
    }
    ADOQuery1->close();
}

void TfrmConnectingToExcelwithADO::transferRow(const QString& fileName, int row, const WeekColumns& columns) {
    try {
        const double sales = sumInDayOrder(columns.sales);
        const double hours = sumInDayOrder(columns.hours);
        Sales_AnalysisTB->append();
        Sales_AnalysisTB->fieldByName(QStringLiteral("Staff_Name")).setValue(fileName);
        Sales_AnalysisTB->fieldByName(QStringLiteral("Week_Commencing"))
            .setValue(columns.weekCommencing->asDateTime());
        Sales_AnalysisTB->fieldByName(QStringLiteral("Hours_Worked")).setValue(hours);
        Sales_AnalysisTB->fieldByName(QStringLiteral("Total_Sales")).setValue(QVariant::fromValue(dataset::Bcd::fromDouble(sales)));
        Sales_AnalysisTB->post();
    } catch (const std::exception& e) {
        // The data row counts from 1 below the heading row of the table.
        throw std::runtime_error(QStringLiteral("Workbook \"%1\", table %2, data row %3: %4")
                                     .arg(fileName, SheetName)
                                     .arg(row)
                                     .arg(QString::fromUtf8(e.what()))
                                     .toStdString());
    }
}

} // namespace quillet
