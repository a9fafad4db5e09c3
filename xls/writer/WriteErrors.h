#pragma once
// Exceptions of the workbook writer. All name the file and say what to do.

#include "xls/Error.h"

namespace xls {

// The workbook cannot be written: BIFF5, encrypted, or a file without write permission.
class ReadOnlyWorkbook : public Error {
public:
    using Error::Error;
};

// The file was replaced or changed by someone else after it was opened; saving would lose their work.
class WorkbookReplaced : public Error {
public:
    using Error::Error;
};

// Writing the new file failed (disk full, folder not writable, ...); the original file is unchanged.
class WriteFailed : public Error {
public:
    using Error::Error;
};

} // namespace xls
