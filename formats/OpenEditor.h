#pragma once
// Opening a workbook file for changes by its content: the format's editor picked from its first bytes, as
// formats::open picks the reader. Throws what open throws, and book::ReadOnlyWorkbook for workbooks that can
// be read but not written. The editor then behaves as book/Editor.h says.
//
// What a format's editor must provide is stated once, as EditableFormat below, which the forwarding adapter
// of OpenEditor.cpp requires; the members of book::EditorCore mean what book/Editor.h says of the members of
// the same names.

#include "book/Editor.h"
#include "book/EditorCore.h"
#include "formats/Open.h"

#include <QString>
#include <memory>

namespace formats {

// A format's editor: book::EditorCore (book/EditorCore.h) over the format's reader and its pending edits of a
// sheet, made from a path (it reads the file then).
template <class Editor>
concept EditableFormat = std::constructible_from<Editor, const QString&> && ReadableFormat<typename Editor::Book> &&
    std::derived_from<Editor, book::EditorCore<typename Editor::Book, typename Editor::Pending>>;

std::unique_ptr<book::Editor> openEditor(const QString& path);

} // namespace formats
