#pragma once
// Reads a large worksheet part on several threads. The part is inflated on a thread of its own; the caller's
// thread cuts what it inflates after a </row> into runs of rows of about `runBytes`, a few parse threads take
// them from a queue, each run parsed by a fresh expat parser, and the cells of the runs are handed to the sink
// in the part's order. Expat still checks every byte: a run that is not balanced XML fails, and so does the part around
// the runs (read by one more parser that sees <sheetData></sheetData>).
//
// It reads only what it can read apart the way one pass would: rows that carry their number, cells inside
// rows, a part in UTF-8 with a plain <sheetData>. Anything else, and every error, gives false: the caller
// then reads the part again in one pass, which reads what the runs could not and reports an error with its
// line and cell as it always has (a damaged zip stream is then met again, and reported).

#include "xlsx/SheetHandler.h"

#include <string>

namespace xlsx {

// False when the part must be read in one pass; `out` may then hold some of its cells and is to be dropped.
bool readSheetPartInRuns(const SheetPartContext& context, const std::string& part, const QString& sheetName,
                         CellSink& out, ColumnLayout& columns);

} // namespace xlsx
