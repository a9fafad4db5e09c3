// Targeted tests of the .xls reader on small hand-built workbooks: faults and layouts the corpus does
// not show on its own.

#include "BiffFixture.h"
#include "testsupport/TestPaths.h"
#include "xls/Workbook.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using xls::test::BiffBuilder;
using xls::test::Bytes;
using xls::test::minimalWorkbook;
using xls::test::recordBytes;

// Stands in for a file path when a workbook is opened from memory; no such file is read, but error
// messages must contain it.
const QString kPath = QStringLiteral("fixture.xls");

// The six bytes that open a cell record: row and column, both counted from 0, and the XF index.
QByteArray cellHeader(unsigned row, unsigned col, unsigned xf) {
    Bytes b;
    b.u16(row).u16(col).u16(xf);
    return b.data();
}
QByteArray number(unsigned row, unsigned col, double v, unsigned xf = 0) {
    return recordBytes(0x0203, Bytes().raw(cellHeader(row, col, xf)).f64(v).data());
}
QByteArray labelSst(unsigned row, unsigned col, uint32_t index) {
    return recordBytes(0x00FD, Bytes().raw(cellHeader(row, col, 0)).u32(index).data());
}
// `result8` must be exactly eight bytes, either a double or what specialResult returns. The
// formula itself is the same =1 in each record, so a test that expects 2.5 or a text proves that
// the stored result is read and nothing is calculated.
QByteArray formulaResult(unsigned row, unsigned col, const QByteArray& result8) {
    Bytes b;
    b.raw(cellHeader(row, col, 0)).raw(result8).u16(0).u32(0).u16(3).u8(0x1E).u16(1); // =1
    return recordBytes(0x0006, b.data());
}
// A FORMULA result that is no number: 0xFFFF in the last two bytes marks it, the first byte gives
// the kind (0 text, 1 boolean, 2 error, 3 empty text) and the third the boolean or error code. The
// text of kind 0 is not here but in a STRING record that follows.
QByteArray specialResult(unsigned type, unsigned value) {
    return Bytes().u8(type).u8(0).u8(value).u8(0).u8(0).u8(0).u16(0xFFFF).data();
}
// The zero byte after the length says one byte a character, so `text` must be Latin-1 for the
// count to be right.
QByteArray label(unsigned row, unsigned col, const char* text) {
    return recordBytes(
        0x0204, Bytes().raw(cellHeader(row, col, 0)).u16(unsigned(qstrlen(text))).u8(0).latin1(text).data());
}
// The last byte decides how `value` is read: 1 makes it an error code, 0 a boolean.
QByteArray boolErr(unsigned row, unsigned col, unsigned value, bool error) {
    return recordBytes(0x0205, Bytes().raw(cellHeader(row, col, 0)).u8(value).u8(error ? 1 : 0).data());
}
// Belongs straight after a formulaResult of kind 0, whose text it carries.
QByteArray stringRecord(const char* text) {
    return recordBytes(0x0207, Bytes().u16(unsigned(qstrlen(text))).u8(0).latin1(text).data());
}

// Runs `f` and returns the message of the E it throws. Another standard exception, or none, gives
// a text of its own instead of a failure here, so the caller's check for an expected phrase fails
// and prints what really happened. An exception type derived from E is accepted too.
template <typename E>
QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("wrong exception: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no exception");
}

TEST(XlsReader, SstStringsCrossContinueRecordsWithWidthSwitch) {
    // String 0 starts compressed in SST and goes on as UTF-16 in the first CONTINUE (fresh flags byte);
    // string 1 ends exactly at the end of that CONTINUE; string 2's header opens the next CONTINUE
    // with no flags byte in front.
    Bytes sst;
    // Three references and three strings. String 0 announces six characters, and that count covers
    // both parts: three here at one byte each, three in the CONTINUE at two bytes each.
    sst.u32(3).u32(3).u16(6).u8(0x00).latin1("abc");
    Bytes continue1;
    // The leading 0x01 applies only to the rest of string 0. A reader that kept the old width
    // would take the UTF-16 bytes as single characters and lose its place for string 1.
    continue1.u8(0x01).utf16(QStringLiteral("d\u00E9f")).u16(2).u8(0x00).latin1("xy");
    Bytes continue2;
    continue2.u16(3).u8(0x01).utf16(QStringLiteral("\u20ACab"));
    const QByteArray globals = recordBytes(0x00FC, sst.data()) + recordBytes(0x003C, continue1.data()) +
                               recordBytes(0x003C, continue2.data());
    const QByteArray cells = labelSst(0, 0, 0) + labelSst(1, 0, 1) + labelSst(2, 0, 2);
    const auto book = xls::Workbook::openMemory(minimalWorkbook(globals, cells), kPath);
    const book::Sheet& sheet = book.sheet(0);
    EXPECT_EQ(sheet.cell(0, 0).text(), QStringLiteral("abcd\u00E9f"));
    EXPECT_EQ(sheet.cell(1, 0).text(), QStringLiteral("xy"));
    EXPECT_EQ(sheet.cell(2, 0).text(), QStringLiteral("\u20ACab"));
}

TEST(XlsReader, RichAndPhoneticSstStringsSkipTheirExtraBlocks) {
    Bytes sst;
    sst.u32(2).u32(2);
    // The flags 0x08 and 0x04 add a run count of 1 and a phonetic size of 3 before the text.
    // Behind the text lie one four-byte run and three phonetic bytes; unless exactly those seven
    // are skipped, the next string's header is read from the wrong place.
    sst.u16(2).u8(0x0C).u16(1).u32(3).latin1("hi").u16(0).u16(1).raw("PHO"); // rich + phonetic
    sst.u16(2).u8(0x00).latin1("ok");
    const auto book = xls::Workbook::openMemory(
        minimalWorkbook(recordBytes(0x00FC, sst.data()), labelSst(0, 0, 0) + labelSst(0, 1, 1)), kPath);
    EXPECT_EQ(book.sheet(0).cell(0, 0).text(), QStringLiteral("hi"));
    EXPECT_EQ(book.sheet(0).cell(0, 1).text(), QStringLiteral("ok"));
}

