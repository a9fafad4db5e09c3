// "Excel Can Calculate": the application adds two numbers, and the sum follows every keystroke.
#include "brannock/Ole_1.h"
#include "brannock/Placement.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace brannock {

// Only the buttons are connected here. The edits stay unconnected until btnSumsClick has a sheet
// ready, so typing before that does not call Excel.
void TForm1::buildCalculatePage(QWidget* page) {
    btnSums = place(new QPushButton(QStringLiteral("Excel Does Sums"), page), "btnSums", 16, 20, 145, 41);
    Button8 = place(new QPushButton(QStringLiteral("Unload Excel"), page), "Button8", 16, 72, 145, 41);
    edtNum1 = place(new QLineEdit(QStringLiteral("20"), page), "edtNum1", 176, 32, 80, 21);
    Label2 = place(new QLabel(QStringLiteral("+"), page), "Label2", 264, 36, 0, 0);
    edtNum2 = place(new QLineEdit(QStringLiteral("30"), page), "edtNum2", 284, 32, 80, 21);
    lblSum = place(new QLabel(QStringLiteral("....."), page), "lblSum", 372, 36, 0, 0);
    connect(btnSums, &QPushButton::clicked, this, &TForm1::btnSumsClick);
    connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
}

// Drops the old connections first, so clicking btnSums repeatedly does not make DoSimpleSum run
// several times for one keystroke. Disconnecting a connection that was never made does nothing
// harmful.
void TForm1::hookSimpleSum(bool hooked) {
    disconnect(num1Change_);
    disconnect(num2Change_);
    if (!hooked)
        return;
    num1Change_ = connect(edtNum1, &QLineEdit::textChanged, this, &TForm1::DoSimpleSum);
    num2Change_ = connect(edtNum2, &QLineEdit::textChanged, this, &TForm1::DoSimpleSum);
}

void TForm1::btnSumsClick() {
    // Without a kept workbook ("Connect to Excel" alone) there is no sheet to take: add one as loading does.
    if (!Unit().XLLoaded || !Unit().XLBook) {
        if (!Unit().LoadExcel())
            return;
    }
    Unit().CreateSheet(1, QStringLiteral("Test Sheet"));
    Unit().SetExcelCell(1, 1, edtNum1->text());
    Unit().SetExcelCell(1, 2, edtNum2->text());
    // Written as a formula, so C1 follows A1 and B1: with the initial 20 and 30 it reads 50.
    Unit().SetExcelCell(1, 3, QStringLiteral("=SUM(A1:B1)"));
    lblSum->setText(Unit().ReadExcelCell(1, 3));
    lblSum->adjustSize();
    // Comes last, when the sheet and its formula exist, because DoSimpleSum relies on both.
    hookSimpleSum(true);
}

// Rewrites both inputs whichever edit changed, then reads C1, where the formula from btnSumsClick
// still stands.
void TForm1::DoSimpleSum() {
    Unit().SetExcelCell(1, 1, edtNum1->text());
    Unit().SetExcelCell(1, 2, edtNum2->text());
    lblSum->setText(Unit().ReadExcelCell(1, 3));
    lblSum->adjustSize();
}

void TForm1::Button8Click() {
    // Unhooked before unloading, so a later keystroke does not reach for a sheet that is gone.
    hookSimpleSum(false);
    Unit().UnLoadExcel();
}

} // namespace brannock
