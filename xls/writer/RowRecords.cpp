/*
 * Copies a stretch of a sheet's records to the output and changes the row numbers in them to fit
 * deleted rows. When the shift does nothing the stretch goes through in one piece; otherwise a
 * Renumberer walks it in stream order, lets renumber() edit a private copy of each record, and
 * then references the original, hands over the copy or leaves the record out. Some decisions reach
 * across records: a dropped hyperlink or conditional format takes records behind it along, a
 * dropped validation lowers a count already put out, and drawing anchors wait for the end of the
 * walk. Records that depend on each other must therefore come in one call.
 */
#include "xls/writer/RowRecords.h"

#include "xls/RecordTypes.h"
#include "xls/writer/ByteBuffer.h"
#include "xls/writer/RecordViews.h"

#include <optional>

namespace xls::writer {
namespace {

using records::kHeader;

// Records holding rows this writer does not renumber, with what a user calls them.
const char* unsupported(uint16_t t) {
    // The text lands in "holds %2, whose rows cannot be renumbered", so it has to be a noun
    // phrase. Null lets the record go on to the switch in renumber().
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

// Serves a single copy() call: the DVAL pointer, the collected drawings and the drop state carry
// over from record to record, and copy() does not reset them. The source, the shift and its row
// map are held by reference and must outlive the object.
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

    // `from` has to be the start of a record, since the walk steps from one record end to the
    // next. A record that starts before `to` is handled whole.
    void copy(uint32_t from, uint32_t to) {
        int depth = 0; // inside an embedded chart's substream
        for (uint32_t pos = from; pos < to;) {
            const Record r = s_.stream->at(pos);
            // Depth starts at 0, so any BOF met in the range counts as the start of a nested
            // substream. Drawing records in there are not collected for renumberAnchors(), while
            // renumber() still sees every record at any depth.
            if (r.type == rt::Bof || r.type == rt::Bof2 || r.type == rt::Bof3 || r.type == rt::Bof4)
                ++depth;
            // The copy includes the record header, which is why offsets into `bytes` add kHeader
            // and offsets into the body do not.
            std::vector<uint8_t> bytes(data_ + pos, data_ + r.end());
            const Outcome o = renumber(r.type, bytes);
            // A DVAL is kept in a buffer of its own: its count drops with each validation that goes. So are
            // the sheet's drawing records, whose anchors are renumbered once all of them are in.
            const bool drawing = r.type == rt::MsoDrawing && depth == 0 && map_.active();
            // Even an unchanged DVAL or drawing record takes the second branch, because it is
            // patched after it has been put out and the source bytes are read-only.
            if (o == Outcome::Keep && !(r.type == rt::DVal && map_.active()) && !drawing)
                out_.reference(data_ + pos, r.end() - pos);
            else if (o != Outcome::Drop) {
                // Taken before the move, which leaves `bytes` without its contents. The pointer
                // own() returns is written through later, so that buffer must stay in place until
                // copy() is done.
                const size_t size = bytes.size();
                uint8_t* kept = out_.own(std::move(bytes));
                if (r.type == rt::DVal) // a DVAL too short for its count has none to lower
                    dval_ = size - kHeader >= records::DVal<uint8_t>::kSize ? kept + kHeader : nullptr;
                if (drawing)
                    drawings_.push_back({kept + kHeader, size - kHeader});
            }
            if (r.type == rt::Eof && depth > 0)
                --depth;
            pos = r.end();
        }
        // Has to wait for the last record: an OfficeArt record may begin in one MSODRAWING and end
        // in the next.
        renumberAnchors();
    }

private:
    // Keep promises that the copy still equals the source, since copy() then references the source
    // bytes and any edit in the copy would be lost.
    enum class Outcome { Keep, Replace, Drop };

    // Shapes (note boxes, pictures, charts) are anchored to rows in OfficeArt records spread over the sheet's
    // MSODRAWING records: a tree of containers whose client anchors (0xF010) name a top and a bottom row.
    // They move with their rows; a shape whose rows all go keeps one row. An anchor this walk cannot reach
    // is left where it was (its shape only shows in the old place).
    void renumberAnchors() {
        std::vector<uint8_t> all; // the OfficeArt stream, patched here and copied back
        for (const auto& d : drawings_)
            all.insert(all.end(), d.data, d.data + d.size);
        using Header = records::ArtHeader<uint8_t>;
        using Anchor = records::ClientAnchor<uint8_t>;
        for (size_t pos = 0; pos + Header::kSize <= all.size();) {
            const Header h(all.data() + pos);
            const size_t length = h.size();
            // The length comes from the file, so an anchor is read only if both its stated length
            // and the bytes really left can hold one.
            if (!h.container() && h.type() == Header::kClientAnchor && length >= Anchor::kSize &&
                pos + Header::kSize + Anchor::kSize <= all.size()) {
                const Anchor anchor(all.data() + pos + Header::kSize);
                if (ranges_)
                    confineShape(anchor.topRow(), anchor.bottomRow());
                const int top = map_.first(anchor.topRow());
                // If first() gives 7 for the top row and last() gives 6 for the bottom one, the
                // bottom becomes 7 and the shape keeps a single row.
                const int bottom = std::max(top, map_.last(anchor.bottomRow()));
                anchor.setRows(uint16_t(std::min(top, 0xFFFF)), uint16_t(std::min(bottom, 0xFFFF)));
            }
            // For a container only the header is skipped, so that the walk goes on with its
            // children; stepping over its length would miss every anchor inside. Other records are
            // skipped whole.
            pos += Header::kSize + (h.container() ? 0 : length);
        }
        // The patches never change a length, so cutting `all` at the same sizes puts each piece
        // back into the buffer it came from.
        size_t at = 0;
        for (const auto& d : drawings_) {
            std::copy(all.begin() + long(at), all.begin() + long(at + d.size), d.data);
            at += d.size;
        }
    }

    QString where(const QString& what) const {
        return QStringLiteral("%1 on sheet \u201C%2\u201D").arg(what, s_.name);
    }

    // Takes the rows as they were before renumbering, so it has to run before the record is
    // edited. Without deletion ranges it checks nothing. `what` names the item for the error
    // message.
    void confine(int r1, int r2, int c1, int c2, const char* what) const {
        if (ranges_)
            book::checkNothingOutsideMoves(map_, *ranges_, {r1, c1, r2, c2}, s_.name,
                                           QString::fromLatin1(what));
    }

    // A shape (picture, chart, note box) floats over the rows: one that starts inside a range's rows goes
    // with them, as their heights do; one that starts below a range must not move.
    void confineShape(int top, int bottom) const {
        // Each range is checked by itself: with a range ending at row 12, a shape with its top at
        // row 13 is checked and one at row 12 is not. The columns 0 to 0xFF span the full width of
        // a sheet. Callers make sure that `ranges_` is set.
        for (const book::Area& a : *ranges_)
            if (top > a.lastRow)
                book::checkNothingOutsideMoves(map_, {a}, {top, 0, bottom, 0xFF}, s_.name,
                                               QStringLiteral("the picture, chart or shape at row"),
                                               QString::number(top + 1));
    }

    // The rows of a range renumbered; false when none of its rows is left.
    bool range(const records::Ref8<uint8_t>& ref) const {
        // Rows 0 to 0xFFFF mean whole columns, which stay whole columns whatever rows go.
        const int r1 = ref.rowFirst(), r2 = ref.rowLast();
        if (r1 == 0 && r2 == 0xFFFF)
            return true;
        // When none of the rows survives, the first new row comes out behind the last one. The
        // record is then left unedited and the caller decides what to drop.
        const int n1 = map_.first(r1), n2 = map_.last(std::min(r2, 0xFFFF));
        if (n1 > n2)
            return false;
        ref.setRows(uint16_t(n1), uint16_t(n2));
        return true;
    }

    // The ranges of `list`, a list in the body of the record `bytes`, renumbered and packed (those left
    // without rows taken out); returns how many are left.
    size_t rangeList(std::vector<uint8_t>& bytes, const records::RefList<uint8_t>& list, bool dropSingleCells,
                     const char* what) {
        const size_t count = list.count();
        size_t kept = 0;
        // The count comes from the file; the second condition stops at the last range that lies
        // wholly within the record.
        for (size_t i = 0; i < count && kHeader + list.offsetOf(i + 1) <= bytes.size(); ++i) {
            const records::Ref8 item = list.at(i);
            confine(item.rowFirst(), item.rowLast(), item.colFirst(), item.colLast(), what);
            if (!range(item))
                continue;
            // Tested after renumbering, so an area that shrinks to one cell goes as well: a merge
            // of rows 4 and 5 in one column is dropped when row 5 is deleted.
            if (dropSingleCells && item.singleCell())
                continue;
            // Packing in place works because `kept` never runs ahead of `i`, so no range is
            // overwritten before it has been read.
            std::copy(item.data(), item.data() + records::Ref8<uint8_t>::kSize, list.at(kept).data());
            ++kept;
        }
        list.setCount(uint16_t(kept));
        const size_t end = kHeader + list.offsetOf(count);
        // Cuts only the gap between the kept ranges and the old end of the list; whatever follows
        // the list moves up. With 5 ranges of which 3 stay, the bytes of two ranges go. The record
        // header still has the old length until the caller runs setLength().
        bytes.erase(bytes.begin() + long(kHeader + list.offsetOf(kept)),
                    bytes.begin() + long(std::min(end, bytes.size())));
        return kept;
    }

    // Must follow every rangeList() whose record is kept, or a reader would look for the next
    // record at the wrong place.
    void setLength(std::vector<uint8_t>& bytes) const {
        if (bytes.size() - kHeader > kMaxRecordData)
            throw book::UnsafeEdit(where(QStringLiteral("a record")) +
                                   QStringLiteral(" would outgrow its size"));
        records::Header(bytes.data()).setBodySize(uint16_t(bytes.size() - kHeader));
    }

    // `at` counts from the record header, `cce` is the size of the formula's tokens. A formula
    // that runs past the record is left alone and reported as unchanged.
    bool formula(std::vector<uint8_t>& bytes, size_t at, size_t cce, FormulaKind kind,
                 const QString& what) const {
        if (at + cce > bytes.size())
            return false;
        return shift_.renumber(std::span<uint8_t>(bytes.data() + at, cce), kind, s_.index, where(what));
    }

    // Edits `bytes` in place and says what copy() should do with it. Records too short for their
    // fixed part are kept as they are.
    Outcome renumber(uint16_t t, std::vector<uint8_t>& bytes) {
        const size_t size = bytes.size() - kHeader;
        uint8_t* body = bytes.data() + kHeader;
        // Comes before the test of this sheet's own row map, because a chart here can plot cells
        // of another sheet whose rows move.
        if (t == rt::Ai) {
            using Series = records::SeriesLink<uint8_t>;
            if (size < Series::kSize)
                return Outcome::Keep;
            return formula(bytes, kHeader + Series::kTokensAt, Series(body).tokenSize(), FormulaKind::Chart,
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
        // Kept for the comparison at the end, which spares each case from tracking whether it
        // changed anything.
        const std::vector<uint8_t> before = bytes;
        switch (t) {
        case rt::MergedCells:
            if (size < records::MergedCells<uint8_t>::kSize)
                return Outcome::Keep;
            if (rangeList(bytes, records::MergedCells(body).ranges(), true, "the merged area") == 0)
                return Outcome::Drop;
            setLength(bytes);
            break;
        case rt::Note: {
            const records::Note note(body);
            if (size < note.kSize)
                return Outcome::Keep;
            confine(note.row(), note.row(), note.col(), note.col(), "the note of");
            // A negative result means that the note's row is deleted. The delete is refused then,
            // and the note is not dropped silently.
            const int now = map_.row(note.row());
            if (now < 0)
                throw book::UnsafeEdit(
                    QStringLiteral("row %1 of sheet \u201C%2\u201D holds a note (cell %3); delete the "
                                   "note first")
                        .arg(note.row() + 1)
                        .arg(s_.name, cellName(note.row(), note.col())));
            note.setRow(uint16_t(now));
            break;
        }
        case rt::HLink: {
            // Reset for each hyperlink, so that a tooltip record shares the fate of the link
            // before it and not of an earlier one.
            dropTooltip_ = false;
            const records::Ref8 link = records::HLink(body).range();
            if (size >= records::HLink<uint8_t>::kSize)
                confine(link.rowFirst(), link.rowLast(), link.colFirst(), link.colLast(), "the hyperlink of");
            if (size >= records::HLink<uint8_t>::kSize && !range(link)) {
                dropTooltip_ = true;
                return Outcome::Drop;
            }
            break;
        }
        case rt::HLinkTooltip:
            if (dropTooltip_)
                return Outcome::Drop;
            if (size >= records::HLinkTooltip<uint8_t>::kSize && !range(records::HLinkTooltip(body).range()))
                return Outcome::Drop;
            break;
        case rt::CondFmt: {
            if (size < records::CondFmt<uint8_t>::kSize)
                return Outcome::Keep;
            const uint16_t formats = records::CondFmt(body).formatCount();
            if (rangeList(bytes, records::CondFmt(body).ranges(), false, "the conditional format of") == 0) {
                // The CF records that follow belong to this CONDFMT and carry no ranges of their
                // own, so the rt::Cf case counts them off. With 3 formats the next three CF
                // records go.
                cfToDrop_ = formats;
                return Outcome::Drop;
            }
            // The bounding range of what is left.
            const records::CondFmt condFmt(bytes.data() + kHeader);
            // Starts inverted, so the first range sets all four bounds. At least one range is left
            // here: rows 2 to 4 and 9 to 12 give 2 to 12.
            int r1 = 0xFFFF, r2 = 0, c1 = 0xFFFF, c2 = 0;
            for (size_t i = 0, n = condFmt.ranges().count(); i < n; ++i) {
                const records::Ref8 item = condFmt.ranges().at(i);
                r1 = std::min<int>(r1, item.rowFirst());
                r2 = std::max<int>(r2, item.rowLast());
                c1 = std::min<int>(c1, item.colFirst());
                c2 = std::max<int>(c2, item.colLast());
            }
            condFmt.setBounds(uint16_t(r1), uint16_t(r2), uint16_t(c1), uint16_t(c2));
            setLength(bytes);
            break;
        }
        case rt::Cf: {
            if (cfToDrop_ > 0) {
                --cfToDrop_;
                return Outcome::Drop;
            }
            const records::Cf cf(body);
            if (size < cf.kSize)
                return Outcome::Keep;
            const size_t cce1 = cf.formula1Size(), cce2 = cf.formula2Size();
            if (cce1 + cce2 > size - cf.kSize)
                return Outcome::Keep;
            // The two formulas are the last bytes of the record, so they are found from its end,
            // whatever formatting data lies before them. In a record of 60 bytes with sizes 7 and
            // 3 they start at 50 and 57.
            const size_t at = bytes.size() - cce1 - cce2;
            formula(bytes, at, cce1, FormulaKind::Relative, QStringLiteral("a conditional format"));
            formula(bytes, at + cce1, cce2, FormulaKind::Relative, QStringLiteral("a conditional format"));
            break;
        }
        case rt::Dv:
            if (!validation(bytes)) {
                // `dval_` points into the copy already handed to the output, so the count drops
                // there. Without a usable DVAL, or at a count of zero, nothing is lowered.
                if (const records::DVal dval(dval_); dval_ && dval.validationCount() > 0)
                    dval.setValidationCount(dval.validationCount() - 1);
                return Outcome::Drop;
            }
            break;
        case rt::Feat:
            if (size < records::Feat<uint8_t>::kSize)
                return Outcome::Keep;
            if (rangeList(bytes, records::Feat(body).ranges(), false,
                          "the sheet feature (such as ignored errors) on") == 0)
                return Outcome::Drop;
            setLength(bytes);
            break;
        case rt::HorizontalPageBreaks: {
            using Breaks = records::PageBreaks<uint8_t>;
            if (size < Breaks::kSize)
                return Outcome::Keep;
            const Breaks breaks(body);
            // A declared count of 10 in a record with room for 6 breaks gives 6, which keeps the
            // loop inside the body.
            const size_t count =
                std::min<size_t>(breaks.count(), (size - Breaks::kSize) / Breaks::kBreakSize);
            for (size_t i = 0; i < count; ++i) {
                confine(breaks.row(i), breaks.row(i), breaks.colFirst(i), breaks.colLast(i),
                        "the page break above");
                breaks.setRow(i, uint16_t(std::min(map_.first(breaks.row(i)), 0xFFFF)));
            }
            break;
        }
        default:
            return Outcome::Keep;
        }
        // An edit that ends in the same bytes counts as Keep, so the output references the source
        // again.
        return bytes == before ? Outcome::Keep : Outcome::Replace;
    }

    // DV: flags, four texts, two formulas, then the ranges it applies to. False when no range is left.
    bool validation(std::vector<uint8_t>& bytes) {
        const uint8_t* body = bytes.data() + kHeader;
        const size_t size = bytes.size() - kHeader;
        // The texts and formulas vary in length, so each has to be stepped over to find the next.
        // A record that breaks off on the way returns true and is kept.
        size_t at = records::Dv::kTextsAt; // in the body
        for (int i = 0; i < 4; ++i) { // XLUnicodeString: characters, flags (bit 0: two bytes each), text
            if (at + 3 > size)
                return true;
            const size_t chars = get16(body + at);
            // Five characters with bit 0 set take 3 + 5 * 2 = 13 bytes, without it 3 + 5 = 8.
            at += 3 + chars * ((body[at + 2] & 0x01) ? 2 : 1);
        }
        for (int i = 0; i < 2; ++i) {
            if (at + records::Dv::kFormulaHeader > size)
                return true;
            const size_t cce = get16(body + at);
            formula(bytes, kHeader + at + records::Dv::kFormulaHeader, cce, FormulaKind::Relative,
                    QStringLiteral("a validation"));
            at += records::Dv::kFormulaHeader + cce;
        }
        if (at + 2 > size)
            return true;
        // The list's count sits at `at`, the ranges themselves begin two bytes behind it.
        const records::RefList ranges(bytes.data() + kHeader, at, at + 2);
        if (rangeList(bytes, ranges, false, "the validation of") == 0)
            return false;
        setLength(bytes);
        return true;
    }

    const SheetSource& s_;
    const FormulaShifter& shift_;
    const book::RowMap& map_;
    StreamPieces& out_;
    const uint8_t* data_;
    uint8_t* dval_ = nullptr; // the body of the sheet's DVAL, in `out_`
    struct Drawing {
        uint8_t* data;
        size_t size;
    };
    std::vector<Drawing> drawings_;
    bool dropTooltip_ = false;
    // CF records still to be left out after a dropped CONDFMT.
    size_t cfToDrop_ = 0;
    const std::vector<book::Area>* ranges_;
};

} // namespace

void copyRenumbered(const SheetSource& s, uint32_t from, uint32_t to, const FormulaShifter& shift,
                    StreamPieces& out, const std::vector<book::Area>* deletionRanges) {
    if (!shift.active()) {
        // The shift touches no sheet at all, so the stretch needs no walk and stays one piece.
        out.reference(reinterpret_cast<const uint8_t*>(s.stream->bytes().constData()) + from, to - from);
        return;
    }
    // An empty list is treated like none. Passed on as it is, it would make every moving record
    // count as outside the ranges.
    Renumberer(s, shift, out, deletionRanges && !deletionRanges->empty() ? deletionRanges : nullptr)
        .copy(from, to);
}

} // namespace xls::writer
