/*
 * Lays out a fixed window whose buttons drive the spreadsheet application through one connection,
 * xlApp_, and the worksheet operations of unit_ built on it. The two writing handlers follow the
 * same order: LoadExcel, CreateSheet, then cell(), which needs the worksheet to be set. Button2
 * lets go of the application when it has written, while Button3 stays connected with its sums on
 * the sheet until Button4 hands over. Building the window connects to nothing.
 */
#include "tamsin/Ole_1.h"

#include "common/automation/Errors.h"
#include "common/automation/VariantText.h"
#include "widgets/Dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tamsin {

namespace {

// The parent owns the button and deletes it; place is in the parent's coordinates, as no layout is
// used.
QPushButton* button(QWidget* parent, const QString& caption, const QRect& place) {
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(place);
    return b;
}

QLineEdit* edit(QWidget* parent, const QString& text, const QRect& place) {
    auto* e = new QLineEdit(text, parent);
    e->setGeometry(place);
    return e;
}

} // namespace

// The callback looks up the current dialogs at each message, not once here, so dialogs put in
// place later still receive it.
TForm1::TForm1(const calc::SessionOptions& options, QWidget* parent)
    : QWidget(parent)
    , unit_(xlApp_, automation::Variation::Tamsin,
            [](const QString& text) { widgets::Dialogs::current().message(text); }) {
    // These settings must be in place before a handler can make the first connection.
    xlApp_.AutoConnect = false;
    xlApp_.AutoQuit = false;
    xlApp_.ConnectKind = calc::ConnectKind::ckRunningOrNew;
    xlApp_.Options = options;

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Connecting to Excel with Automation"));
    setGeometry(454, 204, 870, 640);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    // Created in tab order.
    Button1 = button(this, QStringLiteral("Connect to Excel"), {40, 72, 145, 41});
    Button2 = button(this, QStringLiteral("Add to cell A1"), {40, 136, 145, 41});
    Edit1 = edit(this, QStringLiteral("Developers Meeting 13th March 2007"), {212, 144, 213, 21});
    Button3 = button(this, QStringLiteral("Excel Does Sums"), {40, 200, 145, 41});
    Edit2 = edit(this, QStringLiteral("Edit2"), {212, 212, 80, 21});
    Edit3 = edit(this, QStringLiteral("Edit3"), {320, 212, 80, 21});
    Button4 = button(this, QStringLiteral("Button4"), {516, 208, 75, 25});
    // The labels come after all the controls: even a widget that takes no focus has a place in the
    // focus chain and would stand between two neighbours there.
    Label1 = new QLabel(QStringLiteral("+"), this);
    Label1->move(300, 216);
    lblSum = new QLabel(QStringLiteral("= "), this);
    lblSum->move(408, 216);
    // adjustSize() respects this minimum, so the label never shrinks below 100 pixels after a sum.
    lblSum->setMinimumWidth(100);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button3->setObjectName(QStringLiteral("Button3"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Button4->setObjectName(QStringLiteral("Button4"));
    Label1->setObjectName(QStringLiteral("Label1"));
    lblSum->setObjectName(QStringLiteral("lblSum"));

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(Button4); });
}

TForm1::~TForm1() = default;

// Row and column count from 1, so cell(1, 1) is A1. With no worksheet set it throws instead of
// dereferencing nothing.
calc::Range TForm1::cell(int32_t row, int32_t column) {
    if (!unit_.XLSheet)
        throw automation::Error(automation::kNoWorksheet);
    return unit_.XLSheet->Cells().Item(row, column);
}

void TForm1::Button1Click(QObject* /*sender*/) {
    xlApp_.Connect();
    // Reached only when Connect returns without throwing.
    widgets::Dialogs::current().message(QStringLiteral("Excel installed and working"));
}

void TForm1::Button2Click(QObject* /*sender*/) {
    // LoadExcel has already reported its failure through the callback given to unit_, so the
    // handler just stops.
    if (!unit_.LoadExcel())
        return;
    unit_.CreateSheet(1, QStringLiteral("Test Sheet"));
    unit_.XLRow = 1;
    // The text goes in as if typed: "=2*21" becomes a formula with the value 42.
    cell(unit_.XLRow, 1).Put(QStringLiteral("value2"), calc::Variant(Edit1->text()));
    unit_.UnLoadExcel();
}

void TForm1::Button3Click(QObject* /*sender*/) {
    if (!unit_.LoadExcel())
        return;
    unit_.CreateSheet(1, QStringLiteral("Test Sheet"));
    unit_.XLRow = 1;
    cell(unit_.XLRow, 1).Put(QStringLiteral("value2"), calc::Variant(Edit2->text()));
    cell(unit_.XLRow, 2).Put(QStringLiteral("value2"), calc::Variant(Edit3->text()));
    // Texts 20 and 30 in A1 and B1 give 50. The initial "Edit2" and "Edit3" stay text, which the
    // sum skips, giving 0.
    cell(unit_.XLRow, 3).Put(QStringLiteral("value2"), calc::Variant(QStringLiteral("=sum(A1:B1)")));
    // Reading value2 back gives the calculated result, not the formula; it replaces the whole
    // label, "= " included.
    lblSum->setText(automation::variantToText(cell(unit_.XLRow, 3).Get(QStringLiteral("value2"))));
    lblSum->adjustSize();
}

void TForm1::Button4Click(QObject* /*sender*/) {
    // Works without an earlier connection too: it then connects, shows the application and lets
    // go.
    unit_.UnLoadExcel();
}

} // namespace tamsin
