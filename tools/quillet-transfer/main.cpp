// quillet-transfer FOLDER: the weekly sales transfer without a window. Every workbook (*.xls, *.xlsx,
// *.xlsm) of FOLDER, table "Sales2006", into Sales_Analysis of the database that Quillet uses (the same
// settings), sent in batches of 8,192 rows as they are read. As "Open SQL Table" then "Read Workbooks" would, it
// replaces what the table held, but in one transaction that commits once every workbook has been read and sent: a workbook that
// cannot be read (one gone since the folder was listed included), or a row the database refuses, leaves the
// table as it was (exit status 1). A connection to the server lost during the COMMIT leaves the outcome
// unknown (exit status 3): running the transfer again gives the table its rows either way.

#include "common/data/DataSources.h"
#include "database/DatabaseConnection.h"
#include "database/DatabaseError.h"
#include "database/Transaction.h"
#include "dataset/SqlCommand.h"
#include "dataset/SqlTable.h"
#include "drives/DrivePaths.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookQuery.h"
#include "tools/quillet-transfer/BatchHeap.h"
#include "transfer/WeeklySalesTransfer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <array>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

void printLine(std::FILE* out, const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
}

// Qt's own warnings (a driver's note on a connection already gone) are for whoever debugs the command: they
// would come before the one line that says what went wrong. --verbose shows them.
void keepQtWarningsBack(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        printLine(stderr, message);
}

// The exit status when the connection to the server was lost during COMMIT: the rows may be in the table or
// not (1 is an error that left the table as it was, 2 wrong arguments).
constexpr int kOutcomeUnknown = 3;

// Rows sent to the server at a time, inside the one transaction: a few megabytes of pending rows.
constexpr int kRowsPerPart = 8192;

// Where a transfer's time goes, for --timings: each phase adds the time since the last mark.
class PhaseClock {
public:
    explicit PhaseClock(qint64 startedNs)
        : startedNs_(startedNs) {
        clock_.start();
    }
    void mark(int phase) {
        const qint64 now = clock_.nsecsElapsed();
        spentNs_[size_t(phase)] += now - lastNs_;
        lastNs_ = now;
    }
    QString report() const {
        static const char* const kNames[] = {"listing", "connecting", "reading", "sending"};
        QString text = QStringLiteral("starting %1 ms").arg(double(startedNs_) / 1e6, 0, 'f', 1);
        for (size_t i = 0; i < spentNs_.size(); ++i)
            text += QStringLiteral(", %1 %2 ms")
                        .arg(QLatin1String(kNames[i]), QString::number(double(spentNs_[i]) / 1e6, 'f', 1));
        return text;
    }
    enum Phase { Listing, Connecting, Reading, Sending };

private:
    QElapsedTimer clock_;
    qint64 startedNs_;
    qint64 lastNs_ = 0;
    std::array<qint64, 4> spentNs_{};
};

