#pragma once
// The zip container of an Open XML workbook, through libzip. Parts are looked up by their package name
// ("xl/workbook.xml"); a name is only ever matched against the zip's directory, never used as a path on disk.
//
// Every entry is bounded before and while it is inflated: its declared size, the bytes it really inflates to
// (never more than declared) and the ratio of the two, so that a zip bomb is a clear Corrupt error and costs
// neither memory nor much time. Opening refuses a directory whose entries share a name or their data, or
// that claims more in all than the file's size allows (see PackageLimits). Not thread-safe: one Package per
// thread.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

struct zip;

namespace xlsx {

struct PackageLimits {
    // A part read whole into memory (workbook, styles, shared strings, relationships).
    uint64_t wholePartBytes = 512ull << 20;
    // A part read in pieces (a worksheet): the cell store bounds memory, this bounds the time.
    uint64_t streamedPartBytes = 4ull << 30;
    // Inflated size over compressed size, checked for parts that inflate beyond `ratioFloorBytes`, and for the
    // package: all its parts together may inflate to `maxRatio` times the file's size, or `packageFloorBytes`
    // for a small file. So a small file always costs little time, however many parts share what it claims.
    // Smaller parts are bounded by the package alone: a styles part of tens of thousands of equal cell
    // formats, as spreadsheets leave behind, deflates more than 250 times.
    uint64_t maxRatio = 250;
    uint64_t ratioFloorBytes = 8ull << 20;
    uint64_t packageFloorBytes = 32ull << 20;
    // Text a sheet keeps of its own (inline strings, formulas' text results), in UTF-8 bytes: the part's size
    // alone would let a small file fill memory with it.
    uint64_t sheetTextBytes = 512ull << 20;
};

class Package {
public:
    // Throws book::Error when the file cannot be read and book::NotAWorkbook when it is not a zip archive,
    // naming `path`.
    static Package open(const QString& path, const PackageLimits& limits = {});
    // The same for bytes already in memory; `path` is only used in messages.
    static Package openMemory(const QByteArray& bytes, const QString& path, const PackageLimits& limits = {});

    Package(Package&&) noexcept;
    Package& operator=(Package&&) noexcept;
    ~Package();

    const QString& path() const;
    // Index of the entry with this part name (letter case ignored, as part names are), if there is one.
    std::optional<int64_t> find(std::string_view partName) const;
    bool contains(std::string_view partName) const { return find(partName).has_value(); }
    // The whole part, inflated. Throws Corrupt when it is missing, damaged or beyond the limits.
    QByteArray read(std::string_view partName) const;
    // The part in pieces of at most a few hundred kilobytes, in order; `sink` may throw to stop.
    void stream(std::string_view partName, const std::function<void(const char*, size_t)>& sink) const;
    // The same, with the part inflated on a thread of its own a few pieces ahead of `sink`, which runs on the
    // caller's thread: inflating and parsing a large part take about as long as the slower of the two. The
    // package must not be used otherwise until it returns; errors of either side are thrown here.
    void streamAhead(std::string_view partName, const std::function<void(const char*, size_t)>& sink) const;

    // The inflated size the zip directory declares for a part (bounded by the limits when it is read); 0 when
    // the part is missing.
    uint64_t declaredSize(std::string_view partName) const;

    // Another package over the same file (opened again) or bytes, for another thread to read from.
    Package reopen() const;
    // Whether `other` holds the same entry for a part as this one (sizes and CRC), so that a part read from a
    // package opened again is the one this package would have read.
    bool sameEntry(const Package& other, std::string_view partName) const;

    int64_t entryCount() const;
    // The entry's name as stored in the zip directory.
    QByteArray entryName(int64_t index) const;

    // A digest of the zip directory as it was read when the package opened: every entry's name, method,
    // sizes and CRC-32. It changes whenever any part's content does, and costs no read of a part.
    QByteArray directoryDigest() const;
    // The libzip archive, for the writer that copies entries from it still compressed.
    struct zip* archive() const;

private:
    struct Impl;
    explicit Package(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace xlsx
