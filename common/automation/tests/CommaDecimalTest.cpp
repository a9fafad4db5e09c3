// Cells under a comma-decimal locale (the test runs with LC_ALL=de_DE.UTF-8, for this program and the
// office it starts): what the program reads back it can write again.
#include "calc/tests/SharedOffice.h"
#include "common/automation/ExcelConnection.h"
#include "common/automation/NumberText.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

using automation::ExcelConnection;

TEST(CommaDecimal, TypedNumbersUseTheUsersSeparatorBothWays) {
    if (QLocale().decimalPoint() != u",")
        GTEST_SKIP() << "needs a comma-decimal locale (LC_ALL=de_DE.UTF-8, generated)";
    calc::XLApp app;
    app.Options = calc::testing::testOptions();
    QStringList messages;
    ExcelConnection c(app, automation::Variation::Brannock, [&](const QString& t) { messages << t; });
    ASSERT_TRUE(c.LoadExcel()) << messages.join(u'\n').toStdString();
    c.CreateSheet(1, QStringLiteral("Test Sheet"));
    c.SetExcelCell(1, 1, QStringLiteral("16250,5"));
    c.SetExcelCell(1, 2, QStringLiteral("30"));
    c.SetExcelCell(1, 3, QStringLiteral("=SUM(A1:B1)"));
    EXPECT_EQ(c.ReadExcelCell(1, 1), QStringLiteral("16250,5"));
    EXPECT_EQ(c.ReadExcelCell(1, 3), QStringLiteral("16280,5"));
    EXPECT_EQ(c.XLSheet->Cells().Item(1, 1).Get(QStringLiteral("value2")), calc::Variant(16250.5));
    // What was read goes back in unchanged, as a number.
    c.SetExcelCell(2, 1, c.ReadExcelCell(1, 3));
    EXPECT_EQ(c.XLSheet->Cells().Item(2, 1).Get(QStringLiteral("value2")), calc::Variant(16280.5));
    // A point is no decimal separator here: not this number.
    c.SetExcelCell(3, 1, QStringLiteral("16250.5"));
    EXPECT_NE(c.XLSheet->Cells().Item(3, 1).Get(QStringLiteral("value2")), calc::Variant(16250.5));
    // The program's own conversions agree.
    EXPECT_DOUBLE_EQ(automation::StrToFloat(QStringLiteral("16250,5")), 16250.5);
    EXPECT_EQ(automation::FloatToStrFixed(1036.75899, 8, 2), QStringLiteral("1036,76"));
    app.Quit();
}
