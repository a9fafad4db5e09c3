#pragma once
// Which workbook format Worksheet.SaveAs writes, decided from the file's name and its FileFormat argument
// before the office is asked. A known extension and the argument must agree, so that a file's content
// never contradicts its name. Only the Excel formats are known here: text and OpenDocument are not written.

#include "calc/Variant.h"

#include <QString>

namespace calc {

struct SaveFormat {
    const char* filterName;  // the office's export filter
    const char* description; // for messages: "Excel 97-2003 (.xls)"
};

// `fileName` as given (extensions in any letter case); `fileFormat` the automation constant or missing:
// 56 and -4143 Excel 97-2003, 51 Open XML, 52 Open XML with macros. A name without a known extension and
// no FileFormat is saved as Excel 97-2003. Throws calc::Error, its message after `what`, for a FileFormat
// that cannot be written or one the name's extension contradicts.
SaveFormat saveFormatFor(const QString& fileName, const Variant& fileFormat, const QString& what);

} // namespace calc
