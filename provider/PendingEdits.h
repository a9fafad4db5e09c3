#pragma once
// Cell changes that one SQL statement makes, held until the statement commits and then written into the
// workbook file in one save.

#include "book/DefinedName.h"
#include "provider/CellValues.h"

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace book {
class Workbook;
}

namespace provider {

// What is written into one cell: nothing (the cell is cleared), a number, a date, a Boolean or text.
using CellValue = std::variant<std::monostate, double, QDateTime, bool, QString>;

struct CellEdit {
    int sheet = 0;
    int row = 0;
    int col = 0;
    CellValue value;
    bool currency = false; // a number written into a currency column keeps a currency format
};

// Removes a sheet row and moves the rows below it up.
struct RowDeletion {
    int sheet = 0;
    int row = 0;
    // The table's range when it is a defined name's: nothing outside it may move with the row.
    std::optional<book::Area> range;
};

class PendingEdits {
public:
    void setCell(CellEdit edit) { cells_.push_back(std::move(edit)); }
    void deleteRow(RowDeletion deletion) { deletions_.push_back(deletion); }
    bool empty() const { return cells_.empty() && deletions_.empty(); }
    void clear() {
        cells_.clear();
        deletions_.clear();
    }
    // The edits held so far, and dropping those made after such a point: a statement or savepoint rolled
    // back inside a transaction that goes on.
    struct Mark {
        size_t cells = 0;
        size_t deletions = 0;
    };
    Mark mark() const { return {cells_.size(), deletions_.size()}; }
    void rollBackTo(Mark mark) {
        cells_.erase(cells_.begin() + std::ptrdiff_t(std::min(mark.cells, cells_.size())), cells_.end());
        deletions_.erase(deletions_.begin() + std::ptrdiff_t(std::min(mark.deletions, deletions_.size())),
                         deletions_.end());
    }

    // Writes every edit into the workbook file with one save; the editor takes rows as read, so the order of
    // cells and deletions does not matter. The rows were picked from `readFrom`; when the file no longer
    // holds that workbook (another program changed it), nothing is written and WorkbookChanged says to read
    // it again. Another writer of ours is waited for (files::FileLock), a spreadsheet application holding the
    // file open refuses the write (book::WorkbookInUse). The file is written whole or not at all. Throws
    // ProviderError or the writer's errors, naming the file.
    void commit(const QString& path, const book::Workbook& readFrom) const;

private:
    std::vector<CellEdit> cells_;
    std::vector<RowDeletion> deletions_;
};

} // namespace provider
