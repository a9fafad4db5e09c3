#pragma once
// What a workbook format must provide to be opened by content: its reader, which the forwarding adapter of
// Open.cpp gives as a book::Workbook, and its editor, which the one of OpenEditor.cpp gives as a
// book::Editor. Stated once here, so that a format that lacks a member fails at the adapter, naming the
// requirement, rather than somewhere inside it. The members mean what book/Workbook.h and book/Editor.h say
// of the members of the same names.

#include "book/Workbook.h"
#include "files/FileReplacement.h"

#include <QByteArray>
#include <QString>
#include <concepts>
#include <vector>

namespace formats {

// A format's reader: a movable value that owns what it read (one per thread, as book::Workbook).
template <class Book>
concept ReadableFormat = std::movable<Book> &&
    requires(const Book& book, int index, uint16_t xf, const QString& name, const book::ColumnChoice& columns,
             const std::vector<int>& kept) {
    { Book::kFormat } -> std::convertible_to<book::Format>;
    { book.path() } -> std::same_as<QString>;
    { book.dateSystem1904() } -> std::same_as<bool>;
    { book.sheetCount() } -> std::same_as<int>;
    { book.sheetInfo(index) } -> std::same_as<const book::SheetInfo&>;
    { book.sheetIndex(name) } -> std::same_as<int>;
    { book.sheet(index) } -> std::same_as<const book::Sheet&>;
    { book.sheet(index, columns) } -> std::same_as<const book::Sheet&>;
    book.keepColumns(index, kept);
    { book.names() } -> std::same_as<const std::vector<book::DefinedName>&>;
    { book.formatString(xf) } -> std::same_as<QString>;
    { book.numberStyle(xf) } -> std::same_as<book::NumberStyle>;
    { book.fontWeight(xf) } -> std::same_as<int>;
    { book.readOnlyReason(name) } -> std::same_as<QString>;
    { book.contentStamp() } -> std::same_as<QByteArray>;
};

// A format that reads several sheets at once, each on a thread of its own (book::Workbook::readSheets).
template <class Book>
concept ReadsSheetsAtOnce = ReadableFormat<Book> &&
    requires(const Book& book, const std::vector<std::pair<int, book::ColumnChoice>>& s) {
    book.readSheets(s);
};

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

} // namespace formats
