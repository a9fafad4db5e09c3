#pragma once
// A block of cells of one worksheet. Its place is kept here; every value goes to and comes from the
// office at the call.

#include "calc/Variant.h"

#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <memory>

namespace calc {

namespace detail {
class Document;
}

class Font;

class Range {
public:
    // 0-based corners, inclusive.
    Range(std::shared_ptr<detail::Document> document, css::uno::Reference<css::sheet::XSpreadsheet> sheet,
          QString sheetName, int sheetIndex, int top, int left, int bottom, int right);

    // Range.Item[row, column]: one cell, 1-based relative to the block's first cell, row first.
    Range Item(int32_t row, int32_t column) const;

    // "value" or "value2", matched without regard to case. A text is taken as typed: a number text
    // becomes a number, a text that begins with "=" a formula in Excel's syntax (A1 or R1C1 references).
    void Put(const QString& member, const Variant& value) const;
    // "value" gives currency and date values by the cell's number format; "value2" never does.
    Variant Get(const QString& member) const;

    void SetNumberFormat(const QString& code) const;
    // Width of every column of the block, in characters of the standard font.
    void SetColumnWidth(double characters) const;
    calc::Font Font() const;

    // "C1", "A3:F3"
    QString address() const;
    bool isSingleCell() const { return top_ == bottom_ && left_ == right_; }
    int row() const { return top_; }
    int column() const { return left_; }

private:
    friend class Font;
    enum class Member { Value, Value2 };
    static Member memberOf(const QString& name);
    QString where() const;
    void putText(const QString& text) const;

    std::shared_ptr<detail::Document> document_;
    css::uno::Reference<css::sheet::XSpreadsheet> sheet_;
    QString sheetName_;
    int sheetIndex_;
    int top_, left_, bottom_, right_;
};

class Font {
public:
    explicit Font(Range range)
        : range_(std::move(range)) {}
    void SetBold(bool bold) const;

private:
    Range range_;
};

} // namespace calc
