// The built programs run as a user runs them: information options without a display, and an end by signal
// that takes the office the program started (and its temporary profile) with it. The signal cases need a
// real X server (ctest runs them under xvfb-run) and xdotool to press a button.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kPrograms[] = {QStringLiteral(WB_QUILLET), QStringLiteral(WB_BRANNOCK),
                             QStringLiteral(WB_TAMSIN)};

struct ProgramRun {
    int exitCode = -1;
    QString out;
};

ProgramRun run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput())};
}

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// The processes whose command line holds `text` (an office started with that profile or pipe).
bool anyProcessWith(const QString& text) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (entry.toInt() > 0 && entry.toInt() != ::getpid() && cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

// The processes whose command line holds `text`.
QList<pid_t> processesWith(const QString& text) {
    QList<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (entry.toInt() > 0 && entry.toInt() != ::getpid() && cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().contains(text.toUtf8()))
            found << static_cast<pid_t>(entry.toInt());
    }
    return found;
}

QString xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("timeout"), QStringList{QStringLiteral("30"), QStringLiteral("xdotool")} + args);
    p.waitForFinished(40000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Brannock started on a real X server with `temp` as its temporary folder, "Connect to Excel" pressed (145 by
// 41 at 16,20 on the first page, below the row of page tabs); returns its window and sets the private office's
// profile folder once an office runs with it.
QString startBrannockAndConnect(QProcess& brannock, const QTemporaryDir& temp, QString& profile) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    brannock.setProcessEnvironment(env);
    brannock.start(QStringLiteral(WB_BRANNOCK), {});
    if (!brannock.waitForStarted(10000))
        return {};
    const QString window = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(brannock.processId())})
                               .section(u'\n', 0, 0);
    if (window.isEmpty())
        return {};
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("90"),
             QStringLiteral("65"), QStringLiteral("click"), QStringLiteral("1")});
    waitFor(
        [&] {
            const QStringList made = QDir(temp.path()).entryList({QStringLiteral("wb-calc-*")}, QDir::Dirs);
            if (made.isEmpty())
                return false;
            profile = temp.filePath(made.first());
            return anyProcessWith(profile);
        },
        std::chrono::seconds(60));
    return window;
}

} // namespace

TEST(Programs, VersionAndHelpAnswerWithoutADisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& program : kPrograms) {
        const QString name = QFileInfo(program).fileName();
        const ProgramRun version = run(program, {QStringLiteral("--version")}, env);
        EXPECT_EQ(version.exitCode, 0) << name.toStdString();
        EXPECT_TRUE(version.out.contains(QStringLiteral(WB_VERSION))) << version.out.toStdString();
        const ProgramRun help = run(program, {QStringLiteral("--help")}, env);
        EXPECT_EQ(help.exitCode, 0) << name.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("--version"))) << help.out.toStdString();
    }
}

// Brannock's private office: its process and its temporary profile go when Brannock is ended by a signal.
TEST(Programs, ASignalEndsBrannocksPrivateOfficeAndRemovesItsProfile) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs an X display and xdotool (ctest runs this under xvfb-run)";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const QTemporaryDir temp; // the program's temporary folder, where the profile goes
        QProcess brannock;
        QString profile;
        ASSERT_FALSE(startBrannockAndConnect(brannock, temp, profile).isEmpty()) << "no window";
        ASSERT_FALSE(profile.isEmpty()) << "no office started";
        QThread::sleep(2); // connected and confirmed
        ::kill(static_cast<pid_t>(brannock.processId()), signal);
        EXPECT_TRUE(brannock.waitForFinished(60000)) << "signal " << signal;
        EXPECT_EQ(brannock.exitCode(), 128 + signal);
        EXPECT_TRUE(waitFor([&] { return !anyProcessWith(profile); }, std::chrono::seconds(20)))
            << "the office outlived Brannock (signal " << signal << ")";
        EXPECT_FALSE(QFileInfo::exists(profile)) << "the temporary profile is left (signal " << signal << ")";
    }
}

// An office shown to the user outlives Brannock; its private profile goes when the user then ends it.
TEST(Programs, TheProfileOfAnOfficeShownToTheUserGoesWhenThatOfficeEnds) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs an X display and xdotool (ctest runs this under xvfb-run)";
    const QTemporaryDir temp;
    QProcess brannock;
    QString profile;
    const QString window = startBrannockAndConnect(brannock, temp, profile);
    ASSERT_FALSE(window.isEmpty()) << "no window";
    ASSERT_FALSE(profile.isEmpty()) << "no office started";
    const auto click = [&](int x, int y) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                 QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    };
    QThread::sleep(3);
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Return")}); // "Excel up and running"
    QThread::sleep(1);
    click(423, 12);  // the "Formulae" page
    QThread::sleep(1);
    click(90, 117); // "Show Excel"
    QThread::sleep(3);
    ::kill(static_cast<pid_t>(brannock.processId()), SIGTERM); // as a close does
    ASSERT_TRUE(brannock.waitForFinished(60000));
    QThread::sleep(2);
    const QList<pid_t> office = processesWith(profile);
    ASSERT_FALSE(office.isEmpty()) << "the office shown to the user ended with Brannock";
    EXPECT_TRUE(QFileInfo::exists(profile)) << "the profile went while its office runs";
    for (const pid_t pid : office)
        ::kill(pid, SIGTERM); // the user ends the office
    EXPECT_TRUE(waitFor([&] { return !anyProcessWith(profile); }, std::chrono::seconds(30)))
        << "the office did not end";
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(profile); }, std::chrono::seconds(20)))
        << "the profile of the office shown to the user was left behind: " << profile.toStdString();
}

// Tamsin's shared office, which no other program holds and nobody was shown: it ends with Tamsin.
TEST(Programs, ASignalEndsTheSharedOfficeTamsinAloneHeld) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs an X display and xdotool (ctest runs this under xvfb-run)";
    const QString pipe = QStringLiteral("wb_signal_test_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WB_CALC_SHARED_PIPE"), pipe);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess tamsin;
    tamsin.setProcessEnvironment(env);
    tamsin.start(QStringLiteral(WB_TAMSIN), {});
    ASSERT_TRUE(tamsin.waitForStarted(10000));
    const QString window = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(tamsin.processId())})
                               .section(u'\n', 0, 0);
    ASSERT_FALSE(window.isEmpty()) << "no window";
    // "Connect to Excel" at 40,72, 145 by 41, in the window's own coordinates.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("112"),
             QStringLiteral("92"), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitFor([&] { return anyProcessWith(pipe); }, std::chrono::seconds(60))) << "no office started";
    QThread::sleep(3); // connected and confirmed
    ::kill(static_cast<pid_t>(tamsin.processId()), SIGTERM);
    EXPECT_TRUE(tamsin.waitForFinished(60000));
    EXPECT_EQ(tamsin.exitCode(), 128 + SIGTERM);
    EXPECT_TRUE(waitFor([&] { return !anyProcessWith(pipe); }, std::chrono::seconds(20)))
        << "the shared office outlived its only holder";
}
