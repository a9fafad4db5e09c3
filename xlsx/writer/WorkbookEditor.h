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

#include "book/EditorCore.h"
#include "xlsx/Workbook.h"
#include "xlsx/writer/SheetCells.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace xlsx {

namespace writer {
using SheetEdits = book::SheetEdits<CellWrites>;
}

// The edits themselves are book::EditorCore's (book/EditorCore.h): setNumber, setText and setBoolean keep the
// cell's style, and writing over a formula drops it; setDate shows the serial with the cell's own style when
// it shows dates, else that style with the short date format; clearCell takes the value and leaves the cell
// with its style. save() also throws book::ReadOnlyWorkbook or book::WriteFailed; a save without edits leaves
// the file alone.
class WorkbookEditor : public book::EditorCore<Workbook, writer::SheetEdits> {
public:
    // Throws what Workbook::open throws, and book::ReadOnlyWorkbook for a digitally signed package, which a
    // change would leave with a broken signature.
    explicit WorkbookEditor(const QString& path);

    // The zip directory's digest when the file was read: Workbook::contentStamp() of the same content.
    QByteArray contentStamp() const;

private:
    struct Impl;
};

} // namespace xlsx
