// Rows deleted from Open XML workbooks straight through applyRowDeletions: each part's new XML checked
// for the rows, cells, formulas and ranges that moved, went or stayed, and every refusal leaving the
// changes of the save as they were. Fixtures are written by python3-openpyxl (fixtures.py).

#include "xlsx/writer/RowDeletion.h"

#include "book/WriteErrors.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xlsx/Workbook.h"
#include "xlsx/writer/SheetPartRenumber.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

using xlsx::writer::PartChanges;
using xlsx::writer::SheetDeletion;

// Sheet indices passed to remove count from 0 and the part names from 1: in the base fixture,
// index 0 deletes from kData and index 2 from kTab, whose table is kTable.
const char* const kData = "xl/worksheets/sheet1.xml";
const char* const kOther = "xl/worksheets/sheet2.xml";
const char* const kTab = "xl/worksheets/sheet3.xml";
const char* const kTable = "xl/tables/table1.xml";
const char* const kWorkbook = "xl/workbook.xml";

// A fixture workbook opened from memory, as the editor has it.
struct Book {
    // Runs the fixture script, reads the file it wrote and opens the bytes. gtest's ASSERT macros
    // cannot be used in a constructor, so a failed step is recorded with EXPECT and the
    // constructor carries on with whatever bytes it got.
    explicit Book(const QString& kind) {
        const QString path = dir.file(kind + QStringLiteral(".xlsx"));
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
        // WB_SOURCE_DIR has to name the source root. When it is unset Qt returns an empty string,
        // and the script is then looked for under /xlsx at the file system root.
        const auto run = testsupport::runTool(
            python, {qEnvironmentVariable("WB_SOURCE_DIR") + QStringLiteral("/xlsx/writer/tests/fixtures.py"),
                     QStringLiteral("make"), kind, path});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The path goes in with the bytes because refusals name the workbook: the refusal test
        // expects messages that start with, for example, "array.xlsx: ".
        book = std::make_unique<xlsx::Workbook>(xlsx::Workbook::openMemory(f.readAll(), path));
        // Built from the open book's package, so it can only follow the line above. It starts
        // empty, which the refusal test relies on when it checks that nothing was added.
        changes = std::make_unique<PartChanges>(book->package());
    }

    // Deletes `rows` (0-based) of sheet `sheet`, through `ranges` when given.
    void remove(int sheet, std::vector<int> rows, std::vector<book::Area> ranges = {}) {
        // The deletions are indexed by sheet, one entry per sheet of the workbook. Entries left at
        // their default list no rows, so those sheets lose none, though their formulas may still
        // be rewritten.
        std::vector<SheetDeletion> deletions(size_t(book->sheetCount()));
        // The index is not range checked here, so a case must name a sheet that its fixture has.
        deletions[size_t(sheet)] = {std::move(rows), std::move(ranges)};
        xlsx::writer::applyRowDeletions(*book, deletions, *changes);
    }

    std::string part(const char* name) const { return changes->content(name).toStdString(); }
    // Looks for an entry in the change set and does not compare text, so it can show that a part
    // was left out of the save's changes altogether.
    bool replaced(const char* name) const { return changes->replaced().count(name) > 0; }

    // Members are destroyed in reverse order of declaration: the changes go before the book whose
    // package they were made from, and the book before its directory.
    testsupport::ScratchDir dir;
    std::unique_ptr<xlsx::Workbook> book;
    std::unique_ptr<PartChanges> changes;
};

// Fragments to look for in one part. An empty list checks nothing, so a case can test presence,
// absence or both.
struct Expect {
    const char* part;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

// The search is plain text, so a fragment must match attribute order and spacing exactly. An
// absent fragment must occur nowhere in the part, which is why short ones such as "k3" have to be
// unique to what was deleted.
void expectParts(const Book& b, const std::vector<Expect>& expects) {
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.part);
        const std::string xml = b.part(e.part);
        for (const char* p : e.present)
            EXPECT_NE(xml.find(p), std::string::npos) << "missing " << p << "\nin " << xml;
        for (const char* a : e.absent)
            EXPECT_EQ(xml.find(a), std::string::npos) << "still there: " << a << "\nin " << xml;
    }
}

