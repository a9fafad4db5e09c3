#pragma once
// Opening a workbook file for changes by its content: the format's editor picked from its first bytes, as
// formats::open picks the reader. Throws what open throws, and book::ReadOnlyWorkbook for workbooks that can
// be read but not written. The editor then behaves as book/Editor.h says.
//
// What a format's editor must provide is stated once, as EditableFormat below, which the forwarding adapter
// of OpenEditor.cpp requires; the members mean what book/Editor.h says of the members of the same names.

#include "book/Editor.h"
#include "files/FileReplacement.h"
#include "formats/Open.h"

#include <QString>
#include <memory>

namespace formats {

// A format's editor: it reads the file when made from its path, and its workbook() is the format's reader of
// what it read.
template <class Editor>
concept EditableFormat = std::constructible_from<Editor, const QString&> &&
    requires(Editor& editor, const Editor& read, int sheet, int row, int col, double number,
             const QString& text, bool flag, const book::Area& range, files::SaveHooks hooks) {
    requires ReadableFormat<std::remove_cvref_t<decltype(read.workbook())>>;
    { read.path() } -> std::same_as<QString>;
    editor.setNumber(sheet, row, col, number);
    editor.setDate(sheet, row, col, number);
    editor.setText(sheet, row, col, text);
    editor.setBoolean(sheet, row, col, flag);
    editor.clearCell(sheet, row, col);
    editor.deleteRow(sheet, row);
    editor.deleteRow(sheet, row, range);
    { read.hasChanges() } -> std::same_as<bool>;
    editor.save();
    editor.setSaveHooks(std::move(hooks));
};

std::unique_ptr<book::Editor> openEditor(const QString& path);

} // namespace formats
