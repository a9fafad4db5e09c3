#pragma once
// A growable little-endian byte buffer for building BIFF records.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace xls::writer {

class ByteBuffer {
public:
    size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* data() { return bytes_.data(); }
    void reserve(size_t n) { bytes_.reserve(n); }
    void clear() { bytes_.clear(); }
    std::vector<uint8_t>& vector() { return bytes_; }

    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        append(b, 2);
    }
    void u32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        append(b, 4);
    }
    void f64(double v) {
        uint8_t b[8];
        std::memcpy(b, &v, 8); // IEEE 754 little-endian on every platform we build for
        append(b, 8);
    }
    void append(const uint8_t* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    void append(std::span<const uint8_t> s) { append(s.data(), s.size()); }
    void zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }

    // Starts a record; its length is filled in by endRecord().
    size_t beginRecord(uint16_t type) {
        const size_t at = bytes_.size();
        u16(type);
        u16(0);
        return at;
    }
    void endRecord(size_t at) { put16(at + 2, uint16_t(bytes_.size() - at - 4)); }

    void put16(size_t at, uint16_t v) {
        bytes_[at] = uint8_t(v);
        bytes_[at + 1] = uint8_t(v >> 8);
    }
    void put32(size_t at, uint32_t v) {
        put16(at, uint16_t(v));
        put16(at + 2, uint16_t(v >> 16));
    }

private:
    std::vector<uint8_t> bytes_;
};

inline uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t get32(const uint8_t* p) {
    return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16);
}
inline void set16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void set32(uint8_t* p, uint32_t v) {
    set16(p, uint16_t(v));
    set16(p + 2, uint16_t(v >> 16));
}

// The largest record body BIFF8 allows; longer data goes on in CONTINUE records.
constexpr size_t kMaxRecordData = 8224;

} // namespace xls::writer
