#include "Layout.h"

#include "book/CellName.h"
#include "book/Error.h"
#include "book/Workbook.h"
#include "formats/Open.h"

#include <QLocale>
#include <QStringList>
#include <optional>
#include <utility>

namespace xlsql {
namespace {

void printLine(std::FILE* out, const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
}

QString widthText(double characters) {
    return QLocale::c().toString(characters, 'g', 6);
}

QString valueText(const book::Cell& cell) {
    switch (cell.kind()) {
    case book::CellKind::Number:
        return QLocale::c().toString(cell.number(), 'g', 15);
    case book::CellKind::Text:
        return cell.text();
    case book::CellKind::Boolean:
        return cell.boolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case book::CellKind::Error:
        return cell.errorText();
    case book::CellKind::Empty:
        break;
    }
    return {};
}

QString kindText(const book::Cell& cell) {
    if (cell.isFormula())
        return QStringLiteral("formula");
    switch (cell.kind()) {
    case book::CellKind::Number:
        return QStringLiteral("number");
    case book::CellKind::Text:
        return QStringLiteral("text");
    case book::CellKind::Boolean:
        return QStringLiteral("boolean");
    case book::CellKind::Error:
        return QStringLiteral("error");
    case book::CellKind::Empty:
        break;
    }
    return QStringLiteral("blank");
}

// "format 0.00" and "bold" for what a format shows beyond the General number format and a normal font.
QStringList formatWords(const book::Workbook& book, uint16_t xf) {
    QStringList words;
    const QString format = book.formatString(xf);
    if (format.compare(u"General", Qt::CaseInsensitive) != 0)
        words << QStringLiteral("format ") + format;
    if (book.isBold(xf))
        words << QStringLiteral("bold");
    return words;
}

// The line of a stored cell (a value, or a blank that holds a format), unless it shows nothing.
void printCell(std::FILE* out, const book::Workbook& book, const book::Cell& cell) {
    const uint16_t xf = cell.xfIndex();
    const QString format = book.formatString(xf);
    if (cell.isEmpty() && !cell.isFormula() && !book.isBold(xf) &&
        format.compare(u"General", Qt::CaseInsensitive) == 0)
        return; // nothing to see
    QStringList fields;
    fields << book::cellName(cell.row(), cell.col()) << kindText(cell) << valueText(cell)
           << format;
    if (book.isBold(xf))
        fields << QStringLiteral("bold");
    printLine(out, fields.join(u'\t'));
}

std::pair<int, int> placeOf(const book::Cell& cell) {
    return {cell.row(), cell.col()};
}

} // namespace

// Per sheet: a heading line; one line per COLINFO run, with the format its columns take where they hold no
// cell; then one tab-separated line per stored cell that holds a value or a format other than General:
// address, kind, value, number format, and "bold" for a bold font. Only what the sheet stores is walked,
// never the extent its DIMENSIONS declares.
bool printLayout(const QString& path, std::FILE* out, std::FILE* errors) {
    const auto opened = formats::open(path);
    const book::Workbook& book = *opened;
    bool allRead = true;
    for (int index = 0; index < book.sheetCount(); ++index) {
        if (book.sheetInfo(index).type != book::SheetType::Worksheet)
            continue;
        const book::Sheet* read = nullptr;
        try {
            read = &book.sheet(index);
        } catch (const book::Error& e) {
            // A damaged sheet fails alone, as in the table listing.
            printLine(errors, QStringLiteral("xlsql: %1").arg(e.message()));
            allRead = false;
            continue;
        }
        const book::Sheet& sheet = *read;
        printLine(out, QStringLiteral("sheet \"%1\": default column width %2")
                           .arg(sheet.name(), widthText(sheet.defaultColumnWidthInCharacters())));
        for (const book::ColumnInfo& run : sheet.columnInfos()) {
            QStringList words;
            words << (run.firstCol == run.lastCol
                          ? QStringLiteral("column %1").arg(book::columnLetters(run.firstCol))
                          : QStringLiteral("columns %1:%2")
                                .arg(book::columnLetters(run.firstCol), book::columnLetters(run.lastCol)))
                  << QStringLiteral("width ") + widthText(book::widthInCharacters(run.width));
            if (run.hidden)
                words << QStringLiteral("hidden");
            words << formatWords(book, run.xf);
            printLine(out, words.join(u' '));
        }
        // Value cells and blank cells in one pass, in row and column order. A value hides a blank at its
        // place; of blanks at one place the first counts (as in Sheet::xfAt).
        const book::Sheet::Range values = sheet.cells(), blanks = sheet.blanks();
        auto value = values.begin();
        auto blank = blanks.begin();
        std::optional<std::pair<int, int>> lastBlank;
        while (value != values.end() || blank != blanks.end()) {
            if (blank != blanks.end()) {
                const book::Cell cell = *blank;
                const auto place = placeOf(cell);
                if (cell.col() >= sheet.grid().cols || place == lastBlank) {
                    ++blank; // past the grid, or given again
                    continue;
                }
                if (value == values.end() || place <= placeOf(*value)) {
                    if (value == values.end() || place < placeOf(*value))
                        printCell(out, book, cell);
                    lastBlank = place;
                    ++blank;
                    continue;
                }
            }
            printCell(out, book, *value);
            ++value;
        }
    }
    return allRead;
}

} // namespace xlsql
