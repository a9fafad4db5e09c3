#pragma once
// The spreadsheet application: its version, visibility, open workbooks, and quitting it.

#include "calc/Workbook.h"

#include <vector>

namespace calc {

class Session;

class Workbooks {
public:
    explicit Workbooks(std::shared_ptr<Session> session)
        : session_(std::move(session)) {}

    // Workbooks.Add(Template, lcid): a new workbook of one worksheet, after those already open. Only the
    // one-worksheet template xlWBATWorksheet (-4167) or an omitted template is known.
    Workbook Add(const Variant& templ = Variant::omitted(), int32_t lcid = 0) const;
    // How Open takes the file: as that file, or as a new untitled workbook with its content (the file is not
    // kept open and may go at once; saving asks for a name).
    enum class OpenAs { File, NewWorkbook };
    // Workbooks.Open(Filename): the workbook file, placed after those already open and shown when the
    // office is shown. A path with a drive letter goes through drives::hostPathOf(). Throws calc::Error
    // naming the file when it is missing or the office cannot load it.
    Workbook Open(const QString& filename, OpenAs how = OpenAs::File) const;
    // Workbooks.Item(Index): 1-based, in order of opening (the order of the office's frames).
    Workbook Item(const Variant& index) const;
    int32_t Count() const;

private:
    std::vector<Workbook> all(const QString& what) const;
    std::shared_ptr<Session> session_;
};

class Application {
public:
    explicit Application(std::shared_ptr<Session> session)
        : session_(std::move(session)) {}

    // Application.Version[lcid]: the office's own version text, e.g. "7.4". The locale id changes nothing.
    QString Version(int32_t lcid) const;
    calc::Workbooks Workbooks() const { return calc::Workbooks(session_); }
    // Application.Visible[lcid] :=. Shown, the instance belongs to the user: it keeps running when this
    // program lets go of it. With no workbook open, an empty one is opened so that there is a window. Under
    // --headless nothing can be shown and the call only records the wish.
    void Visible(int32_t lcid, bool visible) const;
    bool Visible() const;
    // Application.Quit: closes every workbook without saving or asking, then ends the office and waits for
    // an instance started by this program to exit. Once handed over to the user, nothing the user may
    // have worked on is discarded: with unsaved changes, or when the office refuses, it is left running
    // and calc::Error says so.
    void Quit() const;

    const std::shared_ptr<Session>& session() const { return session_; }

private:
    std::shared_ptr<Session> session_;
};

} // namespace calc
