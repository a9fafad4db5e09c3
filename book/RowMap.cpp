#include "book/RowMap.h"

#include <algorithm>
#include <cstddef>

namespace book {

RowMap::RowMap(const std::vector<int>& deletedRows, int sheetRows)
    : sheetRows_(sheetRows) {
    int lowest = -1;
    for (int r : deletedRows)
        if (r >= 0 && r < sheetRows)
            lowest = std::max(lowest, r);
    if (lowest < 0)
        return;
    const size_t rows = size_t(lowest) + 1;
    std::vector<uint8_t> deleted(rows, 0);
    for (int r : deletedRows)
        if (r >= 0 && r < sheetRows)
            deleted[size_t(r)] = 1;
    final_.assign(rows, -1);
    deletedBefore_.assign(rows + 1, 0);
    int32_t next = 0;
    for (size_t r = 0; r < rows; ++r) {
        deletedBefore_[r + 1] = deletedBefore_[r] + deleted[r];
        if (deleted[r])
            firstDeleted_ = std::min(firstDeleted_, int(r));
        else
            final_[r] = next++;
    }
}

RowMaps::RowMaps(std::vector<QString> sheetNames, std::vector<RowMap> rows)
    : sheetNames_(std::move(sheetNames))
    , rows_(std::move(rows))
    , active_(std::any_of(rows_.begin(), rows_.end(), [](const RowMap& m) { return m.active(); })) {}

int RowMaps::sheetIndex(const QString& name) const {
    for (size_t i = 0; i < sheetNames_.size(); ++i)
        if (sheetNames_[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace book
