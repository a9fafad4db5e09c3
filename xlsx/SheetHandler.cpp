/*
 * Turns the XML events of a worksheet part into cells handed to a CellSink, and into column runs
 * and default widths kept in the handler. A cell is gathered between its start and end tags:
 * startCell settles position, type and format, the child elements switch text capture on and off,
 * and endCell converts the buffer by type and stores it. Cells and rows without a reference take
 * their place from the ones before, so events must arrive in document order. The Rows and Envelope
 * modes throw NeedsSerialRead when they meet an element they cannot handle. Values the sink
 * rejects, unreadable values and too much text end the read with an exception.
 */
#include "xlsx/SheetHandler.h"

#include "book/Error.h"
#include "xlsx/CellReference.h"
#include "xlsx/GlobalParts.h"
#include "xlsx/Package.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace xlsx {

namespace {

// The match is exact. An unknown error text gives 0xFF, which endCell stores like the other codes
// instead of refusing the sheet.
uint8_t errorCode(std::string_view text) {
    static const std::pair<std::string_view, uint8_t> codes[] = {
        {"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
        {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A},    {"#GETTING_DATA", 0x2B},
    };
    for (const auto& [name, code] : codes)
        if (text == name)
            return code;
    return 0xFF;
}

bool isTrue(const char* value) {
    return value && (std::string_view(value) == "1" || std::string_view(value) == "true");
}

// Gives nothing for a missing, unreadable, infinite or negative number, so callers fall back to
// their defaults and storedWidth never converts a negative or NaN value to an unsigned integer.
std::optional<double> decimal(const char* value) {
    if (!value)
        return std::nullopt;
    const std::string_view v(value);
    double out = 0;
    if (std::from_chars(v.data(), v.data() + v.size(), out).ec != std::errc() || !std::isfinite(out) || out < 0)
        return std::nullopt;
    return out;
}

// A width in characters, padding included, as the shared model keeps it (1/256 of a character).
uint16_t storedWidth(double characters) {
    // 10.5 characters become 2688; widths of 256 characters and more are capped at 65535 so that
    // the conversion cannot overflow.
    return uint16_t(std::min(65535.0, std::round(characters * 256.0)));
}

// Excel's 8.43 characters of the standard font, as a stored width.
constexpr uint16_t kStandardWidth = 2341;
// More runs than a sheet has columns can only come from a damaged or hostile part.
constexpr size_t kMaxColumnRuns = size_t(kMaxColumns);

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

SheetHandler::SheetHandler(const SheetPartContext& context, const QString& sheetName, CellSink& out, Mode mode)
    : context_(context)
    , out_(out)
    , mode_(mode)
    , sheetName_(sheetName) {}

void SheetHandler::startElement(std::string_view name, const char** a) {
    if (foreign())
        return; // another vocabulary's element, such as an extension's, is no cell whatever its name
    if (name == "c") {
        startCell(a);
    } else if (name == "v") {
        // A <v> outside a cell is ignored. An empty one still sets hasValue_; endCell decides from
        // the type whether an empty buffer counts as a value.
        if (inCell_) {
            capturing_ = true;
            hasValue_ = true;
            buffer_.clear();
        }
    } else if (name == "f") {
        // Only the presence of a formula is noted. Capture is not switched on here, so the
        // formula's own text does not become the cell's value.
        hasFormula_ = inCell_;
    } else if (name == "is") {
        // The buffer is cleared here and not at each <t>, so the runs of a rich text join: "ab"
        // and "cd" in two runs give "abcd".
        inInline_ = inCell_;
        buffer_.clear();
    } else if (name == "t") {
        // Text inside <rPh> is a reading aid for the base text, so it is left out of the cell's
        // value.
        capturing_ = inInline_ && phonetic_ == 0;
        hasValue_ = hasValue_ || capturing_;
    } else if (name == "rPh") {
        ++phonetic_;
    } else if (name == "row") {
        startRow(a);
    } else if (name == "dimension" || name == "col" || name == "sheetFormatPr") {
        // These elements describe the whole sheet, not a row, so meeting one in Rows mode abandons
        // that read.
        if (mode_ == Mode::Rows)
            throw NeedsSerialRead();
        if (name == "dimension")
            reserveFor(attribute(a, "ref"));
        else if (name == "col")
            readColumn(a);
        else
            readFormat(a);
    }
}

void SheetHandler::endElement(std::string_view name) {
    if (foreign())
        return;
    if (name == "c") {
        if (inCell_)
            endCell();
        inCell_ = false;
    } else if (name == "v" || name == "t") {
        // Capture ends with each element, so white space between two <t> runs does not join the
        // value.
        capturing_ = false;
    } else if (name == "is") {
        inInline_ = false;
    } else if (name == "rPh") {
        --phonetic_;
    }
}

// Keeps a running total over all cells of the sheet; reaching the limit exactly is allowed, one
// byte more throws.
void SheetHandler::addTextBytes(uint64_t bytes) {
    textBytes_ += bytes;
    if (textBytes_ > context_.textBytesLimit)
        refuseText();
}

// Always throws. Callers rely on that: startCell, for one, dereferences the parsed position right
// after the check that calls this.
void SheetHandler::corrupt(const QString& what) const {
    const QString& path = context_.package->path();
    throw book::Corrupt(path,
                        QStringLiteral("The workbook \u201C%1\u201D is damaged: in sheet \u201C%2\u201D (part "
                                       "\u201C%3\u201D), %4")
                            .arg(path, sheetName_, QString::fromStdString(context_.part), what));
}

// The used range the sheet declares sizes the cell store once. It is a hint only: the reservation never
// exceeds what the part could hold (a cell takes at least 16 bytes of XML) nor the grid.
void SheetHandler::reserveFor(const char* ref) {
    if (!ref)
        return;
    const std::string_view text(ref);
    const size_t colon = text.find(':');
    const auto first = parseCellReference(text.substr(0, colon));
    // A reference without a colon, such as "A1", is a range of one cell.
    const auto last = colon == std::string_view::npos ? first : parseCellReference(text.substr(colon + 1));
    if (!first || !last)
        return;
    // The absolute difference accepts corners in either order. "A1:D1000" asks for 4000 cells, but
    // a part of 32000 bytes reserves only 2000.
    const uint64_t rows = uint64_t(std::abs(last->row - first->row) + 1);
    const uint64_t cols = uint64_t(std::abs(last->col - first->col) + 1);
    const uint64_t cells = std::min(rows * cols, context_.partBytes / 16);
    out_.reserve(size_t(cells));
}

// A run of columns: its width, format and whether it is hidden. Runs that cannot be read, or that start
// beyond the sheet's last column, are left out: they carry layout only, never values.
void SheetHandler::readColumn(const char** a) {
    int first = 0, last = 0;
    const char* min = attribute(a, "min");
    const char* max = attribute(a, "max");
    // The run count is checked before anything is parsed, so surplus runs add neither memory nor
    // an error.
    if (!min || !max || columns_.runs.size() >= kMaxColumnRuns)
        return;
    const std::string_view lo(min), hi(max);
    if (std::from_chars(lo.data(), lo.data() + lo.size(), first).ec != std::errc() ||
        std::from_chars(hi.data(), hi.data() + hi.size(), last).ec != std::errc() || first < 1 ||
        last < first || first > kMaxColumns)
        return;
    book::ColumnInfo run;
    // The file counts columns from 1 and the model from 0, both ends included: min 3 and max 5
    // become 2 to 4. A run that reaches past the last column is cut there.
    run.firstCol = first - 1;
    run.lastCol = std::min(last, kMaxColumns) - 1;
    const auto width = decimal(attribute(a, "width"));
    // A run without a readable width takes the sheet's default, which must have been read already;
    // the schema puts sheetFormatPr before the columns.
    run.width = width ? storedWidth(*width) : columns_.standardWidth.value_or(kStandardWidth);
    uint32_t xf = 0;
    // A style that is unreadable or out of range leaves the run's format at its initial value.
    // This is milder than for cells, where startCell refuses the sheet, because a run carries
    // layout only.
    if (const char* style = attribute(a, "style")) {
        const std::string_view s(style);
        if (std::from_chars(s.data(), s.data() + s.size(), xf).ec == std::errc() && xf < context_.cellFormatCount &&
            xf <= 0xFFFF)
            run.xf = uint16_t(xf);
    }
    run.hidden = isTrue(attribute(a, "hidden"));
    columns_.runs.push_back(run);
}

// Each attribute stands alone: one that is missing or unusable leaves the earlier setting as it
// was. The base width is cut to a whole number.
void SheetHandler::readFormat(const char** a) {
    if (const auto base = decimal(attribute(a, "baseColWidth")); base && *base <= 255)
        columns_.baseWidth = int(*base);
    if (const auto width = decimal(attribute(a, "defaultColWidth")))
        columns_.standardWidth = storedWidth(*width);
}

void SheetHandler::startRow(const char** a) {
    const char* r = attribute(a, "r");
    int row = nextRow_;
    // In Rows mode a row without a number cannot be placed, since its position depends on the rows
    // before it. Envelope mode accepts no row at all.
    if (mode_ == Mode::Envelope || (mode_ == Mode::Rows && !r))
        throw NeedsSerialRead();
    if (r) {
        const std::string_view v(r);
        if (std::from_chars(v.data(), v.data() + v.size(), row).ec != std::errc() || row < 1 || row > kMaxRows)
            corrupt(QStringLiteral("a row is numbered \u201C%1\u201D.").arg(QString::fromUtf8(r)));
        // Rows are numbered from 1 in the file and from 0 here. After r="5", row_ is 4 and
        // nextRow_ is 5, so a following row without a number becomes the sixth.
        --row;
    }
    row_ = row;
    nextRow_ = row + 1;
    nextCol_ = 0;
}

void SheetHandler::startCell(const char** a) {
    // A cell before any <row> has no known position in Rows mode, as row_ is still negative.
    if (mode_ == Mode::Envelope || (mode_ == Mode::Rows && row_ < 0))
        throw NeedsSerialRead();
    metCell_ = true;
    inCell_ = true;
    // Everything endCell reads is reset here, so that no value, formula mark or format leaks from
    // the previous cell.
    hasValue_ = hasFormula_ = false;
    buffer_.clear();
    // Number is the type when "t" is absent, and also when its value is none of those listed
    // below.
    type_ = ValueType::Number;
    xf_ = 0;
    int row = row_, col = nextCol_;
    // The attributes are a flat array of name and value pairs ended by a null name, walked once
    // because several of them matter.
    for (const char** p = a; *p; p += 2) {
        const std::string_view key(p[0]);
        const std::string_view value(p[1]);
        if (key == "r") {
            const auto position = parseCellReference(value);
            if (!position)
                corrupt(QStringLiteral("a cell is named \u201C%1\u201D.").arg(QString::fromUtf8(p[1])));
            // The cell's own reference overrides the position counted so far, its row included.
            row = position->row;
            col = position->col;
        } else if (key == "t") {
            if (value == "s")
                type_ = ValueType::Shared;
            else if (value == "str")
                type_ = ValueType::FormulaText;
            else if (value == "inlineStr")
                type_ = ValueType::Inline;
            else if (value == "b")
                type_ = ValueType::Boolean;
            else if (value == "e")
                type_ = ValueType::Error;
            else if (value == "d")
                type_ = ValueType::Date;
        } else if (key == "s") {
            // Format 0 is accepted even when the styles hold no formats; other indices must exist
            // and fit the 16 bits a cell keeps.
            uint32_t xf = 0;
            if (std::from_chars(value.data(), value.data() + value.size(), xf).ec != std::errc() ||
                (xf != 0 && xf >= context_.cellFormatCount) || xf > 0xFFFF)
                corrupt(QStringLiteral("cell %1 names cell format %2, which the styles do not hold.")
                            .arg(cellName(row, col), QString::fromUtf8(p[1])));
            xf_ = uint16_t(xf);
        }
    }
    if (row < 0)
        row = 0; // a cell outside any <row>: the first row, as a spreadsheet reads it
    cellRow_ = row;
    cellCol_ = col;
    // After a cell at C5, column index 2, a cell without a reference goes to index 3, column D.
    nextCol_ = col + 1;
}

// Stores the finished cell in one of three ways: a converted value, an empty cell marked as a
// formula, or a formatted blank. A blank with format 0 says nothing and is dropped.
void SheetHandler::endCell() {
    const int row = cellRow_, col = cellCol_;
    const uint16_t xf = xf_;
    const bool formula = hasFormula_;
    // Only leading spaces need removing, because from_chars does not skip them but stops by itself
    // at trailing ones.
    if (type_ == ValueType::Number && !buffer_.empty() && isXmlSpace(buffer_.front())) {
        // The schema's numbers may stand between spaces ("<v> 41</v>"), and the applications read them so;
        // nothing but spaces is no value, as an empty <v/>.
        const size_t first = buffer_.find_first_not_of(" \t\r\n");
        buffer_.erase(0, first == std::string::npos ? buffer_.size() : first);
    }
    // An empty inline or formula text is a real value, the empty string, and is kept; for the
    // other types an empty buffer means no value.
    if (!hasValue_ || (buffer_.empty() && type_ != ValueType::Inline && type_ != ValueType::FormulaText)) {
        // No value: a formula not yet calculated, or a formatted blank.
        if (formula)
            place(out_.add(row, col, book::CellKind::Empty, 0, xf, true), row, col);
        else if (xf != 0)
            out_.addBlank(row, col, xf);
        return;
    }
    const std::string_view v(buffer_);
    switch (type_) {
    case ValueType::Number: {
        double number = 0;
        const char* begin = v.data();
        if (!v.empty() && v.front() == '+')
            ++begin; // from_chars does not take a leading plus
        if (std::from_chars(begin, v.data() + v.size(), number).ec != std::errc())
            corrupt(QStringLiteral("cell %1 holds \u201C%2\u201D where a number belongs.")
                        .arg(cellName(row, col), QString::fromUtf8(buffer_.data(), qsizetype(buffer_.size()))));
        place(out_.add(row, col, book::CellKind::Number, number, xf, formula), row, col);
        break;
    }
    case ValueType::Shared: {
        // With ten shared strings the valid indices are 0 to 9. The text itself is not counted by
        // addTextBytes, as the cell only refers to the shared table.
        uint32_t index = 0;
        if (std::from_chars(v.data(), v.data() + v.size(), index).ec != std::errc() ||
            index >= context_.sharedStrings->size())
            corrupt(QStringLiteral("cell %1 refers to shared string %2 of %3.")
                        .arg(cellName(row, col), QString::fromUtf8(buffer_.data(), qsizetype(buffer_.size())),
                             QString::number(context_.sharedStrings->size())));
        place(out_.addSharedText(row, col, index, xf, formula), row, col);
        break;
    }
    case ValueType::FormulaText:
    case ValueType::Inline:
        // Counted before the text is decoded and stored, so the limit stops the read before the
        // oversized text reaches the sink.
        addTextBytes(buffer_.size());
        place(out_.addText(row, col, decodeEscapedText(buffer_), xf, formula), row, col);
        break;
    case ValueType::Boolean:
        place(out_.add(row, col, book::CellKind::Boolean, v == "1" || v == "true" ? 1 : 0, xf, formula), row,
              col);
        break;
    case ValueType::Error:
        place(out_.add(row, col, book::CellKind::Error, errorCode(v), xf, formula), row, col);
        break;
    case ValueType::Date: {
        // A date becomes an ordinary number, its serial day; the workbook's date system decides
        // which day the count starts from.
        const auto serial = isoDateToSerial(v, context_.date1904);
        if (!serial)
            corrupt(QStringLiteral("cell %1 holds \u201C%2\u201D where a date belongs.")
                        .arg(cellName(row, col), QString::fromUtf8(buffer_.data(), qsizetype(buffer_.size()))));
        place(out_.add(row, col, book::CellKind::Number, *serial, xf, formula), row, col);
        break;
    }
    }
}

// A value the shared model cannot keep refuses the sheet: reading it in part would lose data silently.
void SheetHandler::place(bool kept, int row, int col) const {
    // The sink has already been called when this runs; its result says whether the value was kept.
    if (kept)
        return;
    const QString& path = context_.package->path();
    // This is a plain Error, not Corrupt, because the file may be sound and merely larger than the
    // model.
    throw book::Error(path,
                      QStringLiteral("The sheet \u201C%1\u201D of \u201C%2\u201D holds a value in cell %3, "
                                     "beyond the %4 rows and %5 columns (A to %6) that can be read; "
                                     "move the data into that range to read the sheet.")
                          .arg(sheetName_, path, cellName(row, col), QString::number(kMaxRows),
                               QString::number(kMaxColumns), columnLetters(kMaxColumns - 1)));
}

// The shift turns bytes into MiB for the message: 536870912 is shown as 512.
void SheetHandler::refuseText() const {
    const QString& path = context_.package->path();
    throw book::Corrupt(path,
                        QStringLiteral("The sheet \u201C%1\u201D of \u201C%2\u201D holds more than %3 MiB of "
                                       "text in its cells; it is refused rather than read into memory.")
                            .arg(sheetName_, path, QString::number(context_.textBytesLimit >> 20)));
}

} // namespace xlsx
