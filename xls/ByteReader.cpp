/*
 * Turns the bodies of BIFF records into numbers and strings, and any read past their end into a
 * Corrupt exception that tells where the damage lies. ByteReader works within one record, while
 * ContinuedReader walks a list of fragments with a fragment index and a position that its methods
 * share. Numbers and skips simply flow over a fragment boundary; string characters do not, because
 * a flags byte comes first there. Errors of both readers end in throwCorrupt.
 */
#include "xls/ByteReader.h"

#include "book/Error.h"
#include "xls/CodePage.h"
#include "xls/RecordTypes.h"

#include <cstring>

namespace xls {

// Path and sheet may be null: the path is then empty and the sheet part is left out. The texts go
// in through one arg() call, so a path containing "%2" is not taken for a placeholder.
void throwCorrupt(const Where& where, const Record& record, const QString& what) {
    const QString path = where.path ? *where.path : QString();
    const QString sheet =
        where.sheet ? QStringLiteral(" in sheet \u201C%1\u201D").arg(*where.sheet) : QString();
    throw book::Corrupt(
        path, QStringLiteral("The workbook \u201C%1\u201D is damaged: record %2 at stream offset %3%4: %5.")
                  .arg(path, rt::describe(record.type), QString::number(record.offset), sheet, what));
}

// Copied with memcpy because the eight bytes may start at any address, not just one aligned for a
// double.
double ByteReader::f64() {
    const auto b = bytes(8);
    double v;
    std::memcpy(&v, b.data(), 8);
    return v;
}

// `n` is the size of the whole read, not the shortfall: a u16 at byte 9 of a 10-byte body reports
// 2 bytes needed at byte 9 of 10.
void ByteReader::overrun(size_t n) const {
    fail(QStringLiteral("it needs %1 more bytes at byte %2 but its body has only %3")
             .arg(n)
             .arg(pos_)
             .arg(record_.body.size()));
}

QString ByteReader::unicodeChars(size_t count, bool highByte) {
    if (!highByte) {
        const auto b = bytes(count);
        return QString::fromLatin1(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    }
    // Taking the bytes first checks the count against the body, so a damaged count fails before
    // the string is allocated.
    const auto b = bytes(count * 2);
    QString s(qsizetype(count), Qt::Uninitialized);
    for (size_t i = 0; i < count; ++i)
        s[qsizetype(i)] = QChar(char16_t(b[2 * i] | (b[2 * i + 1] << 8)));
    return s;
}

// The run count and phonetic size stand before the characters, their data after them. With a
// 16-bit count of 3, flags 0x09 and 2 runs, the string takes 2 + 1 + 2 + 6 + 8 = 19 bytes.
QString ByteReader::unicodeString(bool count16) {
    const size_t count = count16 ? u16() : u8();
    const uint8_t flags = u8();
    const size_t runs = (flags & 0x08) ? u16() : 0;
    const size_t phonetic = (flags & 0x04) ? u32() : 0;
    QString s = unicodeChars(count, flags & 0x01);
    // Formatting runs and phonetic text are not needed to read values; records may end before them.
    skip(std::min(remaining(), runs * 4));
    skip(std::min(remaining(), phonetic));
    return s;
}

QString ByteReader::byteString(bool count16, const TextDecoder& decoder) {
    const size_t count = count16 ? u16() : u8();
    return decoder.decode(bytes(count));
}

// The fragments are taken over, but `where` is kept by reference and has to outlive the reader.
ContinuedReader::ContinuedReader(std::vector<Record> fragments, const Where& where)
    : fragments_(std::move(fragments))
    , where_(where) {}

// Loops rather than steps once, so empty fragments are passed over. When it returns false, the
// position stays at the end of the last fragment.
bool ContinuedReader::ensure() {
    while (fragment_ < fragments_.size() && pos_ >= fragments_[fragment_].body.size()) {
        if (fragment_ + 1 >= fragments_.size())
            return false;
        ++fragment_;
        pos_ = 0;
    }
    return fragment_ < fragments_.size();
}

// Looks ahead without moving, so a caller may ask between reads; empty fragments left over count
// as the end.
bool ContinuedReader::atEnd() const {
    for (size_t f = fragment_; f < fragments_.size(); ++f)
        if ((f == fragment_ ? pos_ : 0) < fragments_[f].body.size())
            return false;
    return true;
}

// Names the fragment reached, which may be a CONTINUE record with its own offset. The list must
// hold at least one record.
void ContinuedReader::fail(const QString& what) const {
    throwCorrupt(where_, fragments_[std::min(fragment_, fragments_.size() - 1)], what);
}

void ContinuedReader::overrun(size_t wanted) const {
    fail(QStringLiteral("it and its CONTINUE records end %1 bytes too early").arg(wanted));
}

uint8_t ContinuedReader::u8() {
    if (!ensure())
        overrun(1);
    return fragments_[fragment_].body[pos_++];
}

// The low byte is read in its own statement, since the operands of | have no fixed order. Going
// through u8() lets a value straddle two fragments.
uint16_t ContinuedReader::u16() {
    const uint16_t lo = u8();
    return uint16_t(lo | (u8() << 8));
}

uint32_t ContinuedReader::u32() {
    const uint32_t lo = u16();
    return lo | (uint32_t(u16()) << 16);
}

void ContinuedReader::skip(size_t n) {
    while (n > 0) {
        // `n` is by now what is still missing: skipping 10 bytes with 4 and 3 left in two
        // fragments reports 3.
        if (!ensure())
            overrun(n);
        const size_t step = std::min(n, fragments_[fragment_].body.size() - pos_);
        pos_ += step;
        n -= step;
    }
}

QString ContinuedReader::unicodeChars(size_t count, bool highByte) {
    // One allocation a string, filled in place (a shared string table holds tens of thousands of them).
    QString s(qsizetype(count), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(s.data());
    // Does not use ensure(), which would step over a boundary without reading the flags byte. A
    // string that ends exactly at a boundary leaves the loop first, so no flags byte is consumed
    // for it.
    while (count > 0) {
        if (fragment_ >= fragments_.size())
            overrun(count);
        if (pos_ >= fragments_[fragment_].body.size()) {
            // The characters go on in the next CONTINUE record, which starts with its own flags byte.
            if (fragment_ + 1 >= fragments_.size())
                overrun(count);
            ++fragment_;
            pos_ = 0;
            highByte = u8() & 0x01;
            continue;
        }
        const auto& body = fragments_[fragment_].body;
        const size_t width = highByte ? 2 : 1;
        // Rounds down to whole characters. With 5 bytes left and wide characters, two are taken;
        // if more are wanted, the next round finds 0 available and fails.
        const size_t available = (body.size() - pos_) / width;
        if (available == 0)
            fail(QStringLiteral("a string character is split across a CONTINUE record"));
        const size_t take = std::min(count, available);
        const uint8_t* p = body.data() + pos_;
        if (highByte) {
            for (size_t i = 0; i < take; ++i)
                out[i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
        } else {
            for (size_t i = 0; i < take; ++i)
                out[i] = char16_t(p[i]);
        }
        out += take;
        pos_ += take * width;
        count -= take;
    }
    return s;
}

QString ContinuedReader::unicodeString16() {
    const size_t count = u16();
    const uint8_t flags = u8();
    return unicodeChars(count, flags & 0x01);
}

QString ContinuedReader::richExtendedString() {
    const size_t count = u16();
    const uint8_t flags = u8();
    const size_t runs = (flags & 0x08) ? u16() : 0;
    const size_t phonetic = (flags & 0x04) ? u32() : 0;
    QString s = unicodeChars(count, flags & 0x01);
    // Skipped strictly, unlike in ByteReader::unicodeString: the next string starts right behind
    // these blocks, so a missing part is an error.
    skip(runs * 4);
    skip(phonetic);
    return s;
}

} // namespace xls
