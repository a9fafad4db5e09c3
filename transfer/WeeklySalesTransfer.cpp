/*
 * Reads workbooks one after another through a shared connection and query, and turns each data row
 * into one Sales_Analysis row holding the week's summed sales and hours. readAhead may come first;
 * transferWorkbook then runs once per file, and sendPending sends what has gathered. Beside the
 * batch, pending_ records which stretch of changes came from which workbook. That lets sendPending
 * turn the change number in a database refusal back into a file, a table and a data row.
 */
#include "transfer/WeeklySalesTransfer.h"

#include "dataset/BatchRefused.h"
#include "dataset/Bcd.h"
#include "dataset/Field.h"
#include "dataset/SqlTable.h"
#include "drives/DrivePaths.h"
#include "provider/ConnectionString.h"
#include "provider/SqlText.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookPrefetch.h"
#include "provider/WorkbookQuery.h"
#include "transfer/TransferError.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace transfer {
namespace {

// Monday comes first in both arrays: findColumns fills the week by index, and sumInDayOrder adds
// in that order, which can matter to the last digit of a floating-point sum.
const std::array<QString, 7> kSalesColumns = {QStringLiteral("Mon Sales"), QStringLiteral("Tue Sales"),
                                              QStringLiteral("Wed Sales"), QStringLiteral("Thu Sales"),
                                              QStringLiteral("Fri Sales"), QStringLiteral("Sat Sales"),
                                              QStringLiteral("Sun Sales")};
const std::array<QString, 7> kHoursColumns = {
    QStringLiteral("Mon Hrs Worked"), QStringLiteral("Tue Hrs Worked"), QStringLiteral("Wed Hrs Worked"),
    QStringLiteral("Thu Hrs Worked"), QStringLiteral("Fri Hrs Worked"), QStringLiteral("Sat Hrs Worked"),
    QStringLiteral("Sun Hrs Worked")};

// Monday to Sunday, each partial sum in extended precision, rounded once to double.
double sumInDayOrder(const std::array<const dataset::Field*, 7>& days) {
    long double sum = 0;
    for (const dataset::Field* day : days)
        sum += static_cast<long double>(day->asDouble());
    return static_cast<double>(sum);
}

// While `e` is being handled: it, nested in the transfer's error that says where it struck.
TransferError errorIn(const QString& where, const std::exception& e) {
    return TransferError(where, QStringLiteral("%1: %2").arg(where, QString::fromUtf8(e.what())));
}

} // namespace

QStringList weeklyWorkbooksIn(const QString& folder) {
    const QStringList patterns = {QStringLiteral("*.xls"), QStringLiteral("*.xlsx"),
                                  QStringLiteral("*.xlsm")};
    // On Unix the System filter also lets in pipes, sockets and device files; transferWorkbook
    // skips those when their turn comes. The patterns match in any case, so WEEK1.XLS is listed
    // too.
    QStringList names = QDir(folder).entryList(patterns, QDir::Files | QDir::Hidden | QDir::System);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in case fall back to an exact comparison, so Week1.xls comes
        // before week1.xls on each run, whatever order the folder gave.
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

WeeklySalesTransfer::WeeklySalesTransfer(provider::WorkbookConnection& workbook,
                                         provider::WorkbookQuery& query, dataset::SqlTable& salesAnalysis)
    : workbook_(workbook)
    , query_(query)
    , salesAnalysis_(salesAnalysis) {}

// The connection holds a bare pointer to the prefetch and outlives this object, so it must let go
// before the member is destroyed.
WeeklySalesTransfer::~WeeklySalesTransfer() {
    if (prefetch_)
        workbook_.setPrefetch(nullptr);
}

// A listed name is a file of the folder, never a path typed with a drive letter: "a:week.xls" is that file,
// not week.xls on drive A:.
QString WeeklySalesTransfer::dataSourceFor(const QString& fileName) {
    return drives::typedFormOf(fileName);
}

QString WeeklySalesTransfer::connectionStringFor(const QString& fileName) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
           provider::dataSourceValue(dataSourceFor(fileName)) + u';' +
           QStringLiteral("Extended Properties=Excel 8.0;");
}

