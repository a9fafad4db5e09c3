// Tamsin: the minimal automation window.
#include "common/automation/SessionSettings.h"
#include "tamsin/Ole_1.h"
#include "widgets/Application.h"
#include "widgets/CommandLine.h"
#include "widgets/QuitOnSignals.h"

int main(int argc, char** argv) {
    const QString name = QStringLiteral("Tamsin");
    const QString description = QStringLiteral("The minimal automation window: connect to the spreadsheet "
                                               "application, write a cell, let it add two numbers.");
    // Runs on the raw arguments, before the application object is built from them.
    widgets::answerInformationOptions(argc, argv, name, description);
    widgets::Application app(argc, argv);
    widgets::acceptStandardOptions(name, description);
    widgets::quitOnTerminationSignals();
    // Declared after app so that it is destroyed first; a widget must not outlive the application
    // object.
    tamsin::TForm1 form(automation::sessionOptionsForPlatform());
    form.show();
    return app.exec();
}
