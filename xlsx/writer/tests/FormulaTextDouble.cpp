// A stand-in for the formula tokenizer while it is built on its own branch: plain A1 references (optionally
// on a named sheet) renumbered and moved, enough for the fixtures of these tests. Strings are skipped.

#include "xlsx/writer/FormulaText.h"

#include <QRegularExpression>

namespace xlsx::writer {

namespace {

const QRegularExpression& referencePattern() {
    // Groups: 1 is a whole string literal, 2 the sheet prefix with its "!", 3 to 6 the first
    // corner ("$", letters, "$", digits), 7 to 10 the second, empty for a single cell. Strings
    // come first so that "A4" in quotes is consumed whole. The lookahead turns down names such as
    // LOG10( that begin like a cell.
    static const QRegularExpression re(QStringLiteral(
        "(\"[^\"]*\")|((?:'(?:[^']|'')+'|[A-Za-z_][A-Za-z0-9_.]*)!)?(\\$?)([A-Z]{1,3})(\\$?)(\\d+)"
        "(?::(\\$?)([A-Z]{1,3})(\\$?)(\\d+))?(?![A-Za-z0-9_(\\[])"));
    return re;
}

template <typename Rewrite>
std::string rewrite(std::string_view text, Rewrite&& f) {
    const QString in = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QString out;
    qsizetype at = 0;
    for (auto it = referencePattern().globalMatch(in); it.hasNext();) {
        const auto m = it.next();
        out += in.mid(at, m.capturedStart() - at);
        // Even an empty literal captures its two quotes, so an empty group 1 means a reference.
        out += m.captured(1).isEmpty() ? f(m) : m.captured(0);
        at = m.capturedEnd();
    }
    out += in.mid(at);
    return out.toStdString();
}

// Expects the "!" still on: 'Bob''s'! becomes Bob's.
QString sheetOf(const QString& prefix) {
    QString name = prefix.chopped(1);
    if (name.startsWith(u'\''))
        name = name.mid(1).chopped(1).replace(QStringLiteral("''"), QStringLiteral("'"));
    return name;
}

} // namespace

std::string renumberFormula(std::string_view text, int hostSheet, const SheetRowMaps& maps) {
    return rewrite(text, [&](const QRegularExpressionMatch& m) {
        int sheet = hostSheet;
        if (!m.captured(2).isEmpty()) {
            // Stays -1 when no name matches, which leaves the reference as written. A negative
            // hostSheet does the same for unqualified ones.
            sheet = -1;
            for (size_t i = 0; i < maps.sheetNames.size(); ++i)
                if (maps.sheetNames[i].compare(sheetOf(m.captured(2)), Qt::CaseInsensitive) == 0)
                    sheet = int(i);
        }
        if (sheet < 0 || !maps.rows[size_t(sheet)].active())
            return m.captured(0);
        const auto& map = maps.rows[size_t(sheet)];
        // Rows are 1-based in the text and 0-based in the map, hence the + 1 when written back.
        const int r1 = m.captured(6).toInt() - 1;
        const bool area = !m.captured(10).isEmpty();
        const int r2 = area ? m.captured(10).toInt() - 1 : r1;
        const int first = area ? map.first(r1) : map.row(r1), last = area ? map.last(r2) : first;
        // Ends that cross, such as first 3 and last 2, mean no row of the area is left.
        if (first < 0 || first > last)
            return m.captured(2) + QStringLiteral("#REF!");
        QString out = m.captured(2) + m.captured(3) + m.captured(4) + m.captured(5) + QString::number(first + 1);
        if (area)
            out += u':' + m.captured(7) + m.captured(8) + m.captured(9) + QString::number(last + 1);
        return out;
    });
}

std::string translateFormula(std::string_view text, int rows, int cols) {
    return rewrite(text, [&](const QRegularExpressionMatch& m) {
        // Takes group numbers, so one lambda serves both corners.
        const auto end = [&](int dollarCol, int letters, int dollarRow, int digits) {
            QString col = m.captured(letters);
            if (m.captured(dollarCol).isEmpty()) {
                int n = 0;
                for (QChar c : col)
                    n = n * 26 + (c.unicode() - u'A' + 1);
                // Letters count as A = 1 to Z = 26 with no zero: AZ is 26 + 26 = 52, and one
                // column on is 53.
                n += cols;
                col.clear();
                // Taking 1 off first makes up for the missing zero: 53 gives 52 % 26 = 0, A, then
                // n = 2 gives B in front: BA.
                for (; n > 0; n = (n - 1) / 26)
                    col.prepend(QChar(u'A' + (n - 1) % 26));
            }
            const int row = m.captured(digits).toInt() + (m.captured(dollarRow).isEmpty() ? rows : 0);
            return m.captured(dollarCol) + col + m.captured(dollarRow) + QString::number(row);
        };
        QString out = m.captured(2) + end(3, 4, 5, 6);
        if (!m.captured(10).isEmpty())
            out += u':' + end(7, 8, 9, 10);
        return out;
    });
}

std::string renumberRanges(std::string_view ranges, const xls::writer::RowMap& rows) {
    // Ranges carry no sheet name, so they resolve to host sheet 0, the only one here.
    SheetRowMaps maps{{QStringLiteral("S")}, {rows}};
    std::string out;
    for (const QString& range : QString::fromUtf8(ranges.data(), qsizetype(ranges.size())).split(u' ')) {
        const std::string r = renumberFormula(range.toStdString(), 0, maps);
        // Also skips the empty pieces that doubled spaces or an empty list leave after the split.
        if (r.find("#REF!") != std::string::npos || r.empty())
            continue;
        out += (out.empty() ? "" : " ") + r;
    }
    return out;
}

} // namespace xlsx::writer
