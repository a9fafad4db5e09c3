/*
 * Turns a stored workbook stream into a file and has the shared application load it. Each call
 * writes its own compound file into a temporary folder, which is removed when open() returns or
 * throws. The session is made on the first call and kept for later ones, and it is replaced when
 * the application behind it proves to be gone.
 */
#include "brannock/StoredWorkbookOpener.h"

#include "calc/Application.h"
#include "calc/Error.h"
#include "files/TemporaryFolder.h"
#include "widgets/OleObject.h"
#include "xls/writer/AtomicFile.h"
#include "xls/writer/CompoundWriter.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <utility>

namespace brannock {

namespace {

// Tied to a scope, so the cursor is also restored when open() throws.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

StoredWorkbookOpener::StoredWorkbookOpener(calc::SessionOptions options)
    : options_(std::move(options)) {}

void StoredWorkbookOpener::open(const QByteArray& workbookStream) {
    const WaitCursor busy;
    // A folder only this user can enter: the workbook is the user's data.
    const QString temporary = files::temporaryFolder();
    QTemporaryDir folder(temporary + QStringLiteral("/ole-object-XXXXXX"));
    if (!folder.isValid())
        throw widgets::OleObjectError(
            QStringLiteral("The worksheet cannot be opened: no temporary folder can be made in %1 (%2).")
                .arg(temporary, folder.errorString()));
    const QString path = folder.filePath(QStringLiteral("Worksheet.xls"));
    xls::writer::StreamPieces pieces;
    pieces.reference(reinterpret_cast<const uint8_t*>(workbookStream.constData()),
                     size_t(workbookStream.size()));
    xls::writer::replaceFileAtomically(path, [&](FILE* file) {
        xls::writer::writeCompoundFile(file, path, QStringLiteral("Workbook"), pieces);
    });
    // The instance of an earlier double click may have been closed by the user since: then a new one.
    for (int attempt = 0;; ++attempt) {
        if (!session_)
            session_ = calc::Session::attachOrStartShared(options_);
        try {
            const calc::Application app(session_);
            app.Workbooks().Open(path, calc::Workbooks::OpenAs::NewWorkbook);
            app.Visible(0, true);
            return;
        } catch (const calc::OfficeGoneError&) {
            // Dropping the session makes the next round attach or start anew. Attempt 0 may fail
            // this way and be repeated with the same file; attempt 1 passes the error on, so the
            // loop cannot run forever.
            session_.reset();
            if (attempt > 0)
                throw;
        }
    }
}

} // namespace brannock
