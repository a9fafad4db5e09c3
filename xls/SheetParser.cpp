#include "xls/SheetParser.h"

#include "book/ColumnKeeper.h"
#include "book/Error.h"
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

double decodeRk(uint32_t rk) {
    double value;
    if (rk & 0x02) {
        value = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

bool isBof(uint16_t type) {
    return type == rt::Bof || type == rt::Bof2 || type == rt::Bof3 || type == rt::Bof4;
}

// Collects the cells of one sheet in file order, then sorts them.
class CellCollector {
public:
    CellCollector(std::vector<book::detail::StoredCell>& cells, book::ColumnKeeper& keeper,
                  const std::vector<QString>& sst, const std::vector<QString>& strings)
        : cells_(cells)
        , keeper_(keeper)
        , sst_(sst)
        , strings_(strings) {}

    // False for a cell beyond the sheet's last column, which is dropped: a crafted column number must not
    // widen every row of a table read whole.
    // Inline: called for every cell of a sheet.
    [[gnu::always_inline]] bool add(uint16_t row, uint16_t col, uint16_t xf, book::CellKind kind,
                                    double value, uint8_t extra = 0) {
        if (col >= book::kBiff8Grid.cols)
            return false;
        if (!keeper_.all() && !keep(row, col, xf, kind, value, extra)) {
            kept_ = false;
            return true;
        }
        kept_ = true;
        const int64_t key = int64_t(row) << 16 | col;
        if (key <= lastKey_)
            sorted_ = false;
        lastKey_ = key;
        cells_.push_back(book::detail::storedCell(value, row, col, uint8_t(uint8_t(kind) | extra), xf));
        return true;
    }
    bool sorted() const { return sorted_; }
    // Whether the cell added last was kept (every one is, unless some columns only are read).
    bool lastKept() const { return kept_; }

private:
    bool keep(uint16_t row, uint16_t col, uint16_t xf, book::CellKind kind, double value, uint8_t extra) {
        qsizetype textSize = 0;
        if (kind == book::CellKind::Text) {
            const std::vector<QString>& pool =
                (extra & book::detail::StoredCell::kLocalText) ? strings_ : sst_;
            const auto index = size_t(value);
            textSize = index < pool.size() ? pool[index].size() : 0;
        }
        return keeper_.keep(row, col, kind, xf, value, textSize);
    }

    std::vector<book::detail::StoredCell>& cells_;
    book::ColumnKeeper& keeper_;
    const std::vector<QString>& sst_;
    const std::vector<QString>& strings_;
    bool kept_ = true;
    int64_t lastKey_ = -1; // row and column of the cell added last
    bool sorted_ = true;
};

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(le16(p)) | (uint32_t(le16(p + 2)) << 16);
}

// The cell records that make up nearly all of a sheet, decoded with one length check each. False for any
// other record, and for one too short for its fields or naming a shared string that is not there: the
// checked reading then takes it and reports what is wrong.
[[gnu::always_inline]] inline bool addCommonCell(const Record& r, CellCollector& cells, size_t sstSize) {
    const uint8_t* b = r.body.data();
    const size_t n = r.body.size();
    switch (r.type) {
    case rt::Number: {
        if (n < 14)
            return false;
        double value;
        std::memcpy(&value, b + 6, sizeof value);
        cells.add(le16(b), le16(b + 2), le16(b + 4), book::CellKind::Number, value);
        return true;
    }
    case rt::Rk:
        if (n < 10)
            return false;
        cells.add(le16(b), le16(b + 2), le16(b + 4), book::CellKind::Number, decodeRk(le32(b + 6)));
        return true;
    case rt::MulRk: {
        if (n < 6 || (n - 6) % 6 != 0)
            return false;
        const uint16_t row = le16(b), first = le16(b + 2);
        const size_t count = (n - 6) / 6;
        if (size_t(first) + count > 0x10000)
            return false;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* cell = b + 4 + 6 * i;
            cells.add(row, uint16_t(first + i), le16(cell), book::CellKind::Number, decodeRk(le32(cell + 2)));
        }
        return true;
    }
    case rt::LabelSst: {
        if (n < 10 || le32(b + 6) >= sstSize)
            return false;
        cells.add(le16(b), le16(b + 2), le16(b + 4), book::CellKind::Text, double(le32(b + 6)));
        return true;
    }
    default:
        return false;
    }
}

} // namespace

