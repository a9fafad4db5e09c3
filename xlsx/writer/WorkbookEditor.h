#pragma once
// Edits the cells of an Open XML workbook (.xlsx, .xlsm) and saves it back in place.
//
// Parts are read from the file itself as they are needed, never from a copy of the file in memory. Saving
// splices the edits into the parts they concern (the sheets, shared strings, styles; SheetCells.h), each
// sheet streaming from the old package into the new one through a bounded buffer (StagedParts.h), carries
// row deletions into every part (RowDeletion.h; those sheets are spliced whole in memory), and writes a new
// package in which every other entry is copied still compressed, so a VBA project, pictures or anything
// else this writer does not know stays as it was. The file is replaced whole
// or not at all, and never when another program changed it since it was read. Rows and columns are 0-based;
// sheets are indexes in the workbook's sheet list; rows are rows as read until the save. Not thread-safe.

#include "book/DefinedName.h"
#include "files/FileReplacement.h"
#include "xlsx/Workbook.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace xlsx {

class WorkbookEditor {
public:
    // Throws what Workbook::open throws, and book::ReadOnlyWorkbook for a digitally signed package, which a
    // change would leave with a broken signature.
    explicit WorkbookEditor(const QString& path);
    ~WorkbookEditor();
    WorkbookEditor(WorkbookEditor&&) noexcept;
    WorkbookEditor& operator=(WorkbookEditor&&) noexcept;

    // The workbook as it was last read or saved, without the pending edits.
    const Workbook& workbook() const;
    QString path() const;
    // The zip directory's digest when the file was read: Workbook::contentStamp() of the same content.
    QByteArray contentStamp() const;

    // setNumber, setText and setBoolean keep the cell's style; writing over a formula drops it.
    void setNumber(int sheet, int row, int col, double value);
    // A date serial shown as a date: the cell's own style when it shows dates, else that style with the
    // short date format.
    void setDate(int sheet, int row, int col, double serial);
    void setText(int sheet, int row, int col, const QString& text);
    void setBoolean(int sheet, int row, int col, bool value);
    // The value goes; the cell stays with its style.
    void clearCell(int sheet, int row, int col);
    void deleteRow(int sheet, int row);
    // A row of a defined name's range: nothing outside `range` may move or go with it.
    void deleteRow(int sheet, int row, const book::Area& range);

    bool hasChanges() const;
    // Writes every edit; afterwards the editor works on the saved file. Throws book::WorkbookReplaced,
    // book::ReadOnlyWorkbook, book::EditRefused or book::WriteFailed, and then the file is as it was.
    void save();
    void setSaveHooks(files::SaveHooks hooks);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace xlsx
