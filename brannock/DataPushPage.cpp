// "Push data into Excel": write the edit box into A1, show the application, let go of it.
#include "brannock/Ole_1.h"
#include "brannock/Placement.h"

#include <QLineEdit>
#include <QPushButton>

namespace brannock {

// Only Button4 has a handler of its own here; showing and unloading go to handlers shared with
// other pages. The edit box has no change handler, so its text reaches the sheet on a click and
// not while typing.
void TForm1::buildDataPushPage(QWidget* page) {
    Button4 = place(new QPushButton(QStringLiteral("Add to cell A1"), page), "Button4", 16, 20, 145, 41);
    edtAddToA1 = place(new QLineEdit(QStringLiteral("Developers Meeting 13th March 2007"), page),
                       "edtAddToA1", 180, 32, 213, 21);
    Button3 = place(new QPushButton(QStringLiteral("Show Excel"), page), "Button3", 16, 72, 145, 41);
    Button6 =
        place(new QPushButton(QStringLiteral("Unload Excel Connection"), page), "Button6", 16, 128, 145, 41);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::btnUnloadExcelClick);
}

void TForm1::Button4Click() {
    // When loading fails there is no sheet to write to, so the click ends here.
    if (!Unit().LoadExcel())
        return;
    Unit().CreateSheet(1, QStringLiteral("Test Sheet"));
    Unit().SetExcelCell(1, 1, edtAddToA1->text());
}

} // namespace brannock
