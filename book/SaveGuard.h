#pragma once
// The guard every save of a workbook holds, whatever its format and whoever saves (both editors, the
// provider's pending edits before the editor reads).

#include "files/FileLock.h"

#include <QString>

namespace book {

// What a save of a workbook holds and checks before it reads the file a last time and writes it: the lock
// against our other writers (files::FileLock, held while the guard lives), then that no spreadsheet
// application holds the file open, then that the file may be written. Throws WorkbookInUse or
// ReadOnlyWorkbook naming `path`, the file left as it was.
class SaveGuard {
public:
    explicit SaveGuard(const QString& path);

private:
    files::FileLock lock_;
};

} // namespace book