int runTransfer(const QString& given, bool verbose, PhaseClock& clock) {
    const QString folder = drives::hostPathOf(given); // C:\Sales means what it does in the programs
    if (!QDir(folder).exists())
        throw std::runtime_error((given == folder
                                      ? QStringLiteral("No folder \u201C%1\u201D").arg(folder)
                                      : QStringLiteral("No folder \u201C%1\u201D (%2)").arg(given, folder))
                                     .toStdString());
    // The file list names workbooks bare, relative to the folder shown: the window keeps the process there.
    QDir::setCurrent(folder);
    const QStringList workbooks = transfer::weeklyWorkbooksIn(QStringLiteral("."));
    if (workbooks.isEmpty())
        throw std::runtime_error(
            QStringLiteral("No *.xls, *.xlsx or *.xlsm workbooks in \u201C%1\u201D").arg(folder).toStdString());
    clock.mark(PhaseClock::Listing);

    database::DatabaseConnection database;
    const auto salesAnalysis = commondata::makeSalesAnalysisTable(database);
    provider::WorkbookConnection workbook;
    workbook.setLoginPrompt(false);
    provider::WorkbookQuery query(workbook);
    // No grid follows either dataset here: they need not signal every row.
    salesAnalysis->disableControls();
    query.disableControls();
    transfer::WeeklySalesTransfer weekly(workbook, query, *salesAnalysis);
    if (verbose)
        weekly.onReading = [](const QString& fileName) { printLine(stderr, fileName); };
    // The first workbooks are read while the database driver loads and connects.
    weekly.readAhead(workbooks, QStringLiteral("Sales2006"));
    database.open();
    salesAnalysis->openForAppend(); // what it holds now is replaced, never shown
    clock.mark(PhaseClock::Connecting);

    // Emptied and filled in one transaction, so that a workbook that cannot be read or a refused row leaves
    // the table as it was. The rows go to the server part by part inside it: the cursor holds one part, and
    // the memory of a transfer does not grow with the number of workbooks.
    database::Transaction replace(database);
    commondata::makeDeleteExistingRecords(database)->execute();
    clock.mark(PhaseClock::Sending);
    const auto sendPending = [&] {
        clock.mark(PhaseClock::Reading);
        try {
            weekly.sendPending();
        } catch (const std::exception& e) {
            QString message = QString::fromUtf8(e.what());
            if (!message.endsWith(u'.'))
                message += u'.';
            std::throw_with_nested(std::runtime_error(
                (message + QStringLiteral(" Sales_Analysis was left as it was.")).toStdString()));
        }
        salesAnalysis->dropSentRows();
        clock.mark(PhaseClock::Sending);
    };
    // The window skips a file gone since the list was read, or one that is no regular file; here the table
    // is replaced whole, so a workbook skipped would take its rows out of the table unnoticed.
    for (const QString& name : workbooks) {
        if (!weekly.transferWorkbook(name, QStringLiteral("Sales2006")))
            throw std::runtime_error(
                (QFileInfo::exists(name)
                     ? QStringLiteral("The workbook \u201C%1\u201D is not a regular file (a named pipe, a device or "
                                      "a socket), and only regular files are read as workbooks; ")
                     : QStringLiteral("The workbook \u201C%1\u201D was listed but is no longer a file that "
                                      "can be read (removed, moved, or a link to nothing); "))
                    .arg(name)
                    .append(QStringLiteral("Sales_Analysis was left as it was."))
                    .toStdString());
        if (salesAnalysis->pendingChangeCount() >= kRowsPerPart)
            sendPending();
    }
    sendPending();
    replace.commit();
    clock.mark(PhaseClock::Sending);
    printLine(stdout, QStringLiteral("%1 workbooks, %2 rows into Sales_Analysis")
                          .arg(workbooks.size())
                          .arg(weekly.rowsTransferred()));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer started; // the process's own start-up (loading libraries) is not in it
    started.start();
    prepareHeapForBatch();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillet-transfer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WB_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Moves the weekly sales of every workbook (*.xls, *.xlsx, *.xlsm) in FOLDER into Sales_Analysis, in one "
        "transaction."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("Name each workbook as it is read, and show Qt's warnings."));
    parser.addOption(verbose);
    const QCommandLineOption timings(QStringLiteral("timings"),
                                     QStringLiteral("Tell where the time went, at the end."));
    parser.addOption(timings);
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("The folder of weekly workbooks."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    if (!parser.isSet(verbose))
        qInstallMessageHandler(keepQtWarningsBack);
    try {
        PhaseClock clock(started.nsecsElapsed());
        const int status = runTransfer(parser.positionalArguments().first(), parser.isSet(verbose), clock);
        if (parser.isSet(timings))
            printLine(stderr, clock.report());
        return status;
    } catch (const database::CommitOutcomeUnknown& e) {
        printLine(stderr,
                  QStringLiteral("quillet-transfer: %1 The server may or may not have kept the new rows; "
                                 "run the transfer again.")
                      .arg(e.message()));
        return kOutcomeUnknown;
    } catch (const std::exception& e) {
        printLine(stderr, QStringLiteral("quillet-transfer: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}
