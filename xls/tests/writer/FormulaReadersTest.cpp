// Formula cells we write, read by other programs: LibreOffice recalculates them to the results we cached
// and prints them back as we wrote them; python3-xlrd reads the cached results.

#include "calc/Document.h"
#include "calc/UnoText.h"
#include "calc/tests/SharedOffice.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xls/tests/writer/FormulaCases.h"

#include <QFile>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <gtest/gtest.h>

namespace {

using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

// Saves a fresh workbook in the caller's directory and returns its path, so the ScratchDir has to
// outlive every use of that path. Both tests depend on this layout: the formulas fill F1 downwards
// in case order, and the stale one sits apart in H1, where it adds no row and does not disturb the
// walk down column F.
QString writeFormulaWorkbook(const testsupport::ScratchDir& dir) {
    xls::WorkbookBuilder b;
    const int sheet = formulacases::addData(b);
    formulacases::addFormulas(b, sheet);
    // A stale cached result: only a real recalculation gives 20 here.
    b.setFormula(sheet, 0, 7, QStringLiteral("=A1*C1"), 999.0);
    const QString path = dir.file(QStringLiteral("formulas.xls"));
    b.save(path);
    return path;
}

TEST(FormulaReaders, LibreOfficeRecalculatesToTheCachedResultsAndPrintsTheFormulasBack) {
    testsupport::ScratchDir dir;
    const QString path = writeFormulaWorkbook(dir);
    const calc::Workbook book = calc::testing::sharedApp().Workbooks().Open(path);
    const calc::Worksheet sheet = book.Sheets().Item(1);
    auto& doc = *book.document();
    doc.session().call(QStringLiteral("recalculating"), [&] {
        // calculateAll() recomputes every formula, while calculate() would only touch cells marked
        // dirty and could leave the loaded results standing.
        Reference<css::sheet::XCalculatable>(doc.model(), UNO_QUERY_THROW)->calculateAll();
    });
    // Cells count from one here and from zero in the builder, so Item(1, 8) is the H1 written at
    // (0, 7). A1*C1 is 2*10, and a result taken from the file would show 999.
    EXPECT_EQ(sheet.Cells().Item(1, 8).Get(QStringLiteral("value2")), calc::Variant(20.0));
    int row = 0;
    for (const auto& c : formulacases::cases()) {
        SCOPED_TRACE(c.formula.toStdString());
        const calc::Variant value = sheet.Cells().Item(row + 1, 6).Get(QStringLiteral("value2"));
        if (const double* n = std::get_if<double>(&c.result)) {
            ASSERT_TRUE(value.is<double>()) << value.typeName().toStdString();
            // The tolerance is relative above 1 and absolute below: 1503 may be off by about
            // 1.5e-6, 0.02 by 1e-9.
            EXPECT_NEAR(value.as<double>(), *n, 1e-9 * std::max(1.0, std::abs(*n)));
        } else if (const QString* t = std::get_if<QString>(&c.result)) {
            // The placeholder keeps a value that is not a text from passing as the empty text that
            // the B2 case expects.
            EXPECT_EQ(value.is<QString>() ? value.as<QString>() : QStringLiteral("<not a text>"), *t);
        } else {
            // A General cell shows a Boolean result as TRUE or as 1, depending on the office.
            const bool expected = std::get<bool>(c.result);
            EXPECT_TRUE(value == calc::Variant::boolean(expected) ||
                        value == calc::Variant(expected ? 1.0 : 0.0))
                << value.typeName().toStdString();
        }
        // The formula is rebuilt from the tokens of the loaded cell. Here indexes start at zero
        // and the column comes first, so for row 0 position (5, 0) is F1, and the address given to
        // the printer must name that same cell.
        const QString printed = doc.session().call(QStringLiteral("printing a formula"), [&] {
            const Reference<css::sheet::XSpreadsheet> s(
                Reference<css::container::XIndexAccess>(doc.model()->getSheets(), UNO_QUERY_THROW)
                    ->getByIndex(0),
                UNO_QUERY_THROW);
            const auto tokens =
                Reference<css::sheet::XFormulaTokens>(s->getCellByPosition(5, row), UNO_QUERY_THROW)
                    ->getTokens();
            return calc::toQString(
                doc.excelParser(false)->printFormula(tokens, css::table::CellAddress(0, 5, row)));
        });
        const QString expected = c.printed.isEmpty() ? c.formula : c.printed;
        // The printer leaves out the leading equals sign, which the cases include.
        EXPECT_EQ(QStringLiteral("=") + printed, expected);
        ++row;
    }
    doc.session().call(QStringLiteral("closing"),
                       [&] { Reference<css::util::XCloseable>(doc.model(), UNO_QUERY_THROW)->close(true); });
}

// xlrd does not evaluate formulas, so what it prints is the result stored in the file.
TEST(FormulaReaders, XlrdReadsTheCachedResults) {
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    testsupport::ScratchDir dir;
    const QString path = writeFormulaWorkbook(dir);
    // One line per formula cell: its xlrd cell type and value.
    const QString script =
        QStringLiteral("import sys, xlrd\n"
                       "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                       "for r in range(len(s.col(5))):\n"
                       "    c = s.cell(r, 5)\n"
                       "    print('%d|%s' % (c.ctype, repr(c.value) if c.ctype == 2 else c.value))\n");
    // With -c, Python puts the path in sys.argv[1], where the script looks for it.
    const auto run = testsupport::runTool(python, {QStringLiteral("-c"), script, path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Guards the lookup by row below. The script prints a line for each row of the sheet, so this
    // also needs at least as many cases as addData fills rows, which is three.
    ASSERT_EQ(lines.size(), qsizetype(formulacases::cases().size())) << run.out.toStdString();
    int row = 0;
    for (const auto& c : formulacases::cases()) {
        // The expected line starts with xlrd's cell type: 1 for text, 2 for a number, 4 for a
        // Boolean. The first case gives "2|20", the empty text "1|".
        QString expected;
        if (const double* n = std::get_if<double>(&c.result))
            expected = QStringLiteral("2|%1").arg(QString::number(*n, 'g', QLocale::FloatingPointShortest));
        else if (const QString* t = std::get_if<QString>(&c.result))
            expected = QStringLiteral("1|") + *t;
        else
            expected = QStringLiteral("4|%1").arg(std::get<bool>(c.result) ? 1 : 0);
        QString got = lines[row++];
        // Python writes 20.0 where Qt writes 20.
        if (got.startsWith(QStringLiteral("2|")) && got.endsWith(QStringLiteral(".0")))
            got.chop(2);
        EXPECT_EQ(got, expected) << c.formula.toStdString();
    }
}

} // namespace
