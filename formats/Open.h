#pragma once
// Opening a workbook by its content, whatever its format: the layer above both readers, so that the model
// (book/) knows neither.
//
// open() decides the format from the file's first bytes, never from its name: a compound file (OLE2) is an
// Excel 97-2003 or 5.0/95 workbook (xls/), a zip package an Open XML workbook (xlsx/). Anything else, and the
// formats recognised but not read (.xlsb, .ods), throw book::NotAWorkbook naming the file; damaged files
// throw book::Corrupt, unreadable ones book::Error. The workbook then behaves as book/Workbook.h says.

#include "book/Workbook.h"

#include <QByteArray>
#include <QString>
#include <concepts>
#include <memory>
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

// `password` opens an encrypted .xls, or an Open XML workbook saved with a password (a compound file holding
// the encrypted package, decrypted in memory); both are read-only. A missing or wrong password throws
// xls::Encrypted.
std::unique_ptr<book::Workbook> open(const QString& path, const QString& password = {});

} // namespace formats