TEST(XlsReader, RecordOverrunningTheStreamNamesFileRecordAndOffset) {
    // A NUMBER header claiming 100 bytes where 2 remain, at the very end of the stream.
    BiffBuilder w;
    w.bof(0x0005);
    const uint32_t sheetRecord = w.boundSheet(QStringLiteral("Data"));
    w.eof();
    w.patch32(sheetRecord + 4, w.offset());
    w.bof(0x0010);
    // The message must give the offset of the record's header, so it is noted before the header is
    // written.
    const uint32_t bad = w.offset();
    w.stream().append(Bytes().u16(0x0203).u16(100).u16(0).data());
    const auto book = xls::Workbook::openMemory(xls::test::compoundFile(w.stream()), kPath);
    // Opening happens outside messageOf and must succeed: the fault lies in the sheet, which is
    // parsed only when asked for.
    const QString message = messageOf<book::Corrupt>([&] { book.sheet(0); });
    EXPECT_TRUE(message.contains(kPath)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("NUMBER (0x0203)"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("stream offset %1").arg(bad))) << message.toStdString();
}

TEST(XlsReader, MalformedCellRecordsAreReportedWithSheetAndCell) {
    // The NUMBER has 9 bytes where 14 are needed. Row 4, column 1 must be reported as B5. The
    // MULRK has 13 bytes: take off row, first and last column, and the 7 left are no multiple of
    // the six-byte entries. The LABEL announces 50 characters and holds none.
    struct Case {
        const char* what;
        QByteArray records;
        const char* expected;
    } cases[] = {
        {"short NUMBER", recordBytes(0x0203, cellHeader(0, 0, 0) + QByteArray(3, '\0')), "NUMBER (0x0203)"},
        {"SST index out of range", labelSst(4, 1, 7), "cell B5 refers to shared string 7"},
        {"MULRK of odd length", recordBytes(0x00BD, Bytes().u16(0).u16(0).u16(0).u32(2).u8(0).u16(0).data()),
         "MULRK (0x00BD)"},
        {"LABEL longer than its record",
         recordBytes(0x0204, cellHeader(0, 0, 0) + Bytes().u16(50).u8(0).data()), "LABEL (0x0204)"},
    };
    for (const Case& c : cases) {
        const auto book = xls::Workbook::openMemory(minimalWorkbook({}, c.records), kPath);
        const QString message = messageOf<book::Corrupt>([&] { book.sheet(0); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected)))
            << c.what << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("sheet \u201CSheet1\u201D"))) << c.what;
        EXPECT_TRUE(message.contains(kPath)) << c.what;
    }
}

TEST(XlsReader, NumbersFromRkMulRkAndNumberRecords) {
    // An RK value keeps two flags in its low bits: 0x02 means the upper 30 bits are a signed
    // integer, otherwise they are the top of a double; 0x01 means divide by 100. So 12345 shifted
    // left by two, with both flags set, is 12345 / 100 = 123.45.
    struct Case {
        uint32_t rk;
        double expected;
    } cases[] = {
        {(1234u << 2) | 0x02, 1234},      // integer
        {(uint32_t(-5) << 2) | 0x02, -5}, // negative integer
        {(12345u << 2) | 0x03, 123.45},   // integer / 100
        {0x3FF00000u, 1.0},               // upper bits of a double
        {0x3FF00000u | 0x01, 0.01},       // double / 100
    };
    QByteArray records;
    // The same values go in twice: one RK record a row in column 0, rows 0 to 4, then all in a
    // single MULRK along row 0 from column 2.
    for (size_t i = 0; i < std::size(cases); ++i)
        records += recordBytes(0x027E, Bytes().raw(cellHeader(unsigned(i), 0, 0)).u32(cases[i].rk).data());
    Bytes mulrk;
    mulrk.u16(0).u16(2);
    for (const Case& c : cases)
        mulrk.u16(0).u32(c.rk);
    // A MULRK ends with its last column: 2 + 5 - 1 = 6, which is why the sheet comes out seven
    // columns wide.
    mulrk.u16(2 + unsigned(std::size(cases)) - 1);
    records += recordBytes(0x00BD, mulrk.data());
    // NaN is a legal value of a NUMBER record and must come through as a number. Its place in row
    // 7 leaves rows 5 and 6 empty and makes the row count 8.
    records += number(7, 0, std::nan(""));
    const auto book = xls::Workbook::openMemory(minimalWorkbook({}, records), kPath);
    const book::Sheet& sheet = book.sheet(0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_DOUBLE_EQ(sheet.cell(int(i), 0).number(), cases[i].expected) << "RK " << i;
        EXPECT_DOUBLE_EQ(sheet.cell(0, int(2 + i)).number(), cases[i].expected) << "MULRK " << i;
    }
    EXPECT_TRUE(std::isnan(sheet.cell(7, 0).number()));
    EXPECT_EQ(sheet.rowCount(), 8);
    EXPECT_EQ(sheet.colCount(), 7);
}

TEST(XlsReader, FormulaResultsOfEveryKind) {
    // Used for rows 1, 5 and 7: the same stored result followed by a STRING, by another cell and
    // by the end of the sheet.
    const QByteArray stringResult = specialResult(0, 0);
    QByteArray records;
    records += formulaResult(0, 0, Bytes().f64(2.5).data());
    records += formulaResult(1, 0, stringResult);
    records += recordBytes(0x04BC, QByteArray(10, '\0')); // SHRFMLA between FORMULA and STRING
    records += recordBytes(0x0207, Bytes().u16(3).u8(0).latin1("abc").data());
    records += formulaResult(2, 0, specialResult(1, 1));
    // Error code 0x07 is #DIV/0!.
    records += formulaResult(3, 0, specialResult(2, 0x07));
    records += formulaResult(4, 0, specialResult(3, 0));
    records += formulaResult(5, 0, stringResult); // no STRING follows: no usable result
    records += number(6, 0, 1);
    records += formulaResult(7, 0, stringResult); // the sheet ends before its STRING
    const auto book = xls::Workbook::openMemory(minimalWorkbook({}, records), kPath);
    const book::Sheet& sheet = book.sheet(0);
    EXPECT_DOUBLE_EQ(sheet.cell(0, 0).number(), 2.5);
    EXPECT_EQ(sheet.cell(1, 0).text(), QStringLiteral("abc"));
    EXPECT_TRUE(sheet.cell(2, 0).boolean());
    EXPECT_EQ(sheet.cell(3, 0).errorText(), QStringLiteral("#DIV/0!"));
    // Kind 3 is a finished result, a text of no characters, and so differs from the Empty cells
    // below, whose text was never supplied.
    EXPECT_EQ(sheet.cell(4, 0).kind(), book::CellKind::Text);
    EXPECT_EQ(sheet.cell(4, 0).text(), QString());
    EXPECT_EQ(sheet.cell(5, 0).kind(), book::CellKind::Empty);
    // Without a usable result the cell still counts as a formula. The NUMBER after it must not be
    // taken for part of that formula, hence the check on row 6.
    EXPECT_TRUE(sheet.cell(5, 0).isFormula());
    EXPECT_FALSE(sheet.cell(6, 0).isFormula());
    EXPECT_EQ(sheet.cell(7, 0).kind(), book::CellKind::Empty);
    EXPECT_TRUE(sheet.cell(7, 0).isFormula());
    // The formula in row 7 has no value but still extends the sheet.
    EXPECT_EQ(sheet.rowCount(), 8);
}

