/*
 * Reads a workbook's shared string table into memory, finds or adds strings by their text, and
 * writes the table back as records. Parsing joins the SST record with its CONTINUE records and
 * stores each string as one unbroken run of bytes in an arena, with an entry for its offset and
 * size. Encoding goes the other way and splits these runs at the record limit again. A string's
 * index is its place in the entries; strings are only ever added at the end, so indexes held by
 * cells stay valid. The lookup by text is built at its first use.
 */
#include "xls/writer/SharedStrings.h"

#include "book/Error.h"
#include "xls/RecordTypes.h"
#include "xls/writer/ByteBuffer.h"

#include <algorithm>

namespace xls::writer {
namespace {

constexpr uint8_t kHighByte = 0x01;
constexpr uint8_t kPhonetic = 0x04;
constexpr uint8_t kRich = 0x08;

// The SST body and its CONTINUE bodies read as one sequence, with BIFF8's rule that characters resuming in a
// CONTINUE record start with a fresh flags byte.
class Fragments {
public:
    // `offset` must be that of the SST record. The parts are views into the stream, which has to
    // outlive this object. The two counts at the start are taken off, so the first part begins
    // with the first string.
    Fragments(const RecordStream& stream, uint32_t offset)
        : stream_(stream) {
        Record sst = stream.at(offset);
        if (sst.body.size() < 8)
            fail(sst.offset, QStringLiteral("its SST record is shorter than its 8-byte header"));
        references = get32(sst.body.data());
        unique = get32(sst.body.data() + 4);
        parts_.push_back(sst.body.subspan(8));
        offsets_.push_back(sst.offset);
        for (uint32_t next = sst.end(); !stream.atEnd(next);) {
            Record r = stream.at(next);
            if (r.type != rt::Continue)
                break;
            parts_.push_back(r.body);
            offsets_.push_back(r.offset);
            next = r.end();
        }
    }
    uint32_t references = 0;
    uint32_t unique = 0;

    // Does more than test: it steps over used-up and empty parts. Only data that crosses a record
    // boundary without a flags byte may be read through it, which is why chars() moves to the next
    // part by itself.
    bool atEnd() {
        while (part_ < parts_.size() && pos_ >= parts_[part_].size()) {
            ++part_;
            pos_ = 0;
        }
        return part_ >= parts_.size();
    }
    uint8_t byte() {
        if (atEnd())
            fail(offsets_.back(), QStringLiteral("its shared string table breaks off in a string"));
        return parts_[part_][pos_++];
    }
    uint16_t u16() {
        // Read in a statement of its own, because C++ does not fix the order in which the operands
        // of | are evaluated. u32() does the same.
        const uint8_t lo = byte();
        return uint16_t(lo | (byte() << 8));
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | (uint32_t(u16()) << 16);
    }
    void bytes(size_t n, std::vector<uint8_t>& out) {
        while (n > 0) {
            if (atEnd())
                fail(offsets_.back(), QStringLiteral("its shared string table breaks off in a string"));
            const size_t take = std::min(n, parts_[part_].size() - pos_);
            out.insert(out.end(), parts_[part_].data() + pos_, parts_[part_].data() + pos_ + take);
            pos_ += take;
            n -= take;
        }
    }
    void chars(size_t count, bool high, std::vector<uint16_t>& out) {
        while (count > 0) {
            if (pos_ >= currentSize()) {
                // Characters go on in the next CONTINUE record behind a new flags byte.
                ++part_;
                pos_ = 0;
                if (part_ >= parts_.size() || parts_[part_].empty())
                    fail(offsets_.back(), QStringLiteral("its shared string table breaks off in a string"));
                // The width can change in the middle of a string: one-byte characters may go on as
                // two-byte ones, and the other way round.
                high = (parts_[part_][pos_++] & kHighByte) != 0;
                continue;
            }
            const size_t width = high ? 2 : 1;
            // With 5 bytes left and two-byte characters, 2 fit. The odd byte then gives a fit of 0
            // in the next round, which is reported as a split character.
            const size_t fit = std::min(count, (currentSize() - pos_) / width);
            if (fit == 0)
                fail(offsets_[part_], QStringLiteral("a string character is split across records"));
            const uint8_t* p = parts_[part_].data() + pos_;
            for (size_t i = 0; i < fit; ++i)
                out.push_back(high ? get16(p + 2 * i) : p[i]);
            pos_ += fit * width;
            count -= fit;
        }
    }

    [[noreturn]] void fail(uint32_t offset, const QString& what) const {
        throw book::Corrupt(stream_.path(),
                            QStringLiteral("The workbook \u201C%1\u201D is damaged: %2 (record at stream "
                                           "offset %3).")
                                .arg(stream_.path(), what, QString::number(offset)));
    }

private:
    size_t currentSize() const { return part_ < parts_.size() ? parts_[part_].size() : 0; }

