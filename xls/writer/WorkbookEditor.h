#pragma once
// Edits the cells of an Excel 97-2003 (BIFF8) workbook and saves it back in place.
//
// Saving rewrites the workbook stream record by record: records that did not change are copied byte for
// byte, row blocks without edits are kept whole, and what depends on positions and sizes (sheet positions,
// INDEX/DBCELL, SST/EXTSST, DIMENSIONS) is recomputed. The other streams of the compound file (summary
// information, VBA project, controls) are copied unchanged. The file is replaced whole or not at all, and
// never when someone else changed it since it was read. Rows and columns are 0-based; sheets are indexes
// in the workbook's sheet list; rows are rows as read until the save, whatever the order of edits and
// deletions.

#include "book/EditorCore.h"
#include "xls/Workbook.h"
#include "xls/writer/AtomicFile.h"
#include "xls/writer/SheetEdits.h"

#include <QString>
#include <memory>

namespace xls {

// The edits themselves are book::EditorCore's (book/EditorCore.h); setNumber, setText and setBoolean keep the
// XF (format) the cell had; setDate shows the serial with a date format (an existing date XF, or a new one with
// format 14). deleteRow through a range refuses the save when anything outside the range (a cell, a formatted
// blank, a merged area, a note, a link, a conditional format, a validation, a row's height or format, a page
// break, a shape that starts below it) would move or go with it. save() also throws ReadOnlyWorkbook or
// WriteFailed, and a save without edits writes the workbook anew.
class WorkbookEditor : public book::EditorCore<Workbook, writer::SheetEdits> {
public:
    // Reads the workbook. Throws what Workbook::open throws, and ReadOnlyWorkbook for BIFF5 and encrypted
    // workbooks, which cannot be written back.
    explicit WorkbookEditor(const QString& path);

private:
    struct Impl;
};

} // namespace xls