// A sheet read for a statement keeps the first row and the columns asked for (or named by the header), and
// gathers what every other column holds, a formula's text from the STRING record after it included.
TEST(XlsReader, SheetsReadForSomeColumnsKeepTheHeaderAndThoseColumns) {
    QByteArray records = label(0, 0, "Id") + label(0, 1, "Name") + label(0, 2, "Paid") + label(0, 3, "Note") +
                         label(0, 4, "Kept");
    // Each column gets a kind of its own (number, text, boolean, formula text, number), so the
    // statistics of a dropped column can be told apart. The longest texts stand in different rows,
    // 2 and 3, so a maximum taken from the first or last row alone would be wrong.
    for (unsigned row = 1; row <= 3; ++row) {
        records += recordBytes(0x027E, Bytes().raw(cellHeader(row, 0, 0)).u32((row << 2) | 0x02).data());
        records += label(row, 1, row == 2 ? "longest name" : "name");
        records += boolErr(row, 2, row % 2, false);
        records +=
            formulaResult(row, 3, specialResult(0, 0)) + stringRecord(row == 3 ? "a formula's text" : "x");
        records += number(row, 4, row * 1.5);
    }
    Bytes mulrk; // row 4: A4 and B4
    // One record covers a kept and a dropped column: 7 goes to column 0, 8 to column 1. The
    // partial read has to split it.
    mulrk.u16(4).u16(0).u16(0).u32((7u << 2) | 0x02).u16(0).u32((8u << 2) | 0x02).u16(1);
    records += recordBytes(0x00BD, mulrk.data());
    records += recordBytes(0x00BE, Bytes().u16(5).u16(1).u16(3).u16(3).u16(2).data()); // B6:C6 formatted
    const QByteArray file = minimalWorkbook({}, records);

    const auto whole = xls::Workbook::openMemory(file, kPath);
    const book::Sheet& all = whole.sheet(0);
    // The same bytes are opened a second time, so that the full read and the partial one have a
    // workbook each.
    const auto some = xls::Workbook::openMemory(file, kPath);
    // Column 0 is chosen outright. The callback gets the cells of the first row and adds the
    // column headed "Kept", which is 4; if no heading matched it would add nothing.
    book::ColumnChoice choice = book::ColumnChoice::only({0});
    choice.byFirstRow = [](const std::vector<book::Cell>& firstRow) {
        const auto named = std::find_if(firstRow.begin(), firstRow.end(),
                                        [](const book::Cell& cell) { return cell.text() == u"Kept"; });
        return named == firstRow.end() ? std::vector<int>{} : std::vector<int>{named->col()};
    };
    const book::Sheet& read = some.sheet(0, choice);
    EXPECT_FALSE(read.keepsAllColumns());
    EXPECT_TRUE(read.keeps(0) && read.keeps(4));
    EXPECT_FALSE(read.keeps(1) || read.keeps(3));
    // The extent must not shrink with the columns dropped: a caller sees the same table size
    // either way.
    EXPECT_EQ(read.rowCount(), all.rowCount());
    EXPECT_EQ(read.colCount(), all.colCount());
    // Rows 0 to 4 hold values. The formatted blanks of row 5 do not extend the sheet.
    EXPECT_EQ(all.rowCount(), 5);
    EXPECT_EQ(all.colCount(), 5);
    size_t kept = 0;
    // Walks the full read and looks up each cell in the partial one. Outside row 0, a cell of a
    // dropped column must be missing there; the others must match in kind, text and number.
    for (const book::Cell cell : all.cells()) {
        if (cell.row() != 0 && !read.keeps(cell.col())) {
            EXPECT_TRUE(read.cell(cell.row(), cell.col()).isEmpty());
            continue;
        }
        ++kept;
        const book::Cell same = read.cell(cell.row(), cell.col());
        EXPECT_EQ(same.kind(), cell.kind()) << cell.row() << "," << cell.col();
        EXPECT_EQ(same.text(), cell.text());
        EXPECT_EQ(same.number(), cell.number());
    }
    // Catches extra cells, which the loop cannot see: five headings, two cells in each of rows 1
    // to 3 and one in row 4 make 12.
    EXPECT_EQ(read.cellCount(), kept);
    EXPECT_EQ(all.cell(3, 3).text(), QStringLiteral("a formula's text"));
    // Statistics are gathered for columns whose cells were thrown away, so they have to be
    // collected during the read.
    EXPECT_EQ(read.columnStats(1)->longestText, 12u); // "longest name"
    EXPECT_TRUE(read.columnStats(2)->boolean);
    EXPECT_TRUE(read.columnStats(3)->text);
    EXPECT_EQ(read.columnStats(3)->longestText, 16u); // from the STRING record
    EXPECT_EQ(all.xfAt(5, 1), 3);
    EXPECT_EQ(read.xfAt(5, 1), 0) << "a blank of a column not kept is not kept";
}