// Rows 3 and 5 of Data go: everything of the sheet, the other sheets' references and the names follow.
TEST(XlsxRowDeletion, RenumbersEveryPartThatNamesTheRows) {
    Book b(QStringLiteral("base"));
    // The rows are given in descending order on purpose of coverage: the caller need not sort
    // them. An old row number drops by the count of deleted rows above it, so old row 4 becomes 3
    // and old row 10 becomes 8.
    b.remove(0, {4, 2});
    expectParts(
        b, {{kData,
             {
                 "<dimension ref=\"A1:E11\"/>",
                 "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>k2</t>",           // above: as it was
                 "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>k4</t>",           // moved up by one
                 "<row r=\"8\"><c r=\"A8\" t=\"inlineStr\"><is><t>k10</t>",          // by two
                 "<c r=\"C3\"><f>B3*2</f>",                                          // its formula with it
                 "<row r=\"10\"><c r=\"B10\"><f>SUM(B2:B8)</f>",                     // a range shrinks
                 "<row r=\"11\"><c r=\"B11\"><f>#REF!</f>",                          // a deleted cell
                 "<mergeCells count=\"2\"><mergeCell ref=\"D2:E2\"/><mergeCell ref=\"D7:E7\"/></mergeCells>",
                 "<conditionalFormatting sqref=\"B2:B8\"><cfRule type=\"expression\" priority=\"1\">"
                 "<formula>$B2&gt;B$10/9</formula>",
                 "<conditionalFormatting sqref=\"C2:C8\">",
                 "<cfvo type=\"num\" val=\"$B$7\"/>",                             // a colour scale's threshold
                 "<dataValidations count=\"1\"><dataValidation sqref=\"A2:A8\"",
                 "ref=\"A7\" r:id=\"rId1\"/>",
                 "location=\"Data!B6\"",                                           // a link into the sheet
                 "<autoFilter ref=\"A1:C8\"/>",
                 "<rowBreaks count=\"2\" manualBreakCount=\"2\"><brk id=\"3\" min=\"0\" max=\"16383\" man=\"1\"/>"
                 "<brk id=\"5\" ",
             },
             {"k3", "k5", "sqref=\"A5:B5\"", "F5", "<brk id=\"4\"", "Data!B8"}},
            {kOther,
             {"<c r=\"A1\"><f>Data!B5</f>", "<f>SUM(Data!B2:B8)</f>", "<f>Data!#REF!</f>", "<f>B1</f>"},
             {}},
            {kWorkbook,
             {">Data!$B$2:$B$8</definedName>", ">Data!$B$10</definedName>",
              "localSheetId=\"0\">Data!$A$7</definedName>", "'Data'!$A$1:$C$8"},
             {}}});
    // The third sheet does not refer to the deleted rows, its formula going through the table's
    // name, so its part must not be written again.
    EXPECT_FALSE(b.replaced(kTab));
    // The calculation chain lists formula cells by address, and those addresses are out of date
    // once rows have moved.
    EXPECT_TRUE(b.changes->dropCalcChain);
    // Results stored beside rewritten formulas may no longer be right, so the workbook is to be
    // recalculated when it is opened.
    EXPECT_TRUE(b.changes->fullCalcOnLoad);
}

