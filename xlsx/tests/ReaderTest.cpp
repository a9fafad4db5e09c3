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

const book::DefinedName* findName(const xlsx::Workbook& book, const QString& name) {
    for (const auto& n : book.names())
        if (n.name == name)
            return &n;
    return nullptr;
}

TEST(XlsxReader, ReadsWhatOpenpyxlWroteAsOpenpyxlReadsIt) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("Week1.xlsx"));
    makeWithOpenpyxl(QStringLiteral("mixed"), path);
    const auto book = xlsx::Workbook::open(path);
    expectSameAsOpenpyxl(book);

    ASSERT_EQ(book.sheetCount(), 3);
    EXPECT_EQ(book.sheetInfo(2).visibility, book::SheetVisibility::Hidden);
    const book::Sheet& sales = book.sheet(0);
    // A formula openpyxl wrote has no cached result: an empty cell that says it is a formula.
    const book::Cell g2 = sales.cell(1, 6);
    EXPECT_TRUE(g2.isEmpty());
    EXPECT_TRUE(g2.isFormula());
    EXPECT_EQ(book.numberStyle(sales.cell(6, 3)), book::NumberStyle::Currency);
    EXPECT_EQ(book::serialToDateTime(sales.cell(1, 1).number(), false).date(), QDate(2006, 1, 2));

    const auto* block = findName(book, QStringLiteral("Block"));
    ASSERT_TRUE(block && block->area);
    EXPECT_EQ(*block->area, (book::Area{0, 0, 0, 3, 5}));
    EXPECT_EQ(block->formulaText, QStringLiteral("Sales!$A$1:$F$4"));
    const auto* other = findName(book, QStringLiteral("OtherArea"));
    ASSERT_TRUE(other && other->area);
    EXPECT_EQ(*other->area, (book::Area{1, 2, 2, 2, 2}));
    const auto* local = findName(book, QStringLiteral("Local"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->localSheet, 0);
    const auto* rate = findName(book, QStringLiteral("Rate"));
    ASSERT_TRUE(rate);
    EXPECT_FALSE(rate->area);
}

TEST(XlsxReader, Reads1904DateSystem) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("mac.xlsx"));
    makeWithOpenpyxl(QStringLiteral("date1904"), path);
    const auto book = xlsx::Workbook::open(path);
    expectSameAsOpenpyxl(book);
    EXPECT_TRUE(book.dateSystem1904());
    EXPECT_EQ(book::serialToDateTime(book.sheet(0).cell(0, 0).number(), true).date(), QDate(2006, 1, 2));
}

// A sheet openpyxl wrote past the Excel 97-2003 grid (row 70,000, columns IW and XFD) reads whole.
TEST(XlsxReader, ReadsTheWholeOpenXmlGrid) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("long.xlsx"));
    makeWithOpenpyxl(QStringLiteral("wide"), path);
    const auto book = xlsx::Workbook::open(path);
    const book::Sheet& sheet = book.sheet(0);
    EXPECT_EQ(sheet.grid().rows, 1048576);
    EXPECT_EQ(sheet.grid().cols, 16384);
    EXPECT_EQ(sheet.rowCount(), 70000);
    EXPECT_EQ(sheet.colCount(), 16384);
    EXPECT_EQ(sheet.cell(69999, 0).number(), 2);
    EXPECT_EQ(sheet.cell(1, 256).number(), 3.5);
    EXPECT_EQ(sheet.cell(2, 16383).text(), QStringLiteral("last column"));
}

TEST(XlsxReader, ReadsCorpusWorkbooksLibreOfficeConvertedAsOpenpyxlReadsThem) {
    const QString corpus = testsupport::corpusDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no corpus beside the tree";
    testsupport::ScratchDir dir;
    const QStringList names = {QStringLiteral("calamine__date"), QStringLiteral("parseexcel__Test97J"),
                               QStringLiteral("phpspreadsheet__sample"), QStringLiteral("calamine__any_sheets"),
                               QStringLiteral("calamine__issues")};
    QStringList args = {QStringLiteral("--headless"),
                        QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("profile")),
                        QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"),
                        dir.path()};
    for (const QString& name : names)
        args << QDir(corpus).filePath(name + QStringLiteral(".xls"));
    const auto run = testsupport::runTool(QStringLiteral("soffice"), args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.file(name + QStringLiteral(".xlsx"));
        ASSERT_TRUE(QFile::exists(path)) << run.out.toStdString();
        const auto book = xlsx::Workbook::open(path);
        expectSameAsOpenpyxl(book);
    }
}

TEST(XlsxReader, RefusesHostilePackagesWithClearErrors) {
    struct Case {
        const char* kind;
        const char* messagePart;
        bool atOpen; // refused when opening, rather than when the sheet is read
    };
    const Case cases[] = {
        {"bomb", "zip bomb", false},
        {"understated", "xl/worksheets/sheet1.xml", false},
        {"entities", "document type", true},
        {"external-entity", "document type", false},
        {"traversal", "part of sheet \u201CSales\u201D is missing", true},
        {"truncated", "not a readable zip package", true},
        {"malformed", "not well-formed XML", false},
        {"bad-string-index", "shared string 99", false},
    };
    testsupport::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString path = dir.file(QString::fromLatin1(c.kind) + QStringLiteral(".xlsx"));
        xlsxtest::runFixtureScript({QStringLiteral("hostile"), QString::fromLatin1(c.kind), path});
        try {
            const auto book = xlsx::Workbook::open(path);
            EXPECT_FALSE(c.atOpen) << "opened";
            book.sheet(0);
            ADD_FAILURE() << "read without an error";
        } catch (const book::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.what();
            EXPECT_TRUE(e.message().contains(path)) << e.what();
        }
    }
}

// Inline text is bounded apart from the part's size: a small file must not fill memory with it.
TEST(XlsxReader, RefusesSheetWithMoreTextThanTheLimit) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("Week1.xlsx"));
    makeWithOpenpyxl(QStringLiteral("mixed"), path);
    xlsx::PackageLimits limits;
    limits.sheetTextBytes = 16;
    const auto book = xlsx::Workbook::open(path, limits);
    try {
        book.sheet(0);
        FAIL() << "more text than the limit was kept";
    } catch (const book::Corrupt& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("MiB of text"))) << e.what();
    }
    EXPECT_NO_THROW(book.sheet(1)); // "lonely" alone stays below it
}

TEST(XlsxReader, ResolvesPartNamesInsideThePackageOnly) {
    struct Case {
        const char* source;
        const char* target;
        const char* part;
    };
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
    const std::vector<QString> sheets = {QStringLiteral("Sales"), QStringLiteral("It's here")};
    struct Case {
        const char* formula;
        std::optional<book::Area> area;
    };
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
    EXPECT_EQ(xlsx::isoDateToSerial("2006-01-02", false), 38719.0);
    EXPECT_EQ(xlsx::isoDateToSerial("2006-01-02T12:00:00", false), 38719.5);
    EXPECT_EQ(xlsx::isoDateToSerial("2006-01-02", true), 38719.0 - 1462);
    EXPECT_EQ(xlsx::isoDateToSerial("18:00:00", false), 0.75);
    EXPECT_FALSE(xlsx::isoDateToSerial("yesterday", false));
}

} // namespace
