// Quillet: reads Excel 97-2003 workbooks as a data source.
#include "quillet/ADO_1.h"
#include "widgets/Application.h"
#include "widgets/CommandLine.h"

int main(int argc, char** argv) {
    widgets::Application app(argc, argv);
    widgets::acceptStandardOptions(QStringLiteral("Quillet"),
                                   QStringLiteral("Reads Excel 97-2003 workbooks as a data source: tables, fields, "
                                                  "SQL, row editing, and the weekly sales transfer."));
    quillet::TfrmConnectingToExcelwithADO window;
    window.showMaximized();
    return app.exec();
}