void WeeklySalesTransfer::readAhead(const QStringList& fileNames, const QString& table) {
    if (fileNames.isEmpty())
        return;
    // Named as the connection will name them: bare names are taken against the current directory.
    QStringList paths;
    const QDir current = QDir::current();
    for (const QString& name : fileNames)
        paths << current.absoluteFilePath(dataSourceFor(name));
    // Parsed from the same string transferWorkbook will set, so the read ahead treats the heading
    // row as the real read does. The first name speaks for all, since only the data source differs
    // between them.
    const bool firstRowHasNames =
        provider::ConnectionString::parse(connectionStringFor(fileNames.first())).firstRowHasNames();
    // Detached first, because the assignment below destroys any earlier prefetch while the
    // connection would still point to it.
    workbook_.setPrefetch(nullptr);
    prefetch_ = std::make_unique<provider::WorkbookPrefetch>(paths, table, firstRowHasNames);
    workbook_.setPrefetch(prefetch_.get());
}

bool WeeklySalesTransfer::transferWorkbook(const QString& fileName, const QString& table) {
    if (!QFileInfo(fileName).isFile())
        return false; // vanished since it was listed, or a pipe or a device (the reader refuses those too)
    if (workbook_.isConnected())
        workbook_.close();
    workbook_.setConnectionString(QString());
    workbook_.setConnectionString(connectionStringFor(fileName));
    if (onReading)
        onReading(fileName);
    // Still open when the previous workbook threw after its query was opened; the next call cleans
    // up here.
    if (query_.isOpen())
        query_.close();
    query_.setSql(provider::selectAllFrom(table));
    try {
        query_.open();
    } catch (const std::exception& e) {
        throw errorIn(QStringLiteral("Workbook \u201C%1\u201D").arg(fileName), e);
    }
    // Kept for transferRow, which writes it into each row.
    fileName_ = fileName;
    if (query_.eof()) {
        // Columns are looked up for rows to read: a table without data rows adds nothing, whatever its
        // headings.
        query_.close();
        return true;
    }
    const WeekColumns columns = findColumns(fileName, table);
    target_ = TargetFields{&salesAnalysis_.fieldByName(QStringLiteral("Staff_Name")),
                           &salesAnalysis_.fieldByName(QStringLiteral("Week_Commencing")),
                           &salesAnalysis_.fieldByName(QStringLiteral("Hours_Worked")),
                           &salesAnalysis_.fieldByName(QStringLiteral("Total_Sales"))};
    // Its rows follow the ones before: counting the table's pending changes is needed only for the first.
    const qint64 firstChange = pending_.empty() ? salesAnalysis_.pendingChangeCount()
                                                : pending_.back().firstChange + pending_.back().rows;
    // With an empty batch, workbooks of 3 and 2 rows get firstChange 0 and 3, and firstRow 0 and
    // 3. Once they are sent and the batch is empty, the next workbook starts at firstChange 0
    // again but at firstRow 5. This holds only while nothing else adds changes to the table
    // between workbooks.
    pending_.push_back({fileName, table, firstChange, rowsTransferred_, 0});
    for (int row = 1; !query_.eof(); ++row) {
        try {
            transferRow(columns);
        } catch (const std::exception& e) {
            // A row begun when the error struck is dropped rather than left half-filled for the batch.
            if (salesAnalysis_.state() == dataset::DatasetState::Insert)
                salesAnalysis_.cancel();
            // The data row counts from 1 below the heading row of the table.
            throw errorIn(QStringLiteral("Workbook \u201C%1\u201D, table %2, data row %3")
                              .arg(fileName, table, QString::number(row)),
                          e);
        }
        // Counted only once the row is posted, so a cancelled row takes no place in the range.
        // Rows posted before a failure stay pending and stay counted.
        ++pending_.back().rows;
        ++rowsTransferred_;
        query_.next();
    }
    query_.close();
    return true;
}

