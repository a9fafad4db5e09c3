#pragma once
// A part rewritten by byte ranges: each change replaces a range of the original (or inserts at an offset)
// and everything between changes is copied as it is. Changes may be given in any order; insertions at one
// offset keep the order they were given in.

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

namespace xlsx::writer {

class Splice {
public:
    void replace(uint64_t offset, uint64_t length, std::string text);
    void insert(uint64_t offset, std::string text) { replace(offset, 0, std::move(text)); }
    bool empty() const { return changes_.empty(); }
    // `original` with every change; ranges must not overlap.
    QByteArray apply(const QByteArray& original) const;

private:
    struct Change {
        uint64_t offset, length;
        std::string text;
    };
    std::vector<Change> changes_;
};

} // namespace xlsx::writer
