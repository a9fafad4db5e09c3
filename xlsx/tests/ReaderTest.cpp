// The Open XML reader against python3-openpyxl: workbooks it writes, and corpus workbooks LibreOffice converts,
// read cell by cell as openpyxl reads them; hostile packages refused with clear errors.

#include "OpenpyxlReference.h"
#include "book/DateTime.h"
#include "book/Error.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xlsx/CellReference.h"
#include "xlsx/Relationships.h"
#include "xlsx/SheetPart.h"
#include "xlsx/Workbook.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using xlsxtest::expectSameAsOpenpyxl;
using xlsxtest::makeWithOpenpyxl;

// Most tests here have a script write a workbook into a scratch directory, open it, and then
// compare it with openpyxl's reading or with fixed values; the last three call the helpers for
// part names, name areas and ISO dates directly. Opening a workbook and reading a sheet are
// separate stages: a damaged sheet part shows up at sheet(i), while a damaged package or workbook
// part already fails in open(). The tests check at which of the two an error appears and that its
// message names the cause. Cells are addressed as (row, column) from zero, so cell(1, 6) is G2.
const book::DefinedName* findName(const xlsx::Workbook& book, const QString& name) {
    for (const auto& n : book.names())
        if (n.name == name)
            return &n;
    return nullptr;
}

// The comparison with openpyxl covers sheets, states and cell values. The assertions after it pin
// what lies outside that: the formula flag, the number style, and the defined names with their
// areas and scope.
TEST(XlsxReader, ReadsWhatOpenpyxlWroteAsOpenpyxlReadsIt) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("Week1.xlsx"));
    makeWithOpenpyxl(QStringLiteral("mixed"), path);
    const auto book = xlsx::Workbook::open(path);
    expectSameAsOpenpyxl(book);

    // Stops the test here when the count is wrong, because the next line asks for the sheet at
    // index 2.
    ASSERT_EQ(book.sheetCount(), 3);
    EXPECT_EQ(book.sheetInfo(2).visibility, book::SheetVisibility::Hidden);
    const book::Sheet& sales = book.sheet(0);
    // A formula openpyxl wrote has no cached result: an empty cell that says it is a formula.
    const book::Cell g2 = sales.cell(1, 6);
    EXPECT_TRUE(g2.isEmpty());
    EXPECT_TRUE(g2.isFormula());
    // The style is asked of the book, which takes the cell and looks up its format. cell(6, 3) is
    // D7.
    EXPECT_EQ(book.numberStyle(sales.cell(6, 3)), book::NumberStyle::Currency);
    // The false picks the 1900 date system, in which 2 January 2006 is serial 38719.
    EXPECT_EQ(book::serialToDateTime(sales.cell(1, 1).number(), false).date(), QDate(2006, 1, 2));

    const auto* block = findName(book, QStringLiteral("Block"));
    ASSERT_TRUE(block && block->area);
    // An area is sheet, first row, first column, last row, last column, counted from zero with
    // both ends included: $A$1:$F$4 on the first sheet gives 0, 0, 0, 3, 5.
    EXPECT_EQ(*block->area, (book::Area{0, 0, 0, 3, 5}));
    EXPECT_EQ(block->formulaText, QStringLiteral("Sales!$A$1:$F$4"));
    const auto* other = findName(book, QStringLiteral("OtherArea"));
    ASSERT_TRUE(other && other->area);
    // A single cell is an area whose two corners are equal: here C3 of the second sheet.
    EXPECT_EQ(*other->area, (book::Area{1, 2, 2, 2, 2}));
    const auto* local = findName(book, QStringLiteral("Local"));
    ASSERT_TRUE(local);
    // A name that belongs to one sheet carries that sheet's index, here 0 for the first.
    EXPECT_EQ(local->localSheet, 0);
    const auto* rate = findName(book, QStringLiteral("Rate"));
    ASSERT_TRUE(rate);
    // A name that stands for no cell area is still listed, with its area left empty. Code that
    // uses area must therefore test it first, as the assertions above do before they dereference
    // it.
    EXPECT_FALSE(rate->area);
}

