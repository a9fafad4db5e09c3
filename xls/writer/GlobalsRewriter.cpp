#include "xls/writer/GlobalsRewriter.h"

#include "xls/Error.h"
#include "xls/RecordTypes.h"
#include "xls/writer/ByteBuffer.h"

namespace xls::writer {

GlobalsLayout scanGlobals(const RecordStream& stream) {
    GlobalsLayout layout;
    for (uint32_t pos = stream.at(0).end(); pos < stream.size();) {
        const Record r = stream.at(pos);
        switch (r.type) {
        case rt::BoundSheet:
            layout.boundSheets.push_back(pos);
            break;
        case rt::Xf:
            layout.xfs.push_back({pos, r.body.size() >= 4 ? get16(r.body.data() + 2) : uint16_t(0),
                                  r.body.size() >= 6 && (get16(r.body.data() + 4) & 0x0004) != 0});
            break;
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
            return layout;
        }
    }
    throw Corrupt(stream.path(), QStringLiteral("The workbook \u201C%1\u201D is damaged: its globals have no EOF "
                                                "record.")
                                     .arg(stream.path()));
}

std::vector<uint8_t*> rewriteGlobals(const RecordStream& stream, const GlobalsLayout& layout,
                                     const GlobalsChanges& changes, StreamPieces& out) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(stream.bytes().constData());
    std::vector<uint8_t*> positions;
    const std::optional<uint32_t> lastXf = layout.xfs.empty() ? std::nullopt
                                                              : std::optional<uint32_t>(layout.xfs.back().offset);
    std::optional<int64_t> sstDelta; // how far an unchanged SST moved
    bool sstWritten = false;
    for (uint32_t pos = 0; pos < layout.end;) {
        const Record r = stream.at(pos);
        if (r.type == rt::BoundSheet) {
            uint8_t* copy = out.own(std::vector<uint8_t>(data + pos, data + r.end()));
            positions.push_back(r.body.size() >= 4 ? copy + 4 : nullptr);
        } else if (r.type == rt::Sst && changes.strings) {
            const auto encoded = changes.strings->encode(uint32_t(out.size()));
            out.own(encoded);
            sstWritten = true;
            uint32_t next = r.end();
            while (next < layout.end && stream.at(next).type == rt::Continue)
                next = stream.at(next).end();
            pos = next;
            continue;
        } else if (r.type == rt::ExtSst && (changes.strings || sstDelta)) {
            if (!changes.strings) {
                // Bucket positions are stream offsets: they move with the SST.
                uint8_t* copy = out.own(std::vector<uint8_t>(data + pos, data + r.end()));
                for (size_t at = 4 + 2; at + 8 <= r.body.size() + 4; at += 8)
                    set32(copy + at, uint32_t(int64_t(get32(copy + at)) + *sstDelta));
            }
        } else if (r.type == rt::Eof && changes.strings && !sstWritten) {
            out.own(changes.strings->encode(uint32_t(out.size())));
            out.reference(data + pos, r.end() - pos);
        } else {
            if (r.type == rt::Sst && int64_t(out.size()) != int64_t(pos))
                sstDelta = int64_t(out.size()) - int64_t(pos);
            out.reference(data + pos, r.end() - pos);
        }
        if (lastXf && pos == *lastXf)
            for (const auto& xf : changes.newXfs)
                out.own(xf);
        pos = r.end();
    }
    return positions;
}

} // namespace xls::writer
