/*
 * Locates a zip archive's directory by working back from the end of the file, then walks its
 * records forwards and follows each to its local header. Bytes come only through the caller's
 * `read`, and a shorter answer than asked for counts as bytes that are not there. The result is
 * all or nothing, except that an unreadable local header merely leaves that record's dataOffset at
 * 0.
 */
#include "xlsx/ZipDirectory.h"

#include <algorithm>
#include <cstring>

namespace xlsx {

namespace {

// The caller must have checked that at + width lies within `bytes`. The lowest byte comes first:
// 50 4b 05 06 gives 0x06054b50.
uint64_t little(const std::string& bytes, size_t at, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return value;
}

constexpr uint32_t kLocalSignature = 0x04034b50, kEndSignature = 0x06054b50, kEnd64Signature = 0x06064b50, kLocator64Signature = 0x07064b50,
                   kRecordSignature = 0x02014b50;
constexpr size_t kEndSize = 22, kLocator64Size = 20, kRecordSize = 46;
// More records than this in a directory read whole would only be a crafted one: libzip would refuse as much.
constexpr uint64_t kMaxDirectoryBytes = 256ull << 20;

} // namespace

std::optional<std::vector<ZipRecord>> readCentralDirectory(
    const std::function<std::string(uint64_t, size_t)>& read, uint64_t fileSize) {
    if (fileSize < kEndSize)
        return std::nullopt;
    // The end record lies within the last 64 KiB and 22 bytes (its comment at most 65,535 bytes).
    const uint64_t tailStart = fileSize > 65557 ? fileSize - 65557 : 0;
    const std::string tail = read(tailStart, size_t(fileSize - tailStart));
    if (tail.size() < kEndSize)
        return std::nullopt;
    std::optional<size_t> end;
    // Testing before the decrement lets position 0 be tried without the unsigned index wrapping. A
    // signature counts only if the comment length after it fits in the tail.
    for (size_t at = tail.size() - kEndSize + 1; at-- > 0;)
        if (little(tail, at, 4) == kEndSignature && at + kEndSize + little(tail, at + 20, 2) <= tail.size()) {
            end = at;
            break;
        }
    if (!end)
        return std::nullopt;
    uint64_t count = little(tail, *end + 10, 2), size = little(tail, *end + 12, 4),
             offset = little(tail, *end + 16, 4);
    // The locator sits directly before the end record and leads to the ZIP64 end record, whose
    // three values replace the short ones together.
    if (*end >= kLocator64Size && little(tail, *end - kLocator64Size, 4) == kLocator64Signature) {
        const std::string record = read(little(tail, *end - kLocator64Size + 8, 8), 56);
        if (record.size() < 56 || little(record, 0, 4) != kEnd64Signature)
            return std::nullopt;
        count = little(record, 32, 8);
        size = little(record, 40, 8);
        offset = little(record, 48, 8);
    }
    // Subtracting after offset is known to be within the file avoids the overflow that offset +
    // size could have.
    if (size > kMaxDirectoryBytes || offset > fileSize || size > fileSize - offset)
        return std::nullopt;
    const std::string directory = read(offset, size_t(size));
    if (directory.size() != size)
        return std::nullopt;
    std::vector<ZipRecord> records;
    // The count is only a claim, so the space reserved is capped by what fits: 460 bytes hold at
    // most 10 records, even if 65,535 are declared.
    records.reserve(size_t(std::min<uint64_t>(count, size / kRecordSize)));
    size_t at = 0;
    while (at + kRecordSize <= directory.size() && little(directory, at, 4) == kRecordSignature) {
        const size_t nameLength = size_t(little(directory, at + 28, 2)),
                     extraLength = size_t(little(directory, at + 30, 2)),
                     commentLength = size_t(little(directory, at + 32, 2));
        const size_t next = at + kRecordSize + nameLength + extraLength + commentLength;
        if (next > directory.size())
            return std::nullopt;
        ZipRecord r;
        r.name = directory.substr(at + kRecordSize, nameLength);
        r.compressedSize = little(directory, at + 20, 4);
        r.size = little(directory, at + 24, 4);
        r.localOffset = little(directory, at + 42, 4);
        // ZIP64: each field that is all ones is in the extra field 0x0001, in this order.
        size_t extra = at + kRecordSize + nameLength;
        const size_t extraEnd = extra + extraLength;
        while (extra + 4 <= extraEnd) {
            const uint64_t id = little(directory, extra, 2), length = little(directory, extra + 2, 2);
            size_t field = extra + 4;
            // Clamped to the extra field's end, yet at least four bytes further on, so the loop
            // ends even on a zero length.
            const size_t fieldEnd = std::min<size_t>(field + size_t(length), extraEnd);
            if (id == 1) {
                // A value that is not all ones takes no slot: if only localOffset is, it is read
                // from the first eight bytes.
                for (uint64_t* value : {&r.size, &r.compressedSize, &r.localOffset})
                    if (*value == 0xFFFFFFFFu && field + 8 <= fieldEnd) {
                        *value = little(directory, field, 8);
                        field += 8;
                    }
            }
            extra = fieldEnd;
        }
        // The local header's own name and extra lengths count here, as they may differ from the
        // directory's. At offset 100 with lengths 8 and 0, the data begins at 138.
        const std::string local = read(r.localOffset, 30);
        if (local.size() == 30 && little(local, 0, 4) == kLocalSignature)
            r.dataOffset = r.localOffset + 30 + little(local, 26, 2) + little(local, 28, 2);
        records.push_back(std::move(r));
        at = next;
    }
    // The walk also stops at the first bytes that are no record, so this is what catches a
    // directory cut short.
    if (records.size() != count)
        return std::nullopt;
    return records;
}

} // namespace xlsx