TEST(XlsxReader, Reads1904DateSystem) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("mac.xlsx"));
    makeWithOpenpyxl(QStringLiteral("date1904"), path);
    const auto book = xlsx::Workbook::open(path);
    expectSameAsOpenpyxl(book);
    EXPECT_TRUE(book.dateSystem1904());
    // The same day has a serial smaller by 1462 in this system: 38719 - 1462 = 37257. Converting
    // it with false instead of true would give 1 January 2002, so the book's flag has to travel
    // with the number.
    EXPECT_EQ(book::serialToDateTime(book.sheet(0).cell(0, 0).number(), true).date(), QDate(2006, 1, 2));
}

// As a spreadsheet application saves the workbook part: the properties after <fileVersion> and an
// mc:AlternateContent block, the flag as "1" or "true".
TEST(XlsxReader, Reads1904DateSystemWhereverThePropertiesStand) {
    testsupport::ScratchDir dir;
    for (const char* kind : {"excel-1904", "excel-1904-true"}) {
        SCOPED_TRACE(kind);
        const QString path = dir.file(QString::fromLatin1(kind) + QStringLiteral(".xlsx"));
        makeWithOpenpyxl(QString::fromLatin1(kind), path);
        const auto book = xlsx::Workbook::open(path);
        EXPECT_TRUE(book.dateSystem1904());
        EXPECT_EQ(book::serialToDateTime(book.sheet(0).cell(0, 0).number(), true).date(), QDate(2006, 1, 2));
    }
}

// Numbers between spaces read as the applications read them; a word where a number belongs refuses the sheet.
TEST(XlsxReader, ReadsNumbersBetweenSpaces) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("spaced.xlsx"));
    makeWithOpenpyxl(QStringLiteral("spaced"), path);
    const auto book = xlsx::Workbook::open(path);
    const book::Sheet& sheet = book.sheet(0);
    // Whole numbers are exact in a double, so comparing with == is sound.
    const double expected[] = {41, 41, -45, 7};
    for (int r = 0; r < 4; ++r) {
        // The kind is checked before the number, so that a cell kept as text is reported as such
        // and the test ends at that row.
        ASSERT_EQ(sheet.cell(r, 0).kind(), book::CellKind::Number) << "row " << r + 1;
        EXPECT_EQ(sheet.cell(r, 0).number(), expected[r]) << "row " << r + 1;
    }
    EXPECT_TRUE(sheet.cell(4, 0).isEmpty()); // nothing but spaces
    // The book opened although its second sheet holds a bad cell, since the sheet's part is parsed
    // when the sheet is asked for.
    try {
        book.sheet(1);
        // FAIL records a failure and returns from the test without throwing, so the handler below
        // sees nothing but what the reader threw.
        FAIL() << "a word was read as a number";
    } catch (const book::Corrupt& e) {
        // The whole message is compared and not a fragment: file, sheet, part, cell and the
        // offending text must all stand in it.
        EXPECT_EQ(e.message(), QStringLiteral("The workbook \u201C%1\u201D is damaged: in sheet \u201CWords\u201D (part \u201Cxl/worksheets/sheet2.xml\u201D), "
                                              "cell A1 holds \u201Cforty-one\u201D where a number belongs.")
                                   .arg(path));
    }
}

// A sheet openpyxl wrote past the Excel 97-2003 grid (row 70,000, columns IW and XFD) reads whole.
TEST(XlsxReader, ReadsTheWholeOpenXmlGrid) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("long.xlsx"));
    makeWithOpenpyxl(QStringLiteral("wide"), path);
    const auto book = xlsx::Workbook::open(path);
    const book::Sheet& sheet = book.sheet(0);
    // The grid is what the format allows, 2^20 rows by 2^14 columns; rowCount() and colCount()
    // below tell how far this sheet's cells reach.
    EXPECT_EQ(sheet.grid().rows, 1048576);
    EXPECT_EQ(sheet.grid().cols, 16384);
    EXPECT_EQ(sheet.rowCount(), 70000);
    EXPECT_EQ(sheet.colCount(), 16384);
    // Row 70,000 has index 69999. A row index cut to 16 bits would land on 69999 - 65536 = 4463
    // and leave this cell empty.
    EXPECT_EQ(sheet.cell(69999, 0).number(), 2);
    // Column IW has index 256, the first one that does not fit in eight bits; XFD below has index
    // 16383, the last of the grid.
    EXPECT_EQ(sheet.cell(1, 256).number(), 3.5);
    EXPECT_EQ(sheet.cell(2, 16383).text(), QStringLiteral("last column"));
}

