#include "book/RowMap.h"

#include <algorithm>
#include <cstddef>

namespace book {
namespace {

constexpr size_t kRows = size_t(kSheetRows);

// Counts alive rows for finding the k-th one left (a Fenwick tree): n deletions cost n log rows.
class AliveRows {
public:
    AliveRows()
        : tree_(kRows + 1, 0) {
        for (size_t i = 1; i <= kRows; ++i) {
            tree_[i] += 1;
            const size_t parent = i + (i & (~i + 1));
            if (parent <= kRows)
                tree_[parent] += tree_[i];
        }
    }
    // The original number of the k-th (0-based) row still alive; -1 when there are fewer.
    int take(int k) {
        size_t at = 0;
        int remaining = k + 1;
        for (size_t step = kRows; step > 0; step >>= 1)
            if (at + step <= kRows && tree_[at + step] < remaining) {
                at += step;
                remaining -= tree_[at];
            }
        if (at >= kRows)
            return -1;
        for (size_t i = at + 1; i <= kRows; i += i & (~i + 1))
            tree_[i] -= 1;
        return int(at);
    }

private:
    std::vector<int32_t> tree_;
};

} // namespace

RowMap::RowMap(const std::vector<int>& deletions) {
    if (deletions.empty())
        return;
    AliveRows alive;
    std::vector<uint8_t> deleted(kRows, 0);
    for (int d : deletions)
        if (d >= 0 && size_t(d) < kRows) {
            const int original = alive.take(d);
            if (original >= 0)
                deleted[size_t(original)] = 1;
        }
    final_.assign(kRows, -1);
    deletedBefore_.assign(kRows + 1, 0);
    int32_t next = 0;
    for (size_t r = 0; r < kRows; ++r) {
        deletedBefore_[r + 1] = deletedBefore_[r] + deleted[r];
        if (deleted[r])
            firstDeleted_ = std::min(firstDeleted_, int(r));
        else
            final_[r] = next++;
    }
}

} // namespace book
