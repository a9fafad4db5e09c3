// Under a real X server (Xvfb): after "Button4" the application's window is on the screen.
#include "tamsin/Ole_1.h"
#include "testsupport/ScreenShots.h"
#include "testsupport/ScriptedDialogs.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using testsupport::changedShare;
using testsupport::screenshot;

} // namespace

TEST(TamsinScreen, Button4ShowsTheApplicationWindow) {
    if (QGuiApplication::platformName() != u"xcb" || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    testsupport::ScriptedDialogs dialogs;
    calc::SessionOptions options;
    options.headless = false;
    options.sharedPipeName =
        QStringLiteral("wb_tamsin_screen_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    tamsin::TForm1 form(options);
    form.move(0, 0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    form.Edit2->setText(QStringLiteral("20"));
    form.Edit3->setText(QStringLiteral("30"));
    form.Button3Click(form.Button3);
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("50"));
    const std::optional<pid_t> office = form.XLApp().StartedProcessId();
    ASSERT_TRUE(office.has_value());
    QTest::qWait(500);
    QTemporaryDir dir;
    const QImage before = screenshot(dir.filePath(QStringLiteral("before.png")));
    ASSERT_FALSE(before.isNull()) << "import could not take a screenshot";

    form.Button4Click(form.Button4);
    EXPECT_FALSE(form.XLApp().Connected());
    QImage after;
    double share = 0;
    for (int i = 0; i < 40 && share < 0.05; ++i) { // the office draws its window in its own time
        QTest::qWait(250);
        after = screenshot(dir.filePath(QStringLiteral("after.png")));
        if (!after.isNull() && after.size() == before.size())
            share = changedShare(before, after);
    }
    if (const QString keep = qEnvironmentVariable("WB_SCREENSHOT_DIR"); !keep.isEmpty()) {
        before.save(keep + QStringLiteral("/tamsin-before.png"));
        after.save(keep + QStringLiteral("/tamsin-after.png"));
    }
    EXPECT_EQ(after.size(), before.size());
    EXPECT_GE(share, 0.05) << "the screen hardly changed after Button4";

    // Handed over, the instance keeps running, and with the sums unsaved Quit leaves it to the user: the
    // test ends it as the user would end a program that no longer answers.
    ::kill(-*office, SIGKILL);
}
