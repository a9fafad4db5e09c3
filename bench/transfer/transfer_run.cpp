// Runs the real weekly transfer headless: Quillet's window on the offscreen platform, the folder given on the
// command line, "Open SQL Table" then "Read Workbooks". Prints the rows sent; exits 1 with the error otherwise.
#include "dataset/SqlTable.h"
#include "quillet/ADO_1.h"
#include "testsupport/ScriptedDialogs.h"
#include "widgets/Application.h"
#include "widgets/FolderControls.h"

#include <QPushButton>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    widgets::Application app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: transfer_run FOLDER\n");
        return 2;
    }
    testsupport::ScriptedDialogs dialogs;
    QString failure;
    quillet::TfrmConnectingToExcelwithADO window;
    app.setExceptionHandler([&](const std::exception& e) { failure = QString::fromUtf8(e.what()); });
    window.DirectoryListBox1->setDirectory(QString::fromLocal8Bit(argv[1]));
    try { // a click from here is a direct call: errors come back here rather than through the event loop
        window.btnOpenSQL->click();
        window.btnReadAllBooks->click();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty() || !dialogs.messages().isEmpty() || !dialogs.errors().isEmpty()) {
        std::fprintf(stderr, "transfer failed: %s\n",
                     qPrintable(failure + dialogs.messages().join(u' ') + dialogs.errors().join(u' ')));
        return 1;
    }
    std::printf("%d rows\n", window.Sales_AnalysisTB->recordCount());
    return 0;
}
