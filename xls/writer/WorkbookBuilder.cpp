/*
 * Collects sheets, cells, styles, formulas and names in memory and turns them into a BIFF8
 * workbook stream when save() is called. The setters check their arguments and append to the
 * shared Impl, so a sheet must be added before its cells, and a format or style before a cell uses
 * its XF index. Sorting, dropping overwritten cells and building records wait until stream(),
 * which writes the workbook globals first and then one substream per sheet. Positions not known
 * while writing, such as where each sheet begins, are written as zeros and patched afterwards. The
 * indexes handed out by the setters depend on the order in which writeGlobals emits fonts, formats
 * and XFs, so the two must change together.
 */
#include "xls/writer/WorkbookBuilder.h"

#include "book/CellName.h"
#include "book/DateTime.h"
#include "book/Error.h"
#include "book/WriteErrors.h"
#include "xls/RecordTypes.h"
#include "xls/writer/AtomicFile.h"
#include "xls/writer/ByteBuffer.h"
#include "xls/writer/CellRecords.h"
#include "xls/writer/CompoundWriter.h"
#include "xls/writer/FormulaEncoder.h"
#include "xls/writer/RecordViews.h"
#include "xls/writer/RowBlock.h"
#include "xls/writer/SharedStrings.h"
#include "xls/writer/StreamPieces.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace xls {
namespace {

using writer::ByteBuffer;

enum class Kind : uint8_t { Number, Text, Boolean, Blank, Formula };

// One cell as set, before any record exists. The one double serves all kinds: it holds any 32-bit
// index exactly, so the casts back in writeSheet lose nothing.
struct BuiltCell {
    double value;   // number, boolean, SST index, or index of the formula
    uint32_t order; // setting order: the last write of a cell wins
    uint16_t row;
    uint8_t col;
    Kind kind;
    uint16_t xf;
};

// Both ends are inclusive, as COLINFO wants them.
struct ColumnWidth {
    uint16_t first, last, width; // width in 1/256 of a character
};

// While sorted is true the cells are in strictly ascending row and column order without
// duplicates, and writeSheet can use the array as it is instead of copying and sorting it.
struct BuiltSheet {
    QString name;
    std::vector<BuiltCell> cells;
    bool sorted = true;
    std::vector<ColumnWidth> columns;
};

// Kept apart from BuiltCell so that plain cells stay small; the cell's value is the position in
// Impl::formulas.
struct BuiltFormula {
    std::vector<uint8_t> tokens;
    FormulaResult result;
    bool alwaysCalc;
};

// addName has already checked the sheet index and the bounds, so writeGlobals narrows the area to
// 16 bits without looking again.
struct BuiltName {
    QString name;
    book::Area area;
};

[[noreturn]] void invalid(const QString& what) {
    throw book::Error(QString(), what);
}

void shortString(ByteBuffer& out, const QString& text) { // 8-bit count, flags, UTF-16LE characters
    // The count is in UTF-16 units and is cut to 8 bits, so callers must keep texts to 255 units;
    // sheet names are held to 31 by addSheet.
    out.u8(uint8_t(text.size()));
    // Flag 1 means two bytes per character, used even for plain ASCII so that there is one form to
    // write.
    out.u8(1);
    for (QChar c : text)
        out.u16(c.unicode());
}

void longString(ByteBuffer& out, const QString& text) { // 16-bit count
    out.u16(uint16_t(text.size()));
    out.u8(1);
    for (QChar c : text)
        out.u16(c.unicode());
}

// For records made of 16-bit words alone. The length counts the body without the 4-byte header:
// nine words give 18, and an empty list gives just the header, which is all EOF needs.
void record(ByteBuffer& out, uint16_t type, std::initializer_list<uint16_t> words) {
    out.u16(type);
    out.u16(uint16_t(words.size() * 2));
    for (uint16_t w : words)
        out.u16(w);
}

void bof(ByteBuffer& out, uint16_t substream) {
    out.u16(rt::Bof);
    // Four 16-bit and two 32-bit fields make the 16 bytes; a field added below must change this
    // length.
    out.u16(16);
    out.u16(0x0600); // BIFF8
    out.u16(substream);
    out.u16(0x0DBB); // build
    out.u16(0x07CC); // year
    out.u32(0);      // file history
    out.u32(0x06);   // lowest BIFF version that can read the file
}

void font(ByteBuffer& out, bool bold, int points = 10) {
    const size_t at = out.beginRecord(rt::Font);
    // FONT heights are in twentieths of a point: 10 points give 200, and the largest size addStyle
    // accepts, 409, gives 8180.
    out.u16(uint16_t(points * 20));
    out.u16(0);
    out.u16(0x7FFF); // automatic colour
    out.u16(bold ? 700 : 400);
    out.u16(0);
    out.u8(0);
    out.u8(0);
    out.u8(0);
    out.u8(0);
    shortString(out, QStringLiteral("Arial"));
    out.endRecord(at);
}

void xf(ByteBuffer& out, uint16_t fontIndex, uint16_t formatId, bool style, uint8_t usedAttributes) {
    out.u16(rt::Xf);
    // The body is a fixed 20 bytes, so the fields below must keep adding up to that.
    out.u16(20);
    out.u16(fontIndex);
    out.u16(formatId);
    out.u16(style ? 0xFFF5 : 0x0001); // locked; styles have no parent, cells have the Normal style
    out.u8(0x20);                     // bottom-aligned
    out.u8(0);
    out.u8(0);
    out.u8(usedAttributes);
    out.u32(0);
    out.u32(0);
    out.u16(0x20C0); // default pattern colours
}

} // namespace

