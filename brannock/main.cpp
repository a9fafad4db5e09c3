// Brannock: drives a live spreadsheet application through automation.
#include "brannock/Ole_1.h"
#include "common/automation/SessionSettings.h"
#include "widgets/Application.h"
#include "widgets/CommandLine.h"

int main(int argc, char** argv) {
    widgets::Application app(argc, argv);
    widgets::acceptStandardOptions(
        QStringLiteral("Brannock"),
        QStringLiteral("Drives a live spreadsheet application through automation."));
    brannock::TForm1 window(automation::sessionOptionsForPlatform());
    window.showMaximized();
    return app.exec();
}
