#include "calc/FormulaSyntax.h"

#include <QRegularExpression>

namespace calc {

namespace {

// Removes "..." string literals (with "" as an escaped quote) so that their content is not read as
// references.
QString withoutStringLiterals(const QString& formula) {
    QString out;
    bool inString = false;
    for (const QChar c : formula) {
        if (c == u'"') {
            inString = !inString;
            out += u' ';
            continue;
        }
        out += inString ? QChar(u' ') : c;
    }
    return out;
}

} // namespace

bool usesR1C1References(const QString& formula) {
    static const QRegularExpression reference(
        QStringLiteral("(?<![A-Za-z0-9_.$!:])R(\\[-?\\d+\\]|\\d+)?C(\\[-?\\d+\\]|\\d+)?(?![A-Za-z0-9_(.])"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = withoutStringLiterals(formula);
    auto it = reference.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString row = m.captured(1);
        const QString col = m.captured(2);
        // "RC12" is also the A1 cell in column RC; Excel reads it so in A1 mode, and so do we.
        if (row.isEmpty() && !col.isEmpty() && !col.startsWith(u'['))
            continue;
        return true;
    }
    return false;
}

std::optional<CellPosition> parseA1Cell(const QString& text) {
    static const QRegularExpression cell(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})$"));
    const auto m = cell.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    int column = 0;
    for (const QChar c : m.captured(1))
        column = column * 26 + (c.toUpper().unicode() - u'A' + 1);
    const int row = m.captured(2).toInt();
    if (row < 1)
        return std::nullopt;
    return CellPosition{row - 1, column - 1};
}

QString columnLetters(int column) {
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

} // namespace calc
