#include "book/Workbook.h"

#include "xls/Container.h"
#include "xls/RegularFile.h"
#include "xls/Workbook.h"
#include "xlsx/Decryption.h"
#include "xlsx/Workbook.h"

namespace book {

namespace {

// What both formats answer alike, forwarded to the format's own workbook.
template <class Book>
class ForwardingBook : public Workbook {
public:
    explicit ForwardingBook(Book book)
        : book_(std::move(book)) {}

    QString path() const override { return book_.path(); }
    bool dateSystem1904() const override { return book_.dateSystem1904(); }
    int sheetCount() const override { return book_.sheetCount(); }
    const SheetInfo& sheetInfo(int index) const override { return book_.sheetInfo(index); }
    int sheetIndex(const QString& name) const override { return book_.sheetIndex(name); }
    const Sheet& sheet(int index) const override { return book_.sheet(index); }
    const std::vector<DefinedName>& names() const override { return book_.names(); }
    QString formatString(uint16_t xf) const override { return book_.formatString(xf); }
    NumberStyle numberStyle(uint16_t xf) const override { return book_.numberStyle(xf); }
    int fontWeight(uint16_t xf) const override { return book_.fontWeight(xf); }

protected:
    Book book_;
};

class XlsBook final : public ForwardingBook<xls::Workbook> {
public:
    using ForwardingBook::ForwardingBook;

    const Sheet& sheetKeeping(int index, const ColumnChoice& columns) const override {
        return book_.sheet(index, columns);
    }
    void keepColumns(int index, const std::vector<int>& columns) const override {
        book_.keepColumns(index, columns);
    }
    Format format() const override { return Format::Xls; }
    QString readOnlyReason(const QString& file) const override {
        if (book_.biffVersion() < 8)
            return QStringLiteral("The workbook \u201C%1\u201D is an Excel 5.0/95 workbook, which can be read but not "
                                  "changed.")
                .arg(file);
        if (book_.encryption())
            return QStringLiteral("The workbook \u201C%1\u201D is encrypted; it can be read but not changed.").arg(file);
        return {};
    }
    // The decrypted workbook stream: the BIFF editor compares it with what it reads before writing.
    QByteArray contentStamp() const override { return book_.records().bytes(); }
};

class XlsxBook final : public ForwardingBook<xlsx::Workbook> {
public:
    XlsxBook(xlsx::Workbook book, bool encrypted)
        : ForwardingBook(std::move(book))
        , encrypted_(encrypted) {}

    Format format() const override { return Format::Xlsx; }
    const Sheet& sheetKeeping(int index, const ColumnChoice& columns) const override {
        return book_.sheet(index, columns);
    }
    void keepColumns(int index, const std::vector<int>& columns) const override {
        book_.keepColumns(index, columns);
    }
    void readSheets(const std::vector<std::pair<int, ColumnChoice>>& sheets) const override {
        book_.readSheets(sheets);
    }
    QString readOnlyReason(const QString& file) const override {
        // Written back it would have to be encrypted again; it is read only, as an encrypted .xls is.
        if (encrypted_)
            return QStringLiteral("The workbook \"%1\" is encrypted; it can be read but not changed.")
                .arg(file);
        if (book_.isSigned())
            return QStringLiteral("The workbook \u201C%1\u201D is digitally signed; it can be read but not changed.")
                .arg(file);
        return {};
    }
    // The zip directory's digest, which the Open XML editor takes of what it reads too.
    QByteArray contentStamp() const override { return book_.contentStamp(); }

private:
    bool encrypted_;
};

// The first bytes of a regular file; a FIFO or a device is refused without blocking on it.
QByteArray readHead(const QString& path) {
    xls::RegularFile file(path);
    QByteArray head;
    file.read(head, 8);
    return head;
}

} // namespace

std::unique_ptr<Workbook> open(const QString& path, const QString& password) {
    if (readHead(path).startsWith("PK\x03\x04"))
        return std::make_unique<XlsxBook>(xlsx::Workbook::open(path), false);
    // Compound files and everything else: the .xls reader names what it finds.
    try {
        return std::make_unique<XlsBook>(xls::Workbook::open(path, password));
    } catch (const xls::EncryptedOpenXml&) {
        // The package is decrypted in memory and read from there: no decrypted byte reaches the disk.
        const QByteArray package = xlsx::decryptPackage(xls::readEncryptedPackage(path), path, password);
        return std::make_unique<XlsxBook>(xlsx::Workbook::openMemory(package, path), true);
    }
}

} // namespace book
