// A sheet part read in runs of rows on several threads gives what one pass gives: the same cells, the same
// column layout and the same errors; parts the runs cannot read apart fall back to one pass. The packages
// are built in memory, so that these tests start no other process and run under ThreadSanitizer.

#include "book/Error.h"
#include "xlsx/GlobalParts.h"
#include "xlsx/Package.h"
#include "xlsx/SheetHandler.h"
#include "xlsx/SheetPart.h"
#include "xlsx/SheetRuns.h"
#include "xlsx/Workbook.h"

#include <QByteArray>
#include <QString>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <zip.h>

namespace {

// Sheet parts are written as XML text, packed with the workbook's other parts into a zip in
// memory, and read twice, with one thread and with four; the two results, or the two error
// messages, must agree. Fixed values are checked too, so that both ways cannot pass by being wrong
// alike. Reader calls the sheet reader directly with runs small enough to cut the part many times,
// while the tests of several sheets go through Workbook. This name must match the one workbookWith
// gives its first sheet.
const char* const kSheet = "xl/worksheets/sheet1.xml";

// Packs the parts into a zip held in a libzip buffer source and returns its bytes. Nothing is
// written to the buffer until zip_close, so reading it back has to come after that.
QByteArray zipOf(const std::map<std::string, QByteArray>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    EXPECT_TRUE(zip);
    // zip_close drops the archive's reference to the buffer. This extra one keeps it alive for
    // reading the result, and zip_source_free below gives it back.
    zip_source_keep(buffer);
    for (const auto& [name, bytes] : parts) {
        // The last argument of zip_source_buffer, 1, hands the memory to libzip, which releases it
        // with free(). It must therefore come from malloc, and be a copy, as the map keeps its own
        // bytes.
        char* copy = static_cast<char*>(malloc(size_t(bytes.size())));
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t* source = zip_source_buffer(zip, copy, zip_uint64_t(bytes.size()), 1);
        zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE);
    }
    EXPECT_EQ(zip_close(zip), 0);
    zip_source_open(buffer);
    // Seeking to the end and asking for the position gives the size; the second seek goes back to
    // the start for the read.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    zip_source_read(buffer, out.data(), zip_uint64_t(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

// A workbook of sheets "Data", "Data2", ... whose parts are `sheets`; two cell formats and three shared strings.
QByteArray workbookWith(const std::vector<QByteArray>& sheets) {
    // The default namespace covers the spreadsheet elements; the prefix r is needed for the r:id
    // attributes that tie a sheet to its relationship.
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rS\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>"
                      "<Relationship Id=\"rT\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/>";
    QByteArray list;
    std::map<std::string, QByteArray> parts;
    // A sheet is found in three steps that must agree: r:id in the workbook part, the relationship
    // of that Id, and its Target, taken relative to xl/. For i = 1 these are rId2 and
    // worksheets/sheet2.xml, and the sheet is called "Data2"; the first is plain "Data".
    for (size_t i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(qulonglong(i + 1));
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet" + n +
                ".xml\"/>";
        list += "<sheet name=\"Data" + (i ? n : QByteArray()) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        parts["xl/worksheets/sheet" + n.toStdString() + ".xml"] = sheets[i];
    }
    parts["_rels/.rels"] = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/>"
                           "</Relationships>";
    parts["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
    parts["xl/workbook.xml"] = "<workbook " + ns + "><sheets>" + list + "</sheets></workbook>";
    // Three strings, since rowsOf refers to them by row number modulo 3.
    parts["xl/sharedStrings.xml"] =
        "<sst " + ns + "><si><t>alpha</t></si><si><t>beta</t></si><si><t>gamma</t></si></sst>";
    // Format 0 is the general one and format 1 uses the custom code 0.000. The count of two is
    // repeated in cellFormatCount wherever a context is filled by hand.
    parts["xl/styles.xml"] = "<styleSheet " + ns + "><numFmts count=\"1\"><numFmt numFmtId=\"164\" "
                             "formatCode=\"0.000\"/></numFmts><fonts><font/></fonts><cellXfs count=\"2\">"
                             "<xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"164\" fontId=\"0\"/></cellXfs>"
                             "</styleSheet>";
    return zipOf(parts);
}

// Rows of every kind of cell the reader keeps, `rows` of them from row `first` (1-based).
QByteArray rowsOf(int first, int rows) {
    // Columns A to H hold a number, a shared string, inline text with an entity, a boolean, a
    // formatted blank, a formula without a result, an error, and a formula with a text result
    // whose _x0041_ is an escaped "A". The blank in E is not counted as a cell, so a row gives
    // seven cells and one blank.
    QByteArray xml;
    for (int r = first; r < first + rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        // QByteArray::number writes six significant digits by default, which is enough here: row
        // 3001 gives 3751.25. Tests find a cell by its value, for instance 1250 in row 1000.
        xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + QByteArray::number(r * 1.25) + "</v></c>"
               "<c r=\"B" + n + "\" t=\"s\"><v>" + QByteArray::number(r % 3) + "</v></c>"
               "<c r=\"C" + n + "\" t=\"inlineStr\"><is><t>line &amp; " + n + "</t></is></c>"
               "<c r=\"D" + n + "\" t=\"b\"><v>" + (r % 2 ? "1" : "0") + "</v></c>"
               "<c r=\"E" + n + "\" s=\"1\"/>"
               "<c r=\"F" + n + "\"><f>A" + n + "*2</f></c>"
               "<c r=\"G" + n + "\" t=\"e\"><v>#N/A</v></c>"
               "<c r=\"H" + n + "\" t=\"str\"><f>C" + n + "</f><v>x_x0041_" + n + "</v></c></row>";
    }
    return xml;
}

QByteArray sheetPart(const QByteArray& sheetData, const QByteArray& before = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           before + "<sheetData>" + sheetData + "</sheetData></worksheet>";
}

// Holds an opened package and its shared strings, and reads the first sheet from them as often as
// a test asks. The context passed on points into this object, so it has to stay alive during a
// read.
struct Reader {
    explicit Reader(const QByteArray& sheet)
        : package(xlsx::Package::openMemory(workbookWith({sheet}), QStringLiteral("runs.xlsx"))) {
        strings = xlsx::parseSharedStrings(package.read("xl/sharedStrings.xml"), package.path(), "sst");
    }
    // Small runs, so that a part of a few hundred kilobytes makes many.
    book::Sheet read(int threads, const book::ColumnChoice& columns = {}) const {
        xlsx::SheetPartContext context;
        context.package = &package;
        context.sharedStrings = &strings;
        context.cellFormatCount = 2;
        // A row from rowsOf takes roughly 300 bytes, so a run holds about a dozen rows and 3000
        // rows make a few hundred runs.
        context.runBytes = 4096;
        // One thread reads the part in a single pass; more than one lets it be cut into runs.
        context.parseThreads = threads;
        book::SheetInfo info;
        info.name = QStringLiteral("Data");
        return xlsx::readSheetPart(context, kSheet, info, columns);
    }
    // Returns the message of the failure, or an empty text when the sheet reads, so a read that
    // wrongly succeeds differs from the expected message too.
    QString error(int threads) const {
        try {
            read(threads);
        } catch (const book::Error& e) {
            return e.message();
        }
        return {};
    }
    xlsx::Package package;
    std::vector<QString> strings;
};

void expectSameSheets(const book::Sheet& runs, const book::Sheet& whole) {
    // Must hold before the loop, which advances the second iterator in step without comparing it
    // with its end.
    ASSERT_EQ(runs.cellCount(), whole.cellCount());
    EXPECT_EQ(runs.rowCount(), whole.rowCount());
    EXPECT_EQ(runs.colCount(), whole.colCount());
    auto a = runs.cells().begin();
    for (const book::Cell b : whole.cells()) {
        const book::Cell c = *a++;
        // Ends the comparison at the first cell out of place, because once the two sequences are
        // out of step the later cells would fail as well.
        ASSERT_TRUE(c.row() == b.row() && c.col() == b.col()) << b.row() << "," << b.col();
        EXPECT_EQ(c.kind(), b.kind()) << b.row() << "," << b.col();
        // Compared exactly: both ways parse the same digits and must arrive at the same double.
        EXPECT_EQ(c.number(), b.number());
        EXPECT_EQ(c.text(), b.text());
        EXPECT_EQ(c.xfIndex(), b.xfIndex());
        EXPECT_EQ(c.isFormula(), b.isFormula());
        EXPECT_EQ(c.errorCode(), b.errorCode());
    }
    auto blank = runs.blanks().begin();
    for (const book::Cell b : whole.blanks()) {
        const book::Cell c = *blank++;
        EXPECT_TRUE(c.row() == b.row() && c.col() == b.col() && c.xfIndex() == b.xfIndex());
    }
}

TEST(XlsxSheetRuns, ReadInRunsGivesWhatOnePassGives) {
    const Reader reader(sheetPart(rowsOf(1, 3000)));
    const book::Sheet whole = reader.read(1);
    // Checks the single pass against known values before it serves as the reference. H10 is
    // written x_x0041_10 and reads as "xA10"; B4 has string 4 % 3 = 1, "beta"; E8 is blank and
    // still has format 1.
    ASSERT_EQ(whole.rowCount(), 3000);
    EXPECT_EQ(whole.cell(2999, 2).text(), QStringLiteral("line & 3000"));
    EXPECT_EQ(whole.cell(9, 7).text(), QStringLiteral("xA10"));
    EXPECT_EQ(whole.cell(3, 1).text(), QStringLiteral("beta"));
    EXPECT_EQ(whole.xfAt(7, 4), 1);
    expectSameSheets(reader.read(4), whole);
}

// Each of these cannot be cut into runs, or is cut where a run is not balanced XML; all read as one pass
// reads them.
TEST(XlsxSheetRuns, PartsTheRunsCannotReadApartReadAsInOnePass) {
    const QByteArray rows = rowsOf(1, 1500);
    QByteArray unnumbered = rows;
    // Without its number a row follows the one before it, so a run that starts here could not tell
    // which row it is in.
    unnumbered.replace("<row r=\"700\">", "<row>");
    QByteArray outside = rowsOf(1, 1500);
    // Puts a cell between two rows, as a direct child of the sheet data.
    outside.insert(outside.indexOf("<row r=\"900\">"), "<c r=\"Z1\"><v>5</v></c>");
    QByteArray commented = rows;
    // Longer than a run, so that a run is cut inside it.
    const QByteArray endTags = QByteArray("</row>").repeated(2000);
    commented.replace("<row r=\"800\">", "<!-- " + endTags + " --><row r=\"800\">");
    QByteArray cdata = rows;
    // 1000 is the value of A800, as 800 * 1.25 = 1000; the second replacement fills the inline
    // text of row 1200 with end tags that are plain text there.
    cdata.replace("<v>1000</v>", "<v><![CDATA[1000]]></v>").replace("line &amp; 1200", "<![CDATA[" + endTags + "]]>");
    QByteArray prefixed = rows;
    // The trailing space or bracket belongs to the search, so that a short name such as "c" does
    // not match the start of a longer one.
    for (const char* name : {"row", "c", "v", "f", "is", "t"})
        prefixed.replace("<" + QByteArray(name) + " ", "<x:" + QByteArray(name) + " ")
            .replace("<" + QByteArray(name) + ">", "<x:" + QByteArray(name) + ">")
            .replace("</" + QByteArray(name) + ">", "</x:" + QByteArray(name) + ">");
    const struct {
        const char* what;
        QByteArray part;
    } cases[] = {
        {"a row without a number", sheetPart(unnumbered)},
        {"a cell outside a row", sheetPart(outside)},
        {"a comment holding </row>", sheetPart(commented)},
        {"CDATA sections", sheetPart(cdata)},
        {"prefixed names", "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<x:sheetData>" + prefixed + "</x:sheetData></x:worksheet>"},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet><sheetData>" + rows +
                                 "<row r=\"2000\"><c t=\"inlineStr\"><is><t>caf\xe9</t></is></c></row>"
                                 "</sheetData></worksheet>"},
        {"cells after the rows", sheetPart(rows + "<c r=\"A1\"><v>7</v></c>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reader reader(c.part);
        const book::Sheet whole = reader.read(1);
        // Guards against two empty sheets being found equal; 1500 rows give well over this number.
        ASSERT_GT(whole.cellCount(), 1000u);
        expectSameSheets(reader.read(4), whole);
    }
    // Index 5 is the case in another encoding, so the order of the table matters. The byte E9 is
    // "é" in ISO-8859-1 but not valid UTF-8 by itself, so the declared encoding has to be
    // honoured. The cell has no reference and falls into column A of row 2000.
    const Reader latin1(cases[5].part);
    EXPECT_EQ(latin1.read(4).cell(1999, 0).text(), QStringLiteral("caf\u00e9"));
}

// A run of rows is parsed apart from the part's root, within the namespaces declared there: prefixed rows
// are read in runs, and an element of another namespace among the rows is no row there either.
TEST(XlsxSheetRuns, RunsKnowTheNamespacesOfTheirPart) {
    const QByteArray rows = rowsOf(1, 1500);
    QByteArray prefixed = rows;
    for (const char* name : {"row", "c", "v", "f", "is", "t"})
        prefixed.replace("<" + QByteArray(name) + " ", "<x:" + QByteArray(name) + " ")
            .replace("<" + QByteArray(name) + ">", "<x:" + QByteArray(name) + ">")
            .replace("</" + QByteArray(name) + ">", "</x:" + QByteArray(name) + ">");
    QByteArray foreign = rows;
    // The foreign row carries the number of the real row 900 after it and a cell J900. If it were
    // taken for a row, column J would hold 999.
    foreign.replace("<row r=\"900\">", "<zz:row xmlns:zz=\"urn:example:zz\" r=\"900\"><zz:c r=\"J900\"><zz:v>999</zz:v>"
                                       "</zz:c></zz:row><row r=\"900\">");
    // Counts what the reader delivers, whichever of the four calls it uses, formatted blanks
    // included.
    struct Counter : xlsx::CellSink {
        bool add(int, int, book::CellKind, double, uint16_t, bool) override { return ++cells, true; }
        bool addSharedText(int, int, uint32_t, uint16_t, bool) override { return ++cells, true; }
        bool addText(int, int, QString, uint16_t, bool) override { return ++cells, true; }
        bool addBlank(int, int, uint16_t) override { return ++cells, true; }
        size_t cells = 0;
    };
    const struct {
        const char* what;
        QByteArray part;
    } cases[] = {
        {"prefixed names", "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<x:sheetData>" + prefixed + "</x:sheetData></x:worksheet>"},
        {"a row of another namespace", sheetPart(foreign)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reader reader(c.part);
        const book::Sheet whole = reader.read(1);
        // The formatted blank of column E is not among the cells, hence seven per row and not
        // eight.
        EXPECT_EQ(whole.cellCount(), 1500u * 7);
        EXPECT_TRUE(whole.cell(899, 9).isEmpty());
        expectSameSheets(reader.read(4), whole);
        // Calls the reading in runs directly. Comparing sheets cannot show that runs were used,
        // because a part that falls back to one pass gives the same cells.
        xlsx::SheetPartContext context;
        context.package = &reader.package;
        context.sharedStrings = &reader.strings;
        context.cellFormatCount = 2;
        context.runBytes = 4096;
        context.parseThreads = 4;
        // Set by hand for the direct call; Reader::read leaves it alone.
        context.partBytes = reader.package.declaredSize(kSheet);
        Counter counter;
        xlsx::ColumnLayout columns;
        // The result true tells that the part was read in runs; it is what this half of the test
        // is after.
        EXPECT_TRUE(xlsx::readSheetPartInRuns(context, kSheet, QStringLiteral("Data"), counter, columns));
        // Eight per row here, since the sink is told of the blank too.
        EXPECT_EQ(counter.cells, 1500u * 8);
    }
}

// Whatever a run meets, the error is the one a single pass reports, with its line and cell.
TEST(XlsxSheetRuns, ErrorsInRunsAreThoseOfOnePass) {
    QByteArray malformed = rowsOf(1, 1500);
    // Row 1200 loses the end tag of its last cell, so </row> meets a cell that is still open.
    malformed.replace("</c></row><row r=\"1201\">", "</row><row r=\"1201\">");
    QByteArray badNumber = rowsOf(1, 1500);
    // 1250 is the value of A1000, as 1000 * 1.25 = 1250.
    badNumber.replace("<v>1250</v>", "<v>x1250</v>");
    QByteArray beyond = rowsOf(1, 1500);
    // XFE comes right after XFD, the last column of the grid.
    beyond.replace("<c r=\"H1400\"", "<c r=\"XFE1400\"");
    const struct {
        const char* what;
        QByteArray part;
        const char* message;
    } cases[] = {
        {"malformed", sheetPart(malformed), "not well-formed XML at line 2"},
        {"bad number", sheetPart(badNumber), "cell A1000 holds \u201Cx1250\u201D"},
        {"beyond the grid", sheetPart(beyond), "a cell is named \u201CXFE1400\u201D"},
        {"unclosed sheet data", sheetPart(rowsOf(1, 1500)).replace("</sheetData>", ""), "not well-formed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reader reader(c.part);
        const QString whole = reader.error(1);
        // The single pass is checked against the expected text first; the reading with four
        // threads must then give the identical message, position included.
        EXPECT_TRUE(whole.contains(QString::fromUtf8(c.message))) << whole.toStdString();
        EXPECT_EQ(reader.error(4), whole);
    }
}

TEST(XlsxSheetRuns, ReadsColumnWidthsFormatsAndDefaults) {
    // min and max count columns from 1 and include both ends, so 3 to 16384 becomes index 2 to
    // 16383. Of the five elements three remain: one lies past the grid and one has a min that is
    // no number.
    const QByteArray layout =
        "<sheetFormatPr baseColWidth=\"10\" defaultColWidth=\"12.7109375\"/>"
        "<cols><col min=\"1\" max=\"1\" width=\"20.7109375\" customWidth=\"1\"/>"
        "<col min=\"2\" max=\"2\"/>"
        "<col min=\"3\" max=\"16384\" width=\"9.140625\" style=\"1\" hidden=\"1\"/>"
        "<col min=\"16385\" max=\"16400\" width=\"5\"/><col min=\"x\" max=\"4\"/></cols>";
    // Two rows are far smaller than one run of 4096 bytes, while 3000 rows are cut many times. The
    // layout stands ahead of the rows, outside the runs, and must come out the same.
    for (const int rows : {2, 3000}) { // one pass, and the envelope of runs
        SCOPED_TRACE(rows);
        const Reader reader(sheetPart(rowsOf(1, rows), layout));
        const book::Sheet sheet = reader.read(4);
        // Must hold before the entries are indexed below.
        ASSERT_EQ(sheet.columnInfos().size(), 3u) << "runs beyond the grid or unreadable are left out";
        // The stored width 20.7109375 reads as 20 whole characters, and the default of 12.7109375
        // as 12.
        EXPECT_EQ(sheet.columnWidth(0), 20);
        EXPECT_EQ(sheet.columnWidth(1), 12) << "a run without a width takes the default";
        EXPECT_EQ(sheet.columnInfos()[2].lastCol, 16383);
        EXPECT_TRUE(sheet.columnInfos()[2].hidden);
        EXPECT_EQ(sheet.columnInfos()[2].xf, 1);
        EXPECT_EQ(sheet.xfAt(rows + 5, 9), 1) << "a column's format shows where it holds no cell";
        // The two defaults are kept apart: 10 is baseColWidth and 12 comes from defaultColWidth.
        EXPECT_EQ(sheet.defaultColumnWidth(), 10);
        EXPECT_EQ(sheet.defaultColumnWidthInCharacters(), 12);
    }
}

// Sheets a statement needs together are read at once, each from a package of its own; one that fails there
// is read again, and fails, when it is asked for.
TEST(XlsxSheetRuns, ReadsSeveralSheetsAtOnce) {
    QByteArray malformed = sheetPart(rowsOf(1, 40));
    malformed.replace("</sheetData>", "</sheetDat>");
    const std::vector<QByteArray> parts = {sheetPart(rowsOf(1, 3000)), sheetPart(rowsOf(5, 20)), malformed};
    const QByteArray bytes = workbookWith(parts);
    // Two workbooks over the same bytes, so that sheets already read by one cannot serve the other
    // and hide a difference.
    const auto alone = xlsx::Workbook::openMemory(bytes, QStringLiteral("three.xlsx"));
    const auto together = xlsx::Workbook::openMemory(bytes, QStringLiteral("three.xlsx"));
    // Indexes 7 and -1 name no sheet and must be passed over. The malformed third sheet must not
    // make this call throw either; its error belongs to the later sheet(2).
    together.readSheets({0, 1, 2, 7, -1});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        expectSameSheets(together.sheet(i), alone.sheet(i));
    }
    try {
        together.sheet(2);
        ADD_FAILURE() << "a malformed sheet was read";
    } catch (const book::Corrupt& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("not well-formed XML"))) << e.what();
    }
}

// Read keeping some columns, in runs or in one pass alike: the first row whole, the chosen columns (fixed,
// and by the first row's cells), every column's statistics as its cells say, the used range of every value.
TEST(XlsxSheetRuns, KeepsTheChosenColumnsAndGathersTheOthers) {
    // "keep" stands in A1 and D1, so the choice by first row picks columns 0 and 3, next to the
    // fixed column 2.
    QByteArray header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>keep</t></is></c>"
                        "<c r=\"D1\" t=\"inlineStr\"><is><t>keep</t></is></c></row>";
    // K5000 lies far from the other cells and in a column that is not kept. It must still stretch
    // the used range to 5000 rows and 11 columns.
    const QByteArray part =
        sheetPart(header + rowsOf(2, 3000) + "<row r=\"5000\"><c r=\"K5000\"><v>1</v></c></row>");
    const Reader reader(part);
    const book::Sheet whole = reader.read(1);
    book::ColumnChoice choice = book::ColumnChoice::only({2});
    // Receives the cells of the first row and returns the indexes of further columns to keep. It
    // captures nothing, so the threads reading several sheets can share it.
    choice.byFirstRow = [](const std::vector<book::Cell>& firstRow) {
        std::vector<int> columns;
        for (const book::Cell& cell : firstRow)
            if (cell.text() == u"keep")
                columns.push_back(cell.col());
        return columns;
    };
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const book::Sheet some = reader.read(threads, choice);
        EXPECT_FALSE(some.keepsAllColumns());
        EXPECT_EQ(some.rowCount(), whole.rowCount());
        EXPECT_EQ(some.colCount(), whole.colCount());
        // The expected count is taken from the whole sheet: the first row plus columns A, C and D.
        size_t kept = 0;
        for (const book::Cell cell : whole.cells())
            if (cell.row() == 0 || cell.col() == 0 || cell.col() == 2 || cell.col() == 3) {
                ++kept;
                EXPECT_EQ(some.cell(cell.row(), cell.col()).text(), cell.text());
                EXPECT_EQ(some.cell(cell.row(), cell.col()).number(), cell.number());
            }
        EXPECT_EQ(some.cellCount(), kept);
        EXPECT_TRUE(some.cell(9, 1).isEmpty()) << "column B is not kept";
        const book::ColumnStats& numbers = *some.columnStats(0);
        ASSERT_EQ(numbers.numbers.size(), 1u);
        EXPECT_TRUE(numbers.numbers[0].dateSerials); // 2.5 to 3750: serials of dates
        // A1 holds the text "keep", so the first row is left out of a column's statistics.
        EXPECT_FALSE(some.columnStats(0)->text);
        // Column B was not kept, yet its statistics are there: they are gathered while the cells
        // are read, before those are dropped.
        EXPECT_TRUE(some.columnStats(1)->text);
        EXPECT_EQ(some.columnStats(2)->longestText, 11u); // "line & 3001"
        EXPECT_TRUE(some.columnStats(3)->boolean);
        EXPECT_TRUE(some.columnStats(4)->numbers.empty()) << "a formatted blank holds no value";
        EXPECT_TRUE(some.columnStats(7)->text);
        // The single value in K5000 is enough for an entry.
        EXPECT_EQ(some.columnStats(10)->numbers.size(), 1u);
    }
    // Sheets read at once choose on their own threads.
    const auto together = xlsx::Workbook::openMemory(workbookWith({part, part}), QStringLiteral("two.xlsx"));
    together.readSheets(std::vector<std::pair<int, book::ColumnChoice>>{{0, choice}, {1, choice}});
    for (const int i : {0, 1}) {
        // Asking with every() takes the sheet as it was read and does not widen it, as the next
        // line shows.
        const book::Sheet& read = together.sheet(i, book::ColumnChoice::every());
        EXPECT_FALSE(read.keepsAllColumns());
        EXPECT_TRUE(read.keeps(3));
        EXPECT_FALSE(read.keeps(1));
        // Adds column B to those already kept. The reference taken above shows the change without
        // being fetched again.
        together.keepColumns(i, {1});
        EXPECT_TRUE(read.keeps(1) && read.keeps(3)) << "widened in place";
        EXPECT_EQ(read.cell(3, 1).text(), QStringLiteral("beta"));
        // Asking without a choice demands the whole sheet and widens it, so this has to come after
        // the checks on the partial one.
        EXPECT_TRUE(together.sheet(i).keepsAllColumns());
        // The same object after both widenings: a reference handed out earlier stays valid.
        EXPECT_EQ(&together.sheet(i), &read);
    }
}

} // namespace
