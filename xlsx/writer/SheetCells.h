#pragma once
// Cell values written into one worksheet part by splicing its XML: one streaming parse finds the byte
// ranges of the rows and cells that edits touch, and everything else is copied byte for byte. The part may
// stream through (SheetWriter): memory then holds about one row, whatever the size of the sheet. A written
// cell keeps its reference and style; a cleared one stays as a styled empty cell; a cell or row that does
// not exist yet goes in at its place in column or row order, and the sheet's dimension grows to hold it.
// Row deletions are not done here (RowDeletion.h).

#include "xlsx/writer/SpliceStream.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace xlsx::writer {

struct CellWrite {
    enum class Kind { Number, Date, SharedText, InlineText, Boolean, Clear };
    Kind kind = Kind::Clear;
    double number = 0;        // Number, Date (a serial), Boolean (0 or 1)
    uint32_t stringIndex = 0; // SharedText
    QString text;             // InlineText
};

// Rows, then columns, 0-based, as the file was read.
using CellWrites = std::map<int, std::map<int, CellWrite>>;

struct SheetContext {
    QString path;      // for messages
    QString sheetName; // for messages
    std::string part;
    // The style to give a date written into a cell whose style is `style`.
    std::function<uint32_t(uint32_t style)> dateStyle;
};

struct SheetResult {
    QByteArray xml;
    bool formulasDropped = false; // a formula cell was written over or cleared
    int sharedStringsDropped = 0; // shared-string cells written over
};

// Throws book::Corrupt for malformed XML and book::EditRefused (nothing written) for a cell of an array
// formula or data table over several cells, and for the first cell of a shared formula whose other cells
// cannot be given formulas of their own.
SheetResult writeCells(const QByteArray& xml, const CellWrites& writes, const SheetContext& context);

// The same for a part that streams: the original goes into feed() in pieces of any size, and the new part
// leaves through `sink` as it is made. When anything throws, what went out must be thrown away.
class SheetWriter {
public:
    SheetWriter(const CellWrites& writes, const SheetContext& context, ByteSink sink);
    ~SheetWriter();
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    void feed(const char* data, size_t size);
    // After the last piece: the rest of the part goes out. The result's `xml` stays empty.
    SheetResult finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace xlsx::writer
