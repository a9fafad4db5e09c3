#pragma once
// Read access to Open XML workbooks (.xlsx, .xlsm), into the same model of sheets, cells, names and number
// styles that the .xls reader gives.
//
// Opening reads the package's directory and the workbook-wide parts: the workbook part (sheets, defined
// names, date system), the shared strings and the styles. A sheet's cells are read in one streaming pass the
// first time sheet(i) is called. Damaged input throws book::Corrupt naming the file and part; a package that
// is not a workbook throws book::NotAWorkbook. Not thread-safe: use one Workbook per thread.

#include "book/Cell.h"
#include "book/DefinedName.h"
#include "book/NumberFormat.h"
#include "book/Sheet.h"
#include "book/Workbook.h"
#include "xlsx/Package.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace xlsx {

class Workbook {
public:
    static constexpr book::Format kFormat = book::Format::Xlsx;

    static Workbook open(const QString& path, const PackageLimits& limits = {});
    // The same for bytes already in memory; `path` is only used in messages.
    static Workbook openMemory(const QByteArray& bytes, const QString& path, const PackageLimits& limits = {});

    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;
    ~Workbook();

    QString path() const;
    bool dateSystem1904() const;
    // Whether the package carries a VBA project (an .xlsm).
    bool hasMacros() const;

    int sheetCount() const;
    const book::SheetInfo& sheetInfo(int index) const; // without reading cells
    // Index of the sheet with this name (exact match), or -1.
    int sheetIndex(const QString& name) const;
    // Reads the sheet on first use, every column's values; throws when its part is damaged (other sheets stay
    // usable). A sheet read before with some columns only is read again whole, in the same place.
    const book::Sheet& sheet(int index) const;
    // The sheet as read before, else read keeping the columns `columns` chooses (book::SheetBuilder).
    const book::Sheet& sheet(int index, const book::ColumnChoice& columns) const;
    // Makes sure the sheet keeps these columns' values: a sheet read with others only is read again with
    // both, in the same place (references to it stay good; its cells do not).
    void keepColumns(int index, const std::vector<int>& columns) const;
    // Reads these sheets at once, each on a thread of its own from a package of its own, for a statement that
    // needs several. A sheet that fails to read there is left to sheet(i), which reads it again and throws.
    void readSheets(const std::vector<int>& indices) const;
    void readSheets(const std::vector<std::pair<int, book::ColumnChoice>>& sheets) const;
    // The worksheet part a sheet's cells are in ("xl/worksheets/sheet1.xml"); empty for sheets without one.
    const std::string& sheetPart(int index) const;

    const std::vector<book::DefinedName>& names() const;

    // Number format of a cell format ("s" of a cell); unknown indexes give General.
    uint16_t formatId(uint16_t xfIndex) const;
    QString formatString(uint16_t xfIndex) const;
    book::NumberStyle numberStyle(uint16_t xfIndex) const;
    book::NumberStyle numberStyle(const book::Cell& cell) const { return numberStyle(cell.xfIndex()); }
    int fontWeight(uint16_t xfIndex) const;
    bool isBold(uint16_t xfIndex) const { return fontWeight(xfIndex) >= 700; }

    const Package& package() const;
    // What the file held when it was read (Package::directoryDigest): compared before a change is written.
    QByteArray contentStamp() const;
    // Whether the package carries a digital signature, which any change would break.
    bool isSigned() const;
    // Why the workbook cannot be changed (signed), naming the file by `fileName`; or empty.
    QString readOnlyReason(const QString& fileName) const;

private:
    struct Impl;
    explicit Workbook(std::unique_ptr<Impl> impl);
    static Workbook load(Package package, const PackageLimits& limits);
    book::Sheet readSheet(int index, const Package& package, const book::ColumnChoice& columns) const;
    std::unique_ptr<Impl> impl_;
};

} // namespace xlsx
