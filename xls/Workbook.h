#pragma once
// Read access to Excel 97-2003 (BIFF8) and Excel 5.0/95 (BIFF5/7) workbooks.
//
// Opening reads the compound file's workbook stream into memory and parses only the globals: sheet list,
// defined names, shared strings, formats. A sheet's cells are parsed the first time sheet(i) is called.
// Everything read from the file is bounds-checked; damaged input throws Corrupt naming file, record and
// stream offset. Not thread-safe: use one Workbook per thread.

#include "book/DateTime.h"
#include "book/Workbook.h"
#include "book/WorkbookContents.h"
#include "xls/Encrypted.h"
#include "xls/RecordStream.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace xls {

// Sheets, names and cell formats as every format gives them (book::WorkbookContents); a sheet's substream is
// parsed on first use and throws Corrupt when damaged (other sheets stay usable).
class Workbook : public book::WorkbookContents {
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
    ~Workbook() override;

    int biffVersion() const; // 5 (Excel 5.0/95) or 8 (Excel 97-2003)
    int codePage() const; // as the CODEPAGE record says; 1200 means UTF-16
    QString streamName() const;
    // The scheme the workbook was encrypted with, when it was.
    std::optional<EncryptionScheme> encryption() const;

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
    struct Impl;
    explicit Workbook(std::unique_ptr<Impl> impl);
    book::Sheet readSheet(int index, const book::ColumnChoice& columns) const override;
    std::unique_ptr<Impl> impl_;
};

} // namespace xls
