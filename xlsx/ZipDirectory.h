#pragma once
// The central directory of a zip archive, read apart from libzip for what libzip does not tell: where each
// entry's data lies in the file. Package uses it to refuse entries that share their data (many directory
// records pointing at one local entry) or a name, before any part is inflated.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace xlsx {

struct ZipRecord {
    std::string name;
    uint64_t localOffset = 0;    // the local header's first byte
    uint64_t dataOffset = 0;     // its data's first byte, as the local header gives it; 0 when unreadable
    uint64_t compressedSize = 0; // bytes of data after the local header
    uint64_t size = 0;           // inflated bytes, as declared
};

// `read(offset, length)` gives the file's bytes there (fewer at its end). Nothing when no end of central
// directory record, or no whole directory, is found; ZIP64 sizes and offsets are taken from their extra fields.
// Each record's local header is read too (30 bytes), for where its data begins.
std::optional<std::vector<ZipRecord>> readCentralDirectory(
    const std::function<std::string(uint64_t offset, size_t length)>& read, uint64_t fileSize);

// Just past the data of `record`: after its local header, name, extra field and data (without the local
// header's lengths, which libzip checks when the entry is opened, at least past the directory's name).
inline uint64_t dataEnd(const ZipRecord& record) {
    const uint64_t start = record.dataOffset ? record.dataOffset : record.localOffset + 30 + record.name.size();
    return start + record.compressedSize;
}

} // namespace xlsx
