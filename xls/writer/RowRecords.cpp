#include "xls/writer/RowRecords.h"

#include "xls/RecordTypes.h"
#include "xls/writer/ByteBuffer.h"

#include <optional>

namespace xls::writer {
namespace {

// Records holding rows this writer does not renumber, with what a user calls them.
const char* unsupported(uint16_t t) {
    switch (t) {
    case rt::SxView:
        return "a pivot table";
    case rt::DConRef:
    case rt::DConName:
    case rt::DConBin:
        return "a data consolidation";
    case rt::Scenario:
        return "a scenario";
    case rt::LRng:
        return "label ranges";
    case rt::Feature11:
    case rt::Feature12:
        return "the shared features of a table";
    case rt::List12:
        return "a table (list)";
    case rt::Cf12:
    case rt::CfEx:
        return "a conditional format of the newer kind (Excel 2007)";
    default:
        return nullptr;
    }
}

class Renumberer {
public:
    Renumberer(const SheetSource& s, const FormulaShifter& shift, StreamPieces& out,
               const std::vector<book::Area>* ranges)
        : s_(s)
        , shift_(shift)
        , map_(shift.rows(s.index))
        , out_(out)
        , data_(reinterpret_cast<const uint8_t*>(s.stream->bytes().constData()))
        , ranges_(ranges) {}

    void copy(uint32_t from, uint32_t to) {
        int depth = 0; // inside an embedded chart's substream
        for (uint32_t pos = from; pos < to;) {
            const Record r = s_.stream->at(pos);
            if (r.type == rt::Bof || r.type == rt::Bof2 || r.type == rt::Bof3 || r.type == rt::Bof4)
                ++depth;
            std::vector<uint8_t> bytes(data_ + pos, data_ + r.end());
            const Outcome o = renumber(r.type, bytes);
            // A DVAL is kept in a buffer of its own: its count drops with each validation that goes. So are
            // the sheet's drawing records, whose anchors are renumbered once all of them are in.
            const bool drawing = r.type == rt::MsoDrawing && depth == 0 && map_.active();
            if (o == Outcome::Keep && !(r.type == rt::DVal && map_.active()) && !drawing)
                out_.reference(data_ + pos, r.end() - pos);
            else if (o != Outcome::Drop) {
                const size_t size = bytes.size();
                uint8_t* kept = out_.own(std::move(bytes));
                if (r.type == rt::DVal)
                    dval_ = kept;
                if (drawing)
                    drawings_.push_back({kept + 4, size - 4});
            }
            if (r.type == rt::Eof && depth > 0)
                --depth;
            pos = r.end();
        }
        renumberAnchors();
    }

private:
    enum class Outcome { Keep, Replace, Drop };

    // Shapes (note boxes, pictures, charts) are anchored to rows in OfficeArt records spread over the sheet's
    // MSODRAWING records: a tree of containers whose client anchors (0xF010) name a top and a bottom row.
    // They move with their rows; a shape whose rows all go keeps one row. An anchor this walk cannot reach
    // is left where it was (its shape only shows in the old place).
    void renumberAnchors() {
        std::vector<uint8_t> all; // the OfficeArt stream, patched here and copied back
        for (const auto& d : drawings_)
            all.insert(all.end(), d.data, d.data + d.size);
        for (size_t pos = 0; pos + 8 <= all.size();) {
            const uint8_t* h = all.data() + pos;
            const bool container = (get16(h) & 0x000F) == 0x000F;
            const size_t length = get32(h + 4);
            if (!container && get16(h + 2) == 0xF010 && length >= 18 && pos + 8 + 18 <= all.size()) {
                uint8_t* anchor = all.data() + pos + 8;
                if (ranges_)
                    confineShape(get16(anchor + 6), get16(anchor + 14));
                const int top = map_.first(get16(anchor + 6));
                const int bottom = std::max(top, map_.last(get16(anchor + 14)));
                set16(anchor + 6, uint16_t(std::min(top, 0xFFFF)));
                set16(anchor + 14, uint16_t(std::min(bottom, 0xFFFF)));
            }
            pos += 8 + (container ? 0 : length);
        }
        size_t at = 0;
        for (const auto& d : drawings_) {
            std::copy(all.begin() + long(at), all.begin() + long(at + d.size), d.data);
            at += d.size;
        }
    }

    QString where(const QString& what) const {
        return QStringLiteral("%1 on sheet \u201C%2\u201D").arg(what, s_.name);
    }

    void confine(int r1, int r2, int c1, int c2, const char* what) const {
        if (ranges_)
            book::checkNothingOutsideMoves(map_, *ranges_, {r1, c1, r2, c2}, s_.name,
                                           QString::fromLatin1(what));
    }