// All state of the builder. cellXfFormats and cellXfFonts are parallel: entry x of both describes
// XF 16 + x, so they must grow together, and entries are never removed because cells already hold
// these indexes.
struct WorkbookBuilder::Impl {
    std::vector<BuiltSheet> sheets;
    std::vector<QString> formats;                 // custom formats, ids from 164
    std::vector<uint16_t> cellXfFormats;          // format id of XF 16, 17, ...
    std::vector<uint16_t> cellXfFonts;            // font index of XF 16, 17, ...
    std::vector<std::pair<bool, int>> extraFonts; // bold, points: fonts 5, 6, ... (there is no font 4)
    std::vector<BuiltFormula> formulas;
    std::vector<BuiltName> names;
    writer::SharedStrings strings;
    // From each distinct text to its index in strings, so that a repeated text is stored once.
    std::unordered_map<QString, uint32_t> stringIndex;
    // Counts cell writes over the whole workbook; only the comparison between two writes of the
    // same cell matters.
    uint32_t order = 0;

    // The reference points into a vector, so it must not be held across addSheet, which may move
    // the sheets.
    BuiltSheet& sheet(int index) {
        if (index < 0 || size_t(index) >= sheets.size())
            invalid(QStringLiteral("The workbook being built has no sheet %1.").arg(index));
        return sheets[size_t(index)];
    }
    // Every typed setter ends here, so the checks on sheet, position and format are made once,
    // before the casts to 16 and 8 bits that would otherwise wrap an out-of-range position to
    // another cell.
    void add(int sheetIndex, int row, int col, Kind kind, double value, uint16_t xfIndex) {
        BuiltSheet& s = sheet(sheetIndex);
        if (row < 0 || row > 0xFFFF || col < 0 || col > 0xFF)
            invalid(
                QStringLiteral("The cell at row %1, column %2 of sheet \u201C%3\u201D is outside the 65,536 "
                               "rows and 256 columns of an Excel 97-2003 sheet.")
                    .arg(row + 1)
                    .arg(col + 1)
                    .arg(s.name));
        // XFs 0 to 15 are written in every workbook and are accepted as well; with two more
        // formats than the three built in, five in all, the highest valid index is 20.
        if (xfIndex >= 16 + cellXfFormats.size())
            invalid(QStringLiteral("The format %1 was not added to the workbook being built.").arg(xfIndex));
        const BuiltCell cell{value, order++, uint16_t(row), uint8_t(col), kind, xfIndex};
        if (!s.cells.empty()) {
            const BuiltCell& last = s.cells.back();
            // An equal position also clears the flag, because only the sorting path in writeSheet
            // removes duplicates. Writing columns 0, 1, 1 of a row therefore turns sorting on for
            // that sheet, and it stays on.
            if (last.row > cell.row || (last.row == cell.row && last.col >= cell.col))
                s.sorted = false;
        }
        s.cells.push_back(cell);
    }

