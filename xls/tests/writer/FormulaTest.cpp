// Formula cells of the writer: the tokens of known formulas, cached results read back by our reader, and
// formulas the writer refuses with the cell named and nothing written.

#include "testsupport/TestPaths.h"
#include "xls/Workbook.h"
#include "xls/tests/writer/FormulaCases.h"
#include "xls/writer/FormulaEncoder.h"

#include <gtest/gtest.h>

namespace {

using book::CellKind;
using xls::WorkbookBuilder;

// Unlike std::string(n, c), this repeats a whole sequence: repeated("-(", 3) gives "-(-(-(". A
// count of zero or less gives an empty string.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// The bytes are copied into the returned array, so it outlives the local encoder result. The
// element count is passed as the byte count, which holds only while a token element is one byte
// wide.
QByteArray tokens(const QString& formula) {
    const auto encoded = xls::writer::encodeFormula(formula);
    return QByteArray(reinterpret_cast<const char*>(encoded.tokens.data()), qsizetype(encoded.tokens.size()));
}

// Token bytes as Excel writes them: operands of operators in the value class (0x44 ptgRefV), arguments
// that take references in the reference class (0x25 ptgAreaR), fixed and variable functions apart.
TEST(FormulaEncoder, KnownFormulasGiveExcelsTokens) {
    // Spaces in the hex only group the bytes. A reference is a little-endian row, then a column
    // whose top two bits mark relative parts: C6 is row 0500 and column 02c0 (both relative), $A$1
    // has 0000 for each, and B$2 has 0140 (only the column relative). In -2^2 the minus (13) comes
    // before the power (07), because Excel negates first.
    const std::pair<const char*, const char*> cases[] = {
        {"=C6*D6", "440500 02c0 440500 03c0 05"},
        {"=SUM(E6:E16)", "25 0500 0f00 04c0 04c0 42 01 0400"},
        {"=$A$1+1", "44 0000 0000 1e 0100 03"},
        {"=E17*0.175", "44 1000 04c0 1f 666666666666c63f 05"},
        {"=IF(B6<>\"\",C6*D6,\"\")",
         "44 0500 01c0 17 00 01 0e 44 0500 02c0 44 0500 03c0 05 17 00 01 42 03 0100"},
        {"=ISERROR(A1)", "44 0000 00c0 41 0300"},
        {"=DB(A1,B1,C1,D1)", "44 0000 00c0 44 0000 01c0 44 0000 02c0 44 0000 03c0 42 04 f700"},
        {"=-2^2", "1e 0200 13 1e 0200 07"},
        {"=(1)", "1e 0100 15"},
        {"=NOW()", "19 01 0000 41 4a00"},
        {"=\"a\"\"b\"&TRUE", "17 03 01 6100 2200 6200 1d 01 08"},
        {"=SUM(1,,2)", "1e 0100 16 1e 0200 42 03 0400"},
        {"=A1>=B$2", "44 0000 00c0 44 0100 0140 0c"},
    };
    // toHex() gives lower-case digits, so expected bytes must be written in lower case too.
    for (const auto& [formula, hex] : cases)
        EXPECT_EQ(tokens(QString::fromUtf8(formula)).toHex(), QByteArray(hex).replace(' ', "")) << formula;
}

TEST(FormulaWriter, CachedResultsReadBackThroughOurReader) {
    testsupport::ScratchDir dir;
    WorkbookBuilder b;
    const int s = formulacases::addData(b);
    formulacases::addFormulas(b, s);
    const QString path = dir.file(QStringLiteral("formulas.xls"));
    b.save(path);

    const auto wb = xls::Workbook::open(path);
    const book::Sheet& sheet = wb.sheet(s);
    // Cases are matched to cells by position alone: the first is read from F1, the next from F2,
    // so cases() must keep the order in which addFormulas placed them.
    int row = 0;
    for (const auto& c : formulacases::cases()) {
        const book::Cell cell = sheet.cell(row++, 5);
        SCOPED_TRACE(c.formula.toStdString());
        EXPECT_TRUE(cell.isFormula());
        // The kind is asserted before the value is read, so a wrong kind ends the test there.
        // Numbers are compared exactly, as a cached double must come back without rounding.
        if (const double* n = std::get_if<double>(&c.result)) {
            ASSERT_EQ(cell.kind(), CellKind::Number);
            EXPECT_EQ(cell.number(), *n);
        } else if (const QString* t = std::get_if<QString>(&c.result)) {
            ASSERT_EQ(cell.kind(), CellKind::Text); // an empty text result is a text, not an empty cell
            EXPECT_EQ(cell.text(), *t);
        } else {
            ASSERT_EQ(cell.kind(), CellKind::Boolean);
            EXPECT_EQ(cell.boolean(), std::get<bool>(c.result));
        }
    }
    EXPECT_FALSE(sheet.cell(0, 0).isFormula());
}

TEST(FormulaWriter, RefusedFormulasNameTheCellAndLeaveTheWorkbookAsItWas) {
    // Each reason is a fragment the message must contain. The 8,190 minus signs with "=" and "1"
    // make exactly 8,192 characters, so the depth limit has to refuse them and not the length
    // limit. Forty "-(" pairs nest 80 deep with only 40 of either kind, which shows that signs and
    // parentheses count together.
    const std::pair<std::string, const char*> refused[] = {
        {"=Sheet2!A1", "other sheets"},
        {"='My sheet'!A1", "other sheets"},
        {"=Total*2", "\u201CTotal\u201D is neither a cell reference nor a known function"},
        {"=IFERROR(A1,0)", "the function IFERROR is not one the writer knows"},
        {"=SUM(A:A)", "whole rows or columns"},
        {"=IV65537", "outside the 65,536 rows"},
        {"=IW1+1", "outside the 65,536 rows and 256 columns"},
        {"=ISERROR(A1,B1)", "ISERROR takes 1 argument(s), not 2"},
        {"=DB(1,2,3)", "DB takes 4 to 5 arguments, not 3"},
        {"=SUM(A1", "not closed"},
        {"=(A1+1", "parenthesis"},
        {"=\"open", "text in quotes is not closed"},
        {"=A1+", "ends where a value or reference is expected"},
        {"=A1 B1", "is not expected there"},
        {"=", "empty"},
        {"=#WHAT?", "is not an error value"},
        {"=" + std::string(100, '(') + "1" + std::string(100, ')'), "nested more than 64 deep"},
        {"=" + std::string(8190, '-') + "1", "nested more than 64 deep"},
        {"=" + repeated("-(", 40) + "1" + std::string(40, ')'), "nested more than 64 deep"},
        {"=" + std::string(9000, '1'), "longer than the 8,192 characters"},
    };
    testsupport::ScratchDir dir;
    WorkbookBuilder b;
    const int s = b.addSheet(QStringLiteral("Invoice"));
    // E6 starts with the number 1, so a refused formula that still touched the cell would show at
    // the end.
    b.setNumber(s, 5, 4, 1);
    // One builder takes all the refused formulas in turn, so anything a failed call left behind
    // would reach the saved file.
    for (const auto& [formula, reason] : refused) {
        try {
            b.setFormula(s, 5, 4, QString::fromStdString(formula), 0.0);
            ADD_FAILURE() << formula << " was accepted";
        } catch (const book::Error& e) {
            const QString message = e.message();
            EXPECT_TRUE(message.contains(QStringLiteral("cell E6 on sheet \u201CInvoice\u201D")))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QString::fromUtf8(reason)))
                << formula << ": " << message.toStdString();
        }
    }
    // Here the formula is acceptable and the cached result is what gets refused: an infinite
    // number, then a text of 256 characters.
    EXPECT_THROW(b.setFormula(s, 5, 4, QStringLiteral("=A1"), std::numeric_limits<double>::infinity()),
                 book::Error);
    EXPECT_THROW(b.setFormula(s, 5, 4, QStringLiteral("=A1"), QString(256, QLatin1Char('x'))), book::Error);
    const QString path = dir.file(QStringLiteral("refused.xls"));
    // Saving must still work after the refusals, and the file read back shows the plain 1 in E6.
    b.save(path);
    const book::Cell kept = xls::Workbook::open(path).sheet(s).cell(5, 4);
    EXPECT_FALSE(kept.isFormula());
    EXPECT_EQ(kept.number(), 1);
}

} // namespace