    // A shape (picture, chart, note box) floats over the rows: one that starts inside a range's rows goes
    // with them, as their heights do; one that starts below a range must not move.
    void confineShape(int top, int bottom) const {
        for (const book::Area& a : *ranges_)
            if (top > a.lastRow)
                book::checkNothingOutsideMoves(map_, {a}, {top, 0, bottom, 0xFF}, s_.name,
                                               QStringLiteral("the picture, chart or shape at row"),
                                               QString::number(top + 1));
    }

    // A range of rows [r1, r2] renumbered; false when none of its rows is left.
    bool range(uint8_t* rowFirst, uint8_t* rowLast) const {
        const int r1 = get16(rowFirst), r2 = get16(rowLast);
        if (r1 == 0 && r2 == 0xFFFF)
            return true;
        const int n1 = map_.first(r1), n2 = map_.last(std::min(r2, 0xFFFF));
        if (n1 > n2)
            return false;
        set16(rowFirst, uint16_t(n1));
        set16(rowLast, uint16_t(n2));
        return true;
    }

    // A list of count + 8-byte ranges (rows first) at `at`, the ranges `gap` bytes after the count; returns
    // the new count, ranges packed.
    size_t rangeList(std::vector<uint8_t>& bytes, size_t at, size_t rowOffset2, bool dropSingleCells,
                     const char* what, size_t gap = 0) {
        const size_t count = get16(bytes.data() + at);
        const size_t countAt = at;
        at += gap;
        size_t kept = 0;
        for (size_t i = 0; i < count && at + 2 + 8 * (i + 1) <= bytes.size(); ++i) {
            uint8_t* item = bytes.data() + at + 2 + 8 * i;
            confine(get16(item), get16(item + rowOffset2), get16(item + 4), get16(item + 6), what);
            if (!range(item, item + rowOffset2))
                continue;
            if (dropSingleCells && get16(item) == get16(item + 2) && get16(item + 4) == get16(item + 6))
                continue;
            std::copy(item, item + 8, bytes.data() + at + 2 + 8 * kept);
            ++kept;
        }
        const size_t end = at + 2 + 8 * count;
        bytes.erase(bytes.begin() + long(at + 2 + 8 * kept),
                    bytes.begin() + long(std::min(end, bytes.size())));
        set16(bytes.data() + countAt, uint16_t(kept));
        return kept;
    }

    void setLength(std::vector<uint8_t>& bytes) const {
        if (bytes.size() - 4 > kMaxRecordData)
            throw book::UnsafeEdit(where(QStringLiteral("a record")) +
                                   QStringLiteral(" would outgrow its size"));
        set16(bytes.data() + 2, uint16_t(bytes.size() - 4));
    }

    bool formula(std::vector<uint8_t>& bytes, size_t at, size_t cce, FormulaKind kind,
                 const QString& what) const {
        if (at + cce > bytes.size())
            return false;
        return shift_.renumber(std::span<uint8_t>(bytes.data() + at, cce), kind, s_.index, where(what));
    }

