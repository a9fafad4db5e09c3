#pragma once
// Read access to Excel 97-2003 (BIFF8) and Excel 5.0/95 (BIFF5/7) workbooks.
//
// Opening reads the compound file's workbook stream into memory and parses only the globals: sheet list,
// defined names, shared strings, formats. A sheet's cells are parsed the first time sheet(i) is called.
// Everything read from the file is bounds-checked; damaged input throws Corrupt naming file, record and
// stream offset. Not thread-safe: use one Workbook per thread.

#include "book/Cell.h"
#include "book/DateTime.h"
#include "book/DefinedName.h"
#include "book/NumberFormat.h"
#include "book/Sheet.h"
#include "book/Workbook.h"
#include "xls/Encrypted.h"
#include "xls/RecordStream.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace xls {

class Workbook {
public:
    static constexpr book::Format kFormat = book::Format::Xls;

    // Throws NotAWorkbook, Corrupt, Encrypted or Error (file missing/unreadable), all naming `path`.
    // Encrypted workbooks are decrypted with `password`, or with Excel's default password when none is
    // given; a wrong or missing password throws Encrypted.
    static Workbook open(const QString& path, const QString& password = {});
    // The same for a file already in memory; `path` is only used in messages.
    static Workbook openMemory(const QByteArray& data, const QString& path, const QString& password = {});

    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;
    ~Workbook();

    QString path() const;
    int biffVersion() const; // 5 (Excel 5.0/95) or 8 (Excel 97-2003)
    bool dateSystem1904() const;
    int codePage() const; // as the CODEPAGE record says; 1200 means UTF-16
    QString streamName() const;
    // The scheme the workbook was encrypted with, when it was.
    std::optional<EncryptionScheme> encryption() const;

    int sheetCount() const;
    const book::SheetInfo& sheetInfo(int index) const; // without reading cells
    // Index of the sheet with this name (exact match), or -1.
    int sheetIndex(const QString& name) const;
    // Parses the sheet on first use; throws Corrupt when its substream is damaged (other sheets stay usable).
    const book::Sheet& sheet(int index) const;
    // The sheet as read before, else read keeping the columns `columns` chooses (book::ColumnKeeper).
    const book::Sheet& sheet(int index, const book::ColumnChoice& columns) const;
    // Makes sure the sheet keeps these columns' values: a sheet read with others only is read again with
    // both, in the same place (references to it stay good; its cells do not).
    void keepColumns(int index, const std::vector<int>& columns) const;

    const std::vector<book::DefinedName>& names() const;

    // Number format of a cell's XF; unknown XF indexes give General.
    uint16_t formatId(uint16_t xfIndex) const;
    QString formatString(uint16_t xfIndex) const;
    book::NumberStyle numberStyle(uint16_t xfIndex) const;
    book::NumberStyle numberStyle(const book::Cell& cell) const { return numberStyle(cell.xfIndex()); }
    // Weight of the font a cell's XF names: 400 normal, 700 bold; 400 for unknown XF or font indexes.
    int fontWeight(uint16_t xfIndex) const;
    bool isBold(uint16_t xfIndex) const { return fontWeight(xfIndex) >= 700; }

    // The decrypted workbook stream split into records, for tools that copy records unchanged.
    const RecordStream& records() const;
    // What the file held when it was read: the decrypted workbook stream, which the editor compares with what
    // it reads before writing.
    QByteArray contentStamp() const { return records().bytes(); }
    // Why the workbook cannot be changed (Excel 5.0/95, encrypted), naming the file by `fileName`; or empty.
    QString readOnlyReason(const QString& fileName) const;

    static QDateTime serialToDateTime(double serial, bool is1904) {
        return book::serialToDateTime(serial, is1904);
    }

private:
    void readAgain(int index, const book::ColumnChoice& columns) const;
    struct Impl;
    explicit Workbook(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace xls
