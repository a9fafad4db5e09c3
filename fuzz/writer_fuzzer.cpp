// libFuzzer entry: a fuzzed workbook edited through the provider as the grid and xlsql do it: an UPDATE of
// the first table's first row, an INSERT and a DELETE of that row. Any of them may be refused; none may
// crash, and the file they leave must read back: by our reader wherever it read the input (every sheet it
// read before), and by python3-xlrd wherever xlrd read the input. A fault aborts with what went wrong.

#include "FuzzFile.h"
#include "PythonReaders.h"
#include "provider/SqlText.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookTable.h"
#include "xls/Workbook.h"

#include <QCryptographicHash>
#include <QFile>
#include <QVariant>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fault(const QString& what) {
    std::fprintf(stderr, "writer fuzz: %s\n", qPrintable(what));
    std::abort();
}

// Which sheets of the file our reader reads; empty when it does not open it.
std::vector<bool> readableSheets(const QString& path) {
    std::vector<bool> readable;
    try {
        const xls::Workbook book = xls::Workbook::open(path);
        for (int i = 0; i < book.sheetCount(); ++i) {
            try {
                (void)book.sheet(i).cellCount();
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
    return QStringLiteral("fuzz");
}

QByteArray digestOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                          : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::writeInput(data, size))
        return 0;
    const QString& path = fuzz::inputPath();
    const QByteArray before = digestOf(path);
    const std::vector<bool> readBefore = readableSheets(path);
    if (readBefore.empty())
        return 0;
    const QString original = path + QStringLiteral(".original");
    QFile::remove(original);
    QFile::copy(path, original);

    {
        provider::WorkbookConnection connection;
        connection.setConnectionString(fuzz::connectionString(path));
        connection.setLoginPrompt(false);
        try {
            connection.open();
            if (!connection.readOnlyReason().isEmpty() || connection.tableNames().isEmpty())
                return 0;
        } catch (const std::runtime_error&) {
            return 0;
        }
        const QString tableName = connection.tableNames().first();
        const QString table = provider::quoteIdentifier(tableName);
        // Each statement may be refused (a damaged sheet, a value that does not fit, a full range); a
        // refusal is no fault, a file that no longer reads is.
        auto run = [&connection](const QString& sql, const QVariantList& params) {
            try {
                if (connection.isConnected())
                    connection.execute(sql, params);
            } catch (const std::runtime_error&) {
            }
        };
        try {
            const provider::WorkbookTable* source = connection.table(tableName);
            if (!source || source->columns().empty() || source->rowidName().isEmpty())
                return 0;
            const provider::TableColumn column = source->columns().front();
            const QString name = provider::quoteIdentifier(column.name);
            const QString rowid = source->rowidName();
            const int firstRow = source->firstDataRow();
            run(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, name, rowid),
                {valueFor(column), firstRow});
            run(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, name), {valueFor(column)});
            run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, rowid), {firstRow});
        } catch (const std::runtime_error&) {
            return 0; // the table itself does not read
        }
    }
    if (digestOf(path) == before)
        return 0; // nothing was written

    const std::vector<bool> readAfter = readableSheets(path);
    if (readAfter.size() != readBefore.size())
        fault(QStringLiteral("our reader read %1 sheets before the edits and %2 after")
                  .arg(readBefore.size())
                  .arg(readAfter.size()));
    for (size_t i = 0; i < readBefore.size(); ++i)
        if (readBefore[i] && !readAfter[i])
            fault(QStringLiteral("our reader no longer reads sheet %1 after the edits").arg(i));
    QString why;
    if (fuzz::xlrdReads(path, &why) == fuzz::ReaderVerdict::Refuses &&
        fuzz::xlrdReads(original) == fuzz::ReaderVerdict::Reads)
        fault(QStringLiteral("python3-xlrd reads the input but not the edited file: ") + why);
    return 0;
}