    void writeGlobals(ByteBuffer& out, std::vector<size_t>& sheetPositions) const;
    void writeSheet(ByteBuffer& out, const BuiltSheet& sheet, bool first, uint32_t base) const;
    writer::StreamPieces stream() const;
};

WorkbookBuilder::WorkbookBuilder()
    : impl_(std::make_unique<Impl>()) {
    // The order matters: on empty lists these calls yield XF 16, 17 and 18, the values of kDateXf,
    // kCurrencyXf and kDateTimeXf in the header.
    addNumberFormat(QStringLiteral("yyyy-mm-dd"));
    addNumberFormat(QStringLiteral("[$$-409]#,##0.00"));
    addNumberFormat(QStringLiteral("yyyy-mm-dd hh:mm:ss"));
}
// Defaulted here and not in the header, because unique_ptr can destroy Impl only where it is a
// complete type. A moved-from builder has no Impl and can only be destroyed or assigned to.
WorkbookBuilder::~WorkbookBuilder() = default;
WorkbookBuilder::WorkbookBuilder(WorkbookBuilder&&) noexcept = default;
WorkbookBuilder& WorkbookBuilder::operator=(WorkbookBuilder&&) noexcept = default;

int WorkbookBuilder::sheetCount() const {
    return int(impl_->sheets.size());
}

int WorkbookBuilder::addSheet(const QString& name) {
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    if (name.isEmpty() || name.size() > 31 ||
        std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); }))
        invalid(QStringLiteral(
                    "\u201C%1\u201D cannot name a sheet: a sheet name has 1 to 31 characters and none of "
                    ": \\ / ? * [ ].")
                    .arg(name));
    // Compared without regard to case, so "Data" and "data" cannot both be added.
    for (const auto& s : impl_->sheets)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            invalid(QStringLiteral("The workbook being built has a sheet \u201C%1\u201D already.").arg(name));
    impl_->sheets.push_back({name, {}, true, {}});
    return int(impl_->sheets.size() - 1);
}

// Looks the code up first and returns the XF made for it. A new code gets the next format id and
// the next XF: the first one a caller adds after the three built in has id 167 and, if no style
// came before, XF 19.
uint16_t WorkbookBuilder::addNumberFormat(const QString& formatCode) {
    for (size_t i = 0; i < impl_->formats.size(); ++i)
        if (impl_->formats[i] == formatCode)
            for (size_t x = 0; x < impl_->cellXfFormats.size(); ++x)
                if (impl_->cellXfFormats[x] == 164 + i)
                    return uint16_t(16 + x);
    if (formatCode.size() > 255)
        invalid(QStringLiteral("The number format \u201C%1\u201D is longer than 255 characters.")
                    .arg(formatCode));
    // The limit covers the XFs made here and in addStyle together, as both append to the same
    // lists.
    if (impl_->cellXfFormats.size() >= 4000)
        invalid(QStringLiteral("The workbook being built has too many number formats."));
    impl_->formats.push_back(formatCode);
    impl_->cellXfFormats.push_back(uint16_t(164 + impl_->formats.size() - 1));
    impl_->cellXfFonts.push_back(0);
    return uint16_t(16 + impl_->cellXfFormats.size() - 1);
}

