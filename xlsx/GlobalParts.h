#pragma once
// The parts a workbook reads when it opens: the workbook part (sheets, names, date system), the shared
// strings and the styles (number formats and fonts of the cell formats), each parsed in one pass.

#include "book/DefinedName.h"
#include "book/Sheet.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xlsx {

struct SheetEntry {
    book::SheetInfo info;
    std::string relationshipId;
};

struct NameEntry {
    QString name; // "_xlnm." already taken off built-in names
    int localSheet = -1;
    bool builtIn = false;
    bool hidden = false;
    bool function = false;
    QString formula; // as the part holds it: "Sheet1!$A$1:$B$2"
};

struct WorkbookPart {
    bool date1904 = false;
    std::vector<SheetEntry> sheets;
    std::vector<NameEntry> names;
};

struct CellFormat {
    uint16_t numFmtId = 0;
    uint32_t fontId = 0;
};

struct Styles {
    std::map<uint32_t, QString> numberFormats; // the workbook's own, by id
    std::vector<bool> boldFonts;               // by font id
    std::vector<CellFormat> cellFormats;       // by the cell's "s"
};

// Each throws book::Corrupt naming `path` and the part when the XML is malformed.
WorkbookPart parseWorkbookPart(const QByteArray& xml, const QString& path, const std::string& part);
std::vector<QString> parseSharedStrings(const QByteArray& xml, const QString& path, const std::string& part);
Styles parseStyles(const QByteArray& xml, const QString& path, const std::string& part);

// Text of an Open XML string: "_xHHHH_" stands for the UTF-16 unit HHHH, "_x005F_" escapes an underscore.
QString decodeEscapedText(const std::string& utf8);

} // namespace xlsx
