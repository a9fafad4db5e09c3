// Under a real X server (Xvfb): each page after its main action, and "Show Excel" putting the
// application's window on the screen. WB_SCREENSHOT_DIR keeps the shots.
#include "brannock/Ole_1.h"
#include "dataset/SqlTable.h"
#include "testsupport/ScreenShots.h"
#include "testsupport/ScriptedDialogs.h"
#include "widgets/ColumnListGrid.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using testsupport::changedShare;
using testsupport::screenshot;

// A grid of the stored size (473 by 221) shows about twelve records, as a data grid with compact rows
// does, and every title line whole.
void expectRecordsAndTitlesShown(widgets::ColumnListGrid& grid) {
    // An empty grid has no first row to measure, and the viewport height is divided by that
    // measure below. A failing ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GT(grid.model()->rowCount(), 0);
    const int rowHeight = grid.rowHeight(0);
    EXPECT_LE(rowHeight, grid.fontMetrics().height() + 6);
    // Integer division counts whole rows only: with rows of 17 pixels a viewport of 170 passes,
    // while 169 counts as 9.
    EXPECT_GE(grid.viewport()->height() / rowHeight, 10) << "rows of " << rowHeight << " px";
    const QHeaderView* header = grid.horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        // A hidden section has size 0 and would fail the width check.
        if (header->isSectionHidden(column))
            continue;
        const QString title = grid.model()->headerData(column, Qt::Horizontal).toString();
        // The column has to fit the widest line of its title, not the whole title as one string.
        for (const QString& line : title.split(u'\n'))
            EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(line) + 4)
                << line.toStdString();
    }
    EXPECT_GE(header->height(), 2 * header->fontMetrics().height()) << "two title lines";
}

} // namespace

// One window passes through the pages in an order that matters: the depreciation comes before the
// calculated fields, because btnDDBClick switches CalcFieldsOn and puts the formula into E1, and
// "Show Excel" comes last, so that the earlier shots show the window without the application over
// it.
TEST(BrannockScreen, EachPageAfterItsMainActionAndShowExcel) {
    if (QGuiApplication::platformName() != u"xcb" || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    testsupport::ScriptedDialogs dialogs;
    calc::SessionOptions options;
    options.headless = false;
    brannock::TForm1 form(options);
    form.move(0, 0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("WB_SCREENSHOT_DIR");
    auto shoot = [&](const char* name) {
        // Waits with the event loop running, so that pending repaints reach the screen before the
        // shot.
        QTest::qWait(300);
        const QImage shot = screenshot(dir.filePath(QStringLiteral("shot.png")));
        if (!keep.isEmpty())
            shot.save(keep + QStringLiteral("/brannock-%1.png").arg(QLatin1String(name)));
        return shot;
    };

    form.btnConnectClick();
    shoot("connect");
    // Kept now because the test needs it after Disconnect: its negative value in the kill at the
    // end addresses the whole process group.
    const std::optional<pid_t> office = form.XLApp().StartedProcessId();
    ASSERT_TRUE(office.has_value());

    form.pg1->setCurrentIndex(2);
    form.btnSumsClick();
    // The key lands behind the 20 already in the box, making 200, and 200 + 30 is the 230 expected
    // next.
    QTest::keyClicks(form.edtNum1, QStringLiteral("0"));
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("230"));
    shoot("calculate");

    form.pg1->setCurrentIndex(3);
    form.btnDDBClick();
    form.cbLocalFormat->click();
    form.btnFormattingClick();
    // German number settings (ctest's environment): the user's separator, and every caption whole.
    EXPECT_EQ(form.lblCarDep->text(), QStringLiteral("Car Depreciation = 1036,76"));
    for (QLabel* caption : {form.Label1, form.Label8, form.Label9, form.Label10, form.lblCarDep})
        EXPECT_GE(caption->width(), caption->sizeHint().width()) << caption->text().toStdString();
    shoot("formulae");

    form.pg1->setCurrentIndex(4);
    form.btnShowCarsClick();
    ASSERT_TRUE(form.CarsTB->isOpen());
    expectRecordsAndTitlesShown(*form.grdCars);
    shoot("calcfields");

    form.pg1->setCurrentIndex(5);
    form.btnOpenCars2Click();
    ASSERT_TRUE(form.Cars2TB->isOpen());
    expectRecordsAndTitlesShown(*form.wwDBGrid1);
    EXPECT_GE(form.btnOpenCars2->width(), form.btnOpenCars2->sizeHint().width()) << "caption cut";
    shoot("report");

    form.pg1->setCurrentIndex(1);
    form.Button4Click();
    const QImage before = shoot("push");
    ASSERT_FALSE(before.isNull()) << "import could not take a screenshot";
    form.Button3Click();
    QImage after;
    double share = 0;
    // At most 40 rounds of 250 ms, about 10 seconds, ending as soon as a twentieth of the screen
    // differs from the shot taken before.
    for (int i = 0; i < 40 && share < 0.05; ++i) { // the office draws its window in its own time
        QTest::qWait(250);
        after = screenshot(dir.filePath(QStringLiteral("after.png")));
        // Only shots of equal size are compared; otherwise the share keeps its last value and the
        // next round tries again.
        if (!after.isNull() && after.size() == before.size())
            share = changedShare(before, after);
    }
    if (!keep.isEmpty())
        after.save(keep + QStringLiteral("/brannock-show.png"));
    EXPECT_GE(share, 0.05) << "the screen hardly changed after \"Show Excel\"";
    // Asks the application itself, since a changed screen alone does not prove that its window
    // caused the change.
    EXPECT_TRUE(form.XLApp().Application().Visible());
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();

    // Handed over with unsaved cells, the instance is the user's: the test ends it.
    form.XLApp().Disconnect();
    ::kill(-*office, SIGKILL);
}
