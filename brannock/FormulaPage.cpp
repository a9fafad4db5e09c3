// "Formulae": a car's depreciation for one month by the application's DB function, recomputed on every
// keystroke, shown as the application gives it or formatted here.
#include "brannock/Ole_1.h"
#include "brannock/Placement.h"
#include "common/automation/Errors.h"
#include "common/automation/NumberText.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace brannock {

namespace {

// DB writes off a fixed rate of the remaining value each month, the rate rounded to three
// decimals: 20000 falling to 1500 over 36 months gives 0.069, so month 1 is 1380 and month 5 is
// 1380 * 0.931^4, about 1036.76. Where DB fails, as for month 50 of 36, the cell holds -1 instead
// of an error, a number that showDepreciation can still convert.
const QString kDepreciationFormula = QStringLiteral("=IF(IsError(DB(A1,B1,C1,D1)),-1,DB(A1,B1,C1,D1))");

QFont pageFont() {
    return QFont(QStringLiteral("MS Sans Serif"), 10);
}

QLabel* caption(QWidget* page, const QString& text) {
    auto* label = new QLabel(text, page);
    label->setFont(pageFont());
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return label;
}

QLineEdit* box(QWidget* page, const QString& text) {
    auto* edit = new QLineEdit(text, page);
    edit->setFont(pageFont());
    return edit;
}

} // namespace

void TForm1::buildFormulaPage(QWidget* page) {
    btnDDB =
        place(new QPushButton(QStringLiteral("Excel Does Depreciation"), page), "btnDDB", 16, 24, 145, 41);
    Button2 = place(new QPushButton(QStringLiteral("Show Excel"), page), "Button2", 16, 72, 145, 41);
    btnFormatting = place(new QPushButton(QStringLiteral("Apply Cell Formatting"), page), "btnFormatting", 16,
                          120, 145, 41);
    Button7 = place(new QPushButton(QStringLiteral("Unload Excel"), page), "Button7", 16, 216, 145, 41);
    // The captions are right-aligned against a common edge left of the boxes.
    Label1 = place(caption(page, QStringLiteral("Car New Price")), "Label1", 239, 40, 340 - 239, 0);
    // Writing the width as 340 minus the left puts the right edge at 340, 20 pixels before the
    // boxes at 360; place() then moves the label so that its own width ends there.
    Label8 = place(caption(page, QStringLiteral("Car Salvage Price")), "Label8", 215, 72, 340 - 215, 0);
    Label9 = place(caption(page, QStringLiteral("Life in Months")), "Label9", 244, 104, 340 - 244, 0);
    Label10 = place(caption(page, QStringLiteral("Which Month")), "Label10", 248, 136, 340 - 248, 0);
    edtCarPrice = place(box(page, QStringLiteral("20000")), "edtCarPrice", 360, 40, 80, 24);
    edtSalvagePrice = place(box(page, QStringLiteral("1500")), "edtSalvagePrice", 360, 72, 80, 24);
    edtLife = place(box(page, QStringLiteral("36")), "edtLife", 360, 104, 80, 24);
    edtMonthNumber = place(box(page, QStringLiteral("5")), "edtMonthNumber", 360, 136, 80, 24);
    cbLocalFormat = new QCheckBox(QStringLiteral("Format Locally"), page);
    cbLocalFormat->setLayoutDirection(Qt::RightToLeft); // caption left of the box
    // place() reads the direction set above. If the caption needs 120 pixels instead of 97, the
    // left edge moves to 64 + 97 - 120 = 41 and the right edge stays at 161.
    place(cbLocalFormat, "cbLocalFormat", 64, 184, 97, 17);
    lblCarDep = new QLabel(QStringLiteral("Car Depreciation"), page);
    QFont bold = pageFont();
    bold.setBold(true);
    lblCarDep->setFont(bold);
    place(lblCarDep, "lblCarDep", 220, 184, 0, 0);

    connect(btnDDB, &QPushButton::clicked, this, &TForm1::btnDDBClick);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(btnFormatting, &QPushButton::clicked, this, &TForm1::btnFormattingClick);
    connect(Button7, &QPushButton::clicked, this, &TForm1::btnUnloadExcelClick);
    for (QLineEdit* edit : {edtCarPrice, edtSalvagePrice, edtLife, edtMonthNumber})
        connect(edit, &QLineEdit::textChanged, this, &TForm1::edtCarPriceChange);
    connect(cbLocalFormat, &QCheckBox::clicked, this, &TForm1::cbLocalFormatClick);
}

void TForm1::btnDDBClick() {
    // Without a kept workbook ("Connect to Excel" alone) there is no sheet to take: add one as loading does.
    if (!Unit().XLLoaded || !Unit().XLBook) {
        // When loading fails, the handler ends before it touches a cell, the label or
        // CalcFieldsOn.
        if (!Unit().LoadExcel())
            return;
    }
    Unit().CreateSheet(1, QStringLiteral("Car Depreciation"));
    Unit().SetExcelCell(1, 1, edtCarPrice->text());
    Unit().SetExcelCell(1, 2, edtSalvagePrice->text());
    Unit().SetExcelCell(1, 3, edtLife->text());
    Unit().SetExcelCell(1, 4, edtMonthNumber->text());
    Unit().SetExcelCell(1, 5, kDepreciationFormula);
    showDepreciation();
    // Set only now that E1 holds the formula: the calculated field of the Cars table writes a
    // record into A1 to D1 and takes its result from E1.
    Unit().CalcFieldsOn = true;
    if (btnShowCars)
        btnShowCars->setEnabled(true);
}

void TForm1::showDepreciation() {
    const QString cell = Unit().ReadExcelCell(1, 5);
    // With the box ticked, a text in E1 makes StrToFloat throw before the label is touched, so the
    // last figure stays.
    const QString figure =
        cbLocalFormat->isChecked() ? automation::FloatToStrFixed(automation::StrToFloat(cell), 8, 2) : cell;
    lblCarDep->setText(QStringLiteral("Car Depreciation = ") + figure);
    lblCarDep->adjustSize();
}

void TForm1::edtCarPriceChange() {
    // Bound from the start, so it runs on keystrokes before any page has kept a worksheet: nothing to do.
    if (!Unit().XLSheet)
        return;
    // All four cells are rewritten whichever box changed, because the sum boxes of another page
    // may have overwritten A1 and B1 on the shared sheet. E1 is not written here: the figure
    // depends on the formula that btnDDBClick put there.
    Unit().SetExcelCell(1, 1, edtCarPrice->text());
    Unit().SetExcelCell(1, 2, edtSalvagePrice->text());
    Unit().SetExcelCell(1, 3, edtLife->text());
    Unit().SetExcelCell(1, 4, edtMonthNumber->text());
    showDepreciation();
}

void TForm1::cbLocalFormatClick() {
    if (Unit().XLLoaded)
        edtCarPriceChange();
}

void TForm1::btnFormattingClick() {
    if (!Unit().XLSheet)
        throw automation::Error(
            QStringLiteral("There is no worksheet to format yet: press \u201CExcel Does Depreciation\u201D first."));
    // The format changes what the spreadsheet shows in E1, not the value behind it, so lblCarDep
    // needs no refresh.
    Unit().XLSheet->Range(QStringLiteral("E1"), QStringLiteral("E1")).SetNumberFormat(QStringLiteral("0.00"));
}

} // namespace brannock
