#pragma once
// A part spliced while it streams through: the original arrives in pieces, and leaves with its changes
// through a sink as soon as no change can still fall before it. Only the bytes from that point on are held,
// so memory stays the size of the region still open to changes, whatever the size of the part. Changes
// follow Splice's rules: any order within the open region, insertions at one offset in the order given and
// before a replacement there.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace xlsx::writer {

using ByteSink = std::function<void(const char* data, size_t size)>;

class SpliceStream {
public:
    explicit SpliceStream(ByteSink sink);

    // The next bytes of the original.
    void append(const char* data, size_t size);
    // Bytes appended so far.
    uint64_t size() const { return base_ + held_.size(); }
    // The held original from `offset` (not below released()) to size().
    const char* at(uint64_t offset) const;

    // Changes, by offsets in the original; none may begin below released().
    void replace(uint64_t offset, uint64_t length, std::string text);
    void insert(uint64_t offset, std::string text) { replace(offset, 0, std::move(text)); }

    // No change will be made below `offset` any more: everything before it goes to the sink.
    void release(uint64_t offset);
    uint64_t released() const { return released_; }
    // The original has ended: the rest goes to the sink. Throws std::logic_error for overlapping changes.
    void finish();

private:
    struct Change {
        uint64_t offset, length;
        std::string text;
    };
    void emitOriginal(uint64_t upTo);

    ByteSink sink_;
    std::vector<char> held_; // the original from base_
    uint64_t base_ = 0;
    uint64_t emitted_ = 0;  // the original before this went out, changed or not
    uint64_t released_ = 0;
    std::vector<Change> pending_;
};

} // namespace xlsx::writer
