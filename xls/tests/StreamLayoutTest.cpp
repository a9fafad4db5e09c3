// The workbook stream taken where it lies in the file's bytes, and copied out whenever its sectors do not
// follow one another: both give the stream that was written.

#include "xls/StreamLayout.h"

#include "BiffFixture.h"
#include "testsupport/TestPaths.h"
#include "xls/Workbook.h"

#include <QFile>
#include <gtest/gtest.h>
#include <utility>

namespace {

using xls::test::BiffBuilder;
using xls::test::Bytes;
using xls::test::recordBytes;

uint32_t le32(const QByteArray& b, qsizetype at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
void setLe32(QByteArray& b, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(uint8_t(v >> (8 * i)));
}

// A one-sheet workbook stream with `cells` numbers in column A.
QByteArray workbookStream(int cells) {
    BiffBuilder w;
    w.bof(0x0005);
    const uint32_t sheetRecord = w.boundSheet(QStringLiteral("Sheet1"));
    w.eof();
    w.patch32(sheetRecord + 4, w.offset());
    w.bof(0x0010);
    for (int row = 0; row < cells; ++row)
        w.stream().append(
            recordBytes(0x0203, Bytes().u16(unsigned(row)).u16(0).u16(0).f64(row * 0.5).data()));
    w.eof();
    return w.stream();
}

// The file with the stream's second and third sectors swapped and its chain linked around them, as a
// writer that did not write the stream in one go leaves it. 512-byte sectors, allocation table in the header.
QByteArray fragmented(QByteArray file, qsizetype streamOffset) {
    const uint32_t first = uint32_t(streamOffset / 512 - 1);
    const auto entryOf = [&](uint32_t sector) {
        return (qsizetype(le32(file, 76 + 4 * qsizetype(sector / 128))) + 1) * 512 +
               4 * qsizetype(sector % 128);
    };
    const uint32_t a = first + 1, b = first + 2;
    const QByteArray sectorA = file.mid((qsizetype(a) + 1) * 512, 512);
    file.replace((qsizetype(a) + 1) * 512, 512, file.mid((qsizetype(b) + 1) * 512, 512));
    file.replace((qsizetype(b) + 1) * 512, 512, sectorA);
    setLe32(file, entryOf(first), b);
    setLe32(file, entryOf(b), a);
    setLe32(file, entryOf(a), first + 3);
    return file;
}

} // namespace

TEST(StreamLayout, TheStreamIsTakenInPlaceOrCopiedWhenFragmented) {
    testsupport::ScratchDir dir;
    // A small file is read from memory, a large one (past a megabyte) from the file.
    for (const int cells : {400, 60000}) {
        SCOPED_TRACE(cells);
        const QByteArray stream = workbookStream(cells);
        const QByteArray file = xls::test::compoundFile(stream);
        const std::optional<qsizetype> at =
            xls::detail::contiguousStreamOffset(file, "workbook", uint64_t(stream.size()));
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(file.mid(*at, stream.size()), stream);
        // Another size or name is not that stream.
        EXPECT_FALSE(xls::detail::contiguousStreamOffset(file, "Workbook", uint64_t(stream.size()) + 1));
        EXPECT_FALSE(xls::detail::contiguousStreamOffset(file, "Book", uint64_t(stream.size())));
        // Cut short, the stream is not all there.
        EXPECT_FALSE(xls::detail::contiguousStreamOffset(file.left(*at + stream.size() - 1), "Workbook",
                                                         uint64_t(stream.size())));

        const QByteArray moved = fragmented(file, *at);
        EXPECT_FALSE(xls::detail::contiguousStreamOffset(moved, "Workbook", uint64_t(stream.size())));
        for (const auto& [name, bytes] : {std::pair{"whole.xls", file}, std::pair{"moved.xls", moved}}) {
            SCOPED_TRACE(name);
            QFile out(dir.file(QString::fromLatin1(name)));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            out.close();
            const xls::Workbook book = xls::Workbook::open(out.fileName());
            EXPECT_EQ(book.records().bytes(), stream);
            const book::Sheet& sheet = book.sheet(0);
            ASSERT_EQ(sheet.rowCount(), cells);
            EXPECT_EQ(sheet.cell(cells - 1, 0).number(), (cells - 1) * 0.5);
            EXPECT_EQ(xls::Workbook::openMemory(bytes, out.fileName()).records().bytes(), stream);
        }
    }
}
