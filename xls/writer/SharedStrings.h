#pragma once
// The shared string table (SST) as the writer needs it: existing strings kept with their formatting runs
// and phonetic data, new strings appended, and the whole written back as SST + CONTINUE + EXTSST.

#include "xls/RecordStream.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace xls::writer {

class SharedStrings {
public:
    SharedStrings() = default;
    // Reads the SST record at `offset` of `stream` and the CONTINUE records after it. Throws Corrupt.
    static SharedStrings parse(const RecordStream& stream, uint32_t offset);

    uint32_t size() const { return uint32_t(entries_.size()); }
    QString text(uint32_t index) const;
    // The index of `text`, appended when the table does not hold it yet.
    uint32_t indexOf(const QString& text);
    // Appends without looking for an equal string (the caller keeps its own index).
    uint32_t append(const QString& text);
    // One more cell refers to the table (the SST header counts references as well as strings).
    void addReference() { ++references_; }

    // SST with CONTINUE records and EXTSST, for an SST record that starts at `streamPosition`.
    std::vector<uint8_t> encode(uint32_t streamPosition) const;

private:
    struct Entry {
        uint32_t offset; // in arena_: count, flags, [runs count], [phonetic size], characters, runs, phonetic
        uint32_t size;
    };
    void buildIndex();

    std::vector<uint8_t> arena_;
    std::vector<Entry> entries_;
    std::unordered_map<QString, uint32_t> index_;
    bool indexed_ = false;
    uint32_t references_ = 0;
};

} // namespace xls::writer
