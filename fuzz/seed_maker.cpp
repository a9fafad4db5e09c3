// Writes crafted seed workbooks for the fuzz targets into the folder given: inputs the shared corpus does
// not hold. An RC4 CryptoAPI workbook (password "password", the fuzz targets' second try) and one with the
// default password, so that fuzzing reaches the decryption loops with a key that fits; records placed
// among the cells (a hyperlink after a cell), with a merged area and a formatted blank, for the writer's
// edits and deletes; and the hostile shapes of HostileWorkbooks.h (cells far apart, long repeated headings
// and texts, declared extents and column runs far beyond what is stored), which once took the machine's
// memory or minutes.
// Usage: seed_maker FOLDER

#include "xls/tests/BiffFixture.h"
#include "xls/tests/HostileWorkbooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

using xls::test::Bytes;
using xls::test::hyperlinkRecord;
using xls::test::minimalWorkbook;
using xls::test::rc4CryptoApiWorkbook;
using xls::test::recordBytes;

namespace {

QByteArray number(unsigned row, unsigned col, double value) {
    return recordBytes(0x0203, Bytes().u16(row).u16(col).u16(0).f64(value).data());
}

bool write(const QDir& folder, const char* name, const QByteArray& bytes) {
    QFile file(folder.filePath(QString::fromLatin1(name)));
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        return true;
    std::fprintf(stderr, "seed_maker: cannot write %s\n", qPrintable(file.fileName()));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_maker FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QByteArray linked =
        number(0, 0, 1) + hyperlinkRecord(0, 0, 0, 0, QStringLiteral("https://example.org/")) +
        number(1, 0, 2) + recordBytes(0x0201, Bytes().u16(1).u16(2).u16(0).data()) + number(2, 0, 3) +
        recordBytes(0x00E5, Bytes().u16(1).u16(4).u16(4).u16(0).u16(1).data());
    bool ok = write(folder, "crafted-cryptoapi-rc4-password.xls",
                    rc4CryptoApiWorkbook(QStringLiteral("password"))) &&
              write(folder, "crafted-cryptoapi-rc4-default.xls",
                    rc4CryptoApiWorkbook(QStringLiteral("VelvetSweatshop"))) &&
              write(folder, "crafted-link-among-cells.xls", minimalWorkbook({}, linked));
    for (const auto& [name, bytes] : xls::test::hostileWorkbooks())
        ok = ok && write(folder, name, bytes);
    return ok ? 0 : 1;
}
