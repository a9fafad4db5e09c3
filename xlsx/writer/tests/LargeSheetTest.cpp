// A sheet part many times the size of the save's buffers, written into through the editor: the rows no edit
// touches come out byte for byte, the package reads back in python3's zipfile, openpyxl and our reader, and
// the save's memory stays far below the size of the part.

#include "book/Error.h"
#include "book/WriteErrors.h"
#include "testsupport/PeakMemory.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xlsx/Package.h"
#include "xlsx/Workbook.h"
#include "xlsx/writer/WorkbookEditor.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <malloc.h>

namespace {

using namespace Qt::StringLiterals;

using testsupport::PeakMemory;

QString python(const QStringList& args) {
    const auto run = testsupport::runTool(u"/usr/bin/python3"_s, args);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return run.out.trimmed();
}

TEST(XlsxLargeSheet, StreamsThroughASaveByteForByte) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(u"Large.xlsx"_s);
    // 40,000 rows of three numbers and three inline texts of 100 characters: a part of about 22 MB.
    python({qEnvironmentVariable("WB_SOURCE_DIR") + u"/xlsx/writer/tests/large_book.py"_s, path, u"40000"_s,
            u"3"_s, u"3"_s, u"100"_s, u"inline"_s});
    const std::string part = "xl/worksheets/sheet1.xml";
    const QByteArray before = xlsx::Package::open(path).read(part);
    ASSERT_GT(before.size(), 20 << 20);

    xlsx::WorkbookEditor editor(path);
    editor.setNumber(0, 20000, 1, 5);       // B20001, in the middle
    editor.setText(0, 40000, 0, u"end"_s);  // a new row after the last
    qint64 grown = 0;
    {
        const PeakMemory peak;
        editor.save();
        grown = peak.grown();
    }
#if !defined(WB_SANITIZED_BUILD)
    // About 5 MB streaming; held whole, the part and its new form alone took twice its size.
    EXPECT_LT(grown, 16) << "MB beyond what the editor held before the save";
#endif

    QByteArray expected = before;
    const QByteArray oldCell = R"(<c r="B20001"><v>200011.5</v></c>)";
    ASSERT_EQ(expected.count(oldCell), 1);
    expected.replace(oldCell, R"(<c r="B20001"><v>5</v></c>)");
    expected.replace(R"(<dimension ref="A1:F40000"/>)", R"(<dimension ref="A1:F40001"/>)");
    expected.replace("</sheetData>", R"(<row r="40001"><c r="A40001" t="s"><v>1000</v></c></row></sheetData>)");
    const QByteArray after = xlsx::Package::open(path).read(part);
    EXPECT_TRUE(after == expected) << "the new part differs from the old one beyond the edits";

    const xlsx::Workbook book = xlsx::Workbook::open(path);
    EXPECT_EQ(book.sheet(0).cell(20000, 1).number(), 5);
    EXPECT_EQ(book.sheet(0).cell(20000, 2).number(), 200012.5);
    EXPECT_EQ(book.sheet(0).cell(40000, 0).text(), u"end"_s);

    const QString check = uR"(
import sys, zipfile, openpyxl
assert zipfile.ZipFile(sys.argv[1]).testzip() is None
sheet = openpyxl.load_workbook(sys.argv[1], read_only=True).active
rows = [r for r in sheet.iter_rows(min_row=20001, max_row=20001, values_only=True)]
rows += [r for r in sheet.iter_rows(min_row=40001, max_row=40001, values_only=True)]
print(rows[0][1], rows[0][2], rows[1][0]))"_s;
    EXPECT_EQ(python({u"-c"_s, check, path}), u"5 200012.5 end"_s);
}

// The end of the part is damaged, long after its first pieces went out: the save fails by name and the
// file stays as it was, with nothing left beside it.
TEST(XlsxLargeSheet, ADamagedEndLeavesTheFileAsItWas) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(u"Damaged.xlsx"_s);
    python({qEnvironmentVariable("WB_SOURCE_DIR") + u"/xlsx/writer/tests/large_book.py"_s, path, u"20000"_s,
            u"3"_s, u"3"_s, u"100"_s, u"inline"_s});
    const QString breakLastRow = uR"(
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as zin, zipfile.ZipFile(sys.argv[1] + ".new", "w", zipfile.ZIP_DEFLATED) as zout:
    for info in zin.infolist():
        data = zin.read(info.filename)
        if info.filename == "xl/worksheets/sheet1.xml":
            at = data.rindex(b"</row>")
            data = data[:at] + b"</rov>" + data[at + 6:]
        zout.writestr(info.filename, data)
os.replace(sys.argv[1] + ".new", sys.argv[1]))"_s;
    python({u"-c"_s, breakLastRow, path});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    xlsx::WorkbookEditor editor(path);
    editor.setNumber(0, 1, 0, 5);
    try {
        editor.save();
        FAIL() << "saved";
    } catch (const book::Corrupt& e) {
        EXPECT_EQ(e.message(), u"The workbook \u201C%1\u201D is damaged: its part \u201Cxl/worksheets/sheet1.xml\u201D "
                               u"is not well-formed XML at line 2 (mismatched tag)."_s.arg(path));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"Damaged.xlsx"_s});
}

// Cells up to the Open XML grid's last, XFD1048576, are written; one past it is refused by name.
TEST(XlsxLargeSheet, WritesUpToTheLastCellOfTheGrid) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(u"Grid.xlsx"_s);
    python({qEnvironmentVariable("WB_SOURCE_DIR") + u"/xlsx/writer/tests/large_book.py"_s, path, u"2"_s, u"1"_s,
            u"0"_s});
    xlsx::WorkbookEditor editor(path);
    const struct {
        int row, col;
    } outside[] = {{1048576, 0}, {0, 16384}};
    for (const auto& c : outside)
        try {
            editor.setNumber(0, c.row, c.col, 1);
            ADD_FAILURE() << "row " << c.row << ", column " << c.col << " taken";
        } catch (const book::Error& e) {
            EXPECT_EQ(e.message(), u"Row %1, column %2 is outside sheet \u201CSheet1\u201D of \u201C%3\u201D."_s.arg(
                                       QString::number(c.row + 1), QString::number(c.col + 1), path));
        }
    editor.setNumber(0, 1048575, 16383, 7);
    editor.save();
    const QByteArray sheet = xlsx::Package::open(path).read("xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains(R"(<dimension ref="A1:XFD1048576"/>)")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(R"(<row r="1048576"><c r="XFD1048576"><v>7</v></c></row></sheetData>)"))
        << sheet.toStdString();
}

// A row below the old grid's last one is deleted as any other: the rows after it move up.
TEST(XlsxLargeSheet, DeletesARowBelowTheOldGrid) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(u"Tall.xlsx"_s);
    python({qEnvironmentVariable("WB_SOURCE_DIR") + u"/xlsx/writer/tests/large_book.py"_s, path, u"70002"_s,
            u"1"_s, u"0"_s});
    {
        xlsx::WorkbookEditor editor(path);
        editor.deleteRow(0, 69999);
        editor.save();
    }
    const auto book = xlsx::Workbook::open(path);
    EXPECT_EQ(book.sheet(0).rowCount(), 70001);
}

} // namespace
