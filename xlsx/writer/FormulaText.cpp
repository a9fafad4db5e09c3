/*
 * Rewrites references inside formula text and range lists by copying the text and swapping only
 * the pieces that change. The two formula functions share one pattern: ReferenceScanner yields
 * references in written order, each is checked or mapped, and TextEdits collects the replacements.
 * Since edits go out strictly left to right, a reference's first corner is written before its
 * last, and its column before its row. Row numbers are 0-based here and 1-based in the text.
 * renumberRanges splits its list at spaces instead, and drops a range where a formula would get
 * #REF!.
 */
#include "xlsx/writer/FormulaText.h"

#include "xlsx/CellReference.h"
#include "xlsx/writer/FormulaReferences.h"

#include <algorithm>
#include <optional>

namespace xlsx::writer {
namespace {

using book::RowMap;
using book::UnsafeEdit;

// Copies the text, replacing pieces in the order they stand; hands back the original bytes when none was.
class TextEdits {
public:
    explicit TextEdits(std::string_view text)
        : text_(text) {}
    // Edits must arrive in ascending order without overlap, as `begin - copied_` is unsigned and
    // would wrap if `begin` lay before the last edit's end. For "A5+B7", replace(1, 2, "4")
    // appends "A" and "4" and sets copied_ to 2; finish() then adds "+B7".
    void replace(size_t begin, size_t end, std::string_view with) {
        out_.append(text_.substr(copied_, begin - copied_));
        out_.append(with);
        copied_ = end;
        changed_ = true;
    }
    // Call this once, last: it moves the collected text out of the object.
    std::string finish() {
        if (!changed_)
            return std::string(text_);
        out_.append(text_.substr(copied_));
        return std::move(out_);
    }

private:
    std::string_view text_;
    std::string out_;
    size_t copied_ = 0;
    bool changed_ = false;
};

int rowAfter(const RowMap& map, int row) {
    return map.row(row);
}
int firstAfter(const RowMap& map, int row) {
    return map.first(row);
}
int lastAfter(const RowMap& map, int row) {
    return map.last(row);
}

// The new rows of a reference's first and last corner; nothing when all of its rows are deleted.
std::optional<std::pair<int, int>> rowsAfter(const TextReference& ref, const RowMap& map) {
    // Whole-column references must not come here, since their row values are -1. In a range each
    // end is mapped towards the inside, so a range whose rows are all gone ends with its top below
    // its bottom, which is how that case is recognised.
    const int r1 = ref.first.row.value, r2 = ref.last.row.value;
    if (ref.shape == RefShape::Cell) {
        const int now = rowAfter(map, r1);
        return now < 0 ? std::nullopt : std::optional(std::pair(now, now));
    }
    // The corners may be written in either order. A9:A3 gives r1 = 8 and r2 = 2, is mapped as rows
    // 2 to 8, and the last line swaps the result back so that the text keeps its order.
    const int top = std::min(r1, r2), bottom = std::max(r1, r2);
    if (top == 0 && bottom == kMaxRows - 1)
        return std::pair(r1, r2); // every row of the sheet, as whole columns are
    const int newTop = firstAfter(map, top), newBottom = lastAfter(map, bottom);
    if (newTop > newBottom)
        return std::nullopt;
    return r1 <= r2 ? std::pair(newTop, newBottom) : std::pair(newBottom, newTop);
}

// An unchanged number is left alone, so the text counts as changed only when a digit really
// differs. A new 0-based row 4 is written as "5"; the '$' lies outside begin..end and survives.
void writeRow(TextEdits& out, const RefPart& row, int now) {
    if (now != row.value)
        out.replace(row.begin, row.end, std::to_string(now + 1));
}

// Writes the rows of `ref` renumbered by `map` into `out`; a reference left without rows becomes #REF!.
void renumberReference(TextEdits& out, const TextReference& ref, const RowMap& map) {
    if (ref.shape == RefShape::Columns)
        return;
    const auto rows = rowsAfter(ref, map);
    if (!rows) {
        // Replacing from bodyBegin keeps the sheet prefix: Sheet1!A5 becomes Sheet1!#REF!.
        out.replace(ref.bodyBegin, ref.end, "#REF!");
        return;
    }
    writeRow(out, ref.first.row, rows->first);
    // For a cell, `last` repeats the positions of `first`; writing it too would edit the same
    // digits twice and break the order TextEdits needs.
    if (ref.shape != RefShape::Cell)
        writeRow(out, ref.last.row, rows->second);
}

// Shortens a formula for an error message; the limit counts UTF-8 bytes, not characters.
QString shownFormula(std::string_view text) {
    constexpr size_t kShown = 80;
    const QString shown = QString::fromUtf8(text.data(), qsizetype(std::min(text.size(), kShown)));
    return text.size() > kShown ? shown + QStringLiteral("\u2026") : shown;
}

int sheetIndex(const book::RowMaps& maps, const std::string& name) {
    return maps.sheetIndex(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

// The sheet whose rows a qualified reference points at; -1 for a sheet this workbook does not have, or for a
// span of sheets none of which loses rows. Throws UnsafeEdit for a span of which one does.
int sheetOf(const TextReference& ref, std::string_view text, const book::RowMaps& maps) {
    const auto [firstName, lastName] = sheetSpan(ref);
    const int first = sheetIndex(maps, firstName);
    const int last = firstName == lastName ? first : sheetIndex(maps, lastName);
    if (first < 0 || last < 0)
        return -1;
    if (first == last)
        return first;
    // The span may be written in either sheet order, hence min and max. Sheets between the two
    // named ones count as well: a reference over sheets 1 to 3 is refused when only sheet 2 loses
    // rows.
    for (int i = std::min(first, last); i <= std::max(first, last); ++i)
        if (maps.of(i).active())
            throw UnsafeEdit(
                QStringLiteral("the formula \u201C%1\u201D refers to a range across several sheets, "
                               "sheet \u201C%2\u201D among them; rows of one sheet of such a range "
                               "cannot be deleted")
                    .arg(shownFormula(text), maps.sheetNames()[size_t(i)]));
    return -1;
}

// Moves one row or column by `by` unless it is absolute; false when it leaves the grid.
bool move(const RefPart& part, int by, int limit, int& moved) {
    // A part the corner lacks (value -1) passes through unchanged, so the caller sees no
    // difference and writes nothing for it. For a relative row 2, moving by -3 gives -1, which is
    // off the grid.
    moved = part.value;
    if (part.value < 0 || part.absolute)
        return true;
    moved = part.value + by;
    return moved >= 0 && moved < limit;
}

} // namespace

// Both early returns come before the scanner runs, so text it could not read passes through them
// without an exception. The search for '!' is only a cheap filter: one inside a string merely
// costs a scan.
std::string renumberFormula(std::string_view text, int hostSheet, const book::RowMaps& maps) {
    if (!maps.active())
        return std::string(text);
    // Most formulas of a workbook name no sheet and sit on one that keeps its rows.
    if (hostSheet >= 0 && !maps.of(hostSheet).active() && text.find('!') == std::string_view::npos)
        return std::string(text);
    TextEdits out(text);
    ReferenceScanner scanner(text);
    TextReference ref;
    while (scanner.next(ref)) {
        // Rows in another workbook are not touched by this save, and whole columns have no row to
        // renumber.
        if (ref.external || ref.shape == RefShape::Columns)
            continue;
        int sheet = hostSheet;
        if (!ref.sheets.empty())
            sheet = sheetOf(ref, text, maps);
        else if (hostSheet < 0)
            throw UnsafeEdit(QStringLiteral("the workbook-wide name \u201C%1\u201D has a reference without a "
                                            "sheet, which points into whichever sheet uses it; it cannot be "
                                            "renumbered")
                                 .arg(shownFormula(text)));
        const RowMap& map = maps.of(sheet);
        if (map.active())
            renumberReference(out, ref, map);
    }
    return out.finish();
}

std::string translateFormula(std::string_view text, int rows, int cols) {
    if (rows == 0 && cols == 0)
        return std::string(text);
    TextEdits out(text);
    ReferenceScanner scanner(text);
    TextReference ref;
    while (scanner.next(ref)) {
        const bool area = ref.shape != RefShape::Cell;
        int col1, row1, col2 = 0, row2 = 0;
        // Evaluation stops at the first corner part that leaves the grid, so later outputs may
        // stay unset; they are read only after onGrid has proved true. With A1:B2 moved one row
        // up, row 0 becomes -1 and the whole range turns into #REF!, not just that corner.
        const bool onGrid =
            move(ref.first.col, cols, kMaxColumns, col1) && move(ref.first.row, rows, kMaxRows, row1) &&
            (!area ||
             (move(ref.last.col, cols, kMaxColumns, col2) && move(ref.last.row, rows, kMaxRows, row2)));
        if (!onGrid) {
            out.replace(ref.bodyBegin, ref.end, "#REF!");
            continue;
        }
        const auto write = [&](const RefCorner& corner, int col, int row) {
            if (col != corner.col.value)
                out.replace(corner.col.begin, corner.col.end, columnName(col));
            writeRow(out, corner.row, row);
        };
        write(ref.first, col1, row1);
        if (area)
            write(ref.last, col2, row2);
    }
    return out.finish();
}

std::string renumberRanges(std::string_view ranges, const RowMap& rows) {
    if (!rows.active())
        return std::string(ranges);
    std::string kept;
    bool changed = false;
    for (size_t at = 0; at < ranges.size();) {
        if (ranges[at] == ' ') {
            ++at;
            continue;
        }
        const size_t end = std::min(ranges.find(' ', at), ranges.size());
        const std::string_view item = ranges.substr(at, end - at);
        at = end;
        const auto ref = parseReference(item);
        if (!ref)
            throw UnsafeEdit(
                QStringLiteral("the range list \u201C%1\u201D holds \u201C%2\u201D, which is not "
                               "a range")
                    .arg(shownFormula(ranges), shownFormula(item)));
        TextEdits out(item);
        // Tested before renumberReference, which would write #REF! into the list. Columns are
        // excluded first because rowsAfter needs real row numbers.
        if (ref->shape != RefShape::Columns && !rowsAfter(*ref, rows)) {
            changed = true;
            continue;
        }
        renumberReference(out, *ref, rows);
        const std::string now = out.finish();
        changed = changed || now != item;
        if (!kept.empty())
            kept += ' ';
        kept += now;
    }
    // Without a change the original bytes go back, extra spaces included; otherwise the kept
    // ranges are joined by single spaces. "A1:B3 D5" with only row 5 deleted gives "A1:B3".
    return changed ? kept : std::string(ranges);
}

} // namespace xlsx::writer
