#pragma once
// Read access to Open XML workbooks (.xlsx, .xlsm), into the same model of sheets, cells, names and number
// styles that the .xls reader gives.
//
// Opening reads the package's directory and the workbook-wide parts: the workbook part (sheets, defined
// names, date system), the shared strings and the styles. A sheet's cells are read in one streaming pass the
// first time sheet(i) is called. Damaged input throws book::Corrupt naming the file and part; a package that
// is not a workbook throws book::NotAWorkbook. Not thread-safe: use one Workbook per thread.

#include "book/Workbook.h"
#include "book/WorkbookContents.h"
#include "xlsx/Package.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace xlsx {

// Sheets, names and cell formats as every format gives them (book::WorkbookContents); a sheet's part is read
// on first use, every column's values unless a ColumnChoice says otherwise, and throws when damaged (other
// sheets stay usable).
class Workbook : public book::WorkbookContents {
public:
    static constexpr book::Format kFormat = book::Format::Xlsx;

    static Workbook open(const QString& path, const PackageLimits& limits = {});
    // The same for bytes already in memory; `path` is only used in messages.
    static Workbook openMemory(const QByteArray& bytes, const QString& path, const PackageLimits& limits = {});

    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;
    ~Workbook() override;

    // Whether the package carries a VBA project (an .xlsm).
    bool hasMacros() const;

    // Reads these sheets at once, each on a thread of its own from a package of its own, for a statement that
    // needs several. A sheet that fails to read there is left to sheet(i), which reads it again and throws.
    void readSheets(const std::vector<int>& indices) const;
    void readSheets(const std::vector<std::pair<int, book::ColumnChoice>>& sheets) const;
    // The worksheet part a sheet's cells are in ("xl/worksheets/sheet1.xml"); empty for sheets without one.
    const std::string& sheetPart(int index) const;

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
    book::Sheet readSheet(int index, const book::ColumnChoice& columns) const override;
    book::Sheet readSheetFrom(int index, const Package& package, const book::ColumnChoice& columns) const;
    std::unique_ptr<Impl> impl_;
};

} // namespace xlsx