SheetParser::SheetParser(const RecordStream& stream, int biffVersion, const TextDecoder& decoder,
                         const std::vector<QString>& sst)
    : stream_(stream)
    , biffVersion_(biffVersion)
    , decoder_(decoder)
    , sst_(sst) {}

book::Sheet SheetParser::parse(const book::SheetInfo& info, uint32_t limit, const book::ColumnChoice& columns,
                               bool date1904) const {
    book::Sheet sheet;
    sheet.info_ = info;
    sheet.sst_ = &sst_;
    if (info.type != book::SheetType::Worksheet && info.type != book::SheetType::Macro)
        return sheet;

    const QString& path = stream_.path();
    const Where where{&path, &sheet.info_.name};
    if (info.streamOffset >= stream_.size())
        throw book::Corrupt(
            path,
            QStringLiteral("The workbook \u201C%1\u201D is damaged: sheet \u201C%2\u201D starts at "
                           "stream offset %3, past the end of the %4-byte workbook stream.")
                .arg(path, info.name, QString::number(info.streamOffset), QString::number(stream_.size())));
    RecordCursor cursor(stream_, info.streamOffset);
    if (cursor.current().type != rt::Bof)
        throw book::Corrupt(
            path, QStringLiteral("The workbook \u201C%1\u201D is damaged: sheet \u201C%2\u201D should start "
                                 "with a BOF record at stream offset %3 but record %4 is there.")
                      .arg(path, info.name, QString::number(info.streamOffset),
                           rt::describe(cursor.current().type)));

    std::vector<book::detail::StoredCell>& cells = sheet.cells_;
    book::ColumnKeeper keeper(sheet, columns, date1904);
    CellCollector collector(cells, keeper, sst_, sheet.strings_);
    const bool biff8 = biffVersion_ >= 8;
    sheet.grid_ = biff8 ? book::kBiff8Grid : book::kBiff5Grid;
    auto cellName = [](int row, int col) { return absoluteCellText(row, col).remove(u'$'); };
    // A formula whose result is text gets it from the STRING record that follows.
    std::ptrdiff_t pendingString = -1;
    // Or, for a formula cell not kept, its place, for the statistics of its column.
    std::optional<std::pair<int, int>> pendingPlace;

    int depth = 0;
    for (; !cursor.atEnd() && cursor.current().offset < limit; cursor.advance()) {
        const Record& r = cursor.current();
        if (isBof(r.type)) {
            ++depth; // embedded chart substreams nest inside the sheet; their cached series are no cells
            continue;
        }
        if (r.type == rt::Eof) {
            if (--depth == 0)
                break;
            continue;
        }
        if (depth != 1)
            continue;
        if (r.type != rt::String && r.type != rt::ShrFmla && r.type != rt::Array && r.type != rt::Continue &&
            r.type != rt::Table) {
            pendingString = -1;
            pendingPlace.reset();
        }
        if (addCommonCell(r, collector, sst_.size()))
            continue;
        ByteReader in(r, where);
        switch (r.type) {
        case rt::Dimensions: {
            book::Dimensions d;
            if (biff8) {
                d.firstRow = int(std::min<uint32_t>(in.u32(), book::kBiff8Grid.rows));
                d.lastRowPlus1 = int(std::min<uint32_t>(in.u32(), book::kBiff8Grid.rows));
            } else {
                d.firstRow = in.u16();
                d.lastRowPlus1 = in.u16();
            }
            d.firstCol = std::min<int>(in.u16(), book::kBiff8Grid.cols);
            d.lastColPlus1 = std::min<int>(in.u16(), book::kBiff8Grid.cols);
            sheet.dimensions_ = d;
            // Enough room for the declared cells, bounded by what the rest of this sheet could hold
            // (the smallest cell takes 6 bytes, in MULRK). Untouched reserved pages cost no memory.
            const size_t declared = size_t(std::max(0, d.lastRowPlus1 - d.firstRow)) *
                                    size_t(std::max(0, d.lastColPlus1 - d.firstCol));
            const uint32_t sheetEnd = std::min<uint32_t>(limit, uint32_t(stream_.size()));
            if (keeper.all())
                cells.reserve(std::min(declared, size_t(sheetEnd > r.offset ? sheetEnd - r.offset : 0) / 6));
            adviseHugePages(cells.data(), cells.capacity() * sizeof(book::detail::StoredCell));
            break;
        }
        case rt::Number: {
            const uint16_t row = in.u16(), col = in.u16(), xf = in.u16();
            collector.add(row, col, xf, book::CellKind::Number, in.f64());
            break;
        }
        case rt::Rk: {
            const uint16_t row = in.u16(), col = in.u16(), xf = in.u16();
            collector.add(row, col, xf, book::CellKind::Number, decodeRk(in.u32()));
            break;
        }
        case rt::MulRk: {
            const uint16_t row = in.u16(), first = in.u16();
            if (r.body.size() < 6 || (r.body.size() - 6) % 6 != 0)
                in.fail(QStringLiteral("its length %1 does not fit whole cells").arg(r.body.size()));
            const size_t count = (r.body.size() - 6) / 6;
            if (size_t(first) + count > 0x10000)
                in.fail(QStringLiteral("its cells run past the last column"));
            for (size_t i = 0; i < count; ++i) {
                const uint16_t xf = in.u16();
                collector.add(row, uint16_t(first + i), xf, book::CellKind::Number, decodeRk(in.u32()));
            }
            break;
        }
        case rt::LabelSst: {
            const uint16_t row = in.u16(), col = in.u16(), xf = in.u16();
            const uint32_t index = in.u32();
            if (index >= sst_.size())
                in.fail(QStringLiteral("cell %1 refers to shared string %2 but the string table holds %3")
                            .arg(cellName(row, col), QString::number(index), QString::number(sst_.size())));
            collector.add(row, col, xf, book::CellKind::Text, double(index));
            break;
        }
        case rt::Label:
        case rt::RString: {
            const uint16_t row = in.u16(), col = in.u16(), xf = in.u16();
            sheet.strings_.push_back(biff8 ? in.unicodeString(true) : in.byteString(true, decoder_));
            collector.add(row, col, xf, book::CellKind::Text, double(sheet.strings_.size() - 1),
                          book::detail::StoredCell::kLocalText);
            if (!collector.lastKept())
                sheet.strings_.pop_back();
            break;
        }
        case rt::BoolErr: {
            const uint16_t row = in.u16(), col = in.u16(), xf = in.u16();
            const uint8_t value = in.u8();
            const bool isError = in.u8() != 0;
            collector.add(row, col, xf, isError ? book::CellKind::Error : book::CellKind::Boolean, value);
            break;
        }
        case rt::Formula: {
            const uint16_t row = in.u16(), col = in.u16(), xf = in.u16();
            const auto result = in.bytes(8);
            if (result[6] == 0xFF && result[7] == 0xFF) {
                switch (result[0]) {
                case 0: // text in the next STRING record
                    if (collector.add(row, col, xf, book::CellKind::Empty, 0,
                                      book::detail::StoredCell::kFormula)) {
                        if (collector.lastKept())
                            pendingString = std::ptrdiff_t(cells.size()) - 1;
                        else
                            pendingPlace = std::pair<int, int>(row, col);
                    }
                    break;
                case 1:
                    collector.add(row, col, xf, book::CellKind::Boolean, result[2] != 0,
                                  book::detail::StoredCell::kFormula);
                    break;
                case 2:
                    collector.add(row, col, xf, book::CellKind::Error, result[2],
                                  book::detail::StoredCell::kFormula);
                    break;
                case 3:
                    sheet.strings_.emplace_back();
                    collector.add(row, col, xf, book::CellKind::Text, double(sheet.strings_.size() - 1),
                                  book::detail::StoredCell::kFormula | book::detail::StoredCell::kLocalText);
                    if (!collector.lastKept())
                        sheet.strings_.pop_back();
                    break;
                default:
                    collector.add(row, col, xf, book::CellKind::Empty, 0, book::detail::StoredCell::kFormula);
                    break;
                }
            } else {
                double value;
                std::memcpy(&value, result.data(), sizeof value);
                collector.add(row, col, xf, book::CellKind::Number, value,
                              book::detail::StoredCell::kFormula);
            }
            break;
        }
        case rt::ColInfo: {
            book::ColumnInfo c;
            c.firstCol = in.u16();
            c.lastCol = std::min<int>(in.u16(), 0xFF); // Excel writes 256 for "to the last column"
            c.width = in.u16();
            c.xf = in.u16();
            c.hidden = in.u16() & 0x0001;
            if (c.firstCol <= c.lastCol)
                sheet.columns_.push_back(c);
            break;
        }
        case rt::DefColWidth:
            sheet.defaultWidth_ = in.u16();
            break;
        case rt::StandardWidth:
            sheet.standardWidth_ = in.u16();
            break;
        case rt::Blank: {
            const uint16_t row = in.u16(), col = in.u16(), xf = in.u16();
            if (keeper.keepBlank(row, col))
                sheet.blanks_.push_back(
                    book::detail::storedCell(0, row, col, uint8_t(book::CellKind::Empty), xf));
            break;
        }
        case rt::MulBlank: {
            const uint16_t row = in.u16(), first = in.u16();
            if (r.body.size() < 6 || (r.body.size() - 6) % 2 != 0)
                in.fail(QStringLiteral("its length %1 does not fit whole cells").arg(r.body.size()));
            const size_t count = (r.body.size() - 6) / 2;
            if (size_t(first) + count > 0x10000)
                in.fail(QStringLiteral("its cells run past the last column"));
            for (size_t i = 0; i < count; ++i) {
                const uint16_t xf = in.u16();
                if (keeper.keepBlank(row, int(first + i)))
                    sheet.blanks_.push_back(
                        book::detail::storedCell(0, row, int(first + i), uint8_t(book::CellKind::Empty), xf));
            }
            break;
        }
        case rt::String: {
            if (pendingString < 0 && !pendingPlace)
                break;
            QString text;
            if (biff8) {
                std::vector<Record> fragments{r};
                while (cursor.nextIs(rt::Continue)) {
                    cursor.advance();
                    fragments.push_back(cursor.current());
                }
                ContinuedReader continued(std::move(fragments), where);
                text = continued.unicodeString16();
            } else {
                text = in.byteString(true, decoder_);
            }
            if (pendingPlace) {
                keeper.countText(pendingPlace->first, pendingPlace->second, text.size());
                pendingPlace.reset();
                break;
            }
            sheet.strings_.push_back(std::move(text));
            book::detail::StoredCell& cell = cells[size_t(pendingString)];
            cell.kind = uint8_t(book::CellKind::Text) | book::detail::StoredCell::kFormula |
                        book::detail::StoredCell::kLocalText;
            cell.value = double(sheet.strings_.size() - 1);
            pendingString = -1;
            break;
        }
        default:
            break;
        }
    }

    if (!collector.sorted()) {
        std::stable_sort(cells.begin(), cells.end(),
                         [](const book::detail::StoredCell& a, const book::detail::StoredCell& b) {
                             return a.row != b.row ? a.row < b.row : a.col < b.col;
                         });
        // A position written twice keeps its last value, as Excel does.
        auto out = cells.begin();
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            if (out != cells.begin() && std::prev(out)->row == it->row && std::prev(out)->col == it->col)
                *std::prev(out) = *it;
            else
                *out++ = *it;
        }
        cells.erase(out, cells.end());
    }
    std::stable_sort(sheet.blanks_.begin(), sheet.blanks_.end(),
                     [](const book::detail::StoredCell& a, const book::detail::StoredCell& b) {
                         return a.row != b.row ? a.row < b.row : a.col < b.col;
                     });
    keeper.finish();
    if (keeper.all() && !cells.empty()) {
        sheet.rowCount_ = int(cells.back().row) + 1;
        uint16_t maxCol = 0;
        for (const book::detail::StoredCell& c : cells)
            maxCol = std::max(maxCol, c.col);
        sheet.colCount_ = maxCol + 1;
    }
    if (sheet.rowCount_ > 0) {
        sheet.rowStarts_.assign(size_t(sheet.rowCount_) + 1, 0);
        size_t i = 0;
        for (int row = 0; row <= sheet.rowCount_; ++row) {
            while (i < cells.size() && cells[i].row < row)
                ++i;
            sheet.rowStarts_[size_t(row)] = uint32_t(i);
        }
    }
    return sheet;
}

} // namespace xls::detail
