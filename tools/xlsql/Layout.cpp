#include "Layout.h"

#include "book/Workbook.h"

#include <QLocale>
#include <QStringList>

namespace xlsql {
namespace {

void printLine(std::FILE* out, const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
}

QString columnName(int col) {
    QString name;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QString widthText(double characters) {
    return QLocale::c().toString(characters, 'g', 6);
}

QString valueText(const xls::Cell& cell) {
    switch (cell.kind()) {
    case xls::CellKind::Number:
        return QLocale::c().toString(cell.number(), 'g', 15);
    case xls::CellKind::Text:
        return cell.text();
    case xls::CellKind::Boolean:
        return cell.boolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case xls::CellKind::Error:
        return cell.errorText();
    case xls::CellKind::Empty:
        break;
    }
    return {};
}

QString kindText(const xls::Cell& cell) {
    if (cell.isFormula())
        return QStringLiteral("formula");
    switch (cell.kind()) {
    case xls::CellKind::Number:
        return QStringLiteral("number");
    case xls::CellKind::Text:
        return QStringLiteral("text");
    case xls::CellKind::Boolean:
        return QStringLiteral("boolean");
    case xls::CellKind::Error:
        return QStringLiteral("error");
    case xls::CellKind::Empty:
        break;
    }
    return QStringLiteral("blank");
}

} // namespace

// Per sheet: a heading line, one line per COLINFO run, then one tab-separated line per cell that holds a
// value or a format other than General: address, kind, value, number format, and "bold" for a bold font.
void printLayout(const QString& path, std::FILE* out) {
    const auto opened = book::open(path);
    const book::Workbook& book = *opened;
    for (int index = 0; index < book.sheetCount(); ++index) {
        if (book.sheetInfo(index).type != xls::SheetType::Worksheet)
            continue;
        const xls::Sheet& sheet = book.sheet(index);
        printLine(out, QStringLiteral("sheet \"%1\": default column width %2")
                           .arg(sheet.name(), widthText(sheet.defaultColumnWidthInCharacters())));
        for (const xls::ColumnInfo& run : sheet.columnInfos()) {
            const QString columns =
                run.firstCol == run.lastCol
                    ? QStringLiteral("column %1").arg(columnName(run.firstCol))
                    : QStringLiteral("columns %1:%2").arg(columnName(run.firstCol), columnName(run.lastCol));
            printLine(out, QStringLiteral("%1 width %2%3")
                               .arg(columns, widthText(xls::widthInCharacters(run.width)),
                                    run.hidden ? QStringLiteral(" hidden") : QString()));
        }
        const int rows = sheet.dimensions() ? std::max(sheet.rowCount(), sheet.dimensions()->lastRowPlus1)
                                            : sheet.rowCount();
        const int cols = sheet.dimensions() ? std::max(sheet.colCount(), sheet.dimensions()->lastColPlus1)
                                            : sheet.colCount();
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < cols; ++col) {
                const xls::Cell cell = sheet.cell(row, col);
                const uint16_t xf = sheet.xfAt(row, col);
                const QString format = book.formatString(xf);
                if (cell.isEmpty() && !cell.isFormula() && !book.isBold(xf) &&
                    format.compare(u"General", Qt::CaseInsensitive) == 0)
                    continue; // nothing to see
                QStringList fields;
                fields << columnName(col) + QString::number(row + 1) << kindText(cell) << valueText(cell)
                       << format;
                if (book.isBold(xf))
                    fields << QStringLiteral("bold");
                printLine(out, fields.join(u'\t'));
            }
    }
}

} // namespace xlsql
