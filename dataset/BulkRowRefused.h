#pragma once
// A row that a bulk path (COPY, multi-row INSERT) sent and the database refused, with its place among the
// rows sent, so that the message can name the pending change at fault.

#include <QString>
#include <cstddef>

namespace dataset {

struct BulkRowRefused {
    QString message;
    std::size_t index; // from 0
};

} // namespace dataset