// Turns the style into a format id and a font index, then reuses or adds the XF with that pair.
// With a new code "0.00", bold, 10 points, on a fresh builder: addNumberFormat makes XF 19 with id
// 167, the font index is 1, no XF has (167, 1), so XF 20 is added and returned; the same style
// later finds 20.
uint16_t WorkbookBuilder::addStyle(const CellStyle& style) {
    if (style.points < 1 || style.points > 409)
        invalid(
            QStringLiteral("A font of %1 points cannot be written; Excel takes 1 to 409.").arg(style.points));
    uint16_t formatId = 0;
    // General is the built-in format 0 and needs no FORMAT record.
    if (style.numberFormat != QLatin1String("General")) {
        const uint16_t numberXf = addNumberFormat(style.numberFormat);
        // From the XF index back to its place in the parallel lists, which start at XF 16.
        formatId = impl_->cellXfFormats[numberXf - 16u];
    }
    // writeGlobals writes four 10-point fonts first, of which number 1 is bold, so the default
    // size needs no extra font.
    uint16_t fontIndex = style.bold ? 1 : 0;
    if (style.points != 10) {
        const std::pair<bool, int> wanted{style.bold, style.points};
        auto it = std::find(impl_->extraFonts.begin(), impl_->extraFonts.end(), wanted);
        if (it == impl_->extraFonts.end())
            it = impl_->extraFonts.insert(it, wanted);
        // BIFF leaves out index 4: the fifth FONT record, which is the first extra one, is
        // referred to as 5, the next as 6.
        fontIndex = uint16_t(5 + (it - impl_->extraFonts.begin()));
    }
    // XF 15 is not in these lists, so a style with all defaults gets an XF of its own the first
    // time and that one afterwards.
    for (size_t x = 0; x < impl_->cellXfFormats.size(); ++x)
        if (impl_->cellXfFormats[x] == formatId && impl_->cellXfFonts[x] == fontIndex)
            return uint16_t(16 + x);
    if (impl_->cellXfFormats.size() >= 4000)
        invalid(QStringLiteral("The workbook being built has too many cell styles."));
    impl_->cellXfFormats.push_back(formatId);
    impl_->cellXfFonts.push_back(fontIndex);
    return uint16_t(16 + impl_->cellXfFormats.size() - 1);
}

void WorkbookBuilder::setNumber(int sheet, int row, int col, double value, uint16_t xfIndex) {
    impl_->add(sheet, row, col, Kind::Number, value, xfIndex);
}

void WorkbookBuilder::setDate(int sheet, int row, int col, const QDate& date) {
    // UTC has no clock changes, so midnight exists on every date and the serial does not depend on
    // the machine's time zone.
    setDateSerial(sheet, row, col, book::dateTimeToSerial(QDateTime(date, QTime(0, 0), Qt::UTC), false));
}

void WorkbookBuilder::setDateSerial(int sheet, int row, int col, double serial, uint16_t xfIndex) {
    impl_->add(sheet, row, col, Kind::Number, serial, xfIndex);
}

void WorkbookBuilder::setText(int sheet, int row, int col, const QString& text, uint16_t xfIndex) {
    // The 0 is a placeholder until append gives the real index; a text seen before keeps the index
    // it has.
    auto [it, added] = impl_->stringIndex.try_emplace(text, 0);
    if (added)
        it->second = impl_->strings.append(text);
    // Counted for each call, also for a repeated text, because the SST states its total of
    // references apart from its number of distinct strings.
    impl_->strings.addReference();
    impl_->add(sheet, row, col, Kind::Text, double(it->second), xfIndex);
}

void WorkbookBuilder::setBoolean(int sheet, int row, int col, bool value, uint16_t xfIndex) {
    impl_->add(sheet, row, col, Kind::Boolean, value ? 1 : 0, xfIndex);
}

void WorkbookBuilder::setBlank(int sheet, int row, int col, uint16_t xfIndex) {
    impl_->add(sheet, row, col, Kind::Blank, 0, xfIndex);
}

