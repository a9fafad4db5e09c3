#pragma once
// A row that a bulk path (COPY, multi-row INSERT) sent and the database did not take, with its place among
// the rows sent, so that the message can name the pending change at fault or the one it stopped at.

#include <QString>
#include <cstddef>

namespace dataset {

struct BulkRowRefused {
    QString message;
    std::size_t index;      // from 0
    bool rowAtFault = true; // the row's values were refused; otherwise the database failed (a full disk)
};

} // namespace dataset
