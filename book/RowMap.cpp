#include "book/RowMap.h"

#include <algorithm>
#include <cstddef>

namespace book {
namespace {

// Counts alive rows for finding the k-th one left (a Fenwick tree): n deletions cost n log rows.
class AliveRows {
public:
    explicit AliveRows(size_t rows)
        : rows_(rows)
        , tree_(rows + 1, 0) {
        for (size_t i = 1; i <= rows_; ++i) {
            tree_[i] += 1;
            const size_t parent = i + (i & (~i + 1));
            if (parent <= rows_)
                tree_[parent] += tree_[i];
        }
    }
    // The original number of the k-th (0-based) row still alive; -1 when there are fewer.
    int take(int k) {
        size_t at = 0;
        int remaining = k + 1;
        size_t top = 1;
        while (top * 2 <= rows_)
            top *= 2;
        for (size_t step = top; step > 0; step >>= 1)
            if (at + step <= rows_ && tree_[at + step] < remaining) {
                at += step;
                remaining -= tree_[at];
            }
        if (at >= rows_)
            return -1;
        for (size_t i = at + 1; i <= rows_; i += i & (~i + 1))
            tree_[i] -= 1;
        return int(at);
    }

private:
    size_t rows_;
    std::vector<int32_t> tree_;
};

} // namespace

RowMap::RowMap(const std::vector<int>& deletions, int sheetRows) {
    // The k-th deletion takes an original row of at most its row then plus k: the map needs no more rows.
    size_t rows = 0;
    int alive = sheetRows;
    for (int d : deletions)
        if (d >= 0 && d < alive) {
            rows = std::max(rows, size_t(d) + size_t(sheetRows - alive) + 1);
            --alive;
        }
    if (rows == 0)
        return;
    const size_t kRows = rows;
    AliveRows aliveRows(kRows);
    std::vector<uint8_t> deleted(kRows, 0);
    alive = sheetRows;
    for (int d : deletions)
        if (d >= 0 && d < alive) {
            const int original = aliveRows.take(d);
            if (original >= 0)
                deleted[size_t(original)] = 1;
            --alive;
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
