#pragma once
// The new workbook stream as a list of byte ranges: unchanged records are referenced in the original
// stream (no copy), changed ones live in owned buffers. Writing it out is one pass over the list.

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace xls::writer {

class StreamPieces {
public:
    // Appends bytes that outlive this object (the original stream); joins ranges that touch.
    void reference(const uint8_t* data, size_t size) {
        if (size == 0)
            return;
        if (!pieces_.empty()) {
            auto& last = pieces_.back();
            if (last.data + last.size == data) {
                last.size += size;
                size_ += size;
                return;
            }
        }
        pieces_.push_back({data, size});
        size_ += size;
    }
    // Appends a buffer this object keeps; returns where its bytes live so that they can be patched later.
    uint8_t* own(std::vector<uint8_t> bytes) {
        if (bytes.empty())
            return nullptr;
        owned_.push_back(std::move(bytes));
        auto& kept = owned_.back();
        pieces_.push_back({kept.data(), kept.size()});
        size_ += kept.size();
        return kept.data();
    }
    uint64_t size() const { return size_; }

    struct Piece {
        const uint8_t* data;
        size_t size;
    };
    const std::vector<Piece>& pieces() const { return pieces_; }

private:
    std::vector<Piece> pieces_;
    std::deque<std::vector<uint8_t>> owned_;
    uint64_t size_ = 0;
};

} // namespace xls::writer
