#pragma once
// The temporary files a replacement writes beside the file it replaces, and what becomes of them when the
// program does not get to finish: ".wb-save-PID-XXXXXX", PID the process writing it, held with flock while
// it is written. On SIGINT, SIGTERM or SIGHUP a program that asked for it removes the ones it is writing
// before it ends; one left by a process killed outright (or a power cut) is removed by the next replacement
// beside it, once its process is gone and nothing holds it.

#include <QString>

namespace files {

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the temporary files being written, then
// end the program as the signal asks (a handler installed before is called instead, after the removal).
void removeTemporaryFilesOnSignals();

// Removes the temporary files of ours in `folder` whose process has ended and that no one holds. Returns
// how many went.
int removeAbandonedTemporaryFiles(const QString& folder);

// A temporary file that a signal handler removes while it is registered; async-signal-safe to remove.
class LiveTemporaryFile {
public:
    LiveTemporaryFile() = default;
    ~LiveTemporaryFile() { release(); }
    LiveTemporaryFile(const LiveTemporaryFile&) = delete;
    LiveTemporaryFile& operator=(const LiveTemporaryFile&) = delete;
    // From now on a signal removes `path`.
    void hold(const QByteArray& path);
    // The file is no longer ours to remove (renamed into place, or removed).
    void release();

private:
    int slot_ = -1;
};

} // namespace files