TEST(XlsReader, CellsOutOfOrderAreSortedAndTheLastWriteWins) {
    // Rows and columns both run backwards, and B1 is written twice, first 2 and then 4. Three
    // distinct cells remain.
    const QByteArray records = number(5, 3, 1) + number(0, 1, 2) + number(5, 0, 3) + number(0, 1, 4);
    const auto book = xls::Workbook::openMemory(minimalWorkbook({}, records), kPath);
    const book::Sheet& sheet = book.sheet(0);
    EXPECT_EQ(sheet.cellCount(), 3u);
    EXPECT_DOUBLE_EQ(sheet.cell(0, 1).number(), 4);
    std::vector<std::pair<int, int>> order;
    for (const book::Cell& c : sheet.cells())
        order.emplace_back(c.row(), c.col());
    // Iteration goes by row and then by column, whatever the order in the file.
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 1}, {5, 0}, {5, 3}}));
    EXPECT_EQ(sheet.rowCount(), 6);
    EXPECT_EQ(sheet.colCount(), 4);
    EXPECT_TRUE(sheet.row(3).empty());
    // A row beyond the grid is answered with an empty cell, not with an error.
    EXPECT_TRUE(sheet.cell(70000, 3).isEmpty());
}

// A few cells far apart must not widen the sheet past its 256 columns: every row of a table read whole
// would cost that width.
TEST(XlsReader, CellsAndNamesBeyondTheLastColumnAreClampedToTheSheet) {
    // Row 1, columns 254 to 257, with the values 10 to 13. Only 10 and 11 fall inside the grid, so
    // the record has to be cut in the middle and not refused or taken whole.
    Bytes mulrk;
    mulrk.u16(1).u16(254);
    for (int i = 0; i < 4; ++i)
        mulrk.u16(0).u32((unsigned(10 + i) << 2) | 0x02);
    mulrk.u16(257);
    // Claims 0x7FFFFFFF rows and 0xFFFF columns; the reader is expected to cut both to 65,536 x
    // 256.
    const QByteArray dimensions =
        recordBytes(0x0200, Bytes().u32(0).u32(0x7FFFFFFF).u16(0).u16(0xFFFF).u16(0).data());
    // The formula in column 300 is dropped, and the STRING after it must go with it without
    // upsetting the read.
    const QByteArray records = dimensions + number(0, 0, 1) + number(65535, 65535, 2) + number(2, 256, 3) +
                               recordBytes(0x00BD, mulrk.data()) +
                               formulaResult(3, 300, specialResult(0, 0)) +
                               recordBytes(0x0207, Bytes().u16(1).u8(0).latin1("x").data());
    Bytes externSheet;
    externSheet.u16(1).u16(0).u16(0).u16(0);
    Bytes name;
    // The top two bits of each column field are relative-reference flags and no part of the
    // number. Masked off, the columns are 2 and 0x3FFF = 16383, and the second is cut to 255.
    const QByteArray wide =
        Bytes().u8(0x3B).u16(0).u16(0).u16(65535).u16(0xC000 | 2).u16(0xC000 | 0x3FFF).data();
    name.u16(0).u8(0).u8(4).u16(unsigned(wide.size())).u16(0).u16(0).u32(0).u8(0).latin1("Wide").raw(wide);
    const QByteArray globals = recordBytes(0x01AE, Bytes().u16(1).u16(0x0401).data()) +
                               recordBytes(0x0017, externSheet.data()) + recordBytes(0x0018, name.data());
    const auto book = xls::Workbook::openMemory(minimalWorkbook(globals, records), kPath);
    const book::Sheet& sheet = book.sheet(0);
    EXPECT_EQ(sheet.colCount(), 256);
    EXPECT_EQ(sheet.rowCount(), 2); // the cells of rows 2, 3 and 65535 lie past the last column
    // A1 and the two cells of the MULRK that fit.
    EXPECT_EQ(sheet.cellCount(), 3u);
    EXPECT_DOUBLE_EQ(sheet.cell(1, 255).number(), 11);
    EXPECT_TRUE(sheet.cell(1, 256).isEmpty());
    ASSERT_TRUE(sheet.dimensions());
    EXPECT_EQ(sheet.dimensions()->lastRowPlus1, 65536);
    EXPECT_EQ(sheet.dimensions()->lastColPlus1, 256);
    ASSERT_EQ(book.names().size(), 1u);
    // The order is sheet, first row, first column, last row, last column; the token stores both
    // rows before both columns.
    EXPECT_EQ(book.names()[0].area, (book::Area{0, 0, 2, 65535, 255}));
}

TEST(XlsReader, EmbeddedChartSubstreamsAreNotCells) {
    // The chart's BOF and EOF are nested inside the sheet. Taking its NUMBER for a cell would give
    // two cells, and stopping at its EOF would lose the 5 that follows, so both mistakes show in
    // the checks below.
    BiffBuilder chart;
    chart.bof(0x0020);
    chart.stream().append(number(0, 0, 99)); // a cached series value
    chart.eof();
    const auto book = xls::Workbook::openMemory(minimalWorkbook({}, chart.stream() + number(1, 1, 5)), kPath);
    const book::Sheet& sheet = book.sheet(0);
    EXPECT_EQ(sheet.cellCount(), 1u);
    EXPECT_DOUBLE_EQ(sheet.cell(1, 1).number(), 5);
}

TEST(XlsReader, SheetsAreReadOnlyWhenAskedAndADamagedOneSparesTheOthers) {
    BiffBuilder w;
    w.bof(0x0005);
    const uint32_t good = w.boundSheet(QStringLiteral("Good"));
    // The arguments after the name are the visibility, 1 for hidden, and the sheet type, 2 for a
    // chart.
    const uint32_t bad = w.boundSheet(QStringLiteral("Bad"), 1);
    w.boundSheet(QStringLiteral("Chart"), 0, 2);
    w.eof();
    w.patch32(good + 4, w.offset());
    // Opening must not mind this position; it matters only once the sheet is read.
    w.patch32(bad + 4, 0x7FFFFFF0); // past the end of the stream
    w.bof(0x0010);
    w.stream().append(number(0, 0, 42));
    w.eof();
    const auto book = xls::Workbook::openMemory(xls::test::compoundFile(w.stream()), kPath);
    ASSERT_EQ(book.sheetCount(), 3);
    EXPECT_EQ(book.sheetInfo(1).visibility, book::SheetVisibility::Hidden);
    EXPECT_EQ(book.sheetInfo(2).type, book::SheetType::Chart);
    // The damaged sheet is read first on purpose: the good one must still be readable after the
    // exception.
    const QString message = messageOf<book::Corrupt>([&] { book.sheet(1); });
    EXPECT_TRUE(message.contains(QStringLiteral("sheet \u201CBad\u201D"))) << message.toStdString();
    EXPECT_DOUBLE_EQ(book.sheet(0).cell(0, 0).number(), 42);
    // A chart sheet gives an empty sheet and no error, although its BOUNDSHEET was never given a
    // real position.
    EXPECT_EQ(book.sheet(2).cellCount(), 0u);
}

