// The Open XML writer's save of one cell on a large sheet, without the reader (which bounds the grid it
// reads): the sheet streams from the workbook into a new package as WorkbookEditor::save does it, beside the
// floor of that work, inflating the sheet part and deflating it again (zlib level 6, as the writer does).
//
//   xlsx_sheet_save save BOOK.xlsx OUT.xlsx ROW COL VALUE   (0-based row and column)
//   xlsx_sheet_save floor BOOK.xlsx
//
// Each prints its seconds; /usr/bin/time -v gives the peak memory of the process.

#include "xlsx/Package.h"
#include "xlsx/writer/PackageWriter.h"
#include "xlsx/writer/PartChanges.h"
#include "xlsx/writer/SheetCells.h"
#include "xlsx/writer/StagedParts.h"

#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <zlib.h>

namespace {

const std::string kPart = "xl/worksheets/sheet1.xml";

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int save(const QString& book, const char* out, int row, int col, double value) {
    const xlsx::Package package = xlsx::Package::open(book);
    xlsx::writer::CellWrites writes;
    writes[row][col] = {xlsx::writer::CellWrite::Kind::Number, value, 0, {}};
    const xlsx::writer::SheetContext context{book, QStringLiteral("Sheet1"), kPart, [](uint32_t s) { return s; }};
    xlsx::writer::SheetResult result;
    xlsx::writer::StagedParts staged(book);
    staged.add(kPart, [&](const xlsx::writer::ByteSink& sink) {
        xlsx::writer::SheetWriter sheet(writes, context, sink);
        package.stream(kPart, [&sheet](const char* data, size_t size) { sheet.feed(data, size); });
        result = sheet.finish();
    });
    staged.make();
    xlsx::writer::PartChanges changes(package);
    changes.replaceStaged(kPart, staged.archive(), staged.index(kPart));
    FILE* file = std::fopen(out, "w+b");
    if (!file)
        return 1;
    xlsx::writer::writePackage(package, changes, file);
    return std::fclose(file) == 0 ? 0 : 1;
}

int floor(const QString& book) {
    const xlsx::Package package = xlsx::Package::open(book);
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return 1;
    std::vector<unsigned char> out(256 * 1024);
    uint64_t in = 0, deflated = 0;
    auto pump = [&](int flush) {
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            deflated += out.size() - z.avail_out;
        } while (z.avail_out == 0);
    };
    package.stream(kPart, [&](const char* data, size_t size) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = uInt(size);
        in += size;
        pump(Z_NO_FLUSH);
    });
    pump(Z_FINISH);
    deflateEnd(&z);
    std::printf("part %llu bytes, deflated to %llu\n", static_cast<unsigned long long>(in), static_cast<unsigned long long>(deflated));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    int status = 2;
    if (argc == 7 && std::string(argv[1]) == "save")
        status = save(QString::fromLocal8Bit(argv[2]), argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                      std::atof(argv[6]));
    else if (argc == 3 && std::string(argv[1]) == "floor")
        status = floor(QString::fromLocal8Bit(argv[2]));
    else
        std::fprintf(stderr, "usage: xlsx_sheet_save save BOOK OUT ROW COL VALUE | floor BOOK\n");
    if (status == 0)
        std::printf("%.3f s\n", seconds(start));
    return status;
}