    Outcome renumber(uint16_t t, std::vector<uint8_t>& bytes) {
        const size_t size = bytes.size() - 4;
        uint8_t* body = bytes.data() + 4;
        if (t == rt::Ai) { // chart series: id, type, flags, format, then the formula
            if (size < 8)
                return Outcome::Keep;
            return formula(bytes, 4 + 8, get16(body + 6), FormulaKind::Chart,
                           QStringLiteral("a chart series"))
                       ? Outcome::Replace
                       : Outcome::Keep;
        }
        if (!map_.active())
            return Outcome::Keep;
        if (const char* what = unsupported(t))
            throw book::UnsafeEdit(
                QStringLiteral("sheet \u201C%1\u201D holds %2, whose rows cannot be renumbered")
                    .arg(s_.name, QString::fromLatin1(what)));
        const std::vector<uint8_t> before = bytes;
        switch (t) {
        case rt::MergedCells:
            if (size < 2)
                return Outcome::Keep;
            if (rangeList(bytes, 4, 2, true, "the merged area") == 0)
                return Outcome::Drop;
            setLength(bytes);
            break;
        case rt::Note: {
            if (size < 4)
                return Outcome::Keep;
            confine(get16(body), get16(body), get16(body + 2), get16(body + 2), "the note of");
            const int now = map_.row(get16(body));
            if (now < 0)
                throw book::UnsafeEdit(
                    QStringLiteral("row %1 of sheet \u201C%2\u201D holds a note (cell %3); delete the "
                                   "note first")
                        .arg(get16(body) + 1)
                        .arg(s_.name, cellName(get16(body), get16(body + 2))));
            set16(body, uint16_t(now));
            break;
        }
        case rt::HLink:
            dropTooltip_ = false;
            if (size >= 8)
                confine(get16(body), get16(body + 2), get16(body + 4), get16(body + 6), "the hyperlink of");
            if (size >= 8 && !range(body, body + 2)) {
                dropTooltip_ = true;
                return Outcome::Drop;
            }
            break;
        case rt::HLinkTooltip:
            if (dropTooltip_)
                return Outcome::Drop;
            if (size >= 10 && !range(body + 2, body + 4))
                return Outcome::Drop;
            break;
        case rt::CondFmt: {
            if (size < 14)
                return Outcome::Keep;
            const uint16_t formats = get16(body);
            if (rangeList(bytes, 4 + 12, 2, false, "the conditional format of") == 0) {
                cfToDrop_ = formats;
                return Outcome::Drop;
            }
            body = bytes.data() + 4;
            // The bounding range of what is left.
            int r1 = 0xFFFF, r2 = 0, c1 = 0xFFFF, c2 = 0;
            for (size_t i = 0, n = get16(body + 12); i < n; ++i) {
                const uint8_t* item = body + 14 + 8 * i;
                r1 = std::min<int>(r1, get16(item));
                r2 = std::max<int>(r2, get16(item + 2));
                c1 = std::min<int>(c1, get16(item + 4));
                c2 = std::max<int>(c2, get16(item + 6));
            }
            set16(body + 4, uint16_t(r1));
            set16(body + 6, uint16_t(r2));
            set16(body + 8, uint16_t(c1));
            set16(body + 10, uint16_t(c2));
            setLength(bytes);
            break;
        }
        case rt::Cf: {
            if (cfToDrop_ > 0) {
                --cfToDrop_;
                return Outcome::Drop;
            }
            if (size < 6)
                return Outcome::Keep;
            const size_t cce1 = get16(body + 2), cce2 = get16(body + 4);
            if (cce1 + cce2 > size - 6)
                return Outcome::Keep;
            const size_t at = bytes.size() - cce1 - cce2;
            formula(bytes, at, cce1, FormulaKind::Relative, QStringLiteral("a conditional format"));
            formula(bytes, at + cce1, cce2, FormulaKind::Relative, QStringLiteral("a conditional format"));
            break;
        }
        case rt::Dv:
            if (!validation(bytes)) {
                if (dval_ && get32(dval_ + 4 + 14) > 0)
                    set32(dval_ + 4 + 14, get32(dval_ + 4 + 14) - 1);
                return Outcome::Drop;
            }
            break;
        case rt::Feat: // header, feature type, reserved, count, data size, reserved, then the ranges
            if (size < 25)
                return Outcome::Keep;
            if (rangeList(bytes, 4 + 19, 2, false, "the sheet feature (such as ignored errors) on", 6) == 0)
                return Outcome::Drop;
            setLength(bytes);
            break;
        case rt::HorizontalPageBreaks: {
            if (size < 2)
                return Outcome::Keep;
            const size_t count = std::min<size_t>(get16(body), (size - 2) / 6);
            for (size_t i = 0; i < count; ++i) {
                uint8_t* item = body + 2 + 6 * i;
                confine(get16(item), get16(item), get16(item + 2), get16(item + 4), "the page break above");
                set16(item, uint16_t(std::min(map_.first(get16(item)), 0xFFFF)));
            }
            break;
        }
        default:
            return Outcome::Keep;
        }
        return bytes == before ? Outcome::Keep : Outcome::Replace;
    }

    // DV: flags, four texts, two formulas, then the ranges it applies to. False when no range is left.
    bool validation(std::vector<uint8_t>& bytes) {
        size_t at = 4 + 4;
        for (int i = 0; i < 4; ++i) {
            if (at + 3 > bytes.size())
                return true;
            const size_t chars = get16(bytes.data() + at);
            at += 3 + chars * ((bytes[at + 2] & 0x01) ? 2 : 1);
        }
        for (int i = 0; i < 2; ++i) {
            if (at + 4 > bytes.size())
                return true;
            const size_t cce = get16(bytes.data() + at);
            formula(bytes, at + 4, cce, FormulaKind::Relative, QStringLiteral("a validation"));
            at += 4 + cce;
        }
        if (at + 2 > bytes.size())
            return true;
        if (rangeList(bytes, at, 2, false, "the validation of") == 0)
            return false;
        setLength(bytes);
        return true;
    }

    const SheetSource& s_;
    const FormulaShifter& shift_;
    const book::RowMap& map_;
    StreamPieces& out_;
    const uint8_t* data_;
    uint8_t* dval_ = nullptr;
    struct Drawing {
        uint8_t* data;
        size_t size;
    };
    std::vector<Drawing> drawings_;
    bool dropTooltip_ = false;
    size_t cfToDrop_ = 0;
    const std::vector<book::Area>* ranges_;
};

} // namespace

void copyRenumbered(const SheetSource& s, uint32_t from, uint32_t to, const FormulaShifter& shift,
                    StreamPieces& out, const std::vector<book::Area>* deletionRanges) {
    if (!shift.active()) {
        out.reference(reinterpret_cast<const uint8_t*>(s.stream->bytes().constData()) + from, to - from);
        return;
    }
    Renumberer(s, shift, out, deletionRanges && !deletionRanges->empty() ? deletionRanges : nullptr)
        .copy(from, to);
}

} // namespace xls::writer
