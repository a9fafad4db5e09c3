/*
 * Starts soffice as a child process with posix_spawn, then watches and ends it through waitpid and
 * signals to its process group. arguments() turns the launch options into the command line, and
 * start() wraps the resulting pid in an object that can be moved but not shared. Each check for
 * the end goes through reap(), which takes the exit status once and keeps it as text; running(),
 * waitForEnd() and kill() build on it, so endDescription() stays empty until one of them has seen
 * the process end.
 */
#include "calc/OfficeProcess.h"

#include "calc/Error.h"

#include <QDir>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace calc {

QString sofficePath() {
    return QString::fromUtf8(WB_LIBREOFFICE_SOFFICE);
}

// The pipe name and the object name StarOffice.ComponentContext must match what
// Session::tryConnectOnce asks for, or the office runs but cannot be reached. The profile folder
// is passed as an encoded file URL, so a blank in its path becomes %20.
QStringList OfficeProcess::arguments(const LaunchOptions& options) {
    return {
        QStringLiteral("-env:UserInstallation=") +
            QUrl::fromLocalFile(options.profileDir).toString(QUrl::FullyEncoded),
        options.headless ? QStringLiteral("--headless") : QStringLiteral("--invisible"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nologo"),
        QStringLiteral("--nodefault"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext").arg(options.pipeName),
    };
}

OfficeProcess OfficeProcess::start(const LaunchOptions& options) {
    if (!QDir().mkpath(options.profileDir))
        throw Error(
            QStringLiteral("Cannot create the LibreOffice profile folder %1").arg(options.profileDir));

    std::vector<QByteArray> args;
    args.push_back(QFile::encodeName(sofficePath()));
    for (const QString& a : arguments(options))
        args.push_back(a.toUtf8());
    std::vector<char*> argv;
    // argv holds bare pointers into the byte arrays of args, so args must be complete before this
    // loop and stay alive until posix_spawn returns.
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The office chatters on stdout/stderr (javaldx warnings); nothing of it is for the user.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Own process group, so that ending it reaches soffice.bin behind the oosplash wrapper; a detached
    // (shared) instance gets a session of its own and survives the terminal this program ran in.
    if (options.detached) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    } else {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own pid, which is what lets kill()
        // address the group as -pid_.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, hence strerror(rc) below.
    // Both attribute objects are released before rc is checked, so the throw leaks neither.
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw Error(QStringLiteral("Cannot start LibreOffice (%1): %2")
                        .arg(sofficePath(), QString::fromLocal8Bit(std::strerror(rc))));
    return OfficeProcess(pid);
}

OfficeProcess::OfficeProcess(OfficeProcess&& other) noexcept
    : pid_(other.pid_)
    , reaped_(other.reaped_)
    , end_(other.end_) {
    // Without a pid the moved-from object neither waits for nor signals the child, which now
    // belongs to the new one.
    other.pid_ = -1;
}

OfficeProcess::~OfficeProcess() {
    if (pid_ > 0 && !reaped_)
        reap(false);
}

// Returns true when the process has ended or there is none, false when it still runs. The status
// can be collected from the kernel only once, so reaped_ guards against a second waitpid.
bool OfficeProcess::reap(bool block) {
    if (reaped_ || pid_ <= 0)
        return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // Only WNOHANG gives 0, meaning the child still runs. A negative result here is a real
    // failure, such as no such child, and counts as ended without a known status.
    if (r == 0)
        return false;
    reaped_ = true;
    if (r < 0)
        end_ = QStringLiteral("ended");
    else if (WIFEXITED(status))
        end_ = QStringLiteral("exited with status %1").arg(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        end_ = QStringLiteral("was killed by signal %1").arg(WTERMSIG(status));
    return true;
}

bool OfficeProcess::running() {
    return !reap(false);
}

bool OfficeProcess::waitForEnd(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The process is checked before the clock, so a limit of 0 still notices one that has already
    // ended.
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void OfficeProcess::kill(std::chrono::milliseconds grace) {
    if (pid_ <= 0)
        return;
    // The group id is the wrapper's pid (its own group or session); soffice.bin is in it too.
    ::kill(-pid_, SIGTERM);
    // The grace period watches only the process that was started, not the others in its group.
    if (!waitForEnd(grace)) {
        ::kill(-pid_, SIGKILL);
        reap(true);
    }
    // Children that outlived the wrapper (soffice.bin) go too.
    ::kill(-pid_, SIGKILL);
}

} // namespace calc
