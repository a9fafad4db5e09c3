// libFuzzer entry: any bytes, as a workbook file opened through the provider the way the programs do: the
// connection opens it (with Excel's default password, then with "password", the seeds' own), lists its
// tables and reads the first one whole into a query. Must give rows or one of our errors; the smoke run's
// RSS and time limits catch a small file that costs the machine.

#include "FuzzFile.h"
#include "provider/SqlText.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookQuery.h"
#include "xls/Encrypted.h"

#include <QVariant>
#include <cstddef>
#include <cstdint>

namespace {

enum class Opened { Yes, Encrypted, No };

// Opens the input as a connection would, with `password` asked for at the login prompt when one is given.
Opened open(provider::WorkbookConnection& connection, const QString& password) {
    connection.setConnectionString(fuzz::connectionString(fuzz::inputPath()));
    connection.setLoginPrompt(!password.isEmpty());
    connection.setLoginHandler([password](const QString&) { return provider::Credentials{{}, password}; });
    try {
        connection.open();
        return Opened::Yes;
    } catch (const xls::Encrypted&) {
        return Opened::Encrypted;
    } catch (const std::runtime_error&) {
        return Opened::No; // refused cleanly
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::writeInput(data, size))
        return 0;
    provider::WorkbookConnection connection;
    const Opened opened = open(connection, {});
    if (opened == Opened::No ||
        (opened == Opened::Encrypted && open(connection, QStringLiteral("password")) != Opened::Yes))
        return 0;
    try {
        const QStringList tables = connection.tableNames();
        if (tables.isEmpty())
            return 0;
        provider::WorkbookQuery query(connection);
        query.setSql(provider::selectAllFrom(tables.first()));
        query.open();
        // The rows at both ends, as a grid shows them first: every value is built already.
        qsizetype shown = 0;
        for (int row : {0, query.recordCount() - 1})
            for (int field = 0; row >= 0 && field < query.fieldCount(); ++field)
                shown += query.value(row, field).toString().size();
        (void)shown;
    } catch (const std::runtime_error&) {
        // a damaged sheet or a table too large to hold: refused cleanly
    }
    return 0;
}
