/*
 * Turns A1 text into 0-based positions and areas. Single references are read in one pass that must
 * use up the whole text. For a defined name the formula is split at the sheet name and the colon,
 * and each end is tried as a cell, then a row, then a column, reusing the cell parser. A missing
 * row or column travels as -1 until it is widened to the full grid.
 */
#include "xlsx/CellReference.h"

#include <algorithm>

namespace xlsx {

std::optional<CellPosition> parseCellReference(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '$')
        ++i;
    int col = 0;
    const size_t lettersAt = i;
    // Four letters at most, so `col` cannot overflow; a fifth stays unread and fails as a row
    // digit.
    while (i < text.size() && i - lettersAt < 4) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        // Base 26 with digits 1 to 26: "AB" gives 1, then 1 * 26 + 2 = 28, returned as column 27.
        col = col * 26 + (c - 'A' + 1);
        ++i;
    }
    if (i == lettersAt || col > kMaxColumns)
        return std::nullopt;
    if (i < text.size() && text[i] == '$')
        ++i;
    const size_t digitsAt = i;
    long row = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digitsAt < 8) {
        row = row * 10 + (text[i] - '0');
        ++i;
    }
    // Refuses a missing row ("B"), trailing text ("B7x"), row 0, and a ninth digit, which the loop
    // leaves unread.
    if (i == digitsAt || i != text.size() || row < 1 || row > kMaxRows)
        return std::nullopt;
    return CellPosition{int(row - 1), col - 1};
}

namespace {

// One end of an area: a cell, a whole column ("A") or a whole row ("7"); -1 where a part is absent.
std::optional<CellPosition> parseEnd(QStringView text) {
    const QByteArray bytes = text.toLatin1().replace('$', "");
    if (bytes.isEmpty())
        return std::nullopt;
    if (auto cell = parseCellReference(std::string_view(bytes.constData(), size_t(bytes.size()))))
        return cell;
    bool digits = std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
        bool ok = false;
        const int row = bytes.toInt(&ok);
        if (!ok || row < 1 || row > kMaxRows)
            return std::nullopt;
        return CellPosition{row - 1, -1};
    }
    // Borrows row 1 to make a column parse as a cell: "C" becomes "C1", and only its column, 2, is
    // kept.
    if (auto cell = parseCellReference(std::string_view((bytes + "1").constData(), size_t(bytes.size()) + 1)))
        return CellPosition{-1, cell->col};
    return std::nullopt;
}

} // namespace

std::optional<book::Area> parseNameArea(const QString& formula, const std::vector<QString>& sheetNames) {
    QString text = formula.trimmed();
    if (text.startsWith(u'='))
        text.remove(0, 1);
    // The last one, since a quoted sheet name may itself contain an exclamation mark.
    const qsizetype bang = text.lastIndexOf(u'!');
    if (bang <= 0)
        return std::nullopt;
    QString sheet = text.left(bang);
    // Quotes inside a quoted name are doubled: 'It''s' names the sheet It's.
    if (sheet.size() >= 2 && sheet.startsWith(u'\'') && sheet.endsWith(u'\''))
        sheet = sheet.mid(1, sheet.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    else if (sheet.contains(u'\'') || sheet.contains(u'[') || sheet.contains(u' '))
        return std::nullopt; // a quoted name gone wrong, or another workbook's sheet
    int sheetIndex = -1;
    for (size_t i = 0; i < sheetNames.size(); ++i)
        if (sheetNames[i].compare(sheet, Qt::CaseInsensitive) == 0) {
            sheetIndex = int(i);
            break;
        }
    if (sheetIndex < 0)
        return std::nullopt;
    const QStringView ref = QStringView(text).mid(bang + 1);
    const qsizetype colon = ref.indexOf(u':');
    const auto first = parseEnd(colon < 0 ? ref : ref.left(colon));
    const auto last = colon < 0 ? first : parseEnd(ref.mid(colon + 1));
    // Both ends must be of one kind: "A:B" passes, "A1:B" does not.
    if (!first || !last || (first->row < 0) != (last->row < 0) || (first->col < 0) != (last->col < 0))
        return std::nullopt;
    book::Area area;
    area.sheet = sheetIndex;
    // The ends may come in either order: "B9:A1" gives rows 0 to 8 and columns 0 to 1. Whole
    // columns span all rows, and whole rows all columns.
    area.firstRow = first->row < 0 ? 0 : std::min(first->row, last->row);
    area.lastRow = first->row < 0 ? kMaxRows - 1 : std::max(first->row, last->row);
    area.firstCol = first->col < 0 ? 0 : std::min(first->col, last->col);
    area.lastCol = first->col < 0 ? kMaxColumns - 1 : std::max(first->col, last->col);
    return area;
}

} // namespace xlsx
