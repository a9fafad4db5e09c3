// quillet-transfer FOLDER: the weekly sales transfer without a window. Every workbook (*.xls, *.xlsx,
// *.xlsm) of FOLDER, table "Sales2006", into Sales_Analysis of the database that Quillet uses (the same
// settings), in one batch update. As "Open SQL Table" then "Read Workbooks" would, it replaces what the table held, but in one
// transaction once every workbook has been read: a workbook that cannot be read (one gone since the folder
// was listed included), or a row the database refuses, leaves the table as it was (exit code 1).

#include "common/data/DataSources.h"
#include "common/drives/DrivePaths.h"
#include "database/DatabaseConnection.h"
#include "database/Transaction.h"
#include "dataset/SqlCommand.h"
#include "dataset/SqlTable.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookQuery.h"
#include "quillet/WeeklySalesTransfer.h"
#include "tools/quillet-transfer/BatchHeap.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

void printLine(std::FILE* out, const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
}

int transfer(const QString& given, bool verbose) {
    const QString folder = drives::hostPathOf(given); // C:\Sales means what it does in the programs
    if (!QDir(folder).exists())
        throw std::runtime_error((given == folder
                                      ? QStringLiteral("No folder \"%1\"").arg(folder)
                                      : QStringLiteral("No folder \"%1\" (%2)").arg(given, folder))
                                     .toStdString());
    // The file list names workbooks bare, relative to the folder shown: the window keeps the process there.
    QDir::setCurrent(folder);
    const QStringList workbooks = quillet::weeklyWorkbooksIn(QStringLiteral("."));
    if (workbooks.isEmpty())
        throw std::runtime_error(
            QStringLiteral("No *.xls or *.xlsx workbooks in \"%1\"").arg(folder).toStdString());

    database::DatabaseConnection database;
    const auto salesAnalysis = commondata::makeSalesAnalysisTable(database);
    provider::WorkbookConnection workbook;
    workbook.setLoginPrompt(false);
    provider::WorkbookQuery query(workbook);
    // No grid follows either dataset here: they need not signal every row.
    salesAnalysis->disableControls();
    query.disableControls();
    quillet::WeeklySalesTransfer weekly(workbook, query, *salesAnalysis);
    if (verbose)
        weekly.onReading = [](const QString& fileName) { printLine(stderr, fileName); };
    // The first workbooks are read while the database driver loads and connects.
    weekly.readAhead(workbooks, QStringLiteral("Sales2006"));
    database.open();
    salesAnalysis->openForAppend(); // what it holds now is replaced, never shown

    // The window skips a file gone since the list was read, or one that is no regular file; here the table
    // is replaced whole, so a workbook skipped would take its rows out of the table unnoticed.
    for (const QString& name : workbooks)
        if (!weekly.transferWorkbook(name, QStringLiteral("Sales2006")))
            throw std::runtime_error(
                (QFileInfo::exists(name)
                     ? QStringLiteral("The workbook \"%1\" is not a regular file (a named pipe, a device or "
                                      "a socket), and only regular files are read as workbooks; ")
                     : QStringLiteral("The workbook \"%1\" was listed but is no longer a file that "
                                      "can be read (removed, moved, or a link to nothing); "))
                    .arg(name)
                    .append(QStringLiteral("Sales_Analysis was left as it was."))
                    .toStdString());
    const int rows = salesAnalysis->pendingChangeCount();
    // Emptied and filled in one transaction: a refused row leaves the table as it was.
    database::Transaction replace(database);
    commondata::makeDeleteExistingRecords(database)->execute();
    salesAnalysis->updateBatch();
    replace.commit();
    printLine(stdout,
              QStringLiteral("%1 workbooks, %2 rows into Sales_Analysis").arg(workbooks.size()).arg(rows));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    prepareHeapForBatch();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillet-transfer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WB_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Moves the weekly sales of every workbook (*.xls, *.xlsx, *.xlsm) in FOLDER into Sales_Analysis, in one batch."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Name each workbook as it is read."));
    parser.addOption(verbose);
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("The folder of weekly workbooks."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    try {
        return transfer(parser.positionalArguments().first(), parser.isSet(verbose));
    } catch (const std::exception& e) {
        printLine(stderr, QStringLiteral("quillet-transfer: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}
