/*
 * Opens a file for changes by looking at its first bytes: a zip package goes to the xlsx editor,
 * everything else to the xls one. The chosen editor is wrapped in an adapter that owns it and
 * passes each call of book::Editor on, so callers see one interface for both formats.
 */
#include "formats/OpenEditor.h"

#include "book/WorkbookFile.h"
#include "xls/writer/WorkbookEditor.h"
#include "xlsx/writer/WorkbookEditor.h"

namespace formats {

namespace {

// book::Editor over a format's own editor, every member forwarded.
template <EditableFormat FormatEditor>
class ForwardingEditor final : public book::Editor {
public:
    // The format's editor reads the file here, so a failure to read it leaves openEditor() as an
    // exception.
    explicit ForwardingEditor(const QString& path)
        : editor_(path) {}

    QString path() const override { return editor_.path(); }
    // The editor has no such member itself; its workbook() answers for the file.
    bool dateSystem1904() const override { return editor_.workbook().dateSystem1904(); }
    // What the format's reader gives as its stamp, so that it equals book::Workbook::contentStamp().
    QByteArray contentStamp() const override { return editor_.workbook().contentStamp(); }
    void setNumber(int s, int r, int c, double v) override { editor_.setNumber(s, r, c, v); }
    void setDate(int s, int r, int c, double v) override { editor_.setDate(s, r, c, v); }
    void setText(int s, int r, int c, const QString& v) override { editor_.setText(s, r, c, v); }
    void setBoolean(int s, int r, int c, bool v) override { editor_.setBoolean(s, r, c, v); }
    void clearCell(int s, int r, int c) override { editor_.clearCell(s, r, c); }
    void deleteRow(int s, int r) override { editor_.deleteRow(s, r); }
    void deleteRow(int s, int r, const book::Area& range) override { editor_.deleteRow(s, r, range); }
    bool hasChanges() const override { return editor_.hasChanges(); }
    void save() override { editor_.save(); }
    // The hooks arrive by value and are moved on, leaving the editor as their owner.
    void setSaveHooks(files::SaveHooks hooks) override { editor_.setSaveHooks(std::move(hooks)); }

private:
    FormatEditor editor_;
};

} // namespace

std::unique_ptr<book::Editor> openEditor(const QString& path) {
    if (book::detectContainer(book::readHead(path, book::kSignatureLength)) == book::Container::ZipPackage)
        return std::make_unique<ForwardingEditor<xlsx::WorkbookEditor>>(path);
    // No second check is made: content of an unknown kind also ends up here, for the .xls editor
    // to judge.
    return std::make_unique<ForwardingEditor<xls::WorkbookEditor>>(path);
}

} // namespace formats
