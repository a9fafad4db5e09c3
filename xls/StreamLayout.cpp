/*
 * Finds where a named stream of a compound file begins when its bytes lie in one unbroken run, so
 * that it can be used in place. SectorTable first reads the header and the list of allocation
 * table sectors, which its other methods depend on. It then walks the directory for the stream's
 * start sector and follows the allocation table to see that each sector leads to the next one.
 * Damage, an ambiguous name or a scattered stream all give nullopt.
 */
#include "xls/StreamLayout.h"

#include <vector>

namespace xls::detail {
namespace {

// Sector numbers above kLastRegularSector are marks, such as this one for the end of a chain, and
// have no place in the file.
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kLastRegularSector = 0xFFFFFFFAu;
constexpr int kDirectoryEntry = 128;
constexpr uint8_t kStreamEntry = 2;

// The compound file's allocation table, read from the bytes with every offset checked.
class SectorTable {
public:
    // Keeps a pointer into the file's bytes, so the array must outlive the table and stay
    // unchanged.
    explicit SectorTable(const QByteArray& file)
        : data_(reinterpret_cast<const uint8_t*>(file.constData()))
        , size_(file.size()) {}

    bool readHeader() {
        // Covers all the fixed reads below: the last of the 109 table entries ends at byte 76 + 4
        // * 109 = 512.
        if (size_ < 512)
            return false;
        major_ = le16(26);
        const uint16_t shift = le16(30);
        // Only the two usual pairs are taken: version 3 with sectors of 512 bytes and version 4
        // with 4096.
        if (!((major_ == 3 && shift == 9) || (major_ == 4 && shift == 12)))
            return false;
        shift_ = shift;
        sectorSize_ = qsizetype(1) << shift;
        miniCutoff_ = le32(56);
        firstDirectory_ = le32(48);
        const uint64_t fatCount = le32(44);
        // More table sectors than the file has sectors is damage.
        if (fatCount > uint64_t(size_ / sectorSize_) + 1)
            return false;
        for (uint32_t i = 0; i < 109 && fatSectors_.size() < fatCount; ++i)
            fatSectors_.push_back(le32(76 + 4 * qsizetype(i)));
        // The header has room for 109 table sectors; further ones are listed in a chain of sectors
        // whose last entry links to the next. A 512-byte sector lists 127, so 300 table sectors
        // need two: 109 + 127 + 64. Each pass adds at least one, so the loop ends even if the
        // chain is circular.
        uint32_t difat = le32(68);
        const qsizetype perDifat = sectorSize_ / 4 - 1;
        for (uint32_t seen = 0; fatSectors_.size() < fatCount; ++seen) {
            const std::optional<qsizetype> at = sectorOffset(difat);
            if (!at || seen > fatCount)
                return false;
            for (qsizetype i = 0; i < perDifat && fatSectors_.size() < fatCount; ++i)
                fatSectors_.push_back(le32(*at + 4 * i));
            difat = le32(*at + 4 * perDifat);
        }
        return true;
    }

    // The start sector of the one stream entry of this name and size; nullopt when none, several or damage.
    std::optional<uint32_t> findStream(const QByteArray& name, uint64_t size) const {
        std::optional<uint32_t> found;
        int matches = 0;
        const qsizetype maxSectors = size_ / sectorSize_ + 1;
        uint32_t sector = firstDirectory_;
        for (qsizetype seen = 0; sector != kEndOfChain; ++seen) {
            const std::optional<qsizetype> at = sectorOffset(sector);
            // The count of sectors visited stops a directory chain that runs in a circle.
            if (!at || seen > maxSectors)
                return std::nullopt;
            for (qsizetype e = *at; e < *at + sectorSize_; e += kDirectoryEntry) {
                if (data_[e + 66] != kStreamEntry || !nameIs(e, name))
                    continue;
                // In version 3 only the low four bytes count as the size.
                const uint64_t entrySize = major_ == 3 ? le32(e + 120) : le64(e + 120);
                // The search goes on after a match, because a second entry of the same name and
                // size would leave it open which one is meant.
                if (entrySize == size) {
                    found = le32(e + 116);
                    ++matches;
                }
            }
            const std::optional<uint32_t> next = fatEntry(sector);
            if (!next)
                return std::nullopt;
            sector = *next;
        }
        return matches == 1 ? found : std::nullopt;
    }

