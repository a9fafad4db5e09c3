// The stored invoice's workbook in LibreOffice: quantities and costs typed in through the automation layer
// give line totals, the item total, the VAT and the total.

#include "calc/tests/SharedOffice.h"
#include "testsupport/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(WorksheetObjectInOffice, TypedQuantitiesAndCostsGiveTheTotals) {
    testsupport::ScratchDir dir;
    // The object is a compound file with a "Workbook" stream, which is all an .xls file is.
    const QString path = dir.file(QStringLiteral("invoice.xls"));
    ASSERT_TRUE(QFile::copy(
        qEnvironmentVariable("WB_SOURCE_DIR") + QStringLiteral("/brannock/objects/InvoiceSheet.ole"), path));
    const calc::Workbook book = calc::testing::sharedApp().Workbooks().Open(path);
    const calc::Worksheet sheet = book.Sheets().Item(1);
    EXPECT_EQ(sheet.Name(), QStringLiteral("Sheet1"));
    const auto put = [&](int row, int col, const QString& text) {
        sheet.Cells().Item(row, col).Put(QStringLiteral("value2"), calc::Variant(text));
    };
    const auto get = [&](int row, int col) {
        return sheet.Cells().Item(row, col).Get(QStringLiteral("value2"));
    };

    EXPECT_EQ(get(6, 5), calc::Variant(QString())); // no item: an empty text
    put(6, 2, QStringLiteral("Wheel"));
    put(6, 3, QStringLiteral("4"));
    put(6, 4, QStringLiteral("25.5"));
    put(8, 2, QStringLiteral("Tyre"));
    put(8, 3, QStringLiteral("2"));
    put(8, 4, QStringLiteral("40"));
    put(10, 3, QStringLiteral("7")); // a quantity without an item counts for nothing
    put(10, 4, QStringLiteral("1"));
    EXPECT_EQ(get(6, 5), calc::Variant(102.0));
    EXPECT_EQ(get(8, 5), calc::Variant(80.0));
    EXPECT_EQ(get(10, 5), calc::Variant(QString()));
    EXPECT_EQ(get(17, 5), calc::Variant(182.0));
    ASSERT_TRUE(get(18, 5).is<double>());
    EXPECT_NEAR(get(18, 5).as<double>(), 31.85, 1e-9);
    EXPECT_NEAR(get(20, 5).as<double>(), 213.85, 1e-9);
}

} // namespace
