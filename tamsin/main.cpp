// Tamsin: the minimal automation window.
#include "common/automation/SessionSettings.h"
#include "tamsin/Ole_1.h"
#include "widgets/Application.h"
#include "widgets/CommandLine.h"

int main(int argc, char** argv) {
    widgets::Application app(argc, argv);
    widgets::acceptStandardOptions(QStringLiteral("Tamsin"),
                                   QStringLiteral("The minimal automation window: connect to the spreadsheet "
                                                  "application, write a cell, let it add two numbers."));
    tamsin::TForm1 form(automation::sessionOptionsForPlatform());
    form.show();
    return app.exec();
}
