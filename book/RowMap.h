#pragma once
// Where each row of one sheet ends up when rows are deleted from it: the old-row-to-new-row map every
// format's renumbering shares. It knows rows only; what holds a reference to them (formula tokens, formula
// text) is each format's own.

#include "book/Sheet.h"

#include <cstdint>
#include <vector>

namespace book {

// Where each original row of one sheet ends up. The map holds the rows down to the lowest deleted one;
// every row below moves up by all the deleted rows, so a delete near the top of a large sheet costs little.
class RowMap {
public:
    RowMap() = default; // keeps every row
    // `deletions` in the row numbers of their moment, in the order they were made, on a sheet of
    // `sheetRows` rows (its format's grid): a deletion at or below the last row left is none.
    RowMap(const std::vector<int>& deletions, int sheetRows);

    bool active() const { return !final_.empty(); }
    // The row's new number; -1 when it was deleted.
    int row(int original) const {
        if (!active())
            return original;
        return size_t(original) < final_.size() ? final_[size_t(original)] : original - deletedCount();
    }
    // The new first and last row of a range that starts or ends at `original`; a range is empty when its new
    // first row lies below its new last.
    int first(int original) const { return active() ? original - deletedAbove(original) : original; }
    int last(int original) const { return active() ? original - deletedAbove(original + 1) : original; }
    // How many rows of [first, last] are deleted.
    int deletedIn(int first, int last) const {
        return active() ? deletedAbove(last + 1) - deletedAbove(first) : 0;
    }
    int deletedCount() const { return deletedBefore_.empty() ? 0 : deletedBefore_.back(); }
    int firstDeleted() const { return firstDeleted_; }

private:
    // Deleted rows above row `r`.
    int deletedAbove(int r) const {
        return size_t(r) < deletedBefore_.size() ? deletedBefore_[size_t(r)] : deletedCount();
    }

    std::vector<int32_t> final_;
    std::vector<int32_t> deletedBefore_; // deletedBefore_[r]: deleted rows above row r; one past final_
    int firstDeleted_ = kOpenXmlGrid.rows;
};

} // namespace book
