// Formula text renumbered for deleted rows and moved for shared formulas, on the shapes a part can hold:
// strings and quoted sheet names that look like references, names and functions that look like cells,
// 3-D, external and structured references, whole rows and columns, rows beyond the 65,536 the map keeps.
// The renumbered texts agree with LibreOffice's for the same deletions, but for two choices of ours: a
// deleted reference keeps its sheet (Sheet1!#REF!), and a span of sheets that loses rows is refused.

#include "xlsx/writer/FormulaText.h"

#include <gtest/gtest.h>

namespace {

using book::RowMap;
using book::UnsafeEdit;
using xlsx::writer::renumberFormula;
using xlsx::writer::renumberRanges;
using xlsx::writer::translateFormula;

// Sheet1 loses rows 3 and 5, "Bob's" its first row; Sheet3 and Sheet4 keep all.
// On Sheet1, row 4 becomes 3 and every row from 6 on moves up by two.
const book::RowMaps& maps() {
    static const book::RowMaps m{
        {QStringLiteral("Sheet1"), QStringLiteral("Bob's"), QStringLiteral("Sheet3"),
         QStringLiteral("Sheet4")},
        {RowMap({4, 2}, book::kOpenXmlGrid.rows), RowMap({0}, book::kOpenXmlGrid.rows), RowMap(), RowMap()}};
    return m;
}

struct Case {
    const char* text;
    const char* expected;
};

TEST(RenumberFormula, ReferencesFollowTheirRowsAndEverythingElseStaysByteForByte) {
    const Case cases[] = {
        // cells, '$' markers and letter case
        {"A1", "A1"},
        {"A4", "A3"},
        {"$B$7", "$B$5"},
        {"b$7+$c6", "b$5+$c4"},
        {"A3", "#REF!"},
        {"$A$5*2", "#REF!*2"},
        // areas lose their deleted rows, shrink at their ends, go when none remain
        {"SUM(A1:B10)", "SUM(A1:B8)"},
        {"SUM(A3:A5)", "SUM(A3:A3)"},
        {"SUM(A5:A3)", "SUM(A3:A3)"},
        {"SUM(A3:C3)", "SUM(#REF!)"},
        {"SUM($A$2:$A$3)", "SUM($A$2:$A$2)"},
        {"SUM(A1:A1048576)", "SUM(A1:A1048576)"},
        // whole columns stay, whole rows are ranges of rows
        {"SUM(A:C)+SUM($B:$B)", "SUM(A:C)+SUM($B:$B)"},
        {"SUM(3:5)", "SUM(3:3)"},
        {"SUM($6:$7)", "SUM($4:$5)"},
        {"SUM(5:5)", "SUM(#REF!)"},
        {"SUM(1:1048576)", "SUM(1:1048576)"},
        {"4:+A4&A:", "4:+A3&A:"},
        // rows past the 65,536 the map holds move up by every deleted row
        {"A1048576", "A1048574"},
        {"A65535:A70000", "A65533:A69998"},
        {"XFD4", "XFD3"},
        // strings are no references, doubled quotes included
        {"\"A4\"&A4", "\"A4\"&A3"},
        {"\"a\"\"A4\"\"\"&A4&\"\"", "\"a\"\"A4\"\"\"&A3&\"\""},
        // sheets: plain, quoted with doubled quotes, letter case ignored, unknown ones left alone
        {"Sheet1!A4", "Sheet1!A3"},
        {"sheet1!$A$3", "sheet1!#REF!"},
        {"'Sheet1'!A4:B9", "'Sheet1'!A3:B7"},
        {"'Bob''s'!A1", "'Bob''s'!#REF!"},
        {"'Bob''s'!A2:B3+A4", "'Bob''s'!A1:B2+A3"},
        {"Sheet3!A4+Sheet3!A3", "Sheet3!A4+Sheet3!A3"},
        {"Elsewhere!A4", "Elsewhere!A4"},
        {"Sheet1!TAX_RATE+Sheet1!#REF!", "Sheet1!TAX_RATE+Sheet1!#REF!"},
        // 3-D: a span of one sheet is that sheet, a span that loses no rows stays
        {"SUM(Sheet1:Sheet1!A4)", "SUM(Sheet1:Sheet1!A3)"},
        {"SUM('Sheet1:Sheet1'!A3)", "SUM('Sheet1:Sheet1'!#REF!)"},
        {"SUM(Sheet3:Sheet4!A4)", "SUM(Sheet3:Sheet4!A4)"},
        {"SUM(Sheet1:Sheet4!A:A)", "SUM(Sheet1:Sheet4!A:A)"},
        // other workbooks and tables are not ours to renumber
        {"[1]Sheet1!A4+'[1]Sheet1'!A4:A9+[2]!Total", "[1]Sheet1!A4+'[1]Sheet1'!A4:A9+[2]!Total"},
        {"SUM(Table1[[#This Row],[A4]])+A4", "SUM(Table1[[#This Row],[A4]])+A3"},
        {"T4[Col']A4]+T4[#Totals]", "T4[Col']A4]+T4[#Totals]"},
        // names and functions that look like cells
        {"LOG10(A4)+ATAN2(A4,B6)", "LOG10(A3)+ATAN2(A3,B4)"},
        {"_xlfn.STDEV.S(A4:A6)", "_xlfn.STDEV.S(A3:A4)"},
        {"TAX_RATE*A4+A4_X+XFE4+ABCD4+A0", "TAX_RATE*A3+A4_X+XFE4+ABCD4+A0"},
        {"IF(A4,TRUE,FALSE)", "IF(A3,TRUE,FALSE)"},
        // numbers with exponents, errors, array constants
        {"1E+5+A4+2.5E-3*E4+1e4", "1E+5+A3+2.5E-3*E3+1e4"},
        {".5*A4", ".5*A3"},
        {"IFERROR(A4,#N/A)+#DIV/0!+#REF!", "IFERROR(A3,#N/A)+#DIV/0!+#REF!"},
        {"{1,2;\"A4\",#N/A}", "{1,2;\"A4\",#N/A}"},
        // intersection and union
        {"SUM(A4 A1:B9)", "SUM(A3 A1:B7)"},
        {"SUM((A4,A6:A7))", "SUM((A3,A4:A5))"},
        {"SUM(\nA4 )", "SUM(\nA3 )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(renumberFormula(c.text, 0, maps()), c.expected);
    }
}

TEST(RenumberFormula, UnqualifiedReferencesPointIntoTheHostSheet) {
    EXPECT_EQ(renumberFormula("A1+A4+Sheet1!A4", 1, maps()), "#REF!+A3+Sheet1!A3");
    EXPECT_EQ(renumberFormula("A4+Sheet1!A4", 2, maps()), "A4+Sheet1!A3");
    // A workbook-wide name: its qualified references renumber, a plain one has no sheet to follow.
    EXPECT_EQ(renumberFormula("Sheet1!$A$4:$A$9", -1, maps()), "Sheet1!$A$3:$A$7");
    EXPECT_EQ(renumberFormula("Sheet3!A1+SUM(A:A)", -1, maps()), "Sheet3!A1+SUM(A:A)");
    EXPECT_THROW(renumberFormula("Sheet1!A1+A1", -1, maps()), UnsafeEdit);
}

TEST(RenumberFormula, RefusesSpansThatLoseRowsAndTextItCannotRead) {
    for (const char* text : {"SUM(Sheet1:Sheet3!A1)", "SUM('Sheet3:Bob''s'!B2:B9)", "Sheet4:Sheet1!A1"}) {
        SCOPED_TRACE(text);
        try {
            renumberFormula(text, 2, maps());
            ADD_FAILURE() << "not refused";
        } catch (const UnsafeEdit& e) {
            EXPECT_TRUE(e.why().contains(QStringLiteral("several sheets"))) << e.what();
        }
    }
    for (const char* text : {"A1&\"open", "'Sheet1!A1", "Table1[[#This Row],[Col]"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(renumberFormula(text, 0, maps()), UnsafeEdit);
    }
    // Without deleted rows nothing is read, and nothing is refused.
    const book::RowMaps untouched{{QStringLiteral("Sheet1"), QStringLiteral("Sheet2")}, {RowMap(), RowMap()}};
    EXPECT_EQ(renumberFormula("SUM(Sheet1:Sheet2!A1)&\"open", 0, untouched), "SUM(Sheet1:Sheet2!A1)&\"open");
}

TEST(TranslateFormula, RelativePartsMoveAbsoluteOnesStayAndOffTheGridIsRef) {
    struct Move {
        const char* text;
        int rows, cols;
        const char* expected;
    };
    const Move moves[] = {
        {"A1+$A$1+$A1+A$1", 1, 1, "B2+$A$1+$A2+B$1"},
        {"SUM(A1:B2)*Sheet2!C3", 2, 0, "SUM(A3:B4)*Sheet2!C5"},
        {"SUM(A:A)+SUM($B:C)+SUM(3:$5)", 4, 2, "SUM(C:C)+SUM($B:E)+SUM(7:$5)"},
        {"Z1+AZ1+ZZ1", 0, 1, "AA1+BA1+AAA1"},
        {"B5", -2, -1, "A3"},
        {"\"A1\"&TAX_RATE&LOG10(A1)&T1[A1]", 1, 0, "\"A1\"&TAX_RATE&LOG10(A2)&T1[A1]"},
        {"[1]Sheet1!A1+'Bob''s'!A1", 1, 0, "[1]Sheet1!A2+'Bob''s'!A2"},
        // off the grid
        {"A1+$A$1", -1, 0, "#REF!+$A$1"},
        {"Sheet2!A1:B2", 0, -1, "Sheet2!#REF!"},
        {"XFD1", 0, 1, "#REF!"},
        {"A1048576", 1, 0, "#REF!"},
        {"SUM(A1:A1048576)", 1, 0, "SUM(#REF!)"},
        // nothing moves
        {"a1+SUM(A:A)", 0, 0, "a1+SUM(A:A)"},
        {"$A$1+SUM($3:$3)+SUM(A:A)", 5, 0, "$A$1+SUM($3:$3)+SUM(A:A)"},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.text);
        EXPECT_EQ(translateFormula(m.text, m.rows, m.cols), m.expected);
    }
}

TEST(RenumberRanges, EachRangeLosesItsDeletedRowsAndGoesWhenNoneRemain) {
    const RowMap& rows = maps().of(0);
    const Case cases[] = {
        {"A1:B10 D5", "A1:B8"}, {"A3:B5 A6:C10 A1", "A3:B3 A4:C8 A1"},
        {"A3 B5:C5", ""},       {"A1 B2:C2", "A1 B2:C2"},
        {"A:A 3:5", "A:A 3:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(renumberRanges(c.text, rows), c.expected);
    }
    EXPECT_THROW(renumberRanges("A1 Sheet1!B2", rows), UnsafeEdit);
    EXPECT_EQ(renumberRanges("anything", RowMap()), "anything");
}

} // namespace
