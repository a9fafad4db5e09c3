// A double click on the Container page's object opens the stored invoice in the shared spreadsheet
// application: a new untitled workbook whose "Sheet1" holds the invoice; the private copy it was read from is
// gone.

#include "brannock/Ole_1.h"
#include "calc/Application.h"
#include "calc/Document.h"
#include "calc/UnoText.h"
#include "calc/tests/SharedOffice.h"
#include "testsupport/TestPaths.h"
#include "widgets/OleContainer.h"

#include <QDir>
#include <QTest>
#include <com/sun/star/frame/XModel.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(ContainerPageInOffice, DoubleClickOpensTheInvoiceInTheSharedApplication) {
    testsupport::ScratchDir dir;
    const QString temp = dir.file(QStringLiteral("tmp"));
    QDir().mkpath(temp);
    qputenv("TMPDIR", QFile::encodeName(temp)); // where the private copy goes, to see that it goes

    calc::SessionOptions options = calc::testing::testOptions();
    options.sharedPipeName = QStringLiteral("wb_test_ole_%1").arg(::getpid());
    options.sharedProfileDir = dir.file(QStringLiteral("profile"));
    brannock::TForm1 form(options);
    widgets::OleContainer& container = *form.OleContainer1;
    ASSERT_EQ(container.status(), QString());

    QTest::mouseDClick(&container, Qt::LeftButton, {}, QPoint(120, 120));

    // The same pipe gives the page's own session: the instance it opened the workbook in.
    const calc::Application app(calc::Session::attachOrStartShared(options));
    ASSERT_EQ(app.Workbooks().Count(), 1);
    const calc::Workbook book = app.Workbooks().Item(calc::Variant(int32_t{1}));
    ASSERT_EQ(book.Sheets().Count(), 3);
    const calc::Worksheet sheet = book.Sheets().Item(1);
    EXPECT_EQ(sheet.Name(), QStringLiteral("Sheet1"));
    const auto cell = [&](int row, int col) {
        return sheet.Cells().Item(row, col).Get(QStringLiteral("value2"));
    };
    EXPECT_EQ(cell(5, 2), calc::Variant(QStringLiteral("Item Details")));
    EXPECT_EQ(cell(17, 2), calc::Variant(QStringLiteral("Item Totals")));
    EXPECT_EQ(cell(20, 4), calc::Variant(QStringLiteral("Total inc VAT")));
    EXPECT_EQ(cell(6, 5), calc::Variant(QString()));
    EXPECT_EQ(cell(20, 5), calc::Variant(0.0));
    // A new workbook, not the temporary file: saving it asks the user for a name.
    const QString url = book.document()->session().call(QStringLiteral("reading the URL"), [&] {
        return calc::toQString(
            css::uno::Reference<css::frame::XModel>(book.document()->model(), css::uno::UNO_QUERY_THROW)
                ->getURL());
    });
    EXPECT_EQ(url, QString());
    EXPECT_TRUE(QDir(temp).entryList({QStringLiteral("ole-object-*")}, QDir::Dirs).isEmpty());
    // A second double click opens a second copy in the same instance.
    QTest::mouseDClick(&container, Qt::LeftButton, {}, QPoint(120, 120));
    EXPECT_EQ(app.Workbooks().Count(), 2);
    // The user quits the application: the next double click starts it again.
    app.Quit();
    QTest::mouseDClick(&container, Qt::LeftButton, {}, QPoint(120, 120));
    const calc::Application again(calc::Session::attachOrStartShared(options));
    EXPECT_EQ(again.Workbooks().Count(), 1);
    again.Quit();
}

} // namespace
