// libFuzzer entry: a fuzzed Open XML package edited through the provider as the grid and xlsql do it: an
// UPDATE of one cell of the first table's first row, an INSERT and a DELETE of that row, each saved on its
// own. Any of them may be refused; none may crash, and after each the file must still read: by our reader
// wherever it read the input (every sheet it read before), and by python3-openpyxl wherever openpyxl read the
// input. A fault aborts with what went wrong.

#include "FuzzFile.h"
#include "PythonReaders.h"
#include "book/Workbook.h"
#include "formats/Open.h"
#include "provider/SqlText.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookTable.h"

#include <QCryptographicHash>
#include <QFile>
#include <QVariant>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

[[noreturn]] void fault(const QString& what) {
    std::fprintf(stderr, "xlsx writer fuzz: %s\n", qPrintable(what));
    std::abort();
}

// Which sheets of the file our reader reads; empty when it does not open it.
std::vector<bool> readableSheets(const QString& path) {
    std::vector<bool> readable;
    try {
        const auto book = formats::open(path);
        for (int i = 0; i < book->sheetCount(); ++i) {
            try {
                (void)book->sheet(i).cellCount();
                readable.push_back(true);
            } catch (const book::Error&) {
                readable.push_back(false);
            }
        }
    } catch (const book::Error&) {
    }
    return readable;
}

QVariant valueFor(const provider::TableColumn& column) {
    switch (column.valueClass) {
    case provider::ValueClass::Number:
    case provider::ValueClass::Currency:
        return 42.5;
    case provider::ValueClass::Date:
        return QStringLiteral("2006-01-02");
    case provider::ValueClass::Boolean:
        return true;
    case provider::ValueClass::Text:
    case provider::ValueClass::None:
        break;
    }
    // Markup and an escape-like run, which the writer must escape rather than pass into the part.
    return QStringLiteral("fuzz <&> _x0041_");
}

QByteArray digestOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                          : QByteArray();
}

bool isZipPackage(const uint8_t* data, size_t size) {
    return size >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4;
}

// Checks the file after each statement that wrote it.
class AfterEachSave {
public:
    AfterEachSave(const QString& path, const QString& original, std::vector<bool> readBefore)
        : path_(path)
        , original_(original)
        , readBefore_(std::move(readBefore))
        , last_(digestOf(path)) {}

    void check(const char* statement) {
        const QByteArray now = digestOf(path_);
        if (now == last_)
            return; // refused, or nothing to write
        last_ = now;
        const std::vector<bool> readAfter = readableSheets(path_);
        if (readAfter.size() != readBefore_.size())
            fault(QStringLiteral("our reader read %1 sheets before the %2 and %3 after")
                      .arg(QString::number(readBefore_.size()), QLatin1String(statement),
                           QString::number(readAfter.size())));
        for (size_t i = 0; i < readBefore_.size(); ++i)
            if (readBefore_[i] && !readAfter[i])
                fault(QStringLiteral("our reader no longer reads sheet %1 after the %2")
                          .arg(QString::number(i), QLatin1String(statement)));
        // Whether openpyxl read the input is asked once something was written.
        if (!openpyxlReadInput)
            openpyxlReadInput = fuzz::openpyxlReads(original_) == fuzz::ReaderVerdict::Reads;
        QString why;
        if (*openpyxlReadInput && fuzz::openpyxlReads(path_, &why) == fuzz::ReaderVerdict::Refuses)
            fault(QStringLiteral("python3-openpyxl reads the input but not the file after the %1: %2")
                      .arg(QLatin1String(statement), why));
    }

private:
    QString path_, original_;
    std::vector<bool> readBefore_;
    QByteArray last_;
    std::optional<bool> openpyxlReadInput;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = fuzz::scratchPath(QStringLiteral("input.xlsx"));
    static const QString original = fuzz::scratchPath(QStringLiteral("original.xlsx"));
    // Compound files are the .xls writer's target's.
    if (!isZipPackage(data, size) || !fuzz::writeInput(data, size, path))
        return 0;
    std::vector<bool> readBefore = readableSheets(path);
    if (readBefore.empty())
        return 0;
    QFile::remove(original);
    if (!QFile::copy(path, original))
        return 0;
    AfterEachSave after(path, original, std::move(readBefore));

    provider::WorkbookConnection connection;
    connection.setConnectionString(fuzz::connectionString(path));
    connection.setLoginPrompt(false);
    try {
        connection.open();
        if (connection.tableNames().isEmpty())
            return 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
    const QString tableName = connection.tableNames().first();
    const QString table = provider::quoteIdentifier(tableName);
    // Each statement may be refused (a read-only package, a damaged sheet, a formula that cannot be
    // renumbered); a refusal is no fault, a file that no longer reads is.
    auto run = [&](const char* statement, const QString& sql, const QVariantList& params) {
        try {
            if (connection.isConnected())
                connection.execute(sql, params);
        } catch (const std::runtime_error&) {
        }
        after.check(statement);
    };
    try {
        const provider::WorkbookTable* source = connection.table(tableName);
        if (!source || source->columns().empty() || source->rowidName().isEmpty())
            return 0;
        // The column follows the input's size, so that mutations reach formula cells too (the first cell of a
        // shared formula hands its formula to the others when overwritten).
        const provider::TableColumn column = source->columns()[size % source->columns().size()];
        const QString name = provider::quoteIdentifier(column.name);
        const QString rowid = source->rowidName();
        const int firstRow = source->firstDataRow();
        run("UPDATE", QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, name, rowid),
            {valueFor(column), firstRow});
        run("INSERT", QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, name), {valueFor(column)});
        run("DELETE", QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, rowid), {firstRow});
    } catch (const std::runtime_error&) {
        return 0; // the table itself does not read
    }
    return 0;
}
