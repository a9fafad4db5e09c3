#pragma once
// Saving a workbook whole or not at all, through the replacement every saving path of the project shares
// (files::FileReplacement: symbolic links followed, owner, mode and attributes kept, synced before the
// rename).

#include "files/FileLock.h"
#include "files/FileReplacement.h"

#include <QString>
#include <cstdio>
#include <functional>

namespace xls::writer {

using SaveHooks = files::SaveHooks;

// What a save of a workbook holds and checks before it reads the file a last time and writes it: the lock
// against our other writers (files::FileLock, held while the guard lives), then that no spreadsheet
// application holds the file open, then that the file may be written. Throws book::WorkbookInUse or
// book::ReadOnlyWorkbook naming `path`, the file left as it was.
class SaveGuard {
public:
    explicit SaveGuard(const QString& path);

private:
    files::FileLock lock_;
};

// Calls `write` with a stream open on the temporary file; throws WriteFailed naming `path` when anything
// fails, after removing the temporary file.
void replaceFileAtomically(const QString& path, const std::function<void(FILE*)>& write,
                           const SaveHooks& hooks = {});

} // namespace xls::writer
