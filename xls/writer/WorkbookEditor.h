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

#include "book/WriteErrors.h"
#include "xls/Workbook.h"
#include "xls/writer/AtomicFile.h"

#include <QString>
#include <memory>

namespace xls {

class WorkbookEditor {
public:
    // Reads the workbook. Throws what Workbook::open throws, and ReadOnlyWorkbook for BIFF5 and encrypted
    // workbooks, which cannot be written back.
    explicit WorkbookEditor(const QString& path);
    ~WorkbookEditor();
    WorkbookEditor(WorkbookEditor&&) noexcept;
    WorkbookEditor& operator=(WorkbookEditor&&) noexcept;

    // The workbook as it was last read or saved, without the pending edits.
    const Workbook& workbook() const;
    QString path() const;

    // setNumber, setText and setBoolean keep the XF (format) the cell had.
    void setNumber(int sheet, int row, int col, double value);
    // A date serial number shown with a date format (an existing date XF, or a new one with format 14).
    void setDate(int sheet, int row, int col, double serial);
    void setText(int sheet, int row, int col, const QString& text);
    void setBoolean(int sheet, int row, int col, bool value);
    void clearCell(int sheet, int row, int col);
    // Removes the row (at the save); every row below moves up by one. Edits of its cells go with it.
    void deleteRow(int sheet, int row);
    // Removes a row of a table that is a range of the sheet (`range`): the save is
    // refused with EditRefused when anything outside the range (a cell, a formatted blank, a merged area,
    // a note, a link, a conditional format, a validation, a row's height or format, a page break, a shape
    // that starts below it) would move or go with it.
    void deleteRow(int sheet, int row, const book::Area& range);

    bool hasChanges() const;
    // Writes the workbook with every edit; afterwards the editor works on the saved file. Throws
    // WorkbookReplaced, ReadOnlyWorkbook or WriteFailed and leaves the file as it was.
    void save();

    // For tests: what happens around the rename of the new file.
    void setSaveHooks(writer::SaveHooks hooks);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace xls
