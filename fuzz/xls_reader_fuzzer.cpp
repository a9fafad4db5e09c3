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
        // As a statement reads a sheet: some columns kept, one more named by the header, the others counted.
        const xls::Workbook partly = xls::Workbook::openMemory(bytes, QStringLiteral("fuzz-input.xls"));
        for (int i = 0; i < partly.sheetCount(); ++i) {
            book::ColumnChoice choice = book::ColumnChoice::only({1});
            choice.byFirstRow = [](const std::vector<book::Cell>& firstRow) {
                return firstRow.empty() ? std::vector<int>{} : std::vector<int>{firstRow.back().col()};
            };
            try {
                const book::Sheet& sheet = partly.sheet(i, choice);
                for (const book::Cell& cell : sheet.cells())
                    sum += cell.number() + cell.text().size();
                for (int c = 0; c < sheet.colCount(); ++c)
                    if (const book::ColumnStats* stats = sheet.columnStats(c))
                        sum += stats->longestText + double(stats->numbers.size());
            } catch (const book::Error&) {
            }
        }
        (void)sum;
    } catch (const book::Error&) {
        // refused cleanly
    }
    return 0;
}
