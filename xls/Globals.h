#pragma once
// The workbook globals substream: everything known about a workbook without reading a sheet.

#include "book/DefinedName.h"
#include "book/Sheet.h"
#include "xls/ByteReader.h"
#include "xls/Encrypted.h"
#include "xls/RecordStream.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace xls::detail {

struct FilePassInfo {
    EncryptionScheme scheme = EncryptionScheme::Unknown;
    Record record;
};

struct Globals {
    int biffVersion = 8;
    bool date1904 = false;
    int codePage = 1252;
    std::vector<book::SheetInfo> sheets;
    std::vector<QString> sst;
    std::vector<uint16_t> xfFormats;               // XF index -> format number
    std::vector<uint16_t> xfFonts;                 // XF index -> font index as the file numbers fonts
    std::vector<uint16_t> fontWeights;             // FONT records in order: 400 normal, 700 bold
    std::unordered_map<uint16_t, QString> formats; // format number -> format string from FORMAT records
    std::vector<book::DefinedName> names;
    std::optional<FilePassInfo> filePass; // parsing stops at FILEPASS
};

// Parses the globals at the start of `stream`. Throws NotAWorkbook for BIFF2-4 streams, Corrupt for
// damaged records. When it meets FILEPASS it returns at once with `filePass` set, unless the stream is
// decrypted already (`decrypted`), when FILEPASS is passed over.
Globals parseGlobals(const RecordStream& stream, bool decrypted = false);

} // namespace xls::detail