    // The file offset of a stream of `size` bytes from sector `start` when its sectors follow one another.
    std::optional<qsizetype> contiguous(uint32_t start, uint64_t size) const {
        // Turning away size 0 also keeps sectors - 1 below from wrapping round.
        if (size == 0 || size < miniCutoff_) // a small stream lives in the mini stream's smaller sectors
            return std::nullopt;
        // Rounded up: 5000 bytes in sectors of 512 take 10.
        const uint64_t sectors = (size + uint64_t(sectorSize_) - 1) / uint64_t(sectorSize_);
        // Written as a subtraction so that it cannot overflow. It also keeps start + sectors
        // within 32 bits for the loop below.
        if (start > kLastRegularSector || sectors - 1 > uint64_t(kLastRegularSector - start))
            return std::nullopt;
        const std::optional<qsizetype> first = sectorOffset(start);
        if (!first || uint64_t(size_ - *first) < size)
            return std::nullopt;
        // Only the sectors the stream's bytes take: what the chain does after them is read by no one.
        for (uint32_t s = start; s + 1 < start + sectors; ++s)
            if (fatEntry(s) != s + 1)
                return std::nullopt;
        // Sectors with consecutive numbers lie side by side in the file, so this one offset serves
        // the whole stream. For 10 sectors from 20, the links of 20 to 28 were checked.
        return first;
    }

private:
    // These readers check no bounds; the caller must know that the bytes are there, mostly through
    // sectorOffset.
    uint16_t le16(qsizetype at) const { return uint16_t(data_[at] | data_[at + 1] << 8); }
    uint32_t le32(qsizetype at) const { return uint32_t(le16(at)) | uint32_t(le16(at + 2)) << 16; }
    uint64_t le64(qsizetype at) const { return uint64_t(le32(at)) | uint64_t(le32(at + 4)) << 32; }

    // Where a sector's bytes begin, when the whole sector lies in the file.
    std::optional<qsizetype> sectorOffset(uint32_t sector) const {
        if (sector > kLastRegularSector)
            return std::nullopt;
        // The header takes the place of one sector, hence the 1: sector 0 begins at 512, or at
        // 4096 in version 4.
        const qsizetype at = (qsizetype(sector) + 1) << shift_;
        if (at > size_ - sectorSize_)
            return std::nullopt;
        return at;
    }

    std::optional<uint32_t> fatEntry(uint32_t sector) const {
        const qsizetype perSector = sectorSize_ / 4;
        // Each table sector holds the links of perSector sectors. With 128 per sector, the link of
        // sector 300 is entry 44 of table sector 2, at byte 176.
        const qsizetype index = qsizetype(sector) / perSector;
        if (index >= qsizetype(fatSectors_.size()))
            return std::nullopt;
        const std::optional<qsizetype> at = sectorOffset(fatSectors_[size_t(index)]);
        if (!at)
            return std::nullopt;
        return le32(*at + 4 * (qsizetype(sector) % perSector));
    }

    bool nameIs(qsizetype entry, const QByteArray& name) const {
        // Eight characters are stored as 18 bytes, and 18 / 2 - 1 gives 8 again.
        const uint16_t bytes = le16(entry + 64); // with the terminating zero
        if (bytes < 2 || bytes > 64 || bytes % 2 != 0 || bytes / 2 - 1 != name.size())
            return false;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const uint16_t unit = le16(entry + 2 * i);
            // Names match without regard to ASCII case; a character outside ASCII never matches.
            if (unit >= 0x80 || toLower(char(unit)) != toLower(name[i]))
                return false;
        }
        return true;
    }
    static char toLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

    const uint8_t* data_;
    qsizetype size_;
    uint16_t major_ = 3;
    int shift_ = 9;
    qsizetype sectorSize_ = 512;
    uint32_t miniCutoff_ = 4096;
    uint32_t firstDirectory_ = kEndOfChain;
    std::vector<uint32_t> fatSectors_;
};

} // namespace

// The size must be exact: it helps to pick the directory entry and sets how many sectors are
// checked.
std::optional<qsizetype> contiguousStreamOffset(const QByteArray& file, const QByteArray& name,
                                                uint64_t size) {
    SectorTable table(file);
    if (!table.readHeader())
        return std::nullopt;
    const std::optional<uint32_t> start = table.findStream(name, size);
    return start ? table.contiguous(*start, size) : std::nullopt;
}

} // namespace xls::detail
