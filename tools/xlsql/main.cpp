// xlsql FILE [SQL]: without SQL, lists the workbook's tables with their typed fields; with SQL, runs it and
// prints the rows as CSV, or, for a change, the number of rows changed; with --layout, shows each sheet's
// widths and cells with their formats. Exit code 1 on any failure.

#include "CsvWriter.h"
#include "Layout.h"
#include "dataset/FieldType.h"
#include "files/TemporaryFiles.h"
#include "provider/ConnectionString.h"
#include "provider/WorkbookChanged.h"
#include "provider/SqlText.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookTable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

// Encodes to UTF-8 itself, so the bytes written don't depend on the locale. Serves both stdout and
// stderr.
void printLine(std::FILE* out, const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
}

// Both values go into one arg() call, which fills the two places in a single pass. With chained
// calls, a file named "week%2.xls" would have its own "%2" replaced by the header setting.
QString connectionStringFor(const QString& file, bool header) {
    return QStringLiteral(
               "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Extended Properties=\"Excel 8.0;HDR=%2;\"")
        .arg(provider::dataSourceValue(file), header ? QStringLiteral("Yes") : QStringLiteral("No"));
}

// Only the type code is known here, so the other arguments are passed as zeros and false. A code
// that maps to no field type still gets a printable name, so the table's line stays complete.
QString typeName(int adoType) {
    const auto type = dataset::fieldTypeFromProvider(adoType, 0, 0, false);
    return type ? dataset::fieldTypeName(*type) : QStringLiteral("ftUnknown");
}

// One line a table: "Sheet1$: Name (ftWideString), Amount (ftFloat)". Returns false when a table
// could not be read (the others are still listed). Each table is typed, printed and let go: a workbook
// of many tables holds one at a time.
bool listTables(provider::WorkbookConnection& connection) {
    bool allRead = true;
    const auto book = connection.workbook();
    for (const QString& name : connection.tableNames()) {
        try {
            const auto source = provider::WorkbookTable::find(*book, name);
            if (!source)
                throw std::runtime_error("its range lies on no worksheet");
            // Typed from what each column holds: the sheet keeps its header row only.
            const provider::WorkbookTable table = provider::WorkbookTable::load(
                *book, *source, connection.settings().firstRowHasNames(), book::ColumnChoice::only({}));
            QStringList fields;
            for (const auto& column : table.columns())
                fields << QStringLiteral("%1 (%2)").arg(column.name, typeName(column.adoType));
            printLine(stdout, name + QStringLiteral(": ") + fields.join(QStringLiteral(", ")));
        } catch (const std::exception& e) {
            printLine(stderr, QStringLiteral("xlsql: %1: %2").arg(name, QString::fromUtf8(e.what())));
            allRead = false;
        }
    }
    return allRead;
}

// Whether a statement writes the workbook: then the read it is based on is held against our other writers.
bool changesWorkbook(const QString& sql) {
    for (const provider::SqlWord& word : provider::topLevelWords(sql))
        if (word.upper == u"INSERT" || word.upper == u"UPDATE" || word.upper == u"DELETE" ||
            word.upper == u"REPLACE")
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Interrupted during a save, the half-written file beside the workbook goes with us.
    files::removeTemporaryFilesOnSignals();
    QCoreApplication::setApplicationName(QStringLiteral("xlsql"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WB_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists the tables of an Excel 97-2003 (.xls) or Open XML (.xlsx, .xlsm) workbook with their typed "
        "fields, or runs one SQL statement on it.\nA SELECT prints CSV; INSERT, UPDATE and DELETE change the file and print "
        "the number of rows changed.\nTables are named \u201CSheet1$\u201D for a sheet, or by a workbook-level "
        "defined name; write them in square brackets: SELECT * FROM [Sheet1$]."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The workbook (.xls, .xlsx or .xlsm; the format is told by its content)."));
    parser.addPositionalArgument(QStringLiteral("SQL"), QStringLiteral("One SQL statement."),
                                 QStringLiteral("[SQL]"));
    const QCommandLineOption noHeader(
        QStringLiteral("no-header"),
        QStringLiteral("The first row of each table is data; fields are F1, F2..."));
    parser.addOption(noHeader);
    const QCommandLineOption layout(
        QStringLiteral("layout"),
        QStringLiteral(
            "Shows each sheet's column widths (in characters) and every cell with its kind, value, "
            "number format and font weight, instead of the tables."));
    parser.addOption(layout);
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty() || args.size() > 2) {
        printLine(
            stderr,
            QStringLiteral("xlsql: give a workbook file and at most one SQL statement; see xlsql --help."));
        return 1;
    }
    if (parser.isSet(layout) && args.size() != 1) {
        printLine(stderr, QStringLiteral("xlsql: --layout takes a workbook file and no SQL."));
        return 1;
    }
    try {
        if (parser.isSet(layout)) {
            const bool allRead = xlsql::printLayout(args[0], stdout, stderr);
            std::fflush(stdout);
            return allRead ? 0 : 1;
        }
        provider::WorkbookConnection connection;
        connection.setLoginPrompt(false);
        connection.setConnectionString(connectionStringFor(args[0], !parser.isSet(noHeader)));
        connection.setLockWhileOpen(args.size() == 2 && changesWorkbook(args[1]));
        connection.open();
        if (args.size() == 1)
            return listTables(connection) ? 0 : 1;
        // A SELECT's rows are written as they come: a large sheet is never held as a result.
        xlsql::CsvStream csv(stdout);
        provider::RowStream rows;
        rows.columns = [&csv](const std::vector<provider::ResultColumn>& columns) { csv.header(columns); };
        rows.row = [&csv](const QVector<QVariant>& row) { csv.row(row); };
        const provider::QueryResult result = connection.execute(args[1], {}, false, &rows);
        csv.flush();
        if (result.columns.empty())
            printLine(stdout, provider::rowsChangedText(result.changes));
        std::fflush(stdout);
        return 0;
    } catch (const provider::WorkbookChanged& e) {
        // Each run reads the workbook anew: running the statement again is reading it again.
        printLine(stderr, QStringLiteral("xlsql: %1 Run the statement again.").arg(e.cause()));
        return 1;
    } catch (const std::exception& e) {
        printLine(stderr, QStringLiteral("xlsql: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}
