/*
 * Exercises the status bar's panels through its public calls and through mouse events on the child
 * widgets, which are found by panel name. The first test covers indexes, texts and the running
 * clock; the second follows one long text through its shortened display, tooltip and message box,
 * with scripted dialogs recording what the box would show.
 */
#include "testsupport/ScriptedDialogs.h"
#include "widgets/PanelStatusBar.h"

#include <QLocale>
#include <QTest>
#include <QTime>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(PanelStatusBar, PanelsKeepNamesTextsAndTimePanelShowsTheTime) {
    widgets::PanelStatusBar bar;
    // Adding a panel returns its index, counted from 0 in the order of the calls, and a time panel
    // takes its place in the same count.
    EXPECT_EQ(bar.addPanel(QStringLiteral("Errors"), 200), 0);
    EXPECT_EQ(bar.addPanel(QStringLiteral("Panel1"), 480, QStringLiteral("Working")), 1);
    EXPECT_EQ(bar.addTimePanel(QStringLiteral("Panel0"), 50), 2);

    bar.setPanelText(1, QStringLiteral("Boom"));
    EXPECT_EQ(bar.panelText(0), QString());
    EXPECT_EQ(bar.panelText(1), QStringLiteral("Boom"));
    EXPECT_EQ(bar.panelName(2), QStringLiteral("Panel0"));
    EXPECT_EQ(bar.height(), 28);

    // Clearing the text makes the clock write it again, so the check below cannot pass on the text
    // set when the panel was added.
    bar.setPanelText(2, QString());
    QTest::qWait(1100); // the clock checks once a second and redraws a changed text
    const QTime shown = QLocale().toTime(bar.panelText(2), QLocale::ShortFormat);
    ASSERT_TRUE(shown.isValid()) << bar.panelText(2).toStdString();
    // The short format usually leaves out the seconds: 10:15 read at 10:15:59 is 59 seconds
    // behind, and a late tick adds a little.
    EXPECT_LE(std::abs(shown.secsTo(QTime::currentTime())), 61);
}

// A text wider than its panel is drawn cut with "…" on one line; the tooltip and a double click give it whole.
TEST(PanelStatusBar, ATextWiderThanItsPanelIsCutThereAndHeldWholeInTheTooltipAndTheBox) {
    testsupport::ScriptedDialogs dialogs;
    widgets::PanelStatusBar bar;
    bar.addPanel(QStringLiteral("Errors"), 200);
    bar.addPanel(QStringLiteral("Panel1"), 120);
    bar.show();
    const QString whole = QStringLiteral("The workbook \u201C/home/ann/Books/Week1.xls\u201D is read-only\n\tbecause "
                                         "of something said at length");
    const QString named = QStringLiteral("The workbook \u201CWeek1.xls\u201D is read-only\n\tbecause of something "
                                         "said at length");
    bar.setPanelText(1, named, whole);
    EXPECT_EQ(bar.panelText(1), named);
    const QString shown = bar.panelShownText(1);
    EXPECT_TRUE(shown.endsWith(u'\u2026')) << shown.toStdString();
    // chopped(1) takes off the ellipsis. simplified() turns the line break and tab into one space,
    // as the one-line display does.
    EXPECT_TRUE(named.simplified().startsWith(shown.chopped(1))) << shown.toStdString();
    auto* panel = bar.findChild<QWidget*>(QStringLiteral("Panel1"));
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width());
    EXPECT_EQ(bar.panelToolTip(1), whole);

    QTest::mouseDClick(panel, Qt::LeftButton);
    QTest::mouseDClick(bar.findChild<QWidget*>(QStringLiteral("Errors")), Qt::LeftButton); // empty: no box
    EXPECT_EQ(dialogs.wholeTexts(), QStringList{whole});

    // Without a third argument the tooltip takes the panel's text, so the earlier long version
    // must be gone.
    bar.setPanelText(1, QStringLiteral("Short"));
    EXPECT_EQ(bar.panelShownText(1), QStringLiteral("Short"));
    EXPECT_EQ(bar.panelToolTip(1), QStringLiteral("Short"));
}
