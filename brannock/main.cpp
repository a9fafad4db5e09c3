// Brannock: drives a live spreadsheet application through automation.
#include "brannock/Ole_1.h"
#include "common/automation/SessionSettings.h"
#include "widgets/Application.h"
#include "widgets/CommandLine.h"
#include "widgets/QuitOnSignals.h"

int main(int argc, char** argv) {
    const QString name = QStringLiteral("Brannock");
    const QString description = QStringLiteral("Drives a live spreadsheet application through automation.");
    // Works on the raw arguments, before the application object exists.
    widgets::answerInformationOptions(argc, argv, name, description);
    widgets::Application app(argc, argv);
    widgets::acceptStandardOptions(name, description);
    widgets::quitOnTerminationSignals();
    // Declared after app, so the window is destroyed first, while the application object its
    // widgets need still exists.
    brannock::TForm1 window(automation::sessionOptionsForPlatform());
    window.showMaximized();
    return app.exec();
}