TEST(XlsReader, SheetsClaimingTheSameSubstreamAreRefused) {
    // A sheet list where two entries share a start would let one substream be parsed once per entry.
    BiffBuilder w;
    w.bof(0x0005);
    const uint32_t first = w.boundSheet(QStringLiteral("One"));
    const uint32_t second = w.boundSheet(QStringLiteral("Two"));
    w.eof();
    // Both entries get the offset of the one BOF written below.
    w.patch32(first + 4, w.offset());
    w.patch32(second + 4, w.offset());
    w.bof(0x0010);
    w.stream().append(number(0, 0, 1));
    w.eof();
    const auto book = xls::Workbook::openMemory(xls::test::compoundFile(w.stream()), kPath);
    // Neither entry can claim to be the rightful one, so reading either fails, the first included.
    // The workbook itself still opens.
    for (int i = 0; i < 2; ++i) {
        const QString message = messageOf<book::Corrupt>([&] { book.sheet(i); });
        EXPECT_TRUE(message.contains(QStringLiteral("where another sheet starts too")))
            << message.toStdString();
    }
}

TEST(XlsReader, FilesThatAreNoWorkbooksAreRecognised) {
    // The two zip cases hold only the start of an archive: the signature and 26 zero bytes make up
    // the 30-byte local header, and the names after it tell an .xlsx from another zip. The last
    // case is a sound container whose stream has a name no workbook uses.
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* expected;
    } cases[] = {
        {"empty", QByteArray(), "is empty"},
        {"xlsx", QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0') + "[Content_Types].xml xl/workbook.xml",
         "is an Excel 2007+ .xlsx workbook, not an Excel 97-2003 workbook"},
        {"zip", QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0') + "readme.txt", "is a zip archive"},
        {"BIFF2", recordBytes(0x0009, Bytes().u16(2).u16(0x10).data()) + recordBytes(0x000A, {}),
         "Excel 2 worksheet (BIFF2)"},
        {"text", QByteArray("Attachment: not a spreadsheet\n"), "no compound-file signature"},
        {"html", QByteArray("<html><table><tr><td>1</td></tr></table></html>"), "web page (HTML)"},
        {"cfb without workbook", xls::test::compoundFile("hello", "WordDocument"),
         "without a Workbook or Book"},
    };
    for (const Case& c : cases) {
        // Here the open itself must throw, and with NotAWorkbook: a plain Corrupt would show up as
        // the wrong exception.
        const QString message =
            messageOf<book::NotAWorkbook>([&] { xls::Workbook::openMemory(c.bytes, kPath); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected)))
            << c.what << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(kPath)) << c.what;
    }
}

TEST(XlsReader, DamagedContainersFailCleanly) {
    // Each damaged case starts from this sound file. The patched ones edit a copy, since replace
    // changes its array in place: byte 28 holds the byte-order mark and byte 44 the number of FAT
    // sectors, set to 0x7FFFFFFF.
    QByteArray good = minimalWorkbook({}, number(0, 0, 1));
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"truncated to the header", good.left(512)},
        {"truncated header", good.left(100)},
        {"big-endian mark", QByteArray(good).replace(28, 2, QByteArray("\xFF\xFE", 2))},
        {"FAT sector count huge", QByteArray(good).replace(44, 4, QByteArray("\xFF\xFF\xFF\x7F", 4))},
    };
    for (const Case& c : cases) {
        // Any book::Error that names the file will do. Another exception, such as a failed
        // allocation for that huge count, escapes and fails the test.
        try {
            xls::Workbook::openMemory(c.bytes, kPath);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const book::Error& e) {
            EXPECT_TRUE(e.message().contains(kPath)) << c.what;
        }
    }
}

TEST(XlsReader, EncryptedWorkbooksNameTheScheme) {
    // The FILEPASS body opens with 0 for XOR or 1 for RC4; with 1, the version after it tells
    // plain RC4 (1.1) from CryptoAPI (here 4.2). The CryptoAPI header size of 32 covers the eight
    // 32-bit fields from the second 0x24 to the last zero.
    struct Case {
        QByteArray filePass;
        xls::EncryptionScheme scheme;
        const char* name;
    } cases[] = {
        {Bytes().u16(0).u16(0x1234).u16(0x5678).data(), xls::EncryptionScheme::XorObfuscation,
         "XOR obfuscation"},
        {Bytes().u16(1).u16(1).u16(1).raw(QByteArray(48, '\0')).data(), xls::EncryptionScheme::Rc4, "RC4"},
        {Bytes()
             .u16(1)
             .u16(4)
             .u16(2)
             .u32(0x24)
             .u32(32) // versions, flags, header size
             .u32(0x24)
             .u32(0)
             .u32(0x6801)
             .u32(0x8004)
             .u32(128)
             .u32(1)
             .u32(0)
             .u32(0) // RC4, SHA-1, 128 bits
             .u32(16)
             .raw(QByteArray(32, '\x11'))
             .u32(20)
             .raw(QByteArray(20, '\x22')) // salt, verifier, hash
             .data(),
         xls::EncryptionScheme::Rc4CryptoApi, "RC4 CryptoAPI"},
    };
    for (const Case& c : cases) {
        // The records behind FILEPASS are left as plain bytes, since the open has to throw at the
        // password check.
        const QByteArray file = minimalWorkbook(recordBytes(0x002F, c.filePass), number(0, 0, 1));
        try {
            xls::Workbook::openMemory(file, kPath, QStringLiteral("not the password"));
            ADD_FAILURE() << c.name << ": opened";
        } catch (const xls::Encrypted& e) {
            EXPECT_EQ(e.scheme(), c.scheme);
            // The exception must tell a wrong password from none at all, as the wording of the
            // message depends on it.
            EXPECT_TRUE(e.passwordWasGiven());
            EXPECT_TRUE(e.message().contains(
                QStringLiteral("\u201C%1\u201D is encrypted (%2) and the password given does not open it")
                    .arg(kPath, QString::fromUtf8(c.name))))
                << e.what();
        }
    }
}