    const RecordStream& stream_;
    std::vector<std::span<const uint8_t>> parts_;
    std::vector<uint32_t> offsets_;
    size_t part_ = 0;
    size_t pos_ = 0;
};

void appendChars(std::vector<uint8_t>& out, const std::vector<uint16_t>& chars, bool high) {
    for (uint16_t c : chars) {
        out.push_back(uint8_t(c));
        if (high)
            out.push_back(uint8_t(c >> 8));
    }
}

bool needsHighByte(const std::vector<uint16_t>& chars) {
    return std::any_of(chars.begin(), chars.end(), [](uint16_t c) { return c > 0xFF; });
}

} // namespace

// Each arena string is laid out as count, flags, optional run count, optional phonetic size,
// characters, runs, phonetic data. text() and encode() rely on this order.
SharedStrings SharedStrings::parse(const RecordStream& stream, uint32_t offset) {
    Fragments in(stream, offset);
    SharedStrings table;
    table.references_ = in.references;
    // The unique count comes from the file: cap what we reserve by the bytes there are (3 per string at
    // least).
    table.entries_.reserve(std::min<size_t>(in.unique, stream.size() / 3));
    std::vector<uint16_t> chars;
    std::vector<uint8_t> tail;
    while (!in.atEnd()) {
        // Strings past the declared count are kept when they parse; damage there is ignored, as readers do.
        const bool beyondCount = table.entries_.size() >= in.unique;
        uint16_t count = 0;
        uint8_t flags = 0;
        uint16_t runs = 0;
        try {
            count = in.u16();
            flags = in.byte();
            runs = (flags & kRich) ? in.u16() : 0;
            const uint32_t phonetic = (flags & kPhonetic) ? in.u32() : 0;
            chars.clear();
            in.chars(count, flags & kHighByte, chars);
            tail.clear();
            in.bytes(size_t(runs) * 4,
                     tail); // throws before a huge size could allocate: bounded by the stream
            in.bytes(phonetic, tail);
        } catch (const book::Corrupt&) {
            // The arena is written only after a string has been read in full, so stopping here
            // leaves no half entry behind.
            if (beyondCount)
                break;
            throw;
        }
        const uint32_t phonetic = uint32_t(tail.size() - size_t(runs) * 4);

        // The width is chosen anew from the characters, since the parts of one string may have
        // differed in it. Two-byte text without a character above 0xFF is stored with one byte
        // each.
        const bool high = needsHighByte(chars);
        Entry e{uint32_t(table.arena_.size()), 0};
        ByteBuffer head;
        head.u16(count);
        head.u8(uint8_t((high ? kHighByte : 0) | (flags & (kRich | kPhonetic))));
        if (flags & kRich)
            head.u16(runs);
        if (flags & kPhonetic)
            head.u32(phonetic);
        table.arena_.insert(table.arena_.end(), head.data(), head.data() + head.size());
        appendChars(table.arena_, chars, high);
        table.arena_.insert(table.arena_.end(), tail.begin(), tail.end());
        e.size = uint32_t(table.arena_.size() - e.offset);
        table.entries_.push_back(e);
    }
    return table;
}

// An index past the end throws std::out_of_range. Runs and phonetic data are left out of the
// result.
QString SharedStrings::text(uint32_t index) const {
    const Entry& e = entries_.at(index);
    const uint8_t* p = arena_.data() + e.offset;
    const uint16_t count = get16(p);
    const uint8_t flags = p[2];
    // The characters start behind the optional fields: at 3 for a plain string, at 9 when both
    // fields are there.
    size_t at = 3 + ((flags & kRich) ? 2 : 0) + ((flags & kPhonetic) ? 4 : 0);
    QString s(count, Qt::Uninitialized);
    for (uint16_t i = 0; i < count; ++i)
        s[i] = QChar((flags & kHighByte) ? get16(p + at + 2 * i) : p[at + i]);
    return s;
}

void SharedStrings::buildIndex() {
    if (indexed_)
        return;
    index_.reserve(entries_.size());
    for (uint32_t i = 0; i < entries_.size(); ++i)
        index_.emplace(text(i), i); // the first of equal strings wins
    indexed_ = true;
}

// May grow the table. append() does not touch the index, so the new text is entered here;
// otherwise the next call with it would add it again.
uint32_t SharedStrings::indexOf(const QString& text) {
    buildIndex();
    if (auto found = index_.find(text); found != index_.end())
        return found->second;
    const uint32_t index = append(text);
    index_.emplace(text, index);
    return index;
}

uint32_t SharedStrings::append(const QString& text) {
    // A BIFF8 string holds at most 65,535 characters; longer text is cut there as a spreadsheet would.
    const qsizetype count = std::min<qsizetype>(text.size(), 0xFFFF);
    std::vector<uint16_t> chars(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        chars[size_t(i)] = text[i].unicode();
    const bool high = needsHighByte(chars);
    // Same layout as in parse(), without the optional fields: "AB" becomes the five bytes 02 00 00
    // 41 42.
    Entry e{uint32_t(arena_.size()), 0};
    arena_.push_back(uint8_t(count));
    arena_.push_back(uint8_t(count >> 8));
    arena_.push_back(high ? kHighByte : 0);
    appendChars(arena_, chars, high);
    e.size = uint32_t(arena_.size() - e.offset);
    entries_.push_back(e);
    return uint32_t(entries_.size() - 1);
}

// `streamPosition` is where the returned bytes will start in the workbook stream. The positions in
// EXTSST are counted from it, so the result has to be placed exactly there.
std::vector<uint8_t> SharedStrings::encode(uint32_t streamPosition) const {
    ByteBuffer out;
    // An estimate of the capacity: for every 8000 bytes, 4 for a CONTINUE header and 1 for a flags
    // byte.
    out.reserve(arena_.size() + arena_.size() / 8000 * 5 + 64);
    size_t record = out.beginRecord(rt::Sst);
    out.u32(std::max<uint32_t>(references_, uint32_t(entries_.size())));
    out.u32(uint32_t(entries_.size()));

    // Bytes left in the open record, whose 4-byte header does not count. Everything appended below
    // is measured against this first, so the subtraction cannot wrap.
    auto room = [&] { return kMaxRecordData - (out.size() - record - 4); };
    auto nextRecord = [&] {
        out.endRecord(record);
        record = out.beginRecord(rt::Continue);
    };

    // EXTSST: one bucket per `perBucket` strings, at most 128 buckets, never fewer than 8 strings a bucket.
    const uint32_t perBucket = std::max<uint32_t>(8, (uint32_t(entries_.size()) + 127) / 128);
    ByteBuffer ext;
    const size_t extRecord = ext.beginRecord(rt::ExtSst);
    ext.u16(uint16_t(perBucket));

    for (uint32_t i = 0; i < entries_.size(); ++i) {
        const uint8_t* p = arena_.data() + entries_[i].offset;
        const uint16_t count = get16(p);
        const uint8_t flags = p[2];
        const bool high = flags & kHighByte;
        const size_t width = high ? 2 : 1;
        const size_t headSize = 3 + ((flags & kRich) ? 2 : 0) + ((flags & kPhonetic) ? 4 : 0);
        const uint16_t runs = (flags & kRich) ? get16(p + 3) : 0;
        // A string's header and its first character stay together in one record.
        if (room() < headSize + (count ? width : 0))
            nextRecord();
        // Has to come after the possible change of record above, or the bucket would point to the
        // end of the record before. It holds the position in the stream and the offset from the
        // start of the record, header included.
        if (i % perBucket == 0) {
            ext.u32(uint32_t(streamPosition + out.size()));
            ext.u16(uint16_t(out.size() - record));
            ext.u16(0);
        }
        out.append(p, headSize);
        const uint8_t* chars = p + headSize;
        size_t left = count;
        while (left > 0) {
            size_t fit = std::min(left, room() / width);
            // Also reached with one byte left and two-byte characters; that byte stays unused, so
            // that no character is split. The flags byte written here is the one
            // Fragments::chars() expects, and only characters that resume get it.
            if (fit == 0) {
                nextRecord();
                out.u8(high ? kHighByte : 0);
                continue;
            }
            out.append(chars, fit * width);
            chars += fit * width;
            left -= fit;
        }
        // Formatting runs move to the next record whole; phonetic data may split anywhere.
        const uint8_t* rest = chars;
        for (uint16_t r = 0; r < runs; ++r, rest += 4) {
            if (room() < 4)
                nextRecord();
            out.append(rest, 4);
        }
        // Taken from the entry's size: what is left of the string behind its runs. It goes on in a
        // new record without a flags byte, just as Fragments::bytes() reads it.
        size_t phonetic = (p + entries_[i].size) - rest;
        while (phonetic > 0) {
            if (room() == 0)
                nextRecord();
            const size_t take = std::min(phonetic, room());
            out.append(rest, take);
            rest += take;
            phonetic -= take;
        }
    }
    out.endRecord(record);
    ext.endRecord(extRecord);
    // EXTSST was filled alongside the strings but must follow the last CONTINUE record, so it is
    // added only now.
    out.append(ext.data(), ext.size());
    return std::move(out.vector());
}

} // namespace xls::writer
