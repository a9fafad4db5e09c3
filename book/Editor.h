#pragma once
// Changes to the cells of a workbook file, saved back in place, whatever its format.
//
// Contract:
// - formats::openEditor (formats/OpenEditor.h) reads the file and picks the format's editor from its first
//   bytes, as formats::open does.
// - Rows and columns are 0-based; sheets are indexes in the workbook's sheet list. Edits wait in the editor
//   until save(); rows named by edits and deletions are rows of the file as it was read.
// - save() writes every edit into the file whole or not at all (files::FileReplacement) and only when the
//   file still holds what was read: otherwise book::WorkbookReplaced. What cannot be renumbered safely throws
//   book::EditRefused, a failed write book::WriteFailed; after any of them the file is as it was. Everything
//   of the file an edit does not name is kept.
// - Not thread-safe.

#include "book/DefinedName.h"
#include "files/FileReplacement.h"

#include <QByteArray>
#include <QString>

namespace book {

class Editor {
public:
    virtual ~Editor() = default;

    virtual QString path() const = 0;
    virtual bool dateSystem1904() const = 0;
    // What the file held when the editor read it; equal to book::Workbook::contentStamp() of a workbook
    // read from the same content.
    virtual QByteArray contentStamp() const = 0;

    // setNumber, setText and setBoolean keep the cell's format.
    virtual void setNumber(int sheet, int row, int col, double value) = 0;
    // A date serial number shown with a date format (the cell's own when it is one, else a date format).
    virtual void setDate(int sheet, int row, int col, double serial) = 0;
    virtual void setText(int sheet, int row, int col, const QString& text) = 0;
    virtual void setBoolean(int sheet, int row, int col, bool value) = 0;
    // The value goes; the cell keeps its format.
    virtual void clearCell(int sheet, int row, int col) = 0;
    // Removes the row; every row below moves up by one, and every reference to them is renumbered.
    virtual void deleteRow(int sheet, int row) = 0;
    // Removes a row of a table that is a range of the sheet (`range`, in rows as read); the save is refused
    // when anything outside the range would move or go with it.
    virtual void deleteRow(int sheet, int row, const book::Area& range) = 0;

    virtual bool hasChanges() const = 0;
    virtual void save() = 0;
    // For tests: what happens around the rename of the new file.
    virtual void setSaveHooks(files::SaveHooks hooks) = 0;
};

} // namespace book
