#include "formats/Open.h"

#include "book/WorkbookFile.h"
#include "xls/Container.h"
#include "xls/Workbook.h"
#include "xlsx/Decryption.h"
#include "xlsx/Workbook.h"

namespace formats {

namespace {

// book::Workbook over a format's own reader, every member forwarded.
template <ReadableFormat Book>
class ForwardingBook : public book::Workbook {
public:
    explicit ForwardingBook(Book book)
        : book_(std::move(book)) {}

    book::Format format() const override { return Book::kFormat; }
    QString path() const override { return book_.path(); }
    bool dateSystem1904() const override { return book_.dateSystem1904(); }
    int sheetCount() const override { return book_.sheetCount(); }
    const book::SheetInfo& sheetInfo(int index) const override { return book_.sheetInfo(index); }
    int sheetIndex(const QString& name) const override { return book_.sheetIndex(name); }
    const book::Sheet& sheet(int index) const override { return book_.sheet(index); }
    const book::Sheet& sheetKeeping(int index, const book::ColumnChoice& columns) const override {
        return book_.sheet(index, columns);
    }
    void keepColumns(int index, const std::vector<int>& columns) const override {
        book_.keepColumns(index, columns);
    }
    void readSheets(const std::vector<std::pair<int, book::ColumnChoice>>& sheets) const override {
        if constexpr (ReadsSheetsAtOnce<Book>)
            book_.readSheets(sheets);
    }
    const std::vector<book::DefinedName>& names() const override { return book_.names(); }
    QString formatString(uint16_t xf) const override { return book_.formatString(xf); }
    book::NumberStyle numberStyle(uint16_t xf) const override { return book_.numberStyle(xf); }
    int fontWeight(uint16_t xf) const override { return book_.fontWeight(xf); }
    QString readOnlyReason(const QString& file) const override { return book_.readOnlyReason(file); }
    QByteArray contentStamp() const override { return book_.contentStamp(); }

protected:
    Book book_;
};

static_assert(ReadableFormat<xls::Workbook> && ReadsSheetsAtOnce<xlsx::Workbook>);

// An Open XML package decrypted in memory: written back it would have to be encrypted again, so it is read
// only, as an encrypted .xls is.
class DecryptedOpenXml final : public ForwardingBook<xlsx::Workbook> {
public:
    using ForwardingBook::ForwardingBook;
    QString readOnlyReason(const QString& file) const override {
        return QStringLiteral("The workbook \"%1\" is encrypted; it can be read but not changed.").arg(file);
    }
};

} // namespace

std::unique_ptr<book::Workbook> open(const QString& path, const QString& password) {
    // A FIFO or a device is refused without blocking on it.
    if (book::detectContainer(book::readHead(path, book::kSignatureLength)) == book::Container::ZipPackage)
        return std::make_unique<ForwardingBook<xlsx::Workbook>>(xlsx::Workbook::open(path));
    // Compound files and everything else: the .xls reader names what it finds.
    try {
        return std::make_unique<ForwardingBook<xls::Workbook>>(xls::Workbook::open(path, password));
    } catch (const xls::EncryptedOpenXml&) {
        // The package is decrypted in memory and read from there: no decrypted byte reaches the disk.
        const QByteArray package = xlsx::decryptPackage(xls::readEncryptedPackage(path), path, password);
        return std::make_unique<DecryptedOpenXml>(xlsx::Workbook::openMemory(package, path));
    }
}

} // namespace formats