TEST(XlsxReader, ReadsCorpusWorkbooksLibreOfficeConvertedAsOpenpyxlReadsThem) {
    const QString corpus = testsupport::corpusDir();
    // Without the corpus the test is reported as skipped, not as passed.
    if (corpus.isEmpty())
        GTEST_SKIP() << "no corpus beside the tree";
    testsupport::ScratchDir dir;
    const QStringList names = {QStringLiteral("calamine__date"), QStringLiteral("parseexcel__Test97J"),
                               QStringLiteral("phpspreadsheet__sample"), QStringLiteral("calamine__any_sheets"),
                               QStringLiteral("calamine__issues")};
    // LibreOffice gets a profile of its own in the scratch directory, so that the run neither
    // depends on the user's settings nor hands its work to an instance that is already open.
    QStringList args = {QStringLiteral("--headless"),
                        QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("profile")),
                        QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"),
                        dir.path()};
    // The files go into a single call, so the slow start of LibreOffice is paid once.
    for (const QString& name : names)
        args << QDir(corpus).filePath(name + QStringLiteral(".xls"));
    const auto run = testsupport::runTool(QStringLiteral("soffice"), args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.file(name + QStringLiteral(".xlsx"));
        // The exit code speaks for the run as a whole, so the output file is looked for by name;
        // the tool's own output explains a missing one.
        ASSERT_TRUE(QFile::exists(path)) << run.out.toStdString();
        const auto book = xlsx::Workbook::open(path);
        expectSameAsOpenpyxl(book);
    }
}

TEST(XlsxReader, RefusesHostilePackagesWithClearErrors) {
    struct Case {
        const char* kind;
        // A fragment of the expected message in UTF-8; the path is checked separately for each
        // case.
        const char* messagePart;
        bool atOpen; // refused when opening, rather than when the sheet is read
    };
    // Cases marked true show in the zip directory or in parts that open() reads; the others come
    // to light when the first sheet is asked for. Put a new case under the stage where it must be
    // refused, because one marked true that opens fails the test.
    const Case cases[] = {
        {"bomb", "zip bomb", false},
        {"understated", "xl/worksheets/sheet1.xml", false},
        {"entities", "document type", true},
        {"external-entity", "document type", false},
        {"traversal", "the part of sheet \u201CSales\u201D is missing", false},
        {"truncated", "not a readable zip package", true},
        {"malformed", "not well-formed XML", false},
        {"bad-string-index", "(part \u201Cxl/worksheets/sheet1.xml\u201D), cell C3 refers to shared string 99",
         false},
        {"bad-style-index", "(part \u201Cxl/worksheets/sheet1.xml\u201D), cell C3 names cell format 77", false},
        // Every central directory record of its own passes; together they read one local entry five times.
        {"overlapping", "entries \u201Cxl/worksheets/sheet1.xml\u201D and \u201Cxl/worksheets/sheet4.xml\u201D "
                        "share their data",
         true},
        {"zip64-overlapping", "entries \u201Cxl/worksheets/sheet1.xml\u201D and \u201Cxl/worksheets/sheet4.xml\u201D "
                              "share their data",
         true},
        {"local-extra", "share their data", true},
        {"duplicate-part", "holds the part \u201Cxl/worksheets/sheet1.xml\u201D twice", true},
        {"many-padded", "zip bomb", true},
        {"long-attribute", "holds a tag or text longer than 4 MiB", false},
        {"long-sheet-name", "the sheet name \u201CSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS\u2026\u201D is longer than the 31 "
                            "characters",
         true},
        {"long-defined-name", "is longer than the 255 characters a defined name may have", true},
        {"missing-sheet-part", "the part \u201Cxl/worksheets/gone.xml\u201D of sheet \u201CSales\u201D is missing",
         false},
    };
    testsupport::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString path = dir.file(QString::fromLatin1(c.kind) + QStringLiteral(".xlsx"));
        // The script takes the mode, the kind and the output path, in this order.
        xlsxtest::runFixtureScript({QStringLiteral("hostile"), QString::fromLatin1(c.kind), path});
        try {
            // Opening stands inside the try as well, so one handler checks the message whichever
            // stage refuses the package.
            const auto book = xlsx::Workbook::open(path);
            EXPECT_FALSE(c.atOpen) << "opened";
            book.sheet(0);
            ADD_FAILURE() << "read without an error";
        } catch (const book::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.what();
            // A refusal also has to name the file, whatever its cause.
            EXPECT_TRUE(e.message().contains(path)) << e.what();
        }
    }
}

