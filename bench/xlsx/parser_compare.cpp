// Weighs the libraries the Open XML reader stands on, on one worksheet part of a package: inflating it alone
// (libzip), then inflating and parsing it with expat and with QXmlStreamReader (elements counted, nothing
// kept), then our whole sheet read (xlsx::Workbook::sheet). Prints milliseconds of each.
// Usage: xlsx_parser_compare BOOK.xlsx [PART]   (PART defaults to xl/worksheets/sheet1.xml)

#include "xlsx/Package.h"
#include "xlsx/Workbook.h"
#include "xlsx/XmlParser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QXmlStreamReader>

#include <cstdio>
#include <string>

namespace {

class Counter : public xlsx::XmlHandler {
public:
    void startElement(std::string_view, const char**) override { ++elements; }
    void endElement(std::string_view) override {}
    long elements = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BOOK.xlsx [PART]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const std::string part = argc > 2 ? argv[2] : "xl/worksheets/sheet1.xml";
    QElapsedTimer timer;

    const xlsx::Package package = xlsx::Package::open(path);
    timer.start();
    size_t bytes = 0;
    package.stream(part, [&](const char*, size_t n) { bytes += n; });
    std::printf("inflate only (libzip)           %8lld ms  %zu bytes\n", timer.elapsed(), bytes);

    timer.restart();
    Counter counter;
    xlsx::XmlParser parser(counter, path, part);
    package.stream(part, [&](const char* data, size_t n) { parser.feed(data, n); });
    parser.finish();
    std::printf("inflate + expat                 %8lld ms  %ld elements\n", timer.elapsed(), counter.elements);

    timer.restart();
    QXmlStreamReader reader;
    long elements = 0;
    package.stream(part, [&](const char* data, size_t n) {
        reader.addData(QByteArray::fromRawData(data, qsizetype(n)));
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::StartElement)
                ++elements;
            else if (token == QXmlStreamReader::Invalid)
                break;
        }
    });
    std::printf("inflate + QXmlStreamReader      %8lld ms  %ld elements\n", timer.elapsed(), elements);

    timer.restart();
    const xlsx::Workbook book = xlsx::Workbook::open(path);
    const book::Sheet& sheet = book.sheet(0);
    double sum = 0;
    for (int r = 1; r < sheet.rowCount(); ++r)
        sum += sheet.cell(r, 0).number();
    std::printf("xlsx::Workbook open + sheet(0)  %8lld ms  %zu cells, SUM(F01) %.2f\n", timer.elapsed(),
                sheet.cellCount(), sum);
    return 0;
}
