/*
 * Picks an editor for a workbook file by its first four bytes and returns it behind the Editor
 * interface. A zip signature selects the xlsx editor, and anything else selects the xls one. Both
 * are thin adapters: a shared template holds the format's own editor by value and passes each call
 * on unchanged, so edits, pending state and saving live in that held object. Only the content
 * stamp is obtained differently for each format.
 */
#include "book/Editor.h"

#include "book/WriteErrors.h"
#include "xls/RegularFile.h"
#include "xls/writer/WorkbookEditor.h"
#include "xlsx/writer/WorkbookEditor.h"

namespace book {

namespace {

// What both formats' editors answer alike, forwarded to the format's own.
template <class FormatEditor>
class ForwardingEditor : public Editor {
public:
    explicit ForwardingEditor(const QString& path)
        : editor_(path) {}

    QString path() const override { return editor_.path(); }
    // Asked of the workbook rather than the editor, since the date system belongs to the file's
    // content and not to pending edits.
    bool dateSystem1904() const override { return editor_.workbook().dateSystem1904(); }
    void setNumber(int s, int r, int c, double v) override { editor_.setNumber(s, r, c, v); }
    void setDate(int s, int r, int c, double v) override { editor_.setDate(s, r, c, v); }
    void setText(int s, int r, int c, const QString& v) override { editor_.setText(s, r, c, v); }
    void setBoolean(int s, int r, int c, bool v) override { editor_.setBoolean(s, r, c, v); }
    void clearCell(int s, int r, int c) override { editor_.clearCell(s, r, c); }
    void deleteRow(int s, int r) override { editor_.deleteRow(s, r); }
    void deleteRow(int s, int r, const book::Area& range) override { editor_.deleteRow(s, r, range); }
    bool hasChanges() const override { return editor_.hasChanges(); }
    void save() override { editor_.save(); }
    void setSaveHooks(files::SaveHooks hooks) override { editor_.setSaveHooks(std::move(hooks)); }

protected:
    FormatEditor editor_;
};

class XlsEditor final : public ForwardingEditor<xls::WorkbookEditor> {
public:
    using ForwardingEditor::ForwardingEditor;
    // The decrypted workbook stream, as book::Workbook gives it for an .xls.
    QByteArray contentStamp() const override { return editor_.workbook().records().bytes(); }
};

class XlsxEditor final : public ForwardingEditor<xlsx::WorkbookEditor> {
public:
    using ForwardingEditor::ForwardingEditor;
    QByteArray contentStamp() const override { return editor_.contentStamp(); }
};

// The file object is local, so it is gone before the chosen editor is built on the same path. A
// head shorter than four bytes cannot match and counts as no zip package.
bool isZipPackage(const QString& path) {
    xls::RegularFile file(path);
    QByteArray head;
    file.read(head, 4);
    return head.startsWith("PK\x03\x04");
}

} // namespace

std::unique_ptr<Editor> openEditor(const QString& path) {
    if (isZipPackage(path))
        return std::make_unique<XlsxEditor>(path);
    // No second signature is tested here, so an empty or foreign file also ends up with the xls
    // editor.
    return std::make_unique<XlsEditor>(path);
}

} // namespace book
