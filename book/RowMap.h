#pragma once
// Where each row of one sheet ends up when rows are deleted from it: the old-row-to-new-row map every
// format's renumbering shares. It knows rows only; what holds a reference to them (formula tokens, formula
// text) is each format's own.

#include "book/Sheet.h"

#include <cstdint>
#include <vector>

namespace book {

// Where each original row of one sheet ends up.
class RowMap {
public:
    RowMap() = default; // keeps every row
    // `deletions` in the row numbers of their moment, in the order they were made.
    explicit RowMap(const std::vector<int>& deletions);

    bool active() const { return !final_.empty(); }
    // The row's new number; -1 when it was deleted.
    int row(int original) const { return active() ? final_[size_t(original)] : original; }
    // The new first and last row of a range that starts or ends at `original`; a range is empty when its new
    // first row lies below its new last.
    int first(int original) const {
        return active() ? original - deletedBefore_[size_t(original)] : original;
    }
    int last(int original) const {
        return active() ? original - deletedBefore_[size_t(original) + 1] : original;
    }
    // How many rows of [first, last] are deleted.
    int deletedIn(int first, int last) const {
        return active() ? deletedBefore_[size_t(last) + 1] - deletedBefore_[size_t(first)] : 0;
    }
    int firstDeleted() const { return firstDeleted_; }

private:
    std::vector<int32_t> final_;
    std::vector<int32_t> deletedBefore_; // deletedBefore_[r]: deleted rows above row r
    int firstDeleted_ = kSheetRows;
};

} // namespace book
