// Starting, sharing, quitting and losing an office: each test runs its own instances.
#include "calc/tests/SharedOffice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>
#include <QUuid>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace calc;
using namespace std::chrono;

namespace {

bool processExists(pid_t pid) {
    if (::kill(pid, 0) != 0)
        return false;
    // An orphan that nobody reaped yet has ended all the same.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close > 0 && line.size() > close + 2 && line[close + 2] == 'Z')
            return false;
    }
    return true;
}

bool waitUntilGone(pid_t pid, milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (processExists(pid)) {
        if (steady_clock::now() > deadline)
            return false;
        ::waitpid(pid, nullptr, WNOHANG);
        std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
}

SessionOptions sharedOptions() {
    SessionOptions o = calc::testing::testOptions();
    o.sharedPipeName = QStringLiteral("wb_calc_test_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    return o;
}

// Another program on the same shared pipe (calc_shared_holder), driven line by line.
class OtherProgram {
public:
    explicit OtherProgram(const QString& pipe, int callTimeoutMs = 30000) {
        process_.start(QStringLiteral(WB_SHARED_HOLDER), {pipe, QString::number(callTimeoutMs)});
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    ~OtherProgram() {
        if (process_.state() != QProcess::NotRunning)
            exit();
    }
    QString ask(const QByteArray& command) {
        process_.write(command + '\n');
        process_.waitForBytesWritten(5000);
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(120000))
                return QStringLiteral("no answer");
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    void exit() {
        process_.write("exit\n");
        process_.closeWriteChannel();
        EXPECT_TRUE(process_.waitForFinished(60000));
    }

private:
    QProcess process_;
};

} // namespace

TEST(CalcLifecycle, QuitEndsTheProcess) {
    XLApp app;
    app.Options = calc::testing::testOptions();
    app.Connect();
    const auto pid = app.StartedProcessId();
    ASSERT_TRUE(pid.has_value());
    // A modified workbook must not make the office ask "Save changes?".
    const Workbook book = app.Workbooks().Add(Variant(int32_t{-4167}), 0);
    book.Sheets().Item(1).Cells().Item(1, 1).Put(QStringLiteral("value"), Variant(QStringLiteral("unsaved")));
    const auto start = steady_clock::now();
    app.Quit();
    EXPECT_FALSE(processExists(*pid));
    EXPECT_LT(steady_clock::now() - start, seconds(15));
    EXPECT_THROW(app.Version(0), OfficeGoneError);
    app.Disconnect();
}

TEST(CalcLifecycle, DisconnectEndsAnUnseenPrivateInstanceOnceNothingRefersToIt) {
    XLApp app;
    app.Options = calc::testing::testOptions();
    app.Connect();
    const pid_t pid = *app.StartedProcessId();
    std::optional<Worksheet> kept = app.Workbooks().Add(Variant(int32_t{-4167}), 0).Sheets().Item(1);
    app.Disconnect();
    // The kept worksheet still works after the component let go.
    kept->Cells().Item(1, 1).Put(QStringLiteral("value2"), Variant(QStringLiteral("20")));
    EXPECT_EQ(kept->Cells().Item(1, 1).Get(QStringLiteral("value2")), Variant(20.0));
    EXPECT_TRUE(processExists(pid));
    kept.reset();
    EXPECT_TRUE(waitUntilGone(pid, seconds(15)));
}

TEST(CalcLifecycle, KilledOfficeGivesAClearErrorNotAHang) {
    XLApp app;
    app.Options = calc::testing::testOptions();
    const Worksheet sheet = app.Workbooks().Add(Variant(int32_t{-4167}), 0).Sheets().Item(1);
    const pid_t pid = *app.StartedProcessId();
    ::kill(-pid, SIGKILL);
    ASSERT_TRUE(waitUntilGone(pid, seconds(10)));
    const auto start = steady_clock::now();
    try {
        sheet.Cells().Item(1, 1).Put(QStringLiteral("value2"), Variant(QStringLiteral("20")));
        ADD_FAILURE() << "a call into a killed office succeeded";
    } catch (const OfficeGoneError& e) {
        EXPECT_NE(std::string(e.what()).find("no longer running"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("cell A1"), std::string::npos) << e.what();
    }
    EXPECT_LT(steady_clock::now() - start, seconds(5));
    EXPECT_THROW(app.Workbooks().Count(), OfficeGoneError);
}

TEST(CalcLifecycle, WatchdogEndsACallThatNeverReturns) {
    XLApp app;
    app.Options = calc::testing::testOptions();
    app.Options.callTimeout = milliseconds(1500);
    const Worksheet sheet = app.Workbooks().Add(Variant(int32_t{-4167}), 0).Sheets().Item(1);
    const pid_t pid = *app.StartedProcessId();
    ::kill(-pid, SIGSTOP); // stands for a modal box that blocks the office
    const auto start = steady_clock::now();
    try {
        sheet.Cells().Item(1, 1).Get(QStringLiteral("value2"));
        ADD_FAILURE() << "a call into a stopped office returned";
    } catch (const OfficeGoneError& e) {
        EXPECT_NE(std::string(e.what()).find("did not answer"), std::string::npos) << e.what();
    }
    EXPECT_LT(steady_clock::now() - start, seconds(10));
    ::kill(-pid, SIGCONT);
    app.Disconnect();
}

TEST(CalcLifecycle, RunningOrNewAttachesToTheOneSharedInstance) {
    const SessionOptions options = sharedOptions();
    XLApp first;
    first.ConnectKind = ConnectKind::ckRunningOrNew;
    first.Options = options;
    XLApp second;
    second.ConnectKind = ConnectKind::ckRunningOrNew;
    second.Options = options;
    // Started together: within one program both hold the one session; across programs the lock makes one
    // start and the others attach.
    std::thread other([&] { first.Connect(); });
    second.Connect();
    other.join();
    ASSERT_TRUE(first.StartedProcessId().has_value());
    EXPECT_EQ(first.StartedProcessId(), second.StartedProcessId());
    XLApp& starter = first;
    XLApp& attached = second;
    const pid_t pid = *starter.StartedProcessId();

    Workbook book = starter.Workbooks().Add(Variant(int32_t{-4167}), 0);
    EXPECT_TRUE(attached.Workbooks().Item(Variant(int32_t{1})).isSameAs(book));
    EXPECT_EQ(attached.Workbooks().Count(), 1);
    starter.Disconnect(); // the other user of the instance goes on
    EXPECT_EQ(attached.Workbooks().Count(), 1);
    starter.Connect();

    // Headless, "shown" hands nothing over: once nobody in the program refers to it, the instance ends.
    starter.Visible(0, true);
    attached.Disconnect();
    starter.Disconnect();
    EXPECT_TRUE(processExists(pid)) << "ended while a workbook reference was held";
    { [[maybe_unused]] const Workbook released = std::move(book); }
    EXPECT_TRUE(waitUntilGone(pid, seconds(15)));
}

TEST(CalcLifecycle, ConnectReplacesAnInstanceThatDied) {
    XLApp app;
    app.Options = calc::testing::testOptions();
    app.Connect();
    const pid_t first = *app.StartedProcessId();
    ::kill(-first, SIGKILL);
    ASSERT_TRUE(waitUntilGone(first, seconds(10)));
    app.Connect();
    ASSERT_TRUE(app.StartedProcessId().has_value());
    EXPECT_NE(*app.StartedProcessId(), first);
    EXPECT_EQ(app.Workbooks().Count(), 0);
    app.Quit();
}

TEST(CalcLifecycle, AWriteRacingTheOfficesDeathGivesAnErrorNotSigpipe) {
    XLApp app;
    app.Options = calc::testing::testOptions();
    const Worksheet sheet = app.Workbooks().Add(Variant(int32_t{-4167}), 0).Sheets().Item(1);
    const pid_t pid = *app.StartedProcessId();
    ::kill(-pid, SIGKILL);
    // Writes go out while the socket's other end closes; each must fail with an error (with SIGPIPE at
    // its default this test binary would die here).
    int failures = 0;
    for (int i = 0; i < 200 && failures < 5; ++i) {
        try {
            sheet.Cells().Item(1, 1).Put(QStringLiteral("value2"), Variant(QString(4000, u'x')));
        } catch (const OfficeGoneError&) {
            ++failures;
        }
    }
    EXPECT_EQ(failures, 5);
}

TEST(CalcLifecycle, SharedInstanceOutlivesTheProgramThatStartedItWhileAnotherHoldsIt) {
    const SessionOptions options = sharedOptions();
    OtherProgram starter(options.sharedPipeName);
    const QString started = starter.ask("connect");
    ASSERT_TRUE(started.startsWith(QStringLiteral("pid "))) << started.toStdString();
    const pid_t pid = started.mid(4).toInt();
    EXPECT_EQ(starter.ask("add"), QStringLiteral("ok"));

    XLApp attached;
    attached.ConnectKind = ConnectKind::ckRunningOrNew;
    attached.Options = options;
    attached.Connect();
    EXPECT_FALSE(attached.StartedProcessId().has_value()) << "started a second instance";
    EXPECT_EQ(attached.Workbooks().Count(), 1);

    starter.exit();
    EXPECT_TRUE(processExists(pid)) << "the starter's exit ended an instance another program holds";
    EXPECT_EQ(attached.Workbooks().Count(), 1);

    // The last holder lets go of an instance nobody was shown: it ends.
    attached.Disconnect();
    EXPECT_TRUE(waitUntilGone(pid, seconds(20)));
}

TEST(CalcLifecycle, AttachingToAHungSharedInstanceFailsWithinTheTimeLimit) {
    const SessionOptions options = sharedOptions();
    OtherProgram starter(options.sharedPipeName);
    const QString started = starter.ask("connect");
    ASSERT_TRUE(started.startsWith(QStringLiteral("pid "))) << started.toStdString();
    const pid_t pid = started.mid(4).toInt();
    ::kill(-pid, SIGSTOP); // takes the pipe, never answers

    XLApp attaching;
    attaching.ConnectKind = ConnectKind::ckRunningOrNew;
    attaching.Options = options;
    attaching.Options.callTimeout = milliseconds(2000);
    const auto start = steady_clock::now();
    try {
        attaching.Connect();
        ADD_FAILURE() << "attached to a stopped office";
    } catch (const OfficeGoneError& e) {
        EXPECT_NE(std::string(e.what()).find("did not answer"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Attaching"), std::string::npos) << e.what();
    }
    EXPECT_LT(steady_clock::now() - start, seconds(10));
    EXPECT_FALSE(attaching.Connected());
    ::kill(-pid, SIGCONT);
    starter.exit(); // the only holder: the instance ends with it
    EXPECT_TRUE(waitUntilGone(pid, seconds(20)));
}

namespace {

// The processes whose command line names the pipe (the office started for it).
bool anyProcessOnPipe(const QString& pipe) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (entry.toInt() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(pipe.toUtf8()))
            return true;
    }
    return false;
}

// A private runtime folder for one test, as the session manager would make it.
struct RuntimeFolder {
    RuntimeFolder() {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
    ~RuntimeFolder() { qunsetenv("XDG_RUNTIME_DIR"); }
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

// The lock files of the shared instance are this user's own: kept in the runtime folder, where no other
// user can make or lock them first, and never followed through a link.
TEST(CalcLifecycle, SharedInstanceLockFilesLiveInTheUsersRuntimeFolderAndFollowNoLink) {
    const RuntimeFolder runtime;
    const SessionOptions options = sharedOptions();
    const QString pipe = options.sharedPipeName;
    XLApp app;
    app.ConnectKind = ConnectKind::ckRunningOrNew;
    app.Options = options;
    app.Connect();
    const pid_t pid = *app.StartedProcessId();
    EXPECT_TRUE(QFileInfo(runtime.file(pipe + QStringLiteral(".holders"))).isFile());
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({pipe + QStringLiteral("*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty())
        << "lock files in the shared temporary folder";

    // A link where the hand-over marker goes: the file it leads to stays as it was.
    const QTemporaryDir elsewhere;
    const QString precious = elsewhere.filePath(QStringLiteral("precious"));
    {
        QFile f(precious);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const QString marker = runtime.file(pipe + QStringLiteral(".handed-over"));
    ASSERT_TRUE(QFile::link(precious, marker));
    app.Application().session()->markHandedOver();
    EXPECT_FALSE(QFileInfo(marker).isSymLink());
    EXPECT_TRUE(app.Application().session()->handedOver());
    QFile kept(precious);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    app.Disconnect();
    ::kill(-pid, SIGKILL); // handed over: nobody else ends it
    EXPECT_TRUE(waitUntilGone(pid, seconds(10)));
}

// Another program that holds the holders' lock and never lets go: a clear error within the time limit,
// and the instance started for nothing is ended.
TEST(CalcLifecycle, AHolderLockThatIsNeverFreedGivesAnErrorWithinTheTimeLimit) {
    const RuntimeFolder runtime;
    SessionOptions options = sharedOptions();
    options.callTimeout = milliseconds(3000);
    const QByteArray holders = QFile::encodeName(runtime.file(options.sharedPipeName + QStringLiteral(".holders")));
    const int fd = ::open(holders.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    XLApp app;
    app.ConnectKind = ConnectKind::ckRunningOrNew;
    app.Options = options;
    const auto start = steady_clock::now();
    try {
        app.Connect();
        ADD_FAILURE() << "registered while another program held the lock";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("held the lock"), std::string::npos) << e.what();
    }
    EXPECT_LT(steady_clock::now() - start, seconds(90));
    ::close(fd);
    for (int i = 0; i < 100 && anyProcessOnPipe(options.sharedPipeName); ++i)
        std::this_thread::sleep_for(milliseconds(100));
    EXPECT_FALSE(anyProcessOnPipe(options.sharedPipeName)) << "the office started for nothing still runs";
}

// Without a runtime folder the programs make a private one; one that others can open is refused by name.
TEST(CalcLifecycle, AFallbackRuntimeFolderThatOthersCanOpenIsRefused) {
    const QTemporaryDir temp;
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString open = temp.filePath(QStringLiteral("workbooks-%1").arg(::getuid()));
    ASSERT_TRUE(QDir().mkpath(open));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    XLApp app;
    app.ConnectKind = ConnectKind::ckRunningOrNew;
    app.Options = sharedOptions();
    try {
        app.Connect();
        ADD_FAILURE() << "kept lock files in a folder others can open";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(open.toStdString()), std::string::npos) << e.what();
    }
    qputenv("TMPDIR", before);
    if (before.isEmpty())
        qunsetenv("TMPDIR");
}
