#pragma once
// Replacing a file whole or not at all, the way both the workbook writer and the spreadsheet's "save as" do
// it: the new content goes to a temporary file beside the file it replaces (".wb-save-", the process's
// number and six random characters, so that a target of any name has room beside it; TemporaryFiles.h
// says what becomes of one its writer left), which is synced to disk, given the old
// file's owner, group, mode and extended attributes (ACLs among them), and renamed over it. A path through
// symbolic links replaces the file the links lead to, never the link. A file with other hard links is
// refused: a rename would leave the other names on the old content.

#include "files/TemporaryFiles.h"

#include <QString>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace files {

// Why a replacement failed, as the end of a sentence ("the folder ... is not writable (Permission
// denied)"); the caller names the file and what it was doing. The file on disk is unchanged.
class ReplaceFailed : public std::runtime_error {
public:
    explicit ReplaceFailed(const QString& reason)
        : std::runtime_error(reason.toStdString())
        , reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

struct SaveHooks {
    // Called once the temporary file is complete and synced, just before the rename (tests use it to stand
    // in for a crash at the worst moment).
    std::function<void(const QString& temporaryPath)> beforeRename;
};

class FileReplacement {
public:
    // Resolves `path` to the file to replace (which need not exist yet; its folder must) and makes an empty
    // temporary file beside it. Throws ReplaceFailed.
    explicit FileReplacement(const QString& path, SaveHooks hooks = {});
    // Removes the temporary file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The file that will be replaced: `path` with its symbolic links followed.
    const QString& target() const { return target_; }
    const QString& temporaryPath() const { return temporary_; }
    // A stream on the temporary file, for writers that write it themselves. Others write to
    // temporaryPath() by name (and may replace that file in doing so).
    FILE* stream();

    // Puts the temporary file in the target's place as described above. Throws ReplaceFailed, after which
    // the target is unchanged.
    void commit();

private:
    QString target_;
    QString temporary_;
    SaveHooks hooks_;
    FILE* stream_ = nullptr;
    int fd_ = -1;
    int lockFd_ = -1; // holds the temporary file, so that no one takes it for abandoned
    LiveTemporaryFile live_;
    bool committed_ = false;
};

} // namespace files