// The corpus has no RC4 CryptoAPI workbook: one built here, under a password and under Excel's default one,
// its rows running over several 1024-byte blocks of the keystream.
TEST(XlsReader, Rc4CryptoApiWorkbooksOpenWithTheirPassword) {
    // In the second case no password is passed, so the reader has to try Excel's default one by
    // itself.
    struct Case {
        const char* what;
        QString encryptedWith, openedWith;
    } cases[] = {
        {"password given", QStringLiteral("password"), QStringLiteral("password")},
        {"default password", QStringLiteral("VelvetSweatshop"), QString()},
    };
    for (const Case& c : cases) {
        const QByteArray file = xls::test::rc4CryptoApiWorkbook(c.encryptedWith);
        const auto book = xls::Workbook::openMemory(file, kPath, c.openedWith);
        EXPECT_EQ(book.encryption(), xls::EncryptionScheme::Rc4CryptoApi) << c.what;
        ASSERT_EQ(book.sheetCount(), 1) << c.what;
        EXPECT_EQ(book.sheetInfo(0).name, QStringLiteral("Data")) << c.what;
        const book::Sheet& sheet = book.sheet(0);
        EXPECT_EQ(sheet.cell(0, 1).text(), QStringLiteral("Amount")) << c.what;
        // Row 120 is the last one and lies past the first block, so it reads correctly only if the
        // keystream is renewed from block to block.
        EXPECT_EQ(sheet.cell(120, 0).text(), QStringLiteral("Ann")) << c.what;
        EXPECT_DOUBLE_EQ(sheet.cell(120, 1).number(), 180) << c.what;
        EXPECT_EQ(sheet.rowCount(), 121) << c.what;
    }
    // Differs from the right password only in its capital P: case counts.
    const QString wrong = messageOf<xls::Encrypted>([] {
        xls::Workbook::openMemory(xls::test::rc4CryptoApiWorkbook(QStringLiteral("password")), kPath,
                                  QStringLiteral("Password"));
    });
    EXPECT_TRUE(wrong.contains(QStringLiteral("RC4 CryptoAPI"))) << wrong.toStdString();
}

TEST(XlsReader, DefinedNamesResolveToSheetAreas) {
    // SUPBOOK of this workbook, EXTERNSHEET with entries for sheet 0, a deleted sheet and sheets 0..1.
    Bytes externSheet;
    // After the count come three entries of SUPBOOK, first sheet and last sheet. The tokens below
    // pick them by position: 0 is sheet 0, 1 the deleted sheet, marked by 0xFFFF, and 2 the span
    // from sheet 0 to sheet 1.
    externSheet.u16(3).u16(0).u16(0).u16(0).u16(0).u16(0xFFFF).u16(0xFFFF).u16(0).u16(0).u16(1);
    // Writes a NAME record. `itab` is 0 for a name of the whole workbook and otherwise a sheet
    // counted from 1. The length takes one byte, so `text` must stay under 256 characters.
    auto name = [](const char* text, unsigned itab, const QByteArray& rgce, unsigned flags = 0) {
        Bytes b;
        b.u16(flags).u8(0).u8(unsigned(std::strlen(text))).u16(unsigned(rgce.size())).u16(0).u16(itab).u32(0);
        b.u8(0).latin1(text).raw(rgce);
        return recordBytes(0x0018, b.data());
    };
    const QByteArray area = Bytes().u8(0x3B).u16(0).u16(2).u16(9).u16(1).u16(3).data(); // Sheet1!$B$3:$D$10
    // 0xC000 is column 0 with both relative flags on. They must neither shift the column nor
    // change the text, which is expected as $A$1.
    const QByteArray cell = Bytes().u8(0x3A).u16(0).u16(0).u16(0xC000).data();          // relative flags set
    const QByteArray deleted = Bytes().u8(0x3D).u16(1).u16(0).u16(0).u16(0).u16(0).data(); // ptgAreaErr3d
    // The token is well formed, but entry 2 spans two sheets and an Area holds one, so the name
    // resolves to no area.
    const QByteArray twoSheets = Bytes().u8(0x3B).u16(2).u16(0).u16(0).u16(0).u16(0).data();
    // Two area tokens, for A1 and A2. A name gets an area only from a formula that is one
    // reference.
    const QByteArray sum = Bytes()
                               .u8(0x3B)
                               .u16(0)
                               .u16(0)
                               .u16(0)
                               .u16(0)
                               .u16(0)
                               .u8(0x3B)
                               .u16(0)
                               .u16(1)
                               .u16(1)
                               .u16(0)
                               .u16(0)
                               .data();
    // The records must come in this order, for tokens refer to EXTERNSHEET entries and those to
    // the SUPBOOK. The checks below rely on the order of the names, 0 to 5. Flag 0x0020 marks a
    // built-in name, whose single character is a code: 6 is Print_Area.
    const QByteArray globals =
        recordBytes(0x01AE, Bytes().u16(1).u16(0x0401).data()) + recordBytes(0x0017, externSheet.data()) +
        name("Data", 0, area) + name("Corner", 0, cell) + name("Gone", 0, deleted) +
        name("Both", 0, twoSheets) + name("\x06", 1, area, 0x0020) + name("Union", 0, sum);
    const auto book = xls::Workbook::openMemory(minimalWorkbook(globals, {}), kPath);
    const auto& names = book.names();
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0].name, QStringLiteral("Data"));
    // The token has rows 2 to 9 and then columns 1 to 3; the Area puts each corner together, (2,
    // 1) and (9, 3).
    EXPECT_EQ(names[0].area, (book::Area{0, 2, 1, 9, 3}));
    EXPECT_EQ(names[0].formulaText, QStringLiteral("Sheet1!$B$3:$D$10"));
    EXPECT_EQ(names[1].area, (book::Area{0, 0, 0, 0, 0}));
    EXPECT_EQ(names[1].formulaText, QStringLiteral("Sheet1!$A$1"));
    EXPECT_FALSE(names[2].area);
    EXPECT_EQ(names[2].formulaText, QStringLiteral("#REF!"));
    EXPECT_FALSE(names[3].area);
    EXPECT_EQ(names[4].name, QStringLiteral("Print_Area"));
    EXPECT_TRUE(names[4].builtIn);
    // `itab` 1 becomes sheet 0, counted from 0; a workbook-level name has -1, as the last check
    // shows.
    EXPECT_EQ(names[4].localSheet, 0);
    EXPECT_TRUE(names[4].area);
    EXPECT_FALSE(names[5].area);
    EXPECT_EQ(names[5].localSheet, -1);
}

