/*
 * Collects byte-range changes and applies them in one pass from front to back, leaving the
 * original and the collected changes as they were.
 */
#include "xlsx/writer/Splice.h"

#include <algorithm>
#include <stdexcept>

namespace xlsx::writer {

void Splice::replace(uint64_t offset, uint64_t length, std::string text) {
    changes_.push_back({offset, length, std::move(text)});
}

QByteArray Splice::apply(const QByteArray& original) const {
    std::vector<const Change*> order;
    order.reserve(changes_.size());
    size_t grows = 0;
    for (const Change& c : changes_) {
        order.push_back(&c);
        grows += c.text.size();
    }
    // Insertions sort before a replacement at the same offset, which then consumes the original bytes.
    std::stable_sort(order.begin(), order.end(), [](const Change* a, const Change* b) {
        return a->offset != b->offset ? a->offset < b->offset : (a->length == 0 && b->length != 0);
    });
    QByteArray out;
    out.reserve(original.size() + qsizetype(grows));
    uint64_t at = 0;
    for (const Change* c : order) {
        // Here at is the first original byte not yet copied or replaced. After a replacement of 3
        // bytes at offset 4 it is 7, so a change at 6 throws and one at 7 passes.
        if (c->offset < at || c->offset + c->length > uint64_t(original.size()))
            throw std::logic_error("overlapping or out-of-range part changes");
        out.append(original.constData() + at, qsizetype(c->offset - at));
        out.append(c->text.data(), qsizetype(c->text.size()));
        at = c->offset + c->length;
    }
    out.append(original.constData() + at, original.size() - qsizetype(at));
    return out;
}

} // namespace xlsx::writer
