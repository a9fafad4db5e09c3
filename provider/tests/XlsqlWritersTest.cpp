// Writers that meet and writers that are stopped, as real processes: xlsql started several times at once
// on one workbook, and xlsql sent a signal while its temporary file is beside the workbook.

#include "Fixtures.h"
#include "provider/WorkbookChanged.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace Qt::StringLiterals;

namespace {

// Sheet "Sales": Name, Amount and `rows` rows ("Name1", 1), ... with a few more columns, so that a save
// takes long enough for another writer, or a signal, to come in the middle of it.
void writeXls(const QString& path, int rows) {
    xls::WorkbookBuilder b;
    const int sheet = b.addSheet(u"Sales"_s);
    b.setText(sheet, 0, 0, u"Name"_s);
    b.setText(sheet, 0, 1, u"Amount"_s);
    for (int c = 2; c < 6; ++c)
        b.setText(sheet, 0, c, u"C%1"_s.arg(c));
    for (int r = 1; r <= rows; ++r) {
        b.setText(sheet, r, 0, u"Name%1"_s.arg(r));
        for (int c = 1; c < 6; ++c)
            b.setNumber(sheet, r, c, r * c + 0.25);
    }
    b.save(path);
}

void writeXlsx(const QString& path, int rows) {
    const auto run = testsupport::runTool(u"python3"_s, {QStringLiteral(WRITE_XLSX_PY), path, QString::number(rows)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList temporaryFiles(const QString& folder) {
    return QDir(folder).entryList({u".wb-save-*"_s}, QDir::Files | QDir::Hidden);
}

pid_t spawn(const QStringList& args) {
    std::vector<QByteArray> encoded;
    for (const QString& a : args)
        encoded.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : encoded)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

class XlsqlWriters : public testing::Test {
protected:
    testsupport::ScratchDir scratch;
};

} // namespace

TEST_F(XlsqlWriters, WritersStartedTogetherEachKeepTheirChange) {
    const int writers = 3, trials = 4;
    for (const QString name : {u"race.xls"_s, u"race.xlsx"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString original = scratch.file(u"original-"_s + name), path = scratch.file(name);
        if (name.endsWith(u".xls"))
            writeXls(original, 20000);
        else
            writeXlsx(original, 20000);
        int kept = 0, refused = 0, lost = 0;
        for (int trial = 0; trial < trials; ++trial) {
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(original, path));
            std::vector<std::unique_ptr<QProcess>> runs;
            for (int k = 1; k <= writers; ++k) {
                runs.push_back(std::make_unique<QProcess>());
                runs.back()->start(QStringLiteral(XLSQL_PATH),
                                   {path, u"UPDATE [Sales$] SET Amount = %1 WHERE Name = 'Name%2'"_s.arg(1000 + k).arg(k)});
            }
            std::vector<QString> said;
            for (auto& run : runs) {
                ASSERT_TRUE(run->waitForFinished(60000));
                said.push_back(run->exitCode() == 0 ? QString::fromUtf8(run->readAllStandardOutput())
                                                    : QString::fromUtf8(run->readAllStandardError()));
            }
            const auto read = testsupport::runTool(
                QStringLiteral(XLSQL_PATH), {path, u"SELECT Amount FROM [Sales$] WHERE Name IN ('Name1', 'Name2', 'Name3') ORDER BY Name"_s});
            ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
            const QStringList amounts = read.out.split(u"\r\n"_s, Qt::SkipEmptyParts).mid(1);
            ASSERT_EQ(amounts.size(), writers);
            for (int k = 1; k <= writers; ++k) {
                const bool there = amounts[k - 1] == QString::number(1000 + k);
                if (said[size_t(k - 1)] == u"1 row changed\n")
                    (there ? kept : lost) += 1;
                else
                    ++refused;
            }
            EXPECT_EQ(temporaryFiles(scratch.path()), QStringList());
        }
        // Each waits its turn and reads what the one before wrote.
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(refused, 0);
        EXPECT_EQ(kept, writers * trials);
    }
}

// A signal that ends xlsql while its temporary file is beside the workbook: SIGINT, SIGTERM and SIGHUP
// remove it on the way out; after SIGKILL, which nothing survives, the next change beside it removes it.
// A save may still finish before the signal lands; then the change is there and nothing beside it, and
// the signal is sent again to a new run.
TEST_F(XlsqlWriters, ASignalDuringASaveLeavesTheWorkbookAsItWasAndNothingBeside) {
    const QString original = scratch.file(u"original.bin"_s);
    writeXls(original, 60000);
    const QByteArray before = bytesOf(original);
    const QString folder = scratch.file(u"books"_s), path = folder + u"/sales.xls"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        bool landed = false;
        for (int attempt = 0; attempt < 20 && !landed; ++attempt) {
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(original, path));
            const int watch = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE), 0);
            const pid_t pid = spawn({QStringLiteral(XLSQL_PATH), path, u"UPDATE [Sales$] SET Amount = 7"_s});
            // The first file made beside the workbook is the temporary one.
            alignas(inotify_event) char buffer[4096];
            pollfd ready{watch, POLLIN, 0};
            ASSERT_EQ(::poll(&ready, 1, 30000), 1) << "no temporary file was made";
            ASSERT_GT(::read(watch, buffer, sizeof buffer), 0);
            ::close(watch);
            ::kill(pid, signal);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            const bool unchanged = bytesOf(path) == before;
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_FALSE(unchanged) << "the save finished first: its change is there";
            } else {
                EXPECT_EQ(WTERMSIG(status), signal) << "ended as the signal asks";
                landed = unchanged; // else the rename came before the signal
            }
            if (landed && signal == SIGKILL) {
                EXPECT_EQ(temporaryFiles(folder).size(), 1);
                const auto next = testsupport::runTool(
                    QStringLiteral(XLSQL_PATH), {path, u"UPDATE [Sales$] SET Amount = 8 WHERE Name = 'Name1'"_s});
                EXPECT_EQ(next.out, u"1 row changed\n"_s) << next.err.toStdString();
            }
            EXPECT_EQ(temporaryFiles(folder), QStringList());
        }
        EXPECT_TRUE(landed) << "the signal never came while the temporary file was there";
    }
}