// Some writers give every entry its sizes and offset in ZIP64 fields: the directory the package checks read
// them there.
TEST(XlsxReader, ReadsAZip64DirectoryAsOpenpyxlReadsIt) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("zip64.xlsx"));
    xlsxtest::runFixtureScript({QStringLiteral("hostile"), QStringLiteral("zip64"), path});
    // The temporary workbook lives until the end of the full expression, so the reference passed
    // on stays valid throughout the comparison.
    expectSameAsOpenpyxl(xlsx::Workbook::open(path));
}

// What real workbooks hold is never taken for a zip bomb: a styles part of 64,000 equal cell formats
// deflates about 290 times.
TEST(XlsxReader, ReadsAStylesPartOfManyEqualFormats) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("formats.xlsx"));
    xlsxtest::runFixtureScript({QStringLiteral("hostile"), QStringLiteral("many-formats"), path});
    // The counterpart of the "bomb" case: a limit on the deflate ratio tight enough to refuse this
    // file would be too strict.
    expectSameAsOpenpyxl(xlsx::Workbook::open(path));
}

// A sheet whose part is damaged or missing fails alone, naming its part; the other sheets read as before.
TEST(XlsxReader, ADamagedOrMissingSheetPartFailsThatSheetAlone) {
    struct Case {
        const char* kind;
        const char* messagePart;
    };
    const Case cases[] = {
        {"missing-sheet-part", "the part \u201Cxl/worksheets/gone.xml\u201D of sheet \u201CSales\u201D is missing"},
        {"malformed", "its part \u201Cxl/worksheets/sheet1.xml\u201D is not well-formed XML"},
    };
    testsupport::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString path = dir.file(QString::fromLatin1(c.kind) + QStringLiteral(".xlsx"));
        xlsxtest::runFixtureScript({QStringLiteral("hostile"), QString::fromLatin1(c.kind), path});
        // Opening stands outside the try, because an error here would mean that one bad sheet
        // costs the whole workbook.
        const auto book = xlsx::Workbook::open(path);
        try {
            book.sheet(0);
            ADD_FAILURE() << "read without an error";
        } catch (const book::Corrupt& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.what();
        }
        // Asked of the same book after the failure, so the failed read must leave the book usable.
        // cell(2, 2) is C3.
        EXPECT_EQ(book.sheet(1).cell(2, 2).text(), QStringLiteral("lonely"));
    }
}

// Cells are elements of the spreadsheet vocabulary under any prefix, transitional or strict; elements of
// another namespace that look like cells (in an extension list) are not cells, as the applications read them.
TEST(XlsxReader, ReadsCellsOfTheSpreadsheetNamespaceOnly) {
    testsupport::ScratchDir dir;
    for (const char* kind : {"foreign-cells", "strict"}) {
        SCOPED_TRACE(kind);
        const QString path = dir.file(QString::fromLatin1(kind) + QStringLiteral(".xlsx"));
        xlsxtest::runFixtureScript({QStringLiteral("hostile"), QString::fromLatin1(kind), path});
        const auto book = xlsx::Workbook::open(path);
        const book::Sheet& sales = book.sheet(0);
        // B5 is empty in the real sheet data; a number here means that a look-alike element was
        // taken for a cell.
        EXPECT_TRUE(sales.cell(4, 1).isEmpty()) << "B5 holds " << sales.cell(4, 1).number();
        EXPECT_EQ(sales.cell(2, 2).number(), 40);
        EXPECT_EQ(book.sheetInfo(2).visibility, book::SheetVisibility::Hidden);
        // The strict workbook is checked by the fixed values above alone.
        if (std::string_view(kind) == "foreign-cells")
            expectSameAsOpenpyxl(book);
    }
}

