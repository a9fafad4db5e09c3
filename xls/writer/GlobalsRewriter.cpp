/*
 * Maps the workbook globals in one pass and writes them back with changes. scanGlobals notes
 * record offsets and works out which EXTERNSHEET entries mean this workbook; renumberNames uses
 * the offsets to build new NAME records, keyed the way GlobalsChanges::replaced expects.
 * rewriteGlobals walks the records again and puts out each one as it was, replaced or patched.
 * Offsets hold only for the stream that was scanned, so all three functions need the same one.
 * Sheet positions are still open at that point, which is why pointers into the BOUNDSHEET copies
 * are returned.
 */
#include "xls/writer/GlobalsRewriter.h"

#include "book/Error.h"
#include "xls/RecordTypes.h"
#include "xls/writer/ByteBuffer.h"
#include "xls/writer/RecordViews.h"

namespace xls::writer {

GlobalsLayout scanGlobals(const RecordStream& stream) {
    GlobalsLayout layout;
    std::vector<bool> selfBooks; // SUPBOOK i is this workbook
    std::vector<uint8_t> externSheet;
    for (uint32_t pos = stream.at(0).end(); pos < stream.size();) {
        const Record r = stream.at(pos);
        switch (r.type) {
        case rt::SupBook:
            // Each SUPBOOK adds an entry, those of other workbooks too, because EXTERNSHEET names
            // them by position.
            selfBooks.push_back(r.body.size() == 4 && r.body[2] == 0x01 && r.body[3] == 0x04);
            break;
        case rt::ExternSheet: {
            externSheet.assign(r.body.begin(), r.body.end());
            // A 6-byte entry may be split between two records, so the bodies are joined before any
            // entry is decoded. The outer loop then meets the same CONTINUE records and ignores
            // them.
            for (uint32_t next = r.end(); next < stream.size() && stream.at(next).type == rt::Continue;
                 next = stream.at(next).end())
                externSheet.insert(externSheet.end(), stream.at(next).body.begin(),
                                   stream.at(next).body.end());
            break;
        }
        case rt::Name:
            layout.names.push_back(pos);
            break;
        case rt::BoundSheet:
            layout.boundSheets.push_back(pos);
            break;
        case rt::Xf: {
            const records::Xf xf(r.body.data());
            // A short body still gets an entry: XFs are named by position, and a gap would shift
            // all later ones.
            layout.xfs.push_back(
                {pos, r.body.size() >= 4 ? xf.format() : uint16_t(0), r.body.size() >= 6 && xf.style()});
            break;
        }
        case rt::Sst:
            layout.sst = pos;
            break;
        case rt::ExtSst:
            layout.extSst = pos;
            break;
        default:
            break;
        }
        pos = r.end();
        if (r.type == rt::Eof) {
            layout.end = pos;
            // Decoded only at the EOF, when all SUPBOOK records have been seen.
            const records::ExternSheet refs(externSheet.data());
            const size_t count = externSheet.size() >= refs.kSize ? refs.count() : 0;
            // A count larger than the data is cut to the whole entries: with 14 bytes and a count
            // of 3, end(1) = 14 fits and end(2) = 20 does not.
            for (size_t i = 0; i < count && refs.end(i) <= externSheet.size(); ++i) {
                const uint16_t book = refs.book(i);
                layout.externSheets.push_back(
                    {book < selfBooks.size() && selfBooks[book], refs.firstSheet(i), refs.lastSheet(i)});
            }
            return layout;
        }
    }
    throw book::Corrupt(stream.path(),
                        QStringLiteral("The workbook \u201C%1\u201D is damaged: its globals have no EOF "
                                       "record.")
                            .arg(stream.path()));
}

std::map<uint32_t, std::vector<uint8_t>> renumberNames(const RecordStream& stream,
                                                       const GlobalsLayout& layout,
                                                       const FormulaShifter& shift,
                                                       const std::vector<QString>& names) {
    std::map<uint32_t, std::vector<uint8_t>> renamed;
    if (!shift.active())
        return renamed;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(stream.bytes().constData());
    for (uint32_t offset : layout.names) {
        const Record r = stream.at(offset);
        // Flags, key, name length, formula size, reserved, sheet, four text lengths, then the name and
        // formula.
        const records::Name name(r.body.data());
        if (r.body.size() < name.kSize)
            continue;
        const size_t cce = name.formulaSize();
        const size_t at = name.formulaAt();
        // `offset` is a reference into layout.names, so its address gives the index; a loop by
        // value would break this.
        const size_t i = size_t(&offset - layout.names.data());
        const QString where =
            QStringLiteral("the defined name \u201C%1\u201D").arg(i < names.size() ? names[i] : QString());
        // A formula that continues in the next record is refused; without a CONTINUE the record is
        // left as it is.
        if (at + cce > r.body.size()) {
            if (stream.at(r.end()).type == rt::Continue)
                throw book::UnsafeEdit(
                    where + QStringLiteral(" is stored across several records and cannot be renumbered"));
            continue;
        }
        std::vector<uint8_t> copy(data + offset, data + r.end());
        // A name of 5 one-byte characters puts the tokens at 4 + 15 + 5 = 24 in the copy, header
        // included.
        if (shift.renumber(std::span<uint8_t>(copy.data() + 4 + at, cce), FormulaKind::Name, -1, where))
            renamed.emplace(offset, std::move(copy));
    }
    return renamed;
}

std::vector<uint8_t*> rewriteGlobals(const RecordStream& stream, const GlobalsLayout& layout,
                                     const GlobalsChanges& changes, StreamPieces& out) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(stream.bytes().constData());
    std::vector<uint8_t*> positions;
    const std::optional<uint32_t> lastXf =
        layout.xfs.empty() ? std::nullopt : std::optional<uint32_t>(layout.xfs.back().offset);
    std::optional<int64_t> sstDelta; // how far an unchanged SST moved
    bool sstWritten = false;
    for (uint32_t pos = 0; pos < layout.end;) {
        const Record r = stream.at(pos);
        // Tested before the record types, so a replaced record gets no other treatment. A
        // BOUNDSHEET among them would add nothing to `positions`, which would then no longer match
        // the sheet order.
        if (const auto it = changes.replaced.find(pos); it != changes.replaced.end()) {
            out.own(it->second);
        } else if (r.type == rt::BoundSheet) {
            uint8_t* copy = out.own(std::vector<uint8_t>(data + pos, data + r.end()));
            positions.push_back(r.body.size() >= records::BoundSheet<uint8_t>::kSize ? copy + records::kHeader
                                                                                       : nullptr);
        } else if (r.type == rt::Sst && changes.strings) {
            // encode is given the stream position where the table will begin, so all that precedes
            // it must already be in `out`.
            const auto encoded = changes.strings->encode(uint32_t(out.size()));
            out.own(encoded);
            sstWritten = true;
            uint32_t next = r.end();
            // The old table's CONTINUE records go with it; left in, they would be read as part of
            // the new one.
            while (next < layout.end && stream.at(next).type == rt::Continue)
                next = stream.at(next).end();
            pos = next;
            continue;
        } else if (r.type == rt::ExtSst && (changes.strings || sstDelta)) {
            // With a new string table the old EXTSST is dropped, since its positions point into
            // the old SST.
            if (!changes.strings) {
                // Bucket positions are stream offsets: they move with the SST.
                uint8_t* copy = out.own(std::vector<uint8_t>(data + pos, data + r.end()));
                const records::ExtSst buckets(copy + records::kHeader);
                // With 24 bytes added ahead of the SST, position 5000 becomes 5024.
                for (size_t i = 0; i < buckets.bucketCount(r.body.size()); ++i)
                    buckets.setStreamPos(i, uint32_t(int64_t(buckets.streamPos(i)) + *sstDelta));
            }
        } else if (r.type == rt::Eof && changes.strings && !sstWritten) {
            // Globals without an SST get the new one here, the last place still inside the
            // substream.
            out.own(changes.strings->encode(uint32_t(out.size())));
            out.reference(data + pos, r.end() - pos);
        } else {
            // The delta stays unset if the SST has not moved, and the EXTSST then passes through
            // unchanged. This relies on the SST coming first.
            if (r.type == rt::Sst && int64_t(out.size()) != int64_t(pos))
                sstDelta = int64_t(out.size()) - int64_t(pos);
            out.reference(data + pos, r.end() - pos);
        }
        // Placed after the branches so that it also runs when the last XF was itself replaced.
        // Appending keeps existing XF numbers valid: after 21 records, 0 to 20, the first new one
        // is 21.
        if (lastXf && pos == *lastXf)
            for (const auto& xf : changes.newXfs)
                out.own(xf);
        pos = r.end();
    }
    return positions;
}

} // namespace xls::writer
