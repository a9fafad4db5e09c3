#pragma once
// The lock every writer of ours holds on a file it changes, from the read a change is based on to the
// rename that puts the new content in place, so that two of our programs changing one workbook take turns
// and neither writes over what the other wrote.
//
// It is flock(2) on the file itself, not a lock file beside it: the system lets it go when the holder ends
// however it ends (nothing is left behind, no stale lock to judge), and readers, who take no lock, are never
// held up. A replacement renames a new file over the name, so a lock on the old file says nothing about
// the new one: after it is granted, the name is checked to still lead to the locked file, else the new one
// is locked in turn. Only programs that take it are kept out: the spreadsheet applications take none (they
// leave lock files, see OfficeLock.h), nor does a program that copies a file over the workbook. On NFS
// the system turns it into a lock the server keeps, which needs the file open for writing; it is opened so
// when it can be. Where the file system keeps no locks at all, the writer goes on without one, as before
// there was a lock: its content check before the rename is then what remains.
//
// Within one process it nests: a second lock on a file the process already holds costs nothing and waits
// for no one (the outer one keeps it until it is let go).

#include "files/FileReplacement.h"

#include <QString>
#include <chrono>

namespace files {

// Another writer held the file longer than the wait; ReplaceFailed::reason() ends a sentence whose
// subject is the file.
class LockTimedOut : public ReplaceFailed {
public:
    using ReplaceFailed::ReplaceFailed;
};

class FileLock {
public:
    // How long a writer waits for another: longer than any save of a workbook the programs read.
    static constexpr std::chrono::milliseconds kDefaultWait{20000};

    // Locks the file `path` leads to (links followed). A file that does not exist takes no lock (there is
    // nothing to change). Throws LockTimedOut when another holder keeps it past `wait`, ReplaceFailed when
    // the file cannot be opened.
    explicit FileLock(const QString& path, std::chrono::milliseconds wait = kDefaultWait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    bool locked_ = false;
    unsigned long long key_[2] = {0, 0}; // device and inode of the locked file
};

} // namespace files
