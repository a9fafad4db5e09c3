#pragma once
// Reads the cells of one sheet substream into a Sheet, through book::SheetBuilder.

#include "book/Sheet.h"
#include "xls/RecordStream.h"

#include <QString>
#include <vector>

namespace xls {
class TextDecoder;
} // namespace xls

namespace xls::detail {

class SheetParser {
public:
    SheetParser(const RecordStream& stream, int biffVersion, const TextDecoder& decoder,
                const std::vector<QString>& sst);
    // Reads the substream from info.streamOffset up to its EOF, or up to `limit` (where the next sheet's
    // substream starts) at the latest, so that sheets pointing into each other cannot multiply the work.
    // Throws Corrupt naming the file, sheet, record and offset. Charts and modules give an empty sheet.
    // `columns` says which columns' values are kept (book::ColumnKeeper; `date1904` for its statistics).
    book::Sheet parse(const book::SheetInfo& info, uint32_t limit, const book::ColumnChoice& columns = {},
                      bool date1904 = false) const;

    // What every sheet of the workbook is read with.
    struct Context {
        const RecordStream& stream;
        int biffVersion;
        const TextDecoder& decoder;
        const std::vector<QString>& sst;
    };

private:
    Context context_;
};

} // namespace xls::detail
