/*
 * Keeps a fixed table of paths for a signal handler to unlink, and sweeps a folder for files whose
 * writer is dead. hold() claims a slot and publishes a path in it, release() frees it, and
 * onSignal() walks the same table before passing the signal on. Nothing is removed on a signal
 * until removeTemporaryFilesOnSignals() has run. The sweep does not use the table: it goes by the
 * process number in a file's name and by its lock.
 */
#include "files/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// Slots a signal handler reads without locks: a slot's path is whole once its state says so.
constexpr int kSlots = 32;
// Filling keeps a half-copied path from both sides: another hold() cannot claim the slot and the
// handler skips it.
enum SlotState : int { Free = 0, Filling = 1, Ready = 2 };
std::atomic<int> slotStates[kSlots];
char slotPaths[kSlots][PATH_MAX];

// previous[i] is what was installed for kSignals[i]; onSignal() relies on the two arrays having
// the same order.
struct sigaction previous[3];
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int signal) {
    const int saved = errno;
    for (int i = 0; i < kSlots; ++i)
        if (slotStates[i].load() == Ready)
            ::unlink(slotPaths[i]);
    for (int i = 0; i < 3; ++i) {
        if (kSignals[i] != signal)
            continue;
        const auto handler = previous[i].sa_handler;
        // A handler installed with SA_SIGINFO takes three arguments, so it cannot be called
        // through sa_handler.
        if (!(previous[i].sa_flags & SA_SIGINFO) && handler != SIG_DFL && handler != SIG_IGN && handler) {
            handler(signal);
            errno = saved;
            return;
        }
    }
    // As the signal asks: the default action, which ends the program with the signal's status.
    struct sigaction action {};
    // The signal is blocked while its handler runs, so the one raised below stays pending and
    // takes effect when this returns.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
    errno = saved;
}

bool processIsGone(pid_t pid) {
    // Signal 0 only asks whether the process exists. EPERM means it does, under another user, so
    // ESRCH alone counts as gone.
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

void LiveTemporaryFile::hold(const QByteArray& path) {
    release();
    if (path.size() >= PATH_MAX)
        return; // left to the next replacement beside it
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (slotStates[i].compare_exchange_strong(expected, Filling)) {
            // The extra byte is the terminating zero, for which the size check above leaves room.
            std::memcpy(slotPaths[i], path.constData(), size_t(path.size()) + 1);
            slotStates[i].store(Ready);
            slot_ = i;
            return;
        }
    }
}

void LiveTemporaryFile::release() {
    if (slot_ < 0)
        return;
    slotStates[slot_].store(Free);
    slot_ = -1;
}

void removeTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &action, &previous[i]);
}

int removeAbandonedTemporaryFiles(const QString& folder) {
    static const QRegularExpression ours(QStringLiteral("^\\.wb-save-([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".wb-save-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const auto match = ours.match(name);
        if (!match.hasMatch() || !processIsGone(pid_t(match.captured(1).toLongLong())))
            continue;
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        // A process of another host (a shared folder) may have this number and be alive: its lock stays.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        // The lock comes before the unlink: a file someone holds fails at LOCK_NB and stays.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace files
