// libFuzzer entry: any bytes, read as an Open XML package, must give a workbook or one of our exceptions.

#include "book/Error.h"
#include "xlsx/Workbook.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // Smaller bounds than a user's, so that an input may reach them within the run's memory limit.
    xlsx::PackageLimits limits;
    limits.wholePartBytes = 16 << 20;
    limits.streamedPartBytes = 64 << 20;
    try {
        const xlsx::Workbook book = xlsx::Workbook::openMemory(bytes, QStringLiteral("fuzz-input.xlsx"), limits);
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
                    (void)book.fontWeight(cell.xfIndex());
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
