/*
 * Puts the virtual interface of book::Workbook over a reader that needs no base class or virtual
 * members of its own. The adapter owns the reader by value and keeps no other state, so each
 * answer comes straight from it, and the references returned are the ones the reader gave.
 */
#pragma once
// book::Workbook over a format's own reader, every member forwarded.

#include "formats/FormatConcepts.h"

namespace formats {

template <ReadableFormat Book>
class ForwardingBook : public book::Workbook {
public:
    // Taken by value and moved, so a reader just opened is handed over without a copy.
    explicit ForwardingBook(Book book)
        : book_(std::move(book)) {}

    book::Format format() const override { return Book::kFormat; }
    QString path() const override { return book_.path(); }
    bool dateSystem1904() const override { return book_.dateSystem1904(); }
    int sheetCount() const override { return book_.sheetCount(); }
    const book::SheetInfo& sheetInfo(int index) const override { return book_.sheetInfo(index); }
    int sheetIndex(const QString& name) const override { return book_.sheetIndex(name); }
    const book::Sheet& sheet(int index) const override { return book_.sheet(index); }
    // The interface's separate name leads to the reader's two-argument sheet() overload.
    const book::Sheet& sheetKeeping(int index, const book::ColumnChoice& columns) const override {
        return book_.sheet(index, columns);
    }
    void keepColumns(int index, const std::vector<int>& columns) const override {
        book_.keepColumns(index, columns);
    }
    void readSheets(const std::vector<std::pair<int, book::ColumnChoice>>& sheets) const override {
        // For a reader without readSheets() the call is not compiled and this does nothing.
        if constexpr (ReadsSheetsAtOnce<Book>)
            book_.readSheets(sheets);
    }
    const std::vector<book::DefinedName>& names() const override { return book_.names(); }
    QString formatString(uint16_t xf) const override { return book_.formatString(xf); }
    book::NumberStyle numberStyle(uint16_t xf) const override { return book_.numberStyle(xf); }
    int fontWeight(uint16_t xf) const override { return book_.fontWeight(xf); }
    QString readOnlyReason(const QString& file) const override { return book_.readOnlyReason(file); }
    QByteArray contentStamp() const override { return book_.contentStamp(); }

protected:
    // Protected, so that an adapter derived from this one can reach the reader.
    Book book_;
};

} // namespace formats
