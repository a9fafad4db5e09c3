#include "xls/SheetParser.h"

#include "book/Error.h"
#include "book/SheetBuilder.h"
#include "xls/ByteReader.h"
#include "xls/CodePage.h"
#include "xls/HugePages.h"
#include "xls/NameFormula.h"
#include "xls/RecordTypes.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace xls::detail {
namespace {

// Bit 1 says whether the upper 30 bits are an integer or the top of a double, and bit 0 whether
// the result is divided by 100. The integer 12345 with both bits set is 0xC0E7: shifted right by 2
// it is 12345 again, and the division gives 123.45.
double decodeRk(uint32_t rk) {
    double value;
    if (rk & 0x02) {
        // The shift is done on a signed value so that negative numbers keep their sign: 0xFFFFFFFE
        // is -2, which gives -1.
        value = double(int32_t(rk) >> 2);
    } else {
        // The two flag bits are masked out and the low half of the double is zero: 0x3FF00000
        // gives 1.0, and 0x3FF00001 gives 0.01.
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

bool isBof(uint16_t type) {
    return type == rt::Bof || type == rt::Bof2 || type == rt::Bof3 || type == rt::Bof4;
}

// Records that may stand between a FORMULA and the STRING that holds its text.
bool mayPrecedeString(uint16_t type) {
    return type == rt::String || type == rt::ShrFmla || type == rt::Array || type == rt::Continue ||
           type == rt::Table;
}

// The row, column and XF index every cell record starts with.
struct Place {
    uint16_t row, col, xf;
};
// Inline, as the reads of the cell records: a few bytes read for every cell of a sheet.
template <typename In>
[[gnu::always_inline]] inline Place placeOf(In& in) {
    const uint16_t row = in.u16(), col = in.u16();
    return {row, col, in.u16()};
}

// The number of cells of a MULRK or MULBLANK, `cellSize` bytes each between its row and first column and
// its last column; throws when the length or the columns do not fit.
template <typename In>
size_t runLength(In& in, uint16_t first, size_t cellSize) {
    const size_t size = in.record().body.size();
    if (size < 6 || (size - 6) % cellSize != 0)
        in.fail(QStringLiteral("its length %1 does not fit whole cells").arg(size));
    const size_t count = (size - 6) / cellSize;
    if (size_t(first) + count > 0x10000)
        in.fail(QStringLiteral("its cells run past the last column"));
    return count;
}

// The reads of ByteReader without a check each, for a record whose length was checked once against the
// fields read: a cell record's function is written once for either reader.
class FixedReader {
public:
    FixedReader(const Record& record, const Where& where)
        : record_(record)
        , where_(where) {}
    uint8_t u8() { return record_.body[pos_++]; }
    uint16_t u16() {
        const uint8_t* p = record_.body.data() + pos_;
        pos_ += 2;
        return uint16_t(p[0] | (p[1] << 8));
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | (uint32_t(u16()) << 16);
    }
    double f64() {
        double v;
        std::memcpy(&v, record_.body.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }
    std::span<const uint8_t> bytes(size_t n) {
        const auto s = record_.body.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    [[noreturn]] void fail(const QString& what) const { throwCorrupt(where_, record_, what); }
    const Record& record() const { return record_; }

private:
    const Record& record_;
    const Where& where_;
    size_t pos_ = 0;
};

// One sheet substream read into a SheetBuilder: a function for each kind of record that holds a cell, a
// run of cells or the column layout; the other records are passed over. A cell beyond the last column is
// not taken: a crafted column number must not widen every row of a table read whole.
class SheetReader {
public:
    SheetReader(const SheetParser::Context& context, const book::SheetInfo& info, uint32_t limit,
                const book::ColumnChoice& columns, bool date1904)
        : c_(context)
        , biff8_(context.biffVersion >= 8)
        , where_{&context.stream.path(), &info.name}
        , sheetEnd_(std::min<uint32_t>(limit, context.stream.size()))
        , builder_(info, &context.sst, biff8_ ? book::kBiff8Grid : book::kBiff5Grid, columns, date1904) {
        builder_.takeRowsUpTo(book::kBiff8Grid.rows); // every row a cell record can name
    }

    // Inline: called for every record of a sheet.
    [[gnu::always_inline]] void read(RecordCursor& cursor) {
        const Record& r = cursor.current();
        if (pendingFormula_ && !mayPrecedeString(r.type))
            flushFormula();
        // clang-format off
        switch (r.type) {
        case rt::Number: return holds(r, 14) ? number(fixed(r)) : number(checked(r));
        case rt::Rk: return holds(r, 10) ? rk(fixed(r)) : rk(checked(r));
        case rt::MulRk: return holds(r, 6) ? mulRk(fixed(r)) : mulRk(checked(r));
        case rt::LabelSst: return holds(r, 10) ? labelSst(fixed(r)) : labelSst(checked(r));
        case rt::Label: return label(checked(r));
        case rt::RString: return label(checked(r));
        case rt::BoolErr: return holds(r, 8) ? boolErr(fixed(r)) : boolErr(checked(r));
        case rt::Formula: return holds(r, 14) ? formula(fixed(r)) : formula(checked(r));
        case rt::String: return string(cursor);
        case rt::Blank: return holds(r, 6) ? blank(fixed(r)) : blank(checked(r));
        case rt::MulBlank: return holds(r, 6) ? mulBlank(fixed(r)) : mulBlank(checked(r));
        case rt::Dimensions: return dimensions(checked(r));
        case rt::ColInfo: return colInfo(checked(r));
        case rt::DefColWidth: return defColWidth(checked(r));
        case rt::StandardWidth: return standardWidth(checked(r));
        default: return;
        }
        // clang-format on
    }

    book::Sheet finish() {
        flushFormula();
        builder_.setColumns(std::move(columns_), defaultWidth_, standardWidth_);
        return builder_.finish();
    }

private:
    // A record is read without a check a field when it holds the fixed fields its function reads, else
    // field by field, so that a short one is reported where it ends.
    static bool holds(const Record& r, size_t fixedBytes) { return r.body.size() >= fixedBytes; }
    FixedReader fixed(const Record& r) const { return FixedReader(r, where_); }
    ByteReader checked(const Record& r) const { return ByteReader(r, where_); }

    [[gnu::always_inline]] void addNumber(Place at, uint16_t col, double value) {
        builder_.add(at.row, col, book::CellKind::Number, value, at.xf, false);
    }

    template <typename In>
    void number(In in) {
        const Place at = placeOf(in);
        addNumber(at, at.col, in.f64());
    }

    template <typename In>
    void rk(In in) {
        const Place at = placeOf(in);
        addNumber(at, at.col, decodeRk(in.u32()));
    }

    // Row and first column, then XF and RK value of each cell, then the last column.
    template <typename In>
    void mulRk(In in) {
        const uint16_t row = in.u16(), first = in.u16();
        const size_t count = runLength(in, first, 6);
        for (size_t i = 0; i < count; ++i) {
            const uint16_t xf = in.u16();
            addNumber(Place{row, 0, xf}, uint16_t(first + i), decodeRk(in.u32()));
        }
    }

    template <typename In>
    void labelSst(In in) {
        const Place at = placeOf(in);
        const uint32_t index = in.u32();
        if (index >= c_.sst.size())
            in.fail(QStringLiteral("cell %1 refers to shared string %2 but the string table holds %3")
                        .arg(absoluteCellText(at.row, at.col).remove(u'$'), QString::number(index),
                             QString::number(c_.sst.size())));
        builder_.addSharedText(at.row, at.col, index, at.xf, false);
    }

    // LABEL, and RSTRING (its formatting runs after the text are not needed).
    void label(ByteReader in) {
        const Place at = placeOf(in);
        builder_.addText(at.row, at.col, biff8_ ? in.unicodeString(true) : in.byteString(true, c_.decoder),
                         at.xf, false);
    }

    template <typename In>
    void boolErr(In in) {
        const Place at = placeOf(in);
        const uint8_t value = in.u8();
        const bool isError = in.u8() != 0;
        builder_.add(at.row, at.col, isError ? book::CellKind::Error : book::CellKind::Boolean, value, at.xf,
                     false);
    }

    // The cached result: a double, or a kind of result with its value when the last two bytes are 0xFFFF.
    // A text result is in the STRING record that follows, so the cell waits for it.
    template <typename In>
    void formula(In in) {
        const Place at = placeOf(in);
        const auto result = in.bytes(8);
        if (result[6] != 0xFF || result[7] != 0xFF) {
            double value;
            std::memcpy(&value, result.data(), sizeof value);
            builder_.add(at.row, at.col, book::CellKind::Number, value, at.xf, true);
            return;
        }
        switch (result[0]) {
        case 0:
            if (builder_.takes(at.row, at.col))
                pendingFormula_ = at;
            return;
        case 1:
            builder_.add(at.row, at.col, book::CellKind::Boolean, result[2] != 0, at.xf, true);
            return;
        case 2:
            builder_.add(at.row, at.col, book::CellKind::Error, result[2], at.xf, true);
            return;
        case 3:
            builder_.addText(at.row, at.col, QString(), at.xf, true);
            return;
        default:
            builder_.add(at.row, at.col, book::CellKind::Empty, 0, at.xf, true);
            return;
        }
    }

    // A formula's text result, BIFF8's continued in CONTINUE records; without a formula waiting for it,
    // not read.
    void string(RecordCursor& cursor) {
        if (!pendingFormula_)
            return;
        QString text;
        if (biff8_) {
            std::vector<Record> fragments{cursor.current()};
            while (cursor.nextIs(rt::Continue)) {
                cursor.advance();
                fragments.push_back(cursor.current());
            }
            ContinuedReader continued(std::move(fragments), where_);
            text = continued.unicodeString16();
        } else {
            ByteReader in(cursor.current(), where_);
            text = in.byteString(true, c_.decoder);
        }
        const Place at = *pendingFormula_;
        pendingFormula_.reset();
        builder_.addText(at.row, at.col, std::move(text), at.xf, true);
    }

    // A formula whose text never came: a formula without a usable result.
    void flushFormula() {
        if (!pendingFormula_)
            return;
        const Place at = *pendingFormula_;
        pendingFormula_.reset();
        builder_.add(at.row, at.col, book::CellKind::Empty, 0, at.xf, true);
    }

    template <typename In>
    void blank(In in) {
        const Place at = placeOf(in);
        builder_.addBlank(at.row, at.col, at.xf);
    }

    // Row and first column, then the XF of each cell, then the last column.
    template <typename In>
    void mulBlank(In in) {
        const uint16_t row = in.u16(), first = in.u16();
        const size_t count = runLength(in, first, 2);
        for (size_t i = 0; i < count; ++i)
            builder_.addBlank(row, int(first + i), in.u16());
    }

    // The range the sheet declares sizes the cell store once: enough room for the declared cells, bounded
    // by what the rest of the sheet could hold (the smallest cell takes 6 bytes, in MULRK).
    void dimensions(ByteReader in) {
        book::Dimensions d;
        if (biff8_) {
            d.firstRow = int(std::min<uint32_t>(in.u32(), book::kBiff8Grid.rows));
            d.lastRowPlus1 = int(std::min<uint32_t>(in.u32(), book::kBiff8Grid.rows));
        } else {
            d.firstRow = in.u16();
            d.lastRowPlus1 = in.u16();
        }
        d.firstCol = std::min<int>(in.u16(), book::kBiff8Grid.cols);
        d.lastColPlus1 = std::min<int>(in.u16(), book::kBiff8Grid.cols);
        builder_.setDimensions(d);
        const size_t declared = size_t(std::max(0, d.lastRowPlus1 - d.firstRow)) *
                                size_t(std::max(0, d.lastColPlus1 - d.firstCol));
        const uint32_t at = in.record().offset;
        const size_t fits = sheetEnd_ > at ? (sheetEnd_ - at) / 6 : 0;
        const std::span<std::byte> room =
            builder_.reserve(std::min(declared, fits), book::SheetBuilder::Room::Bound);
        adviseHugePages(room.data(), room.size());
    }

    void colInfo(ByteReader in) {
        book::ColumnInfo c;
        c.firstCol = in.u16();
        c.lastCol = std::min<int>(in.u16(), 0xFF); // Excel writes 256 for "to the last column"
        c.width = in.u16();
        c.xf = in.u16();
        c.hidden = in.u16() & 0x0001;
        if (c.firstCol <= c.lastCol)
            columns_.push_back(c);
    }

    void defColWidth(ByteReader in) { defaultWidth_ = in.u16(); }

    void standardWidth(ByteReader in) { standardWidth_ = in.u16(); }

    const SheetParser::Context& c_;
    const bool biff8_;
    const Where where_;
    const uint32_t sheetEnd_;
    book::SheetBuilder builder_;
    std::optional<Place> pendingFormula_; // a formula whose text the next STRING holds
    std::vector<book::ColumnInfo> columns_;
    std::optional<int> defaultWidth_;
    std::optional<uint16_t> standardWidth_;
};

} // namespace

SheetParser::SheetParser(const RecordStream& stream, int biffVersion, const TextDecoder& decoder,
                         const std::vector<QString>& sst)
    : context_{stream, biffVersion, decoder, sst} {}

book::Sheet SheetParser::parse(const book::SheetInfo& info, uint32_t limit, const book::ColumnChoice& columns,
                               bool date1904) const {
    const RecordStream& stream = context_.stream;
    // A chart or a module holds no cells: an empty sheet, every column of it kept.
    if (info.type != book::SheetType::Worksheet && info.type != book::SheetType::Macro)
        return SheetReader(context_, info, limit, book::ColumnChoice::every(), date1904).finish();
    SheetReader reader(context_, info, limit, columns, date1904);

    const QString& path = stream.path();
    if (info.streamOffset >= stream.size())
        throw book::Corrupt(
            path,
            QStringLiteral("The workbook \u201C%1\u201D is damaged: sheet \u201C%2\u201D starts at "
                           "stream offset %3, past the end of the %4-byte workbook stream.")
                .arg(path, info.name, QString::number(info.streamOffset), QString::number(stream.size())));
    RecordCursor cursor(stream, info.streamOffset);
    if (cursor.current().type != rt::Bof)
        throw book::Corrupt(
            path, QStringLiteral("The workbook \u201C%1\u201D is damaged: sheet \u201C%2\u201D should start "
                                 "with a BOF record at stream offset %3 but record %4 is there.")
                      .arg(path, info.name, QString::number(info.streamOffset),
                           rt::describe(cursor.current().type)));

    // Embedded chart substreams nest inside the sheet; their cached series are no cells.
    int depth = 0;
    for (; !cursor.atEnd() && cursor.current().offset < limit; cursor.advance()) {
        const uint16_t type = cursor.current().type;
        if (isBof(type)) {
            ++depth;
            continue;
        }
        if (type == rt::Eof) {
            if (--depth == 0)
                break;
            continue;
        }
        if (depth == 1)
            reader.read(cursor);
    }
    return reader.finish();
}

} // namespace xls::detail