void WorkbookBuilder::setFormula(int sheet, int row, int col, const QString& formula,
                                 const FormulaResult& result, uint16_t xfIndex) {
    // Shortened for error messages only; the whole formula is encoded.
    const QString shown = formula.size() > 200 ? formula.left(200) + QStringLiteral("\u2026") : formula;
    // Looking up the sheet name here also rejects an unknown sheet before anything is encoded.
    const QString where =
        QStringLiteral("The formula \u201C%1\u201D of cell %2 on sheet \u201C%3\u201D cannot be "
                       "written")
            .arg(shown, book::cellName(row, col), impl_->sheet(sheet).name);
    writer::EncodedFormula encoded;
    try {
        encoded = writer::encodeFormula(formula);
    } catch (const writer::FormulaNotEncodable& e) {
        invalid(QStringLiteral("%1: %2.").arg(where, e.message()));
    }
    // Besides having no meaning as a cell value, a NaN could look like the marker that writeSheet
    // puts in the same eight bytes for results that are not numbers.
    if (const double* number = std::get_if<double>(&result); number && !std::isfinite(*number))
        invalid(
            QStringLiteral("%1: its result %2 is not a finite number.").arg(where, QString::number(*number)));
    if (const QString* text = std::get_if<QString>(&result); text && text->size() > 255)
        invalid(QStringLiteral("%1: its text result is longer than the 255 characters of a formula result.")
                    .arg(where));
    // The cell takes the index that the push below is about to fill. add comes first because it
    // throws on a bad position or format, and then no formula without a cell is left behind.
    impl_->add(sheet, row, col, Kind::Formula, double(impl_->formulas.size()), xfIndex);
    impl_->formulas.push_back({std::move(encoded.tokens), result, encoded.volatileFunction});
}

void WorkbookBuilder::setColumnWidth(int sheet, int firstCol, int lastCol, double characters) {
    BuiltSheet& s = impl_->sheet(sheet);
    if (firstCol < 0 || lastCol > 0xFF || firstCol > lastCol)
        invalid(
            QStringLiteral("Columns %1 to %2 of sheet \u201C%3\u201D are outside the 256 columns of an Excel "
                           "97-2003 sheet.")
                .arg(firstCol + 1)
                .arg(lastCol + 1)
                .arg(s.name));
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    if (!(characters >= 0 && characters <= 255))
        invalid(QStringLiteral(
                    "A column of sheet \u201C%1\u201D cannot be %2 characters wide; Excel takes 0 to 255.")
                    .arg(s.name, QString::number(characters)));
    // 8.5 characters become 2176; the maximum of 255 becomes 65280, which still fits 16 bits.
    s.columns.push_back({uint16_t(firstCol), uint16_t(lastCol), uint16_t(std::lround(characters * 256))});
}

void WorkbookBuilder::addName(const QString& name, const book::Area& area) {
    if (name.isEmpty() || name.size() > 255)
        invalid(QStringLiteral("\u201C%1\u201D cannot be a defined name: it must have 1 to 255 characters.")
                    .arg(name));
    // Called only for its check that the sheet exists; the result is not needed.
    impl_->sheet(area.sheet);
    if (area.firstRow < 0 || area.lastRow > 0xFFFF || area.firstRow > area.lastRow || area.firstCol < 0 ||
        area.lastCol > 0xFF || area.firstCol > area.lastCol)
        invalid(
            QStringLiteral("The defined name \u201C%1\u201D refers to an area outside the sheet.").arg(name));
    impl_->names.push_back({name, area});
}

