#pragma once
// updateBatch() did not send its changes: nothing was sent and every change is still pending. The message
// says so whole; its parts let a caller that knows where its rows came from (the weekly transfer) name them
// in its own terms.

#include "dataset/DatasetError.h"

#include <cstddef>
#include <limits>

namespace dataset {

class BatchRefused : public DatasetError {
public:
    static constexpr std::size_t kNoChange = std::numeric_limits<std::size_t>::max();

    BatchRefused(const QString& message, QString reason, std::size_t change, std::size_t count,
                 bool rowAtFault)
        : DatasetError(message)
        , reason_(std::move(reason))
        , change_(change)
        , count_(count)
        , rowAtFault_(rowAtFault) {}

    // The database's words, without the place or what remains pending.
    const QString& reason() const { return reason_; }
    // The pending change refused, or the one being sent when the database failed; from 0, or kNoChange.
    std::size_t change() const { return change_; }
    std::size_t count() const { return count_; }
    // Whether the database refused that change's values; otherwise the database itself failed (a full disk,
    // a lost connection) and any change could have met it.
    bool rowAtFault() const { return rowAtFault_; }

private:
    QString reason_;
    std::size_t change_;
    std::size_t count_;
    bool rowAtFault_;
};

} // namespace dataset
