// Quillet: reads Excel 97-2003 and Open XML workbooks as a data source.
#include "files/TemporaryFiles.h"
#include "quillet/ADO_1.h"
#include "widgets/Application.h"
#include "widgets/CommandLine.h"

int main(int argc, char** argv) {
    const QString name = QStringLiteral("Quillet");
    const QString description =
        QStringLiteral("Reads Excel 97-2003 (.xls) and Open XML (.xlsx, .xlsm) workbooks as a data source: tables, "
                       "fields, SQL, row editing, and the weekly sales transfer.");
    widgets::answerInformationOptions(argc, argv, name, description);
    widgets::Application app(argc, argv);
    widgets::acceptStandardOptions(name, description);
    // Ended by a signal during a post's save, the half-written file beside the workbook goes with us.
    files::removeTemporaryFilesOnSignals();
    quillet::TfrmConnectingToExcelwithADO window;
    window.showMaximized();
    return app.exec();
}