// A grid's post holds the lock only for its save, and the rows it changes were read long before: when xlsql
// is saving meanwhile, the post waits for it, finds the workbook changed, and is refused. Neither change
// lands on the other.
TEST_F(XlsqlWriters, APostWhileAnotherWriterSavesWaitsAndIsRefusedNotWrittenOver) {
    const QString path = scratch.file(u"shared.xls"_s);
    writeXls(path, 60000);
    provider::WorkbookConnection connection;
    fixtures::openConnection(connection, path);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(scratch.path()).constData(), IN_CREATE), 0);
    const pid_t pid = spawn({QStringLiteral(XLSQL_PATH), path, u"UPDATE [Sales$] SET Amount = 7 WHERE Name = 'Name1'"_s});
    pollfd ready{watch, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 30000), 1);
    ::close(watch);
    ::kill(pid, SIGSTOP); // in the middle of its save, holding the lock
    QString refused;
    std::thread post([&] {
        try {
            connection.execute(u"UPDATE [Sales$] SET Amount = 8 WHERE Name = 'Name2'"_s);
        } catch (const provider::WorkbookChanged& e) {
            refused = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            refused = u"not told as a changed workbook: "_s + QString::fromUtf8(e.what());
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    post.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(refused.startsWith(u"The workbook \u201Cshared.xls\u201D changed since it was read; nothing was written "
                                   u"to it."_s))
        << refused.toStdString();
    const auto read = testsupport::runTool(
        QStringLiteral(XLSQL_PATH), {path, u"SELECT Amount FROM [Sales$] WHERE Name IN ('Name1', 'Name2') ORDER BY Name"_s});
    EXPECT_EQ(read.out, u"Amount\r\n7\r\n2.25\r\n"_s) << "xlsql's change is kept, the refused one is not there";
}
