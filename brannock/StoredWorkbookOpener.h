#pragma once
// Opens the workbook of a stored worksheet object in the spreadsheet application, visible, in the instance
// the user's programs share (started when none runs), as a new workbook: the application gets a private
// copy, so the stored object never changes. The Container page's double click comes here; the container
// widget itself drives no application.

#include "calc/Session.h"

#include <QByteArray>
#include <memory>

namespace brannock {

class StoredWorkbookOpener {
public:
    // `options`: how the shared instance is found or started (pipe name, headless, time limits).
    explicit StoredWorkbookOpener(calc::SessionOptions options);

    // Writes `workbookStream` (a Workbook stream, BIFF) to a private temporary compound file, which the
    // shared application opens as a new workbook and shows; the file goes once it is open. An instance the
    // user closed since the last call is started again. Throws widgets::OleObjectError, book::Error or
    // calc::Error with a message for the user.
    void open(const QByteArray& workbookStream);

private:
    calc::SessionOptions options_;
    // Held while the window lives: the instance a workbook was opened in stays this program's peer.
    std::shared_ptr<calc::Session> session_;
};

} // namespace brannock
