/*
 * Opens and reads workbook files through files::RegularFile, turning its Unreadable into the
 * workbook errors that callers catch.
 */
#include "book/WorkbookFile.h"

#include "book/Error.h"

namespace book {
namespace {

[[noreturn]] void rethrowAsWorkbookError(const files::Unreadable& e) {
    if (e.notRegular())
        throw NotAWorkbook(e.path(), e.message());
    throw Error(e.path(), e.message());
}

} // namespace

// The try block spans the base class's constructor, where opening can fail; a handler inside the
// body would come too late.
WorkbookFile::WorkbookFile(const QString& path) try
    : files
    ::RegularFile(path) {}
catch (const files::Unreadable& e) {
    rethrowAsWorkbookError(e);
}

QByteArray WorkbookFile::readAll() {
    try {
        // The qualified name calls the base class; unqualified, the method would call itself.
        return RegularFile::readAll();
    } catch (const files::Unreadable& e) {
        rethrowAsWorkbookError(e);
    }
}

FILE* WorkbookFile::releaseAsStream() {
    try {
        return RegularFile::releaseAsStream();
    } catch (const files::Unreadable& e) {
        rethrowAsWorkbookError(e);
    }
}

QByteArray readHead(const QString& path, qint64 length) {
    WorkbookFile file(path);
    QByteArray head;
    file.read(head, length);
    return head;
}

} // namespace book
