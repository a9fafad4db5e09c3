#pragma once
// Exceptions of the workbook writer. All name the file and say what to do.

#include "book/Error.h"

#include <QString>
#include <stdexcept>

namespace book {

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

// Another program holds the file: a spreadsheet application has it open, or another writer of ours kept it
// locked longer than a writer waits; nothing was written.
class WorkbookInUse : public Error {
public:
    using Error::Error;
};

// An edit that would leave a formula, name or range pointing at the wrong cells (a delete that cuts an
// array formula, a record whose rows cannot be renumbered); nothing was written.
class EditRefused : public Error {
public:
    using Error::Error;
};

// Writing the new file failed (disk full, folder not writable, ...); the original file is unchanged.
class WriteFailed : public Error {
public:
    using Error::Error;
};

// A delete or edit the writer refuses rather than leave a formula, name or range pointing at the wrong cells;
// `why` ends a sentence that the editor begins with the file's name.
class UnsafeEdit : public std::runtime_error {
public:
    explicit UnsafeEdit(const QString& why)
        : std::runtime_error(why.toStdString())
        , why_(why) {}
    const QString& why() const { return why_; }

private:
    QString why_;
};

} // namespace book