// Writes the globals substream and adds to sheetPositions, in sheet order, where the body of each
// BOUNDSHEET starts. The substream is the beginning of the workbook stream, so offsets within out
// are stream offsets, provided out is empty on entry.
void WorkbookBuilder::Impl::writeGlobals(ByteBuffer& out, std::vector<size_t>& sheetPositions) const {
    bof(out, rt::BofGlobals);
    // Code page 1200 is UTF-16.
    record(out, rt::CodePage, {1200});
    record(out, rt::Window1, {0, 0, 0x3000, 0x2000, 0x0038, 0, 0, 1, 0x0258});
    // 0 selects the 1900 date system, in which the date serials are to be read.
    record(out, rt::DateMode, {0});
    // Fonts 0 to 3, of which 1 is bold; addStyle relies on these positions.
    for (int i = 0; i < 4; ++i)
        font(out, i == 1);
    for (const auto& [bold, points] : extraFonts)
        font(out, bold, points);
    for (size_t i = 0; i < formats.size(); ++i) {
        const size_t at = out.beginRecord(rt::Format);
        out.u16(uint16_t(164 + i));
        longString(out, formats[i]);
        out.endRecord(at);
    }
    // 15 style XFs, the default cell XF, then one cell XF per number format.
    xf(out, 0, 0, true, 0);
    // XFs 1 to 14. With XF 0 before the loop and the default cell XF after it, exactly 16 precede
    // the caller's, which is why those start at 16.
    for (int i = 1; i < 15; ++i)
        xf(out, i <= 2 ? 1 : 0, 0, true, 0xF4);
    xf(out, 0, 0, false, 0);
    // The last argument says which attributes differ from the parent style: 0x04 the number
    // format, 0x0C the number format and the font.
    for (size_t i = 0; i < cellXfFormats.size(); ++i)
        xf(out, cellXfFonts[i], cellXfFormats[i], false, cellXfFonts[i] ? 0x0C : 0x04);
    record(out, rt::Style, {0x8000, 0xFF00}); // built-in Normal
    for (const auto& s : sheets) {
        const size_t at = out.beginRecord(rt::BoundSheet);
        // The stream position is the first field of the body. It stays 0 here because the size of
        // the globals, and so the place of the first sheet, is not known until this function is
        // done.
        sheetPositions.push_back(out.size());
        out.u32(0);
        out.u8(0); // visible
        out.u8(0); // worksheet
        shortString(out, s.name);
        out.endRecord(at);
    }
    // The 3-D references in names go through EXTERNSHEET, which in turn needs a SUPBOOK; without
    // names neither is written.
    if (!names.empty()) {
        record(out, rt::SupBook, {uint16_t(sheets.size()), 0x0401}); // this workbook
        out.u16(rt::ExternSheet);
        // A 2-byte count and 6 bytes per sheet: three sheets give 20.
        out.u16(uint16_t(2 + 6 * sheets.size()));
        out.u16(uint16_t(sheets.size()));
        // Entry i spans sheet i to sheet i of SUPBOOK 0, so a sheet index can serve directly as
        // the EXTERNSHEET index in the names below.
        for (size_t i = 0; i < sheets.size(); ++i) {
            out.u16(0);
            out.u16(uint16_t(i));
            out.u16(uint16_t(i));
        }
        for (const auto& n : names) {
            const bool single = n.area.firstRow == n.area.lastRow && n.area.firstCol == n.area.lastCol;
            const size_t at = out.beginRecord(rt::Name);
            out.u16(0);
            out.u8(0);
            out.u8(uint8_t(n.name.size()));
            // The token length: 1 byte of token, 2 of EXTERNSHEET index and 2 for each coordinate,
            // so 1 + 2 + 4 = 7 for a cell and 1 + 2 + 8 = 11 for an area. It must match what is
            // written after the name.
            out.u16(single ? 7 : 11);
            out.u16(0);
            out.u16(0); // workbook-level
            out.u32(0); // no menu, description, help or status texts
            out.u8(1);
            for (QChar c : n.name)
                out.u16(c.unicode());
            out.u8(single ? 0x3A : 0x3B); // PtgRef3d / PtgArea3d, absolute
            out.u16(uint16_t(n.area.sheet));
            // An area lists both rows before both columns; a cell has one of each.
            out.u16(uint16_t(n.area.firstRow));
            if (!single)
                out.u16(uint16_t(n.area.lastRow));
            out.u16(uint16_t(n.area.firstCol));
            if (!single)
                out.u16(uint16_t(n.area.lastCol));
            out.endRecord(at);
        }
    }
    // Given the stream position at which the table will land, so nothing may be inserted ahead of
    // it later.
    const auto sst = strings.encode(uint32_t(out.size()));
    out.append(sst.data(), sst.size());
    record(out, rt::Eof, {});
}

