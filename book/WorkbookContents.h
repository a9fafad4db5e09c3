#pragma once
// What every format's reader gives once it has read a workbook's globals: the sheet list, the defined names,
// the cell formats' number formats and font weights, and each sheet's cells read on first use (by the
// format: readSheet) into a place that stays put. xls::Workbook and xlsx::Workbook derive from it and add
// what is their own; formats/Open.h states what opening by content needs of them.

#include "book/Cell.h"
#include "book/DefinedName.h"
#include "book/NumberFormat.h"
#include "book/Sheet.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace book {

// The cell formats of a workbook, by cell format index (an XF of .xls, the "s" of an Open XML cell).
struct CellStyles {
    std::vector<uint16_t> formatIds;                  // cell format -> number format id
    std::unordered_map<uint16_t, QString> ownFormats; // number format id -> the workbook's own format string
    std::vector<int> fontWeights; // cell format -> its font's weight: 400 normal, 700 bold
};

// What a format reads when it opens a workbook, before any sheet's cells.
struct WorkbookGlobals {
    QString path;
    bool date1904 = false;
    std::vector<SheetInfo> sheets;
    std::vector<DefinedName> names;
    CellStyles styles;
};

class WorkbookContents {
public:
    QString path() const { return path_; }
    bool dateSystem1904() const { return date1904_; }

    int sheetCount() const { return int(sheets_.size()); }
    // Without reading cells; throws std::out_of_range for an index beyond the list.
    const SheetInfo& sheetInfo(int index) const { return sheets_.at(size_t(index)); }
    // Index of the sheet with this name (exact match), or -1.
    int sheetIndex(const QString& name) const;
    // Reads the sheet on first use, every column's values; throws when its part or substream is damaged
    // (other sheets stay usable). A sheet read before with some columns only is read again whole, in the
    // same place.
    const Sheet& sheet(int index) const;
    // The sheet as read before, else read keeping the columns `columns` chooses (book::ColumnKeeper).
    const Sheet& sheet(int index, const ColumnChoice& columns) const;
    // Makes sure the sheet keeps these columns' values: a sheet read with others only is read again with
    // both, in the same place (references to it stay good; its cells do not).
    void keepColumns(int index, const std::vector<int>& columns) const;

    const std::vector<DefinedName>& names() const { return names_; }

    // Number format of a cell format; unknown indexes give General.
    uint16_t formatId(uint16_t xfIndex) const;
    QString formatString(uint16_t xfIndex) const;
    NumberStyle numberStyle(uint16_t xfIndex) const;
    NumberStyle numberStyle(const Cell& cell) const { return numberStyle(cell.xfIndex()); }
    // Weight of a cell format's font: 400 normal, 700 bold; 400 for unknown indexes.
    int fontWeight(uint16_t xfIndex) const;
    bool isBold(uint16_t xfIndex) const { return fontWeight(xfIndex) >= 700; }

protected:
    explicit WorkbookContents(WorkbookGlobals globals);
    WorkbookContents(WorkbookContents&&) noexcept;
    WorkbookContents& operator=(WorkbookContents&&) noexcept;
    virtual ~WorkbookContents();

    // Whether the sheet's cells have been read, with whatever columns.
    bool isRead(int index) const { return read_.at(size_t(index)) != nullptr; }
    // Keeps a sheet read elsewhere (on another thread) as the sheet's first reading.
    void keepRead(int index, Sheet sheet) const;

private:
    // The format's reading of one sheet's cells; throws for that sheet alone.
    virtual Sheet readSheet(int index, const ColumnChoice& columns) const = 0;

    NumberStyle styleOfFormat(uint16_t id) const;

    QString path_;
    bool date1904_ = false;
    std::vector<SheetInfo> sheets_;
    std::vector<DefinedName> names_;
    CellStyles styles_;
    std::vector<NumberStyle> numberStyles_; // by cell format, then the one of an unknown cell format
    mutable std::vector<std::unique_ptr<Sheet>> read_;
};

} // namespace book
