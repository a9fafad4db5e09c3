/*
 * Builds the A1-style text of cells and areas from 0-based indexes, each function resting on a
 * simpler one, down to columnLetters.
 */
#include "book/CellName.h"

namespace book {

QString columnLetters(int col) {
    QString letters;
    // Letters have no zero digit, hence the c - 1 at each step: column 27 starts as c = 28, gives
    // B, then c = 1 gives A, so "AB".
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

QString cellName(int row, int col) {
    return columnLetters(col) + QString::number(row + 1);
}

QString absoluteCellText(int row, int col) {
    return QStringLiteral("$%1$%2").arg(columnLetters(col)).arg(row + 1);
}

QString areaText(const QString& sheetName, const Area& area) {
    // A name that is empty, starts with a digit or holds other characters, such as a space, gets
    // quotes, with its own apostrophes doubled.
    bool plain = !sheetName.isEmpty() && !sheetName[0].isDigit();
    for (QChar c : sheetName)
        plain = plain && (c.isLetterOrNumber() || c == u'_' || c == u'.');
    const QString sheet =
        plain ? sheetName
              : QStringLiteral("'%1'").arg(QString(sheetName).replace(u'\'', QStringLiteral("''")));
    QString text = sheet + u'!' + absoluteCellText(area.firstRow, area.firstCol);
    if (area.firstRow != area.lastRow || area.firstCol != area.lastCol)
        text += u':' + absoluteCellText(area.lastRow, area.lastCol);
    return text;
}

} // namespace book
