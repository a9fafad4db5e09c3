// What keeps writers apart and cleans up after them: the lock our writers take, the lock files
// spreadsheet applications leave, and temporary files whose writer is gone.

#include "files/FileLock.h"
#include "files/OfficeLock.h"
#include "files/TemporaryFiles.h"

#include "testsupport/TestPaths.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A lock held as another process would hold it: an open of its own.
int holdLock(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
}

bool lockedByOthers(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

} // namespace

TEST(FileLock, ASecondWriterWaitsABoundedTimeAndIsToldWhy) {
    testsupport::ScratchDir scratch;
    const QString path = scratch.file(u"book.xls"_s);
    writeFile(path, "old");
    const int other = holdLock(path);
    const auto start = std::chrono::steady_clock::now();
    try {
        files::FileLock lock(path, 300ms);
        FAIL() << "granted while another holds it";
    } catch (const files::LockTimedOut& e) {
        EXPECT_EQ(e.reason(), u"another program is changing it and did not finish within 0.3 seconds"_s);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms) << "it must wait before it refuses";
    ::close(other);
    files::FileLock lock(path, 0ms);
    EXPECT_TRUE(lockedByOthers(path));
    {
        files::FileLock nested(path, 0ms); // the process holds it already: no wait for itself
    }
    EXPECT_TRUE(lockedByOthers(path)) << "the outer lock is kept until it goes";
}

TEST(FileLock, AFileRenamedOverTheNameWhileWaitingIsLockedInTurn) {
    testsupport::ScratchDir scratch;
    const QString path = scratch.file(u"book.xls"_s), next = scratch.file(u"next.xls"_s);
    writeFile(path, "old");
    const int oldHolder = holdLock(path);
    std::atomic<bool> granted = false;
    std::thread waiter([&] {
        files::FileLock lock(path, 10s);
        granted = true;
        EXPECT_TRUE(lockedByOthers(path)) << "the lock is on the file the name now leads to";
    });
    // The holder saves as our writers do: a new file renamed over the name, locked, then the old let go.
    writeFile(next, "new");
    const int newHolder = holdLock(next);
    ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()), 0);
    ::close(oldHolder);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(granted) << "granted on the old file, which is no longer the workbook";
    ::close(newHolder);
    waiter.join();
    EXPECT_TRUE(granted);
}

TEST(OfficeLock, EachApplicationsLockFileNamesProgramAndUser) {
    testsupport::ScratchDir scratch;
    const QString path = scratch.file(u"Shared.xlsx"_s);
    writeFile(path, "book");
    // The owner file: the name's length and the name in the system's code page, then in UTF-16 at 54.
    QByteArray owner(162, ' ');
    owner[0] = 4;
    owner.replace(1, 4, "Zo\xEB" "1");
    owner[54] = 4;
    owner[55] = 0;
    const char16_t wide[] = u"Zo\u00EB1";
    owner.replace(56, 8, QByteArray(reinterpret_cast<const char*>(wide), 8));
    const struct {
        QString lockFile;
        QByteArray content;
        const char16_t* expected; // empty: no lock
    } cases[] = {
        {u".~lock.Shared.xlsx#"_s, "Ann Lee,ann,pc7,04.01.2027 16:20,file:///home/ann/.config/libreoffice/4;",
         u"is open in LibreOffice (user \u201CAnn Lee\u201D on host \u201Cpc7\u201D, since 04.01.2027 16:20; its "
         u"lock file is \u201C.~lock.Shared.xlsx#\u201D)"},
        // No name set in the office: the system user's; an escaped comma stays in the name.
        {u".~lock.Shared.xlsx#"_s, ",ann\\,x,pc7,04.01.2027 16:20,file:///tmp/p;",
         u"is open in LibreOffice (user \u201Cann,x\u201D on host \u201Cpc7\u201D, since 04.01.2027 16:20; its "
         u"lock file is \u201C.~lock.Shared.xlsx#\u201D)"},
        {u"~$Shared.xlsx"_s, owner,
         u"is open in Microsoft Office (user \u201CZo\u00EB1\u201D; its lock file is \u201C~$Shared.xlsx\u201D)"},
        // A lock file that says nothing still means the file is held.
        {u"~$Shared.xlsx"_s, "",
         u"is open in Microsoft Office (its lock file is \u201C~$Shared.xlsx\u201D)"},
        {u".~lock.Other.xlsx#"_s, ",bob,pc8,04.01.2027 16:20,file:///tmp/p;", u""},
        {u".~lock.Shared.xlsx"_s, ",bob,pc8,04.01.2027 16:20,file:///tmp/p;", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lockFile.toStdString());
        const QString lockPath = scratch.file(c.lockFile);
        writeFile(lockPath, c.content);
        const auto lock = files::officeLockOf(path);
        EXPECT_EQ(lock ? files::describe(*lock) : QString(), QString::fromUtf16(c.expected));
        QFile::remove(lockPath);
    }
}

TEST(TemporaryFiles, OnlyThoseWhoseWriterIsGoneAndUnheldAreRemoved) {
    testsupport::ScratchDir scratch;
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const QString gone = u".wb-save-%1-abc123"_s.arg(child), alive = u".wb-save-1-abc123"_s,
                  heldGone = u".wb-save-%1-def456"_s.arg(child), older = u".wb-save-abc123"_s,
                  other = u"book.xls"_s;
    for (const QString& name : {gone, alive, heldGone, older, other})
        writeFile(scratch.file(name), "x");
    const int holder = holdLock(scratch.file(heldGone)); // its writer may live on another host
    EXPECT_EQ(files::removeAbandonedTemporaryFiles(scratch.path()), 1);
    ::close(holder);
    QStringList left = QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), kept{heldGone, older, alive, other};
    left.sort();
    kept.sort();
    EXPECT_EQ(left, kept);
}