// Inline text is bounded apart from the part's size: a small file must not fill memory with it.
TEST(XlsxReader, RefusesSheetWithMoreTextThanTheLimit) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("Week1.xlsx"));
    makeWithOpenpyxl(QStringLiteral("mixed"), path);
    xlsx::PackageLimits limits;
    // Sixteen bytes make an ordinary small workbook exceed the limit, so no huge file has to be
    // written.
    limits.sheetTextBytes = 16;
    const auto book = xlsx::Workbook::open(path, limits);
    try {
        book.sheet(0);
        FAIL() << "more text than the limit was kept";
    } catch (const book::Corrupt& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("MiB of text"))) << e.what();
    }
    // The first sheet went over the limit and this one still reads, so the text is counted per
    // sheet and not summed over the book.
    EXPECT_NO_THROW(book.sheet(1)); // "lonely" alone stays below it
}

TEST(XlsxReader, ResolvesPartNamesInsideThePackageOnly) {
    struct Case {
        const char* source;
        const char* target;
        // The resolved name, without a leading slash; empty when the target leaves the package.
        const char* part;
    };
    // A relative target starts from the directory of its source, one with a leading slash from the
    // package root, and an empty source stands for the package itself. From xl/workbook.xml, the
    // first ".." of "../../etc/passwd" leaves xl and the second climbs above the root, so the
    // result is empty.
    const Case cases[] = {
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/worksheets/sheet1.xml", "../drawings/d1.xml", "xl/drawings/d1.xml"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "../../etc/passwd", ""},
        {"xl/workbook.xml", "/../etc/passwd", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xlsx::resolvePartName(c.source, c.target), c.part) << c.source << " + " << c.target;
}

TEST(XlsxReader, ParsesDefinedNameAreas) {
    // The position in this list becomes the sheet index of the area.
    const std::vector<QString> sheets = {QStringLiteral("Sales"), QStringLiteral("It's here")};
    struct Case {
        const char* formula;
        std::optional<book::Area> area;
    };
    // Sheet names match without regard to case, and a doubled apostrophe inside quotes stands for
    // one. Whole columns and rows stretch to the edge of the grid, so $C:$C ends at row index
    // 1048575. A row past the grid, an unknown sheet, a reference into another workbook, an
    // expression and a constant give no area.
    const Case cases[] = {
        {"Sales!$A$1:$B$2", book::Area{0, 0, 0, 1, 1}},
        {"sales!B2", book::Area{0, 1, 1, 1, 1}},
        {"'It''s here'!$C:$C", book::Area{1, 0, 2, book::kOpenXmlGrid.rows - 1, 2}},
        {"Sales!$3:$4", book::Area{0, 2, 0, 3, book::kOpenXmlGrid.cols - 1}},
        {"Sales!$A$1:$A$2000000", std::nullopt},
        {"Missing!A1", std::nullopt},
        {"[1]Sales!A1", std::nullopt},
        {"Sales!A1+1", std::nullopt},
        {"0.25", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xlsx::parseNameArea(QString::fromUtf8(c.formula), sheets), c.area) << c.formula;
}

TEST(XlsxReader, ConvertsIsoDatesToSerials) {
    // Days are the whole part and time the fraction, so noon adds 0.5 and a time alone, 18:00, is
    // 18 / 24 = 0.75. These fractions are exact in binary, which allows comparing with ==. Text
    // that is no date gives an empty result, not zero.
    EXPECT_EQ(xlsx::isoDateToSerial("2006-01-02", false), 38719.0);
    EXPECT_EQ(xlsx::isoDateToSerial("2006-01-02T12:00:00", false), 38719.5);
    EXPECT_EQ(xlsx::isoDateToSerial("2006-01-02", true), 38719.0 - 1462);
    EXPECT_EQ(xlsx::isoDateToSerial("18:00:00", false), 0.75);
    EXPECT_FALSE(xlsx::isoDateToSerial("yesterday", false));
}

} // namespace
