#include "xlsx/writer/FormulaReferences.h"

#include "book/WriteErrors.h"
#include "xlsx/CellReference.h"

#include <QString>
#include <algorithm>
#include <array>

namespace xlsx::writer {
namespace {

constexpr size_t npos = std::string_view::npos;

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Characters of function and defined names (bytes of UTF-8 sequences included).
bool isNameChar(char c) {
    return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '\\' || c == '?' ||
           static_cast<unsigned char>(c) >= 0x80;
}
// Characters of a sheet name that needs no quotes.
bool isSheetChar(char c) {
    return isLetter(c) || isDigit(c) || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether a reference may end at `at`: "LOG10(" is a function, "T1[Col]" a table, "A1B" a name.
bool endsReference(std::string_view t, size_t at) {
    if (at >= t.size())
        return true;
    const char c = t[at];
    return !(isNameChar(c) || c == '$' || c == '(' || c == '[' || c == '!');
}

enum class CornerKind { None, Cell, Column, Row };

// Reads "$A$1", "A", "$3" at `at`; returns where it ends, or npos.
size_t readCorner(std::string_view t, size_t at, RefCorner& c, CornerKind& kind) {
    size_t p = at;
    const bool firstDollar = p < t.size() && t[p] == '$';
    if (firstDollar)
        ++p;
    const size_t letters = p;
    while (p < t.size() && isLetter(t[p]) && p - letters <= 3)
        ++p;
    const size_t nLetters = p - letters;
    if (nLetters > 3)
        return npos;
    c = {};
    if (nLetters > 0) {
        int col = 0;
        for (size_t i = letters; i < p; ++i)
            col = col * 26 + ((t[i] | 0x20) - 'a' + 1);
        if (col > kMaxColumns)
            return npos;
        c.col = {col - 1, firstDollar, letters, p};
    }
    bool rowDollar = nLetters == 0 && firstDollar;
    if (nLetters > 0 && p < t.size() && t[p] == '$') {
        rowDollar = true;
        ++p;
    }
    const size_t digits = p;
    int row = 0;
    while (p < t.size() && isDigit(t[p]) && p - digits <= 7) {
        row = row * 10 + (t[p] - '0');
        ++p;
    }
    const size_t nDigits = p - digits;
    if (nDigits > 7 || (nDigits > 0 && (row < 1 || row > kMaxRows)))
        return npos;
    if (nDigits > 0)
        c.row = {row - 1, rowDollar, digits, p};
    else if (rowDollar || nLetters == 0)
        return npos; // "A$", a lone "$", or nothing at all
    kind = nLetters > 0 ? (nDigits > 0 ? CornerKind::Cell : CornerKind::Column) : CornerKind::Row;
    return p;
}

// Reads the reference at `at` (after any sheet prefix) into `ref`'s shape and corners and end.
bool readBody(std::string_view t, size_t at, TextReference& ref) {
    CornerKind kind1 = CornerKind::None;
    const size_t end1 = readCorner(t, at, ref.first, kind1);
    if (end1 == npos)
        return false;
    if (end1 < t.size() && t[end1] == ':') {
        CornerKind kind2 = CornerKind::None;
        const size_t end2 = readCorner(t, end1 + 1, ref.last, kind2);
        if (end2 != npos && kind2 == kind1 && endsReference(t, end2)) {
            ref.shape = kind1 == CornerKind::Cell     ? RefShape::Area
                        : kind1 == CornerKind::Column ? RefShape::Columns
                                                      : RefShape::Rows;
            ref.end = end2;
            return true;
        }
    }
    if (kind1 != CornerKind::Cell || !endsReference(t, end1))
        return false;
    ref.shape = RefShape::Cell;
    ref.last = ref.first;
    ref.end = end1;
    return true;
}

// Where a string or quoted name that opens at `at` with `quote` ends (after its closing quote); npos if
// never.
size_t closeQuote(std::string_view t, size_t at, char quote) {
    for (size_t p = at + 1; p < t.size(); ++p)
        if (t[p] == quote) {
            if (p + 1 < t.size() && t[p + 1] == quote)
                ++p; // doubled: a quote inside
            else
                return p + 1;
        }
    return npos;
}

// Where the bracket that opens at `at` closes (after it); ' escapes the next character, as in table columns.
size_t closeBracket(std::string_view t, size_t at) {
    int depth = 0;
    for (size_t p = at; p < t.size(); ++p) {
        if (t[p] == '\'')
            ++p;
        else if (t[p] == '[')
            ++depth;
        else if (t[p] == ']' && --depth == 0)
            return p + 1;
    }
    return npos;
}

// An unquoted sheet name or span at `at` ("Sheet1", "Sheet1:Sheet3"); returns where its '!' stands, or npos.
size_t sheetPrefixBang(std::string_view t, size_t at) {
    size_t p = at;
    while (p < t.size() && isSheetChar(t[p]))
        ++p;
    if (p == at || p >= t.size())
        return npos;
    if (t[p] == ':') {
        const size_t second = p + 1;
        p = second;
        while (p < t.size() && isSheetChar(t[p]))
            ++p;
        if (p == second || p >= t.size())
            return npos;
    }
    return t[p] == '!' ? p : npos;
}

size_t errorLiteralSize(std::string_view t, size_t at) {
    static constexpr std::array<std::string_view, 16> errors = {
        "#NULL!",  "#DIV/0!", "#VALUE!", "#REF!",     "#NAME?",    "#NUM!",     "#N/A",   "#GETTING_DATA",
        "#SPILL!", "#CALC!",  "#FIELD!", "#BLOCKED!", "#CONNECT!", "#UNKNOWN!", "#BUSY!", "#PYTHON!"};
    for (std::string_view e : errors) {
        if (t.size() - at < e.size())
            continue;
        size_t i = 0;
        while (i < e.size() && (t[at + i] == e[i] || (isLetter(e[i]) && (t[at + i] | 0x20) == (e[i] | 0x20))))
            ++i;
        if (i == e.size())
            return e.size();
    }
    return 0;
}

} // namespace

std::pair<std::string, std::string> sheetSpan(const TextReference& ref) {
    std::string names;
    names.reserve(ref.sheets.size());
    for (size_t i = 0; i < ref.sheets.size(); ++i) {
        names += ref.sheets[i];
        if (ref.quoted && ref.sheets[i] == '\'' && i + 1 < ref.sheets.size() && ref.sheets[i + 1] == '\'')
            ++i;
    }
    // Sheet names cannot hold ':', so the first one parts a span.
    const size_t colon = names.find(':');
    if (colon == std::string::npos)
        return {names, names};
    return {names.substr(0, colon), names.substr(colon + 1)};
}

void ReferenceScanner::unreadable() const {
    const QString shown = QString::fromUtf8(text_.data(), qsizetype(std::min<size_t>(text_.size(), 80)));
    throw book::UnsafeEdit(
        QStringLiteral("the formula \u201C%1%2\u201D leaves a string, a quoted sheet name or a bracket open")
            .arg(shown, text_.size() > 80 ? QStringLiteral("\u2026") : QString()));
}

// After a sheet prefix that ends at the '!' at `bang`: the reference that follows, if any.
bool ReferenceScanner::prefixed(size_t bang, TextReference& ref) {
    at_ = bang + 1;
    ref.bodyBegin = at_;
    if (!readBody(text_, at_, ref))
        return false;
    at_ = ref.end;
    return true;
}

bool ReferenceScanner::next(TextReference& ref) {
    const std::string_view t = text_;
    while (at_ < t.size()) {
        const size_t start = at_;
        const char c = t[start];
        // Only the sheet fields: readBody() sets the rest of a reference it finds.
        ref.begin = start;
        ref.sheets = {};
        ref.quoted = ref.external = false;
        if (c == '"') {
            at_ = closeQuote(t, start, '"');
            if (at_ == npos)
                unreadable();
        } else if (c == '\'') {
            const size_t close = closeQuote(t, start, '\'');
            if (close == npos)
                unreadable();
            at_ = close;
            if (close < t.size() && t[close] == '!') {
                ref.sheets = t.substr(start + 1, close - start - 2);
                ref.quoted = true;
                // Sheet names cannot hold '[': one inside the quotes names another workbook.
                ref.external = ref.sheets.find('[') != npos;
                if (prefixed(close, ref))
                    return true;
            }
        } else if (c == '[') {
            // Another workbook ([1]Sheet1!A1, [1]!Name) or a table's columns without the table's name.
            const size_t close = closeBracket(t, start);
            if (close == npos)
                unreadable();
            at_ = close;
            const size_t bang = sheetPrefixBang(t, close);
            if (bang != npos) {
                ref.sheets = t.substr(start, bang - start);
                ref.external = true;
                if (prefixed(bang, ref))
                    return true;
            }
        } else if (c == '#') {
            const size_t size = errorLiteralSize(t, start);
            at_ = start + std::max<size_t>(size, 1);
        } else if (isNameChar(c) || c == '$') {
            if (const size_t bang = c == '$' ? npos : sheetPrefixBang(t, start); bang != npos) {
                ref.sheets = t.substr(start, bang - start);
                if (prefixed(bang, ref))
                    return true;
                continue;
            }
            ref.bodyBegin = start;
            if (readBody(t, start, ref)) {
                at_ = ref.end;
                return true;
            }
            size_t p = start + 1;
            if (isDigit(c) || c == '.') {
                // A number, its exponent's sign included: 1E+5 is no reference to column E.
                while (p < t.size() && (isDigit(t[p]) || t[p] == '.'))
                    ++p;
                if (p + 1 < t.size() && (t[p] == 'E' || t[p] == 'e') &&
                    (isDigit(t[p + 1]) ||
                     ((t[p + 1] == '+' || t[p + 1] == '-') && p + 2 < t.size() && isDigit(t[p + 2]))))
                    p += 2;
            }
            while (p < t.size() && isNameChar(t[p]))
                ++p;
            if (p < t.size() && t[p] == '[' && c != '$') {
                // A table's columns: Table1[[#This Row],[Col]]
                p = closeBracket(t, p);
                if (p == npos)
                    unreadable();
            }
            at_ = p;
        } else {
            at_ = start + 1;
        }
    }
    return false;
}

std::optional<TextReference> parseReference(std::string_view text) {
    TextReference ref;
    if (!readBody(text, 0, ref) || ref.end != text.size())
        return std::nullopt;
    return ref;
}

std::string columnName(int col) {
    return book::columnLetters(col).toStdString();
}

} // namespace xlsx::writer