void WeeklySalesTransfer::sendPending() {
    try {
        salesAnalysis_.updateBatch();
    } catch (const dataset::BatchRefused& refused) {
        // Without a change number, -1 is searched for; it lies below the start of every range, so
        // no workbook matches.
        const bool known = refused.change() != dataset::BatchRefused::kNoChange;
        const auto change = known ? static_cast<qint64>(refused.change()) : qint64(-1);
        const auto from = std::find_if(pending_.begin(), pending_.end(), [change](const PendingWorkbook& w) {
            // The range is half open: with 3 rows from 0 and 2 rows from 3, change 3 belongs to
            // the second workbook.
            return change >= w.firstChange && change < w.firstChange + w.rows;
        });
        const QString where = salesAnalysis_.connection().target().describe();
        if (from == pending_.end()) {
            // A row at fault that is not among ours goes on to the caller unchanged, as does a
            // failure with no workbook pending, since front() and back() below need an entry.
            if (refused.rowAtFault() || pending_.empty())
                throw;
            // The database failed as a whole: the rows being sent are those of these workbooks.
            const QString rows =
                QStringLiteral("rows %1 to %2 of this transfer (workbooks \u201C%3\u201D to \u201C%4\u201D)")
                    .arg(QString::number(pending_.front().firstRow + 1),
                         QString::number(pending_.back().firstRow + pending_.back().rows),
                         pending_.front().fileName, pending_.back().fileName);
            throw TransferError(rows, QStringLiteral("Cannot send %1 into Sales_Analysis of the %2: %3")
                                          .arg(rows, where, refused.reason()));
        }
        // Both places are told from 1. Change 4 in a workbook with firstChange 3 and firstRow 8 is
        // data row 2 there and row 10 of the transfer.
        const QString row =
            QStringLiteral("Workbook \u201C%1\u201D, table %2, data row %3 (row %4 of this transfer)")
                .arg(from->fileName, from->table, QString::number(change - from->firstChange + 1),
                     QString::number(from->firstRow + change - from->firstChange + 1));
        throw TransferError(
            row, refused.rowAtFault()
                     ? QStringLiteral("%1: the database refused the row: %2").arg(row, refused.reason())
                     : QStringLiteral("%1: cannot be sent into Sales_Analysis of the %2: %3")
                           .arg(row, where, refused.reason()));
    }
    // Reached only when the batch went through. After a failure the entries stay beside their
    // rows, so a second attempt can still name them.
    pending_.clear();
}

WeeklySalesTransfer::WeekColumns WeeklySalesTransfer::findColumns(const QString& fileName,
                                                                  const QString& table) const {
    // Runs before the pending entry is made and before a row is appended, so a failed lookup
    // leaves nothing of this workbook in the batch.
    try {
        WeekColumns columns{};
        for (size_t day = 0; day < 7; ++day) {
            columns.sales[day] = &query_.fieldByName(kSalesColumns[day]);
            columns.hours[day] = &query_.fieldByName(kHoursColumns[day]);
        }
        columns.weekCommencing = &query_.fieldByName(QStringLiteral("WC"));
        return columns;
    } catch (const std::exception& e) {
        throw errorIn(QStringLiteral("Workbook \u201C%1\u201D, table %2").arg(fileName, table), e);
    }
}

void WeeklySalesTransfer::transferRow(const WeekColumns& columns) {
    // The source values are read before append(), so one that cannot be converted throws while no
    // target row is begun. An error after append() leaves the table in its Insert state, and
    // transferWorkbook cancels that row.
    const double sales = sumInDayOrder(columns.sales);
    const double hours = sumInDayOrder(columns.hours);
    const QDateTime weekCommencing = columns.weekCommencing->asDateTime();
    salesAnalysis_.append();
    target_.staffName->setValue(fileName_);
    target_.weekCommencing->setValue(weekCommencing);
    target_.hoursWorked->setValue(hours);
    // Sales are rounded to double by the sum and then stored as a decimal, while hours go in as a
    // plain double.
    target_.totalSales->setValue(QVariant::fromValue(dataset::Bcd::fromDouble(sales)));
    salesAnalysis_.post();
}

} // namespace transfer
