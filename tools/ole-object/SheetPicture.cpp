/*
 * Paints a worksheet into an image: column widths become pixel edges, gridlines are drawn along
 * them, and then each cell's value is turned into text and drawn over the grid. The look decides
 * how many rows and columns appear and which cells are bold or large, while the workbook supplies
 * values and number formats. Fonts come from fixed files, loaded at the first text drawn.
 */
#include "tools/ole-object/SheetPicture.h"

#include <QFontDatabase>
#include <QLocale>
#include <QPainter>
#include <cmath>
#include <stdexcept>

namespace oleobject {
namespace {

QString loadFont(const QString& file) {
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw std::runtime_error(QStringLiteral("The font file %1 cannot be loaded; install the package "
                                                "fonts-dejavu-core.")
                                     .arg(file)
                                     .toStdString());
    return families.first();
}

// Both files are loaded on the first call, whichever weight is asked for, and the family names are
// kept for later calls. If loading throws, the static stays uninitialised and the next call tries
// again.
QFont font(bool bold, int pixels) {
    static const QString regular =
        loadFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    static const QString boldFamily =
        loadFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    QFont f(bold ? boldFamily : regular);
    f.setBold(bold);
    f.setPixelSize(pixels);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::NoSubpixelAntialias);
    return f;
}

// What the cell shows: its number in the cell's format, its text, TRUE or FALSE.
QString shown(const xls::Workbook& workbook, const book::Cell& cell) {
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    switch (cell.kind()) {
    case book::CellKind::Number: {
        const QString format = workbook.formatString(cell.xfIndex());
        // Two formats are matched by their exact text: with "#,##0.00" 1234.5 shows as 1,234.50,
        // and with "00000" 42 shows as 00042. Other numbers get up to 10 significant digits,
        // whatever their format says.
        if (format == QLatin1String("#,##0.00"))
            return english.toString(cell.number(), 'f', 2);
        if (format == QLatin1String("00000"))
            return QStringLiteral("%1").arg(qint64(std::llround(cell.number())), 5, 10, QLatin1Char('0'));
        return english.toString(cell.number(), 'g', 10);
    }
    case book::CellKind::Text:
        return cell.text();
    case book::CellKind::Boolean:
        return cell.boolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case book::CellKind::Error:
        return cell.errorText();
    case book::CellKind::Empty:
        break;
    }
    return QString();
}

} // namespace

// Rounds down: 10 characters give 75 pixels, and 8.43 give 64.01, hence 64.
int columnPixels(double characters) {
    return int(std::floor(characters * 7 + 5));
}

QImage drawSheet(const xls::Workbook& workbook, int sheetIndex, const SheetLook& look) {
    // Holds one edge more than there are columns, so left[col + 1] is valid for the last column
    // too. Widths of 75 and 64 pixels give edges 0, 75 and 139, and an image 140 wide, the extra
    // pixel being the closing gridline.
    std::vector<int> left{0};
    for (double w : look.columnWidths)
        left.push_back(left.back() + columnPixels(w));
    const int width = left.back() + 1, height = look.rows * kRowPixels + 1;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    for (int x : left)
        p.drawLine(x, 0, x, height - 1);
    for (int r = 0; r <= look.rows; ++r)
        p.drawLine(0, r * kRowPixels, width - 1, r * kRowPixels);

    const book::Sheet& sheet = workbook.sheet(sheetIndex);
    p.setPen(Qt::black);
    for (const book::Cell cell : sheet.cells()) {
        // Cells beyond the look's rows or columns are skipped; this also keeps the indexing of
        // left within bounds.
        if (cell.row() >= look.rows || cell.col() >= int(look.columnWidths.size()))
            continue;
        const QString text = shown(workbook, cell);
        if (text.isEmpty())
            continue;
        const bool isTitle = look.title == std::pair{cell.row(), cell.col()};
        p.setFont(font(isTitle || look.bold.count({cell.row(), cell.col()}) > 0, isTitle ? 16 : 13));
        const bool number = cell.kind() == book::CellKind::Number;
        // A text runs on over the empty cells to its right, as in the spreadsheet; a number keeps to its
        // cell.
        const int x0 = left[size_t(cell.col())] + 3;
        const int x1 = number ? left[size_t(cell.col()) + 1] - 3 : width - 3;
        const QRect box(x0, cell.row() * kRowPixels, x1 - x0, kRowPixels);
        p.drawText(box, Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextDontClip,
                   text);
    }
    // The painter must let go of the image before it is returned.
    p.end();
    return image;
}

} // namespace oleobject
