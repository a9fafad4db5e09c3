#include "formats/Open.h"

#include "book/FileSignature.h"
#include "book/WorkbookFile.h"
#include "formats/ForwardingBook.h"
#include "xls/Container.h"
#include "xls/Workbook.h"
#include "xlsx/Decryption.h"
#include "xlsx/Workbook.h"

namespace formats {

namespace {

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
