/*
 * Reads a table name such as Sheet1$A6:C40 as a sheet name and a range of cells, and turns the
 * range into a 0-based area. rangeNameSplits only proposes readings, since it does not know which
 * sheets exist. parseRangeCells takes the cells half of a reading, parses both ends with parseEnd,
 * checks them against the sheet's grid and puts the corners in order. Malformed cells are an empty
 * optional inside and become a ProviderError only in parseRangeCells, which has the names its
 * message needs.
 */
#include "provider/RangeName.h"

#include "book/CellName.h"
#include "provider/ProviderError.h"

#include <QLocale>
#include <algorithm>
#include <optional>

namespace provider {
namespace {

// One end of a range: its column, and its row unless it names whole columns. 0-based.
struct RangeEnd {
    int col = 0;
    std::optional<int> row;
};

// "C40", "$C$40", "c" -> its column and row; nothing for anything else. Numbers too large for a sheet
// stay too large (capped) rather than wrapping.
std::optional<RangeEnd> parseEnd(QStringView text) {
    qsizetype i = 0;
    if (i < text.size() && text[i] == u'$')
        ++i;
    const qsizetype lettersFrom = i;
    long long col = 0;
    // Letters are base 26 digits from A = 1: "AB" gives 1 * 26 + 2 = 28, which is column 27 once
    // made 0-based. The ASCII test is needed because isLetter also accepts letters of other
    // scripts.
    for (; i < text.size() && text[i].isLetter() && text[i].unicode() < 128; ++i)
        col = std::min(col * 26 + (text[i].toUpper().unicode() - u'A' + 1), 1LL << 30);
    if (i == lettersFrom)
        return std::nullopt;
    RangeEnd end{static_cast<int>(col - 1), std::nullopt};
    if (i == text.size())
        return end;
    if (text[i] == u'$')
        ++i;
    const qsizetype digitsFrom = i;
    long long row = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        row = std::min(row * 10 + (text[i].unicode() - u'0'), 1LL << 30);
    // Refuses "C$" (no digits), "C40x" (something left over) and "C0", which would become row -1.
    if (i == digitsFrom || i != text.size() || row == 0)
        return std::nullopt;
    end.row = static_cast<int>(row - 1);
    return end;
}

} // namespace

std::vector<std::pair<QString, QString>> rangeNameSplits(const QString& name) {
    std::vector<std::pair<QString, QString>> splits;
    // Inside quotes a doubled quote stands for one: 'It''s'$A1:B2 gives the sheet It's and the
    // cells A1:B2. The closing quote settles where the sheet name ends, so this form has at most
    // one reading.
    if (name.startsWith(u'\'')) {
        QString sheet;
        qsizetype i = 1;
        for (; i < name.size(); ++i) {
            if (name[i] == u'\'') {
                if (i + 1 < name.size() && name[i + 1] == u'\'') {
                    sheet += u'\'';
                    ++i;
                    continue;
                }
                break;
            }
            sheet += name[i];
        }
        if (i >= name.size())
            return splits; // no closing quote
        const QString rest = name.mid(i + 1);
        // A "$" before the closing quote is the separator only when none follows the quote:
        // 'a$'A1:B2 names sheet a, 'a$'$A1:B2 names sheet a$.
        if (sheet.endsWith(u'$') && !rest.isEmpty() && !rest.startsWith(u'$'))
            splits.emplace_back(sheet.chopped(1), rest);
        else if (rest.size() > 1 && rest.startsWith(u'$'))
            splits.emplace_back(sheet, rest.mid(1));
        return splits;
    }
    // Going from right to left puts the longest sheet name first: A$B$C1:D2 gives A$B with C1:D2,
    // then A with B$C1:D2. Stopping at p > 0 keeps the sheet name from being empty and never hands
    // lastIndexOf a -1, which would start again from the end.
    for (qsizetype p = name.lastIndexOf(u'$'); p > 0; p = name.lastIndexOf(u'$', p - 1))
        if (p + 1 < name.size())
            splits.emplace_back(name.left(p), name.mid(p + 1));
    return splits;
}

book::Area parseRangeCells(const QString& tableName, const QString& sheetName, const QString& cells,
                           int sheetIndex, const book::Grid& grid) {
    const qsizetype colon = cells.indexOf(u':');
    const auto first = colon < 0 ? std::nullopt : parseEnd(QStringView(cells).left(colon));
    const auto last = colon < 0 ? std::nullopt : parseEnd(QStringView(cells).mid(colon + 1));
    // "A6:C" and "B:D" are ranges; "A:C40" is not.
    if (!first || !last || (!first->row && last->row))
        throw ProviderError(
            QStringLiteral(
                "The table \u201C%1\u201D names no range of sheet \u201C%2\u201D: \u201C%3\u201D is not "
                "a range of cells. Name a range as %2$A6:C40, as %2$A6:C (down to the last used "
                "row) or as %2$B:D (whole columns).")
                .arg(tableName, sheetName, cells));
    const QLocale english(QLocale::English);
    for (const RangeEnd& end : {*first, *last}) {
        // Only the upper bounds need a check, as parseEnd gives no negative numbers. Its capped
        // values are far beyond any grid and end here too.
        if (end.col >= grid.cols)
            throw ProviderError(
                QStringLiteral("The range of the table \u201C%1\u201D reaches beyond column %2, "
                               "the last of sheet \u201C%3\u201D.")
                    .arg(tableName, book::columnLetters(grid.cols - 1), sheetName));
        if (end.row && *end.row >= grid.rows)
            throw ProviderError(QStringLiteral("The range of the table \u201C%1\u201D reaches beyond row %2, "
                                               "the last of sheet \u201C%3\u201D.")
                                    .arg(tableName, english.toString(grid.rows), sheetName));
    }
    book::Area area;
    area.sheet = sheetIndex;
    // Ends may come in either order: C40:A6 gives columns 0 to 2 and rows 5 to 39.
    area.firstCol = std::min(first->col, last->col);
    area.lastCol = std::max(first->col, last->col);
    if (!first->row) { // whole columns
        area.firstRow = 0;
        area.lastRow = grid.rows - 1;
    } else if (!last->row) { // open-ended: down to the last row the sheet holds
        area.firstRow = *first->row;
        area.lastRow = grid.rows - 1;
    } else {
        area.firstRow = std::min(*first->row, *last->row);
        area.lastRow = std::max(*first->row, *last->row);
    }
    return area;
}

} // namespace provider
