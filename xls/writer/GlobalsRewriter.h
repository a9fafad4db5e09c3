#pragma once
// The workbook globals substream as the editor needs it: where the sheets, formats and shared strings are,
// and writing it back with new XF records, a new shared string table and sheet positions to be filled in.

#include "xls/RecordStream.h"
#include "xls/writer/FormulaShifter.h"
#include "xls/writer/SharedStrings.h"
#include "xls/writer/StreamPieces.h"

#include <map>
#include <optional>
#include <vector>

namespace xls::writer {

struct XfInfo {
    uint32_t offset; // of the XF record
    uint16_t formatId;
    bool style;
};

struct GlobalsLayout {
    uint32_t end = 0;                  // past the globals EOF
    std::vector<uint32_t> boundSheets; // BOUNDSHEET records in sheet order
    std::vector<XfInfo> xfs;
    std::optional<uint32_t> sst, extSst;
    std::vector<uint32_t> names;         // NAME records
    std::vector<SheetSpan> externSheets; // EXTERNSHEET entries, for 3-D references
};

// One pass over the globals' record headers. Throws Corrupt.
GlobalsLayout scanGlobals(const RecordStream& stream);

struct GlobalsChanges {
    const SharedStrings* strings = nullptr;            // a new SST; null keeps the old one
    std::vector<std::vector<uint8_t>> newXfs;          // whole XF records, appended after the last XF
    std::map<uint32_t, std::vector<uint8_t>> replaced; // records (by offset) written anew, same size or not
};

// NAME records whose references change with `shift`, renumbered (same size); `names` as the reader gives
// them, for messages. Throws UnsafeEdit.
std::map<uint32_t, std::vector<uint8_t>> renumberNames(const RecordStream& stream,
                                                       const GlobalsLayout& layout,
                                                       const FormulaShifter& shift,
                                                       const std::vector<QString>& names);

// Appends the globals to `out`; returns the body of each BOUNDSHEET (null for one too short), whose stream
// position is filled in once the sheets are placed.
std::vector<uint8_t*> rewriteGlobals(const RecordStream& stream, const GlobalsLayout& layout,
                                     const GlobalsChanges& changes, StreamPieces& out);

} // namespace xls::writer
