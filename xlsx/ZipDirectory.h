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
    uint64_t compressedSize = 0; // bytes of data after the local header
    uint64_t size = 0;           // inflated bytes, as declared
};

// `read(offset, length)` gives the file's bytes there (fewer at its end). Nothing when no end of central
// directory record, or no whole directory, is found; ZIP64 sizes and offsets are taken from their extra fields.
std::optional<std::vector<ZipRecord>> readCentralDirectory(
    const std::function<std::string(uint64_t offset, size_t length)>& read, uint64_t fileSize);

// The lowest offset past the data of `record`: its local header, name and data, without the local extra
// field, which only makes the entry longer.
inline uint64_t dataEndAtLeast(const ZipRecord& record) {
    return record.localOffset + 30 + record.name.size() + record.compressedSize;
}

} // namespace xlsx