// Appends one sheet substream. base is the position in the workbook stream of the sheet's first
// byte, and the offsets kept in INDEX are computed from it, so it must be final when this is
// called.
void WorkbookBuilder::Impl::writeSheet(ByteBuffer& out, const BuiltSheet& s, bool first,
                                       uint32_t base) const {
    // Cells sorted by row and column; of two writes of one cell the later one wins.
    std::vector<BuiltCell> sortedCells;
    const std::vector<BuiltCell>* cells = &s.cells;
    if (!s.sorted) {
        sortedCells = s.cells;
        std::sort(sortedCells.begin(), sortedCells.end(), [](const BuiltCell& a, const BuiltCell& b) {
            // Later writes sort first within a cell, because std::unique keeps the first of equal
            // neighbours: of two writes with orders 3 and 7, the one with 7 comes first and stays.
            return a.row != b.row ? a.row < b.row : a.col != b.col ? a.col < b.col : a.order > b.order;
        });
        sortedCells.erase(std::unique(sortedCells.begin(), sortedCells.end(),
                                      [](const BuiltCell& a, const BuiltCell& b) {
                                          return a.row == b.row && a.col == b.col;
                                      }),
                          sortedCells.end());
        cells = &sortedCells;
    }
    // Row runs: [rowStart[i], rowStart[i+1]) are the cells of one row.
    std::vector<uint32_t> rowStart;
    // Starting values that any cell replaces; without cells they are not used.
    uint16_t minCol = 0xFF, maxCol = 0;
    for (uint32_t i = 0; i < cells->size(); ++i) {
        const BuiltCell& c = (*cells)[i];
        if (i == 0 || (*cells)[i - 1].row != c.row)
            rowStart.push_back(i);
        minCol = std::min<uint16_t>(minCol, c.col);
        maxCol = std::max<uint16_t>(maxCol, c.col);
    }
    const size_t rows = rowStart.size();
    // An end marker, so that rowStart[r + 1] exists for the last row too. Cells in rows 0, 0, 2,
    // 5, 5, 5 give 0, 2, 3, 6 with rows = 3, which is why rows is taken before this push.
    rowStart.push_back(uint32_t(cells->size()));
    // Rounded up, and counting only rows that have cells: at 32 rows a block, 33 such rows make
    // two blocks however far apart they lie.
    const size_t blocks = (rows + writer::kRowsPerBlock - 1) / writer::kRowsPerBlock;
    const uint32_t firstRow = rows ? cells->front().row : 0;
    // One past the last row can be 65,536, which does not fit 16 bits.
    const uint32_t lastRowPlus1 = rows ? cells->back().row + 1u : 0;

    // An estimate to avoid repeated growth; longer formulas or texts may still make the buffer
    // grow.
    out.reserve(out.size() + cells->size() * 18 + rows * 24 + 4096);
    const size_t sheetStart = out.size();
    bof(out, rt::BofWorksheet);
    const size_t index = out.size();
    // The number of blocks is settled already, so the record has its full size and later patches
    // fill in its offsets without moving anything.
    writer::indexRecord(out, firstRow, lastRowPlus1, 0, blocks);
    const size_t defColWidth = out.size();
    record(out, rt::DefColWidth, {8});
    // INDEX seen anew at each patch: the buffer moves as it grows.
    const auto indexView = [&] {
        return writer::records::Index(out.data() + index + writer::records::kHeader);
    };
    // Turns a position in out into one in the workbook stream: with base 5000, sheetStart 0 and
    // the record at 44, INDEX gets 5044.
    indexView().setDefColWidthAt(uint32_t(base + defColWidth - sheetStart));
    for (const ColumnWidth& c : s.columns)
        record(out, rt::ColInfo, {c.first, c.last, c.width, kGeneralXf, 0x0002, 0}); // set by the user
    if (rows)
        writer::dimensionsRecord(out, firstRow, lastRowPlus1, minCol, uint16_t(maxCol + 1));
    else
        writer::dimensionsRecord(out, 0, 0, 0, 0);

    // Each pass hands writeRowBlock two callbacks, one writing the ROW record and one the cells of
    // the block's i-th row, and enters the returned DBCELL position in INDEX.
    for (size_t b = 0; b < blocks; ++b) {
        const size_t firstInBlock = b * writer::kRowsPerBlock;
        // The last block may be shorter.
        const size_t count = std::min(writer::kRowsPerBlock, rows - firstInBlock);
        const size_t dbCell = writer::writeRowBlock(
            out, count,
            [&](size_t i) {
                const size_t r = firstInBlock + i;
                // The cells are in column order, so the first and last of the run give the row's
                // column span without a search.
                const BuiltCell& head = (*cells)[rowStart[r]];
                const BuiltCell& tail = (*cells)[rowStart[r + 1] - 1];
                writer::defaultRowRecord(out, head.row, head.col, uint16_t(tail.col + 1));
            },
            [&](size_t i) {
                const size_t r = firstInBlock + i;
                for (uint32_t k = rowStart[r]; k < rowStart[r + 1]; ++k) {
                    const BuiltCell& c = (*cells)[k];
                    switch (c.kind) {
                    case Kind::Number:
                        writer::numberRecord(out, c.row, c.col, c.xf, c.value);
                        break;
                    case Kind::Text:
                        writer::labelSstRecord(out, c.row, c.col, c.xf, uint32_t(c.value));
                        break;
                    case Kind::Boolean:
                        writer::booleanRecord(out, c.row, c.col, c.xf, c.value != 0);
                        break;
                    case Kind::Blank:
                        writer::blankRecord(out, c.row, c.col, c.xf);
                        break;
                    case Kind::Formula: {
                        const BuiltFormula& f = formulas[size_t(c.value)];
                        // The eight result bytes of a FORMULA record. 0xFFFF at the end marks a
                        // result that is not a number, with its type in byte 0: 0 text, 1 boolean
                        // with the value in byte 2, 3 empty text. A number overwrites all eight
                        // bytes, marker included.
                        std::array<uint8_t, 8> result{0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
                        const QString* text = std::get_if<QString>(&f.result);
                        if (const double* number = std::get_if<double>(&f.result))
                            std::memcpy(result.data(), number, 8);
                        else if (const bool* flag = std::get_if<bool>(&f.result))
                            result[0] = 1, result[2] = *flag ? 1 : 0;
                        else if (text->isEmpty())
                            result[0] = 3; // an empty text needs no STRING record
                        writer::formulaRecord(out, c.row, c.col, c.xf, result, f.alwaysCalc, f.tokens);
                        // The text itself does not fit the result field and follows in a STRING
                        // record, which must come directly after its formula.
                        if (text && !text->isEmpty())
                            writer::stringRecord(out, *text);
                        break;
                    }
                    }
                }
            });
        indexView().setDbCellAt(b, uint32_t(base + dbCell - sheetStart));
    }
    // WINDOW2: gridlines, headers, zeros, automatic colours, outline symbols; the first sheet is selected.
    record(out, rt::Window2, {uint16_t(first ? 0x06B6 : 0x00B6), 0, 0, 0x40, 0, 0, 0, 0, 0});
    record(out, rt::Eof, {});
}

// Lays out the stream: globals, then the sheets in order. With 3000 bytes of globals and sheets of
// 500 and 700 bytes, the BOUNDSHEET positions become 3000 and 3500.
writer::StreamPieces WorkbookBuilder::Impl::stream() const {
    if (sheets.empty())
        invalid(QStringLiteral("A workbook needs at least one sheet."));
    ByteBuffer globals;
    std::vector<size_t> positions;
    writeGlobals(globals, positions);
    std::vector<ByteBuffer> sheetBytes(sheets.size());
    uint32_t offset = uint32_t(globals.size());
    for (size_t i = 0; i < sheets.size(); ++i) {
        // Overwrites the zeros left by writeGlobals in place, so the globals keep their size and
        // the offsets computed from it hold.
        writer::records::BoundSheet(globals.data() + positions[i]).setStreamPos(offset);
        writeSheet(sheetBytes[i], sheets[i], i == 0, offset);
        offset += uint32_t(sheetBytes[i].size());
    }
    writer::StreamPieces pieces;
    // Moved out only now that all positions are patched. The pieces must be added in the order in
    // which the offsets were counted.
    pieces.own(std::move(globals.vector()));
    for (auto& sheet : sheetBytes)
        pieces.own(std::move(sheet.vector()));
    return pieces;
}

void WorkbookBuilder::save(const QString& path) const {
    // Built in full before the file is touched, so a workbook without sheets is refused and leaves
    // an existing file as it was. The builder is not changed and can be added to and saved again.
    const writer::StreamPieces pieces = impl_->stream();
    writer::replaceFileAtomically(
        path, [&](FILE* file) { writer::writeCompoundFile(file, path, QStringLiteral("Workbook"), pieces); });
}

} // namespace xls
