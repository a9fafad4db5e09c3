#pragma once
// Finds the cell references in the text of an Open XML formula (A1 style, no leading "="), so that the writer
// can renumber or move them in place. It tokenizes only as far as references need: strings, quoted sheet
// names, error literals, numbers, structured references (Table1[Column]), function and defined names are
// stepped over, never evaluated or checked for sense.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace xlsx::writer {

// The row or column of one corner of a reference, where it stands in the text.
struct RefPart {
    int value = -1;            // 0-based; -1 when the corner has none (whole rows or whole columns)
    bool absolute = false;     // written with '$'
    size_t begin = 0, end = 0; // the letters or digits, '$' left out
};

struct RefCorner {
    RefPart col, row;
};

enum class RefShape {
    Cell,    // B7
    Area,    // A1:C9
    Columns, // A:C
    Rows,    // 3:5
};

struct TextReference {
    size_t begin = 0, end = 0; // the whole reference, sheet prefix included
    size_t bodyBegin = 0;      // just after the '!'; `begin` when there is no sheet
    RefShape shape = RefShape::Cell;
    RefCorner first, last; // `last` repeats `first` for a cell
    // The sheet or sheets as written before the '!' ("Sheet1", "Sheet1:Sheet3"), without the quotes of a
    // quoted one; empty when the reference has no sheet.
    std::string_view sheets;
    bool quoted = false;
    bool external = false; // in another workbook: [1]Sheet1!A1, '[1]My Sheet'!A1
};

// The first and last sheet a reference's `sheets` name ('' unescaped); the same twice for one sheet.
std::pair<std::string, std::string> sheetSpan(const TextReference& ref);

// Walks one formula's references in the order they are written.
class ReferenceScanner {
public:
    explicit ReferenceScanner(std::string_view text)
        : text_(text) {}
    // The next reference; false after the last. Throws book::UnsafeEdit when a string, a quoted sheet
    // name or a bracket is left open, since what follows it could not be told apart.
    bool next(TextReference& ref);

private:
    bool prefixed(size_t bang, TextReference& ref);
    void unreadable() const;

    std::string_view text_;
    size_t at_ = 0;
};

// A reference without a sheet ("B7", "$A$1:C9", "A:C", "3:5") that is the whole of `text`; nothing otherwise.
std::optional<TextReference> parseReference(std::string_view text);

// "AB" for column 27 (0-based).
std::string columnName(int col);

} // namespace xlsx::writer
