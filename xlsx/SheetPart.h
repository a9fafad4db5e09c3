#pragma once
// Reads the cells of one worksheet part into the shared Sheet model in one streaming pass: numbers, shared
// and inline strings, booleans, errors, and the cached result of each formula (a formula without one is an
// Empty cell marked as a formula). Dates are numbers; the cell's format tells them apart.

#include "book/Sheet.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

class Package;

struct SheetPartContext {
    const Package* package = nullptr;
    std::string part; // the worksheet part's name, for messages
    const std::vector<QString>* sharedStrings = nullptr;
    size_t cellFormatCount = 0; // a cell's "s" must be below it (or 0)
    bool date1904 = false;
    uint64_t textBytesLimit = UINT64_MAX;
    uint64_t partBytes = UINT64_MAX; // the part's declared size, at most the streamed-part limit
    // A part of at least four runs is parsed on several threads, a run of rows of about this size each.
    size_t runBytes = 1u << 20;
    int parseThreads = 0; // 0: from the machine's processors; 1 parses on the caller's thread alone
};

// Throws book::Corrupt naming the file, sheet and cell when the part is damaged (a cell beyond the Open XML
// grid among it).
// `columns` says which columns' values are kept (book::SheetBuilder).
book::Sheet readSheetPart(const SheetPartContext& context, const std::string& part,
                          const book::SheetInfo& info, const book::ColumnChoice& columns = {});

// The serial number of an ISO 8601 date or date-time ("2024-03-01", "2024-03-01T12:30:00"), as a cell of
// type "d" holds it; nothing for other text.
std::optional<double> isoDateToSerial(std::string_view text, bool date1904);

} // namespace xlsx
