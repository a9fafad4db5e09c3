// "Saving Workbook Data": the Cars table written into a titled worksheet report and saved.
#include "brannock/CarsReport.h"
#include "brannock/Ole_1.h"
#include "brannock/Placement.h"
#include "dataset/SqlTable.h"
#include "widgets/ColumnListGrid.h"

#include <QPushButton>

namespace brannock {

// The grid on Car2DS, the report and the disconnect-and-quit buttons.
void TForm1::buildSaveWorkbookPage(QWidget* page) {
    // Two columns: open, push and save on the left; formatting beside push, disconnect-and-quit beside save.
    // "&&" shows one ampersand.
    btnOpenCars2 = place(new QPushButton(QStringLiteral("Open Data Table && Excel Connection"), page),
                         "btnOpenCars2", 16, 16, 201, 41);
    btnPushDataToExcel = place(new QPushButton(QStringLiteral("Push Data To Excel "), page),
                               "btnPushDataToExcel", 16, 72, 145, 41);
    btnApplyFormatting = place(new QPushButton(QStringLiteral("Apply Formatting"), page),
                               "btnApplyFormatting", 176, 72, 145, 41);
    btnSaveWorkbook = place(new QPushButton(QStringLiteral("Save Excel Workbook"), page), "btnSaveWorkbook",
                            16, 128, 145, 41);
    btnDiscandQuit = place(new QPushButton(QStringLiteral("Disconnect && Quit Excel"), page),
                           "btnDiscandQuit", 176, 128, 145, 41);
    connect(btnOpenCars2, &QPushButton::clicked, this, [this] { btnOpenCars2Click(); });
    connect(btnPushDataToExcel, &QPushButton::clicked, this, [this] { btnPushDataToExcelClick(); });
    connect(btnApplyFormatting, &QPushButton::clicked, this, [this] { btnApplyFormattingClick(); });
    connect(btnSaveWorkbook, &QPushButton::clicked, this, [this] { btnSaveWorkbookClick(); });
    connect(btnDiscandQuit, &QPushButton::clicked, this, [this] { btnDiscandQuitClick(); });

    // Cars2TB has no Depreciation: that entry is dropped when the table opens.
    wwDBGrid1 = place(new widgets::ColumnListGrid(page), "wwDBGrid1", 16, 184, 473, 221);
    wwDBGrid1->setSelected(
        {QStringLiteral("CarName\t20\tCar~Name\tF"), QStringLiteral("Cost\t10\tInitial~Cost\tF"),
         QStringLiteral("Salvage\t10\tSalvage~Price\tF"), QStringLiteral("Life\t6\tLife~in Months\tF"),
         QStringLiteral("Month_ID\t6\tMonth~ID\tF"),
         QStringLiteral("Depreciation\t15\tDepreciation~in Month ID\tF")});
    wwDBGrid1->setDatasetModel(Car2DS);
}

void TForm1::btnOpenCars2Click() {
    if (!Unit().LoadExcel())
        return; // it has shown its message
    Unit().CreateSheet(1, kReportTitle);
    if (!Cars2TB->isOpen())
        Cars2TB->open();
}

void TForm1::btnPushDataToExcelClick() {
    pushCarsReport(Unit(), *Cars2TB);
}

void TForm1::btnApplyFormattingClick() {
    formatCarsReport(Unit());
}

// Saving over an existing file replaces it without asking: a question inside the application would wait
// for an answer that no one can give.
void TForm1::btnSaveWorkbookClick() {
    saveCarsReport(Unit());
}

void TForm1::btnDiscandQuitClick() {
    quitExcel(Unit());
}

} // namespace brannock