// Each case deletes rows of one sheet of a fixture and checks the parts it changes.
TEST(XlsxRowDeletion, CarriesTablesSharedAndArrayFormulas) {
    struct Case {
        const char* name;
        const char* kind;
        int sheet;
        std::vector<int> rows;
        // In the case reading another sheet, E1:E3 refer to Data!B2, B3 and B4. With row 3 gone
        // they become B2, #REF! and B3, which no longer step evenly from one cell to the next, so
        // one shared formula cannot stand for them and each cell gets its own text.
        std::vector<Expect> expects;
        std::vector<const char*> untouched;
        // Compared exactly, so a recalculation asked for without need fails a case just as a
        // missing one does.
        bool fullCalc;
    };
    // The formula of a conditional format is relative to the first cell of its range. When row 2
    // goes from B2:B10, the formula is first restated for row 3, as $B3, and then moves up with it
    // to $B2. Moving the old text alone would turn $B2 into a deleted reference. The array case
    // deletes row 2, above C3:C4, so the array and the cells it reads both move up by one.
    const std::vector<Case> cases = {
        {"a table's data row",
         "base",
         2,
         {2},
         {{kTable, {"ref=\"A1:B5\" headerRowCount=\"1\"", "<autoFilter ref=\"A1:B5\"/>"}, {}},
          {kTab, {"<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>Ed</t>", "<f>SUM(People[Age])</f>"}, {"Bob"}}},
         {kData, kOther},
         false},
        {"rows of a shared formula are written out per cell",
         "shared",
         0,
         {2},
         {{kData,
           {"<c r=\"C2\"><f>B2*2</f>", "<c r=\"C3\"><f>B3*2</f>", "<c r=\"C9\"><f>B9*2</f>"},
           {"t=\"shared\"", "si=\"0\""}}},
         {},
         true},
        {"a shared formula on a sheet whose rows stay is kept as it is",
         "shared",
         2,
         {2},
         {},
         {kData},
         false},
        {"a shared formula reading another sheet's moved rows is written out per cell",
         "shared-other",
         0,
         {2},
         {{kOther,
           {"<c r=\"E1\"><f>Data!B2*3</f>", "<c r=\"E2\"><f>Data!#REF!*3</f>", "<c r=\"E3\"><f>Data!B3*3</f>",
            "<c r=\"E9\"><f>Data!B9*3</f>"},
           {"t=\"shared\""}}},
         {},
         true},
        {"an array formula below the deletion moves whole",
         "array",
         0,
         {1},
         {{kData, {"<c r=\"C2\"><f t=\"array\" ref=\"C2:C3\">B2:B3*2</f>"}, {"ref=\"C3:C4\""}}},
         {},
         true},
        {"the first row of a conditional format and a validation: their formulas move to the next",
         "base",
         0,
         {1},
         {{kData,
           {"<conditionalFormatting sqref=\"B2:B9\"><cfRule type=\"expression\" priority=\"1\">"
            "<formula>$B2&gt;B$11/9</formula>",
            "<dataValidation sqref=\"A2:A9\"", "<formula1>\"k1,k2\"</formula1>", "<dataValidation sqref=\"F4\"",
            "<formula2>B9</formula2>"},
           {}}},
         {},
         true},
        {"a note above the deleted rows stays",
         "comment",
         0,
         {9},
         {{kData, {"<dimension ref=\"A1:E12\"/>"}, {}}},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh workbook and change set for each case, since deletions add to the same changes
        // and would otherwise show up in the next case.
        Book b(QString::fromLatin1(c.kind));
        b.remove(c.sheet, c.rows);
        expectParts(b, c.expects);
        for (const char* part : c.untouched)
            EXPECT_FALSE(b.replaced(part)) << part;
        EXPECT_EQ(b.changes->fullCalcOnLoad, c.fullCalc);
    }
}

// What cannot be renumbered is refused by name, and the save's changes stay as they were.
TEST(XlsxRowDeletion, RefusesWhatItCannotRenumberAndChangesNothing) {
    // In order: sheet index, first row, first column, last row, last column, counted from 0 with
    // both ends included, so 5 is row 6 and 1 is column B.
    const book::Area people2{3, 0, 0, 5, 1}; // Range!A1:B6
    struct Case {
        const char* kind;
        int sheet;
        std::vector<int> rows;
        // With a range given, the deletion is meant for that range, yet whole sheet rows move.
        // Whatever lies outside it and would move is therefore a reason to refuse: D3 beside
        // A1:B6, the merged A9:B9 or the height of row 8 below it.
        std::vector<book::Area> ranges;
        const char* message; // nullptr: the deletion is safe
    };
    // Position decides several cases. Deleting row 3 or row 4 cuts the array over C3:C4, so both
    // are refused. The control at row 9 blocks deleting row 4 but not row 11, which leaves it in
    // place. The table accepts losing one data row in the test above, but not its header or its
    // five data rows together.
    const std::vector<Case> cases = {
        {"array", 0, {3}, {}, "the array formula over C3:C4 on sheet \u201CData\u201D"},
        {"array", 0, {2}, {}, "the array formula over C3:C4 on sheet \u201CData\u201D"},
        {"datatable", 0, {3}, {}, "the data table at C7"},
        {"extension", 0, {3}, {}, "in an extension list"},
        {"control", 0, {3}, {}, "has a control or embedded object at or below row 9"},
        {"control", 0, {10}, {}, nullptr},
        {"pivot", 0, {3}, {}, "the sheet \u201CData\u201D has a pivot table; rows cannot be deleted from it"},
        {"pivot-source", 0, {3}, {}, "a pivot table reads from the sheet \u201CData\u201D"},
        {"comment", 0, {3}, {}, "has a note at B8"},
        {"chart-here", 0, {3}, {}, "draws from the sheet \u201CData\u201D"},
        {"chart-elsewhere", 0, {3}, {}, "draws from the sheet \u201CData\u201D"},
        {"chart-moved", 0, {3}, {}, "a chart (xl/figures/sales.xml) draws from the sheet \u201CData\u201D"},
        {"base", 2, {0}, {}, "the header row of the table \u201CPeople\u201D"},
        {"base", 2, {1, 2, 3, 4, 5}, {}, "every data row of the table \u201CPeople\u201D"},
        {"range-beside", 3, {2}, {people2}, "would move or remove the cell D3, which lies outside that range"},
        {"range-below", 3, {2}, {people2}, "the merged area A9:B9"},
        {"range-height", 3, {2}, {people2}, "the height or format of row 8"},
        {"range", 3, {2}, {people2}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + (c.message ? c.message : "accepted"));
        Book b(QString::fromLatin1(c.kind));
        try {
            b.remove(c.sheet, c.rows, c.ranges);
            // Reached only when nothing was thrown, so a case that expects a message fails here.
            EXPECT_FALSE(c.message) << "accepted";
        } catch (const book::EditRefused& e) {
            // Has to stop here: a null message would become an empty string, which any text
            // contains, and the next check would pass. ASSERT leaves the whole test, so later
            // cases are not run.
            ASSERT_TRUE(c.message) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
            EXPECT_TRUE(e.message().startsWith(QString::fromLatin1(c.kind) + QStringLiteral(".xlsx: "))) << e.what();
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("nothing was written."))) << e.what();
            // A refusal may be found after other parts have been worked out, so the change set is
            // checked for leftovers, and both flags with it.
            EXPECT_TRUE(b.changes->replaced().empty());
            EXPECT_FALSE(b.changes->dropCalcChain);
            EXPECT_FALSE(b.changes->fullCalcOnLoad);
        }
    }
}

// A reference into a sheet that loses rows must never go unnoticed; a near name must not be taken for it.
TEST(XlsxRowDeletion, TellsWhetherAFormulaNamesASheet) {
    struct Case {
        const char* formula;
        const char* sheet;
        bool names;
    };
    // Covers names in another letter case, quoted names with a doubled apostrophe standing for
    // one, and spans of sheets where the name is either end. "MyData" and "Data2" contain the
    // name, so a plain substring search would wrongly accept them.
    const Case cases[] = {
        {"Data!$B$2:$B$10", "Data", true},
        {"SUM(data!B2)", "Data", true},
        {"'My data'!A1", "My data", true},
        {"'Ann''s'!A1", "Ann's", true},
        {"SUM(Data:Other!A1)", "Data", true},
        {"SUM(First:Data!A1)", "Data", true},
        {"SUM('First:My data'!A1)", "My data", true},
        {"MyData!A1", "Data", false},
        {"Data2!A1", "Data", false},
        {"B2*2", "Data", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xlsx::writer::mentionsSheet(c.formula, QString::fromUtf8(c.sheet)), c.names) << c.formula;
}

} // namespace