TEST(XlsReader, Biff5TextIsDecodedInTheWorkbookCodePage) {
    BiffBuilder w;
    w.bof(0x0005, false);
    // The CODEPAGE record; it comes before the first text, which cannot be decoded without it.
    w.record(0x0042, Bytes().u16(1251));
    // A BIFF5 name has a one-byte length and then bare code page bytes, with no flags byte as in
    // BIFF8. Read the BIFF8 way, its first letter would be swallowed as flags.
    const uint32_t sheetRecord =
        w.record(0x0085, Bytes().u32(0).u8(0).u8(0).u8(4).raw(QByteArray("\xcb\xe8\xf1\xf2", 4))); // "Лист"
    w.eof();
    w.patch32(sheetRecord + 4, w.offset());
    w.bof(0x0010, false);
    w.record(0x0204, Bytes().raw(cellHeader(0, 0, 0)).u16(3).raw(QByteArray("\xc4\xe0\xed", 3))); // "Дан"
    w.eof();
    // Excel 5.0/95 calls the workbook stream "Book", not "Workbook".
    const auto book = xls::Workbook::openMemory(xls::test::compoundFile(w.stream(), "Book"), kPath);
    EXPECT_EQ(book.biffVersion(), 5);
    EXPECT_EQ(book.codePage(), 1251);
    EXPECT_EQ(book.streamName(), QStringLiteral("Book"));
    EXPECT_EQ(book.sheetInfo(0).name, QStringLiteral("\u041B\u0438\u0441\u0442"));
    EXPECT_EQ(book.sheet(0).cell(0, 0).text(), QStringLiteral("\u0414\u0430\u043D"));
}

// Excel 5.0/95 numbers rows in 16 bits as Excel 97 does: a row past its grid's 16,384 is read, as other
// readers read it, while the grid stays the format's.
TEST(XlsReader, Biff5RowsPastTheGridAreRead) {
    BiffBuilder w;
    w.bof(0x0005, false);
    const uint32_t sheetRecord = w.record(0x0085, Bytes().u32(0).u8(0).u8(0).u8(2).latin1("S1"));
    w.eof();
    w.patch32(sheetRecord + 4, w.offset());
    w.bof(0x0010, false);
    // The last row of the grid (16383 counted from 0), one row past it, the highest row 16 bits
    // can hold, and a cell in column 256, which is one too many.
    w.stream().append(number(16383, 0, 1) + number(20000, 0, 2) + number(65535, 1, 3) + number(2, 256, 4));
    w.eof();
    const auto book = xls::Workbook::openMemory(xls::test::compoundFile(w.stream(), "Book"), kPath);
    const book::Sheet& sheet = book.sheet(0);
    // The grid describes the format and the row count the cells found, so here the count may
    // exceed the grid.
    EXPECT_EQ(sheet.grid().rows, 16384);
    EXPECT_EQ(sheet.rowCount(), 65536);
    EXPECT_EQ(sheet.colCount(), 2) << "a column past IV is not taken";
    EXPECT_DOUBLE_EQ(sheet.cell(16383, 0).number(), 1);
    EXPECT_DOUBLE_EQ(sheet.cell(20000, 0).number(), 2);
    EXPECT_DOUBLE_EQ(sheet.cell(65535, 1).number(), 3);
}

