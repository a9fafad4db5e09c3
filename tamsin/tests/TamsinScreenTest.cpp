// Under a real X server (Xvfb): after "Button4" the application's window is on the screen.
#include "tamsin/Ole_1.h"
#include "widgets/ScriptedDialogs.h"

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

QImage screenshot(const QString& file) {
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    if (!import.waitForFinished(30000) || import.exitCode() != 0)
        return {};
    return QImage(file);
}

// Share of pixels that differ noticeably between two shots of the same screen.
double changedShare(const QImage& a, const QImage& b) {
    qint64 changed = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2)
            if (qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 24)
                ++changed;
    return static_cast<double>(changed) / (static_cast<double>(a.width()) * a.height() / 4.0);
}

} // namespace

TEST(TamsinScreen, Button4ShowsTheApplicationWindow) {
    if (QGuiApplication::platformName() != u"xcb" || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    widgets::ScriptedDialogs dialogs;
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
