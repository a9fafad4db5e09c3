/*
 * Checks that the status bar's panels are addressed by the index they were added at, and that the
 * clock panel refreshes itself.
 */
#include "widgets/PanelStatusBar.h"

#include <QLocale>
#include <QTest>
#include <QTime>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(PanelStatusBar, PanelsKeepNamesTextsAndTimePanelShowsTheTime) {
    widgets::PanelStatusBar bar;
    EXPECT_EQ(bar.addPanel(QStringLiteral("Errors"), 200), 0);
    EXPECT_EQ(bar.addPanel(QStringLiteral("Panel1"), 480, QStringLiteral("Working")), 1);
    EXPECT_EQ(bar.addTimePanel(QStringLiteral("Panel0"), 50), 2);

    bar.setPanelText(1, QStringLiteral("Boom"));
    EXPECT_EQ(bar.panelText(0), QString());
    EXPECT_EQ(bar.panelText(1), QStringLiteral("Boom"));
    EXPECT_EQ(bar.panelName(2), QStringLiteral("Panel0"));
    EXPECT_EQ(bar.height(), 28);

    // Emptied first, so a time found after the wait must come from the clock.
    bar.setPanelText(2, QString());
    QTest::qWait(1100); // the clock checks once a second and redraws a changed text
    const QTime shown = QLocale().toTime(bar.panelText(2), QLocale::ShortFormat);
    ASSERT_TRUE(shown.isValid()) << bar.panelText(2).toStdString();
    // Short formats usually leave out the seconds: at 10:15:59 the panel reads 10:15, already 59
    // seconds behind.
    EXPECT_LE(std::abs(shown.secsTo(QTime::currentTime())), 61);
}
