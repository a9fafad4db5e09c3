// ole-object: writes the invoice worksheet object that Brannock's "Container" page holds.
//   ole-object OUTPUT        (cmake --build build --target brannock_object writes brannock/objects/)

#include "tools/ole-object/InvoiceSheet.h"
#include "tools/ole-object/SheetPicture.h"
#include "tools/ole-object/WorksheetObject.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    // Drawing needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "Usage: ole-object OUTPUT\nWrites the invoice worksheet object of Brannock's "
                             "\u201CContainer\u201D page to OUTPUT.\n");
        return 2;
    }
    try {
        QTemporaryDir scratch;
        if (!scratch.isValid())
            throw std::runtime_error("No temporary folder can be made for the workbook.");
        const QString xlsPath = scratch.filePath(QStringLiteral("invoice.xls"));
        oleobject::buildInvoiceWorkbook().save(xlsPath);
        // The picture is drawn from the workbook as a reader finds it, not from what was meant to go in.
        const xls::Workbook workbook = xls::Workbook::open(xlsPath);
        oleobject::WorksheetObject object;
        object.picture = oleobject::drawSheet(workbook, 0, oleobject::invoiceLook());
        object.workbookStream = oleobject::readWorkbookStream(xlsPath);
        object.title = QStringLiteral("Sales Invoice");
        oleobject::writeWorksheetObject(args[1], object);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ole-object: %s\n", e.what());
        return 1;
    }
    return 0;
}
