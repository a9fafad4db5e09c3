#pragma once
// Bounds-checked little-endian reading of record bodies. A read past the end throws Corrupt naming the
// file, the sheet (when there is one), the record type and its stream offset.

#include "xls/RecordStream.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace xls {

class TextDecoder;

// Where a record lives, for messages.
struct Where {
    const QString* path = nullptr;
    const QString* sheet = nullptr; // null in the workbook globals
};

[[noreturn]] void throwCorrupt(const Where& where, const Record& record, const QString& what);

class ByteReader {
public:
    ByteReader(const Record& record, const Where& where)
        : record_(record)
        , where_(where) {}

    size_t remaining() const { return record_.body.size() - pos_; }
    size_t position() const { return pos_; }
    uint8_t u8() { return need(1), record_.body[pos_++]; }
    uint16_t u16() {
        need(2);
        const uint16_t v = uint16_t(record_.body[pos_] | (record_.body[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | (uint32_t(u16()) << 16);
    }
    int16_t i16() { return int16_t(u16()); }
    double f64();
    std::span<const uint8_t> bytes(size_t n) {
        need(n);
        auto s = record_.body.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    void skip(size_t n) { need(n), pos_ += n; }

    // BIFF8 strings: character count (8 or 16 bits), option flags, then Latin-1 or UTF-16LE characters.
    // Rich-text runs and phonetic blocks that follow are skipped.
    QString unicodeString(bool count16);
    // The characters of a BIFF8 string whose count and flags were read already.
    QString unicodeChars(size_t count, bool highByte);
    // BIFF5 strings: character count (8 or 16 bits), then bytes in the workbook's code page.
    QString byteString(bool count16, const TextDecoder& decoder);

    [[noreturn]] void fail(const QString& what) const { throwCorrupt(where_, record_, what); }
    const Record& record() const { return record_; }

private:
    void need(size_t n) const {
        if (n > remaining())
            overrun(n);
    }
    [[noreturn]] void overrun(size_t n) const;

    const Record& record_;
    const Where& where_;
    size_t pos_ = 0;
};

// A record followed by its CONTINUE records, read as one body. Characters of a string that cross into a
// CONTINUE record start with a fresh option-flags byte there (BIFF8), which may switch the character width.
class ContinuedReader {
public:
    ContinuedReader(std::vector<Record> fragments, const Where& where);

    bool atEnd() const;
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    void skip(size_t n);
    // A BIFF8 XLUnicodeRichExtendedString (SST entries): count, flags, runs and phonetic data.
    QString richExtendedString();
    // A BIFF8 string with a 16-bit count (STRING, FORMAT, ...) or the characters of one.
    QString unicodeString16();
    QString unicodeChars(size_t count, bool highByte);

    [[noreturn]] void fail(const QString& what) const;

private:
    // Moves to the next fragment when the current one is used up; false when there is none.
    bool ensure();
    [[noreturn]] void overrun(size_t wanted) const;

    std::vector<Record> fragments_;
    const Where& where_;
    size_t fragment_ = 0;
    size_t pos_ = 0;
};

} // namespace xls
