/*
 * Keeps a sliding window of the original and sends it on, with changes merged in, as the caller
 * releases it. append extends the window, replace queues changes, and release writes out what lies
 * before its offset and drops those bytes. Offsets count from the start of the original, so they
 * stay valid while the window moves. finish comes last, since changes at the very end wait for it.
 */
#include "xlsx/writer/SpliceStream.h"

#include <algorithm>
#include <stdexcept>

namespace xlsx::writer {

SpliceStream::SpliceStream(ByteSink sink)
    : sink_(std::move(sink)) {}

void SpliceStream::append(const char* data, size_t size) {
    held_.insert(held_.end(), data, data + size);
}

// The pointer goes stale with the next append or release, as both may move the held bytes.
const char* SpliceStream::at(uint64_t offset) const {
    if (offset < base_ || offset > size())
        throw std::logic_error("a part's bytes read outside what is held");
    return held_.data() + (offset - base_);
}

void SpliceStream::replace(uint64_t offset, uint64_t length, std::string text) {
    if (offset < released_)
        throw std::logic_error("a part changed before what was already written");
    pending_.push_back({offset, length, std::move(text)});
}

void SpliceStream::emitOriginal(uint64_t upTo) {
    if (upTo > emitted_) {
        sink_(at(emitted_), size_t(upTo - emitted_));
        emitted_ = upTo;
    }
}

void SpliceStream::release(uint64_t offset) {
    offset = std::min(offset, size());
    if (offset <= released_)
        return;
    released_ = offset;
    // Insertions sort before a replacement at the same offset, which then consumes the original bytes.
    std::stable_sort(pending_.begin(), pending_.end(), [](const Change& a, const Change& b) {
        return a.offset != b.offset ? a.offset < b.offset : (a.length == 0 && b.length != 0);
    });
    size_t done = 0;
    // A change at `offset` itself waits: an insertion may still come before it.
    for (; done < pending_.size() && pending_[done].offset < offset; ++done) {
        const Change& c = pending_[done];
        // The bytes a change replaces must all have been appended before release passes its
        // offset.
        if (c.offset < emitted_ || c.offset + c.length > size())
            throw std::logic_error("overlapping or out-of-range part changes");
        emitOriginal(c.offset);
        sink_(c.text.data(), c.text.size());
        emitted_ = c.offset + c.length;
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(done));
    emitOriginal(std::max(emitted_, offset));
    // Drop what went out; keep the buffer's storage for the next pieces.
    const uint64_t keep = std::min(emitted_, released_);
    // A replacement may reach past the release point: 8 bytes at 10 with release(12) put emitted_
    // at 18 and released_ at 12. The bytes from 12 stay held because at() may still be asked for
    // them.
    if (keep > base_) {
        held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(keep - base_));
        base_ = keep;
    }
}

void SpliceStream::finish() {
    const uint64_t end = size();
    released_ = std::min(released_, end);
    // Release everything, then the changes at the very end (insertions there).
    if (end > released_)
        release(end);
    std::stable_sort(pending_.begin(), pending_.end(), [](const Change& a, const Change& b) {
        return a.offset != b.offset ? a.offset < b.offset : (a.length == 0 && b.length != 0);
    });
    for (const Change& c : pending_) {
        if (c.offset < emitted_ || c.offset + c.length > end)
            throw std::logic_error("overlapping or out-of-range part changes");
        emitOriginal(c.offset);
        sink_(c.text.data(), c.text.size());
        emitted_ = c.offset + c.length;
    }
    pending_.clear();
    emitOriginal(end);
    held_.clear();
    // With the buffer empty, base_ alone keeps size() at the full length.
    base_ = end;
}

} // namespace xlsx::writer