// What lies in a folder under a workbook's name need not be a file: a named pipe would block the open for
// ever, a device never ends. Each is refused at once, naming the file and what it is.
TEST(XlsReader, OnlyRegularFilesAreRead) {
    testsupport::ScratchDir dir;
    const auto at = [&](const char* name) { return dir.file(QString::fromLatin1(name)); };
    // mkfifo is a system call and wants the path in the file system's own encoding.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("pipe.xls")).constData(), 0600), 0);
    // The target comes first and the link's name second. A target need not exist when the link is
    // made, which allows the dangling link and the two that point at each other.
    ASSERT_TRUE(QFile::link(at("pipe.xls"), at("to-pipe.xls")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at("zero.xls")));
    ASSERT_TRUE(QFile::link(at("gone.xls"), at("dangling.xls")));
    ASSERT_TRUE(QFile::link(at("loop2.xls"), at("loop.xls")));
    ASSERT_TRUE(QFile::link(at("loop.xls"), at("loop2.xls")));
    ASSERT_TRUE(QDir().mkdir(at("folder.xls")));
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"pipe.xls", "is a named pipe, not an Excel workbook"},
        {"to-pipe.xls", "is a named pipe"},
        {"zero.xls", "is a device, not an Excel workbook"},
        {"dangling.xls", "is a symbolic link that leads to no file"},
        {"loop.xls", "is a symbolic link that leads round in a loop"},
        {"missing.xls", "does not exist"},
        {"folder.xls", "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kind of file has to be found out before a blocking open: without a writer at the
        // other end of the pipe, this line would hang the whole test run.
        const QString message = messageOf<book::Error>([&] { xls::Workbook::open(at(c.name)); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
        // The message gives the path that was asked for, not the one a link leads to.
        EXPECT_TRUE(message.contains(at(c.name))) << message.toStdString();
    }
}

TEST(XlsReader, FileErrorsNameTheFile) {
    testsupport::ScratchDir dir;
    const QString missing = dir.file(QStringLiteral("missing.xls"));
    EXPECT_TRUE(messageOf<book::Error>([&] { xls::Workbook::open(missing); }).contains(missing));
    const QString path = dir.file(QStringLiteral("ok.xls"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(minimalWorkbook({}, number(0, 0, 3)));
    // Closing flushes the buffered bytes; the reader opens the path separately and could otherwise
    // find the file still empty.
    f.close();
    const auto book = xls::Workbook::open(path);
    EXPECT_EQ(book.path(), path);
    EXPECT_DOUBLE_EQ(book.sheet(0).cell(0, 0).number(), 3);
}

} // namespace

namespace {

// A FONT record in 10-point Arial (200 twentieths of a point). Only the weight varies: 400 is
// normal, 700 bold.
QByteArray font(unsigned weight) {
    Bytes b;
    b.u16(200).u16(0).u16(0x7FFF).u16(weight).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).u8(0).latin1("Arial");
    return recordBytes(0x0031, b.data());
}
// The 16 zero bytes fill the record up to the 20 bytes of a BIFF8 XF.
QByteArray xf(unsigned fontIndex, unsigned formatId) {
    Bytes b;
    b.u16(fontIndex).u16(formatId);
    for (int i = 0; i < 16; ++i)
        b.u8(0);
    return recordBytes(0x00E0, b.data());
}
// Columns `first` to `last`, both included; `width` is in 1/256 of a character and bit 0 of
// `options` hides the columns.
QByteArray colInfo(unsigned first, unsigned last, unsigned width, unsigned xfIndex, unsigned options = 0) {
    return recordBytes(0x007D,
                       Bytes().u16(first).u16(last).u16(width).u16(xfIndex).u16(options).u16(0).data());
}

} // namespace

// What a saved report is checked against: widths, bold and number format texts, blank formatted cells too.
TEST(XlsReader, ColumnWidthsFontWeightsAndFormatTextsOfCells) {
    QByteArray globals;
    // Fonts 0 to 3, then font 5: the file numbers no font 4.
    globals += font(400) + font(700) + font(400) + font(400) + font(700);
    // Format 164 is defined here, while XF 3 and XF 4 use the built-in format 2, which needs no
    // FORMAT record.
    globals += recordBytes(0x041E, Bytes().u16(164).u16(5).u8(0).latin1("0.000").data());
    // XF 0 to 4 in order. XF 1 and XF 2 lead to bold fonts, XF 3 to the index the file leaves out
    // and XF 4 to a font past the last.
    globals += xf(0, 0) + xf(1, 0) + xf(5, 164) + xf(4, 2) + xf(9, 2);
    QByteArray cells;
    cells += recordBytes(0x0055, Bytes().u16(10).data()); // DEFCOLWIDTH
    // Stored widths include some padding, and the reader is expected to give whole characters:
    // 5302 / 256 = 20.7 becomes 20, 3254 becomes 12 and 6326 becomes 24. The last record hides
    // columns 7 to 256, one more than the sheet has.
    cells +=
        colInfo(0, 0, 5302, 0) + colInfo(1, 4, 3254, 0) + colInfo(5, 5, 6326, 3) + colInfo(7, 256, 0, 0, 1);
    cells += number(0, 0, 1, 1) + number(0, 1, 2, 2) + number(0, 2, 3, 3) + number(0, 3, 4, 4) +
             number(0, 4, 5, 77);
    cells += recordBytes(0x0201, Bytes().raw(cellHeader(2, 5, 2)).data()); // BLANK
    Bytes mulBlank;
    // Row 3 from column 4, XF 1 and XF 3, then the last column, 5.
    mulBlank.u16(3).u16(4).u16(1).u16(3).u16(5);
    cells += recordBytes(0x00BE, mulBlank.data());
    const auto book = xls::Workbook::openMemory(minimalWorkbook(globals, cells), kPath);
    const book::Sheet& sheet = book.sheet(0);

    // These take an XF index, not a font index: 2 leads through XF 2 to font 5, the fifth record.
    // Indexes that lead nowhere must answer not bold and must not fail.
    EXPECT_EQ(book.fontWeight(0), 400);
    EXPECT_TRUE(book.isBold(1));
    EXPECT_TRUE(book.isBold(2)) << "font index 5 is the fifth FONT record";
    EXPECT_FALSE(book.isBold(3)) << "font index 4 does not exist";
    EXPECT_FALSE(book.isBold(4)) << "a font index past the records";
    EXPECT_FALSE(book.isBold(77)) << "an XF index past the records";
    EXPECT_EQ(book.formatString(2), QStringLiteral("0.000"));
    EXPECT_EQ(book.formatString(3), QStringLiteral("0.00"));

    EXPECT_EQ(sheet.columnWidth(0), 20);
    EXPECT_EQ(sheet.columnWidth(1), 12);
    EXPECT_EQ(sheet.columnWidth(4), 12);
    EXPECT_EQ(sheet.columnWidth(5), 24);
    EXPECT_EQ(sheet.columnWidth(6), 10) << "no COLINFO: the default width";
    ASSERT_EQ(sheet.columnInfos().size(), 4u);
    // Cut from 256 to the last column of the sheet.
    EXPECT_EQ(sheet.columnInfos()[3].lastCol, 255);
    EXPECT_TRUE(sheet.columnInfos()[3].hidden);
    EXPECT_EQ(sheet.defaultColumnWidth(), 10);

    EXPECT_EQ(sheet.xfAt(0, 1), 2);
    EXPECT_EQ(sheet.xfAt(2, 5), 2) << "a BLANK cell keeps its format";
    EXPECT_EQ(sheet.xfAt(3, 4), 1);
    EXPECT_EQ(sheet.xfAt(3, 5), 3) << "the second cell of a MULBLANK";
    // The lookup goes from the cell to its column's COLINFO, here XF 3, and then to XF 0, as in
    // column 6, which has none.
    EXPECT_EQ(sheet.xfAt(9, 5), 3) << "an unwritten cell takes its column's format";
    EXPECT_EQ(sheet.xfAt(9, 6), 0);
    EXPECT_TRUE(sheet.cell(2, 5).isEmpty()) << "blank cells hold no value";
}
