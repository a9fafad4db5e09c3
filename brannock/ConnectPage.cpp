// "Connect To Excel": start a private spreadsheet application, and let go of it.
#include "brannock/Ole_1.h"
#include "brannock/Placement.h"
#include "widgets/Dialogs.h"

#include <QPushButton>

namespace brannock {

void TForm1::buildConnectPage(QWidget* page) {
    btnConnect =
        place(new QPushButton(QStringLiteral("Connect to Excel"), page), "btnConnect", 16, 20, 145, 41);
    Button1 = place(new QPushButton(QStringLiteral("Unload Excel"), page), "Button1", 16, 124, 145, 41);
    // Unloading shares its handler with the buttons of two other pages; only connecting is handled
    // here.
    connect(btnConnect, &QPushButton::clicked, this, &TForm1::btnConnectClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::btnUnloadExcelClick);
}

void TForm1::btnConnectClick() {
    try {
        XLApp().Connect();
        // Raised only once Connect has returned. No workbook is opened here, which is why
        // btnDDBClick tests XLBook as well as this flag.
        Unit().XLLoaded = true;
        widgets::Dialogs::current().message(QStringLiteral("Excel up and running"));
    } catch (const std::exception& e) {
        // A failed attempt also clears a flag left true by an earlier connection.
        Unit().XLLoaded = false;
        widgets::Dialogs::current().message(
            QStringLiteral("Trying to connect to Excel raised the following error : ") +
            QString::fromUtf8(e.what()));
    }
}

} // namespace brannock
