#pragma once
// The office process that this program started: how it is launched, watched and reaped.

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <sys/types.h>

namespace calc {

struct LaunchOptions {
    // --headless draws nothing; otherwise --invisible, so that a window can be shown later.
    bool headless = true;
    // Profile folder (a private UserInstallation); created when missing.
    QString profileDir;
    QString pipeName;
    // The instance outlives this program when handed over to the user: it then gets a session of its own.
    bool detached = false;
};

class OfficeProcess {
public:
    // Starts soffice in its own process group; throws calc::Error when it cannot be started.
    static OfficeProcess start(const LaunchOptions& options);

    OfficeProcess(OfficeProcess&& other) noexcept;
    OfficeProcess& operator=(OfficeProcess&&) = delete;
    // Reaps the process if it has ended; a running one is left alone (see terminate()).
    ~OfficeProcess();

    pid_t pid() const { return pid_; }
    // True while the process runs; reaps it (and records its status) once it has ended.
    bool running();
    // Exit description once ended, e.g. "exited with status 1" or "was killed by signal 9".
    QString endDescription() const { return end_; }
    // Waits up to `limit` for the process to end by itself.
    bool waitForEnd(std::chrono::milliseconds limit);
    // Ends the whole process group: SIGTERM, then SIGKILL after `grace`; always reaps.
    void kill(std::chrono::milliseconds grace);

    static QStringList arguments(const LaunchOptions& options);

private:
    explicit OfficeProcess(pid_t pid)
        : pid_(pid) {}
    bool reap(bool block);

    pid_t pid_ = -1;
    bool reaped_ = false;
    QString end_;
};

// soffice of the LibreOffice installation found at build time.
QString sofficePath();

} // namespace calc
