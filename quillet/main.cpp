// Quillet: reads Excel 97-2003 workbooks as a data source.
#include "quillet/ADO_1.h"
#include "widgets/Application.h"

int main(int argc, char** argv) {
    widgets::Application app(argc, argv);
    quillet::TfrmConnectingToExcelwithADO window;
    window.showMaximized();
    return app.exec();
}
