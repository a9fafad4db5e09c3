// libFuzzer entry: any bytes, read as an .xls file, must give a workbook or one of our exceptions.

#include "xls/Workbook.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const xls::Workbook book = xls::Workbook::openMemory(bytes, QStringLiteral("fuzz-input.xls"));
        double sum = 0;
        for (const book::DefinedName& name : book.names())
            sum += name.name.size() + name.formulaText.size();
        for (int i = 0; i < book.sheetCount(); ++i) {
            try {
                const book::Sheet& sheet = book.sheet(i);
                for (const book::Cell& cell : sheet.cells()) {
                    sum += cell.number() + cell.text().size();
                    (void)book.numberStyle(cell);
                    (void)book.formatString(cell.xfIndex());
                }
                (void)sheet.cell(sheet.rowCount() - 1, sheet.colCount() - 1);
            } catch (const book::Error&) {
                // a damaged sheet leaves the others readable
            }
        }
        (void)sum;
    } catch (const book::Error&) {
        // refused cleanly
    }
    return 0;
}
