/*
 * Keeps one temporary folder in a function-local static, built on first use, from which the path
 * functions take their names and whose validity writeInput checks before it writes.
 */
#include "FuzzFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace fuzz {
namespace {

QTemporaryDir& folder() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/wb-fuzz-XXXXXX"));
    return dir;
}

} // namespace

const QString& inputPath() {
    static const QString path = scratchPath(QStringLiteral("input.xls"));
    return path;
}

QString scratchPath(const QString& fileName) {
    return folder().filePath(fileName);
}

// Truncating drops the tail of a longer earlier input, and a short write counts as failure.
bool writeInput(const uint8_t* data, size_t size, const QString& path) {
    QFile file(path);
    return folder().isValid() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}

QString connectionString(const QString& path) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path +
           QStringLiteral(";Extended Properties=\"Excel 8.0;HDR=Yes;\"");
}

} // namespace fuzz
