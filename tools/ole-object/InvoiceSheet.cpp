/*
 * Builds an invoice template of three sheets with only the first filled in: headings, blank styled
 * cells for the user's entries, and formulas that carry line totals down to a total with VAT. The
 * column widths come from invoiceLook(), which also lists the bold cells separately from the
 * styles set here, so a change to one must be matched in the other.
 */
#include "tools/ole-object/InvoiceSheet.h"

namespace oleobject {
namespace {

// Column indexes count from 0, with column A left empty as a margin.
constexpr int B = 1, C = 2, D = 3, E = 4;

// One letter only, so col must stay within 0 to 25.
QString cell(int col, int row) { // "C6" from 0-based indexes
    return QChar(u'A' + col) + QString::number(row + 1);
}

} // namespace

SheetLook invoiceLook() {
    SheetLook look;
    look.columnWidths = {3, 28, 10, 14, 14};
    look.rows = 20;
    // Positions are row, then column, both from 0: {0, B} is cell B1.
    look.title = {0, B};
    for (int col : {B, C, D, E})
        look.bold.insert({4, col});
    look.bold.insert({16, B});
    look.bold.insert({19, D});
    look.bold.insert({19, E});
    return look;
}

xls::WorkbookBuilder buildInvoiceWorkbook() {
    xls::WorkbookBuilder b;
    const int s = b.addSheet(QStringLiteral("Sheet1"));
    b.addSheet(QStringLiteral("Sheet2"));
    b.addSheet(QStringLiteral("Sheet3"));
    const SheetLook look = invoiceLook();
    for (size_t col = 0; col < look.columnWidths.size(); ++col)
        b.setColumnWidth(s, int(col), int(col), look.columnWidths[col]);

    const uint16_t title = b.addStyle({QStringLiteral("General"), true, 12}); // fits the row
    const uint16_t heading = b.addStyle({QStringLiteral("General"), true, 10});
    const uint16_t invoiceNo = b.addStyle({QStringLiteral("00000"), false, 10});
    const uint16_t date = b.addStyle({QStringLiteral("dd/mm/yyyy"), false, 10});
    const uint16_t money = b.addStyle({QStringLiteral("#,##0.00"), false, 10});
    const uint16_t total = b.addStyle({QStringLiteral("#,##0.00"), true, 10});

    b.setText(s, 0, B, QStringLiteral("Sales Invoice"), title);
    b.setText(s, 2, B, QStringLiteral("Invoice No"));
    // A blank cell carries its number format, so a value typed there later shows in it.
    b.setBlank(s, 2, C, invoiceNo);
    b.setText(s, 2, D, QStringLiteral("Invoice Date"));
    b.setBlank(s, 2, E, date);
    b.setText(s, 4, B, QStringLiteral("Item Details"), heading);
    b.setText(s, 4, C, QStringLiteral("Qty"), heading);
    b.setText(s, 4, D, QStringLiteral("Cost Each"), heading);
    b.setText(s, 4, E, QStringLiteral("Line Total"), heading);
    for (int r = kFirstItemRow; r <= kLastItemRow; ++r) {
        b.setBlank(s, r, D, money);
        // An empty text, not 0, while the row names no item.
        b.setFormula(s, r, E,
                     QStringLiteral("=IF(%1<>\"\",%2*%3,\"\")").arg(cell(B, r), cell(C, r), cell(D, r)),
                     QString(), money);
    }
    b.setText(s, 16, B, QStringLiteral("Item Totals"), heading);
    // Index 16 is sheet row 17. SUM skips the empty texts of unused item rows, so an unfilled
    // invoice totals 0, the result stored with the formula.
    b.setFormula(s, 16, E, QStringLiteral("=SUM(E6:E16)"), 0.0, money);
    b.setText(s, 17, D, QStringLiteral("VAT @ 17.5%"));
    b.setFormula(s, 17, E, QStringLiteral("=E17*0.175"), 0.0, money);
    b.setText(s, 19, D, QStringLiteral("Total inc VAT"), heading);
    // Items of 100.00 in E17 give 17.50 VAT in E18 and 117.50 here in E20.
    b.setFormula(s, 19, E, QStringLiteral("=SUM(E17:E18)"), 0.0, total);
    return b;
}

} // namespace oleobject
