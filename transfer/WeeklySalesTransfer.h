#pragma once
// The weekly sales transfer without its window: each workbook's table read through the workbook query, one
// Sales_Analysis row per data row, pending in the table's batch until the caller sends it. The window and
// the command-line transfer both run this.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace dataset {
class Field;
class SqlTable;
} // namespace dataset
namespace provider {
class WorkbookConnection;
class WorkbookPrefetch;
class WorkbookQuery;
} // namespace provider

namespace transfer {

// The workbooks (*.xls, *.xlsx, *.xlsm) of a folder, bare names, in the file list's order (case-insensitive).
QStringList weeklyWorkbooksIn(const QString& folder);

class WeeklySalesTransfer {
public:
    WeeklySalesTransfer(provider::WorkbookConnection& workbook, provider::WorkbookQuery& query,
                        dataset::SqlTable& salesAnalysis);

    ~WeeklySalesTransfer();

    // Called with each workbook's file name once its connection string is set, before it is read.
    std::function<void(const QString& fileName)> onReading;

    // The workbooks about to be transferred, in order: they are read ahead (provider::WorkbookPrefetch, on
    // its default threads) while the ones before are transferred. Files are still taken, checked and reported
    // one by one as they come.
    void readAhead(const QStringList& fileNames, const QString& table);

    // Appends one row per data row of the workbook's table to the batch. A file that vanished since it was
    // listed, or that is no regular file (a named pipe, a device), is skipped (false). Throws TransferError
    // naming the workbook, the table, the data row and the column, with the error that struck nested; a row
    // begun when one struck is cancelled.
    bool transferWorkbook(const QString& fileName, const QString& table);

    // Sends the rows pending in the table's batch (Dataset::updateBatch). A failure names the workbook, its
    // data row and the row's place in the whole transfer, rather than a change of one batch; the rows then
    // stay pending, as updateBatch leaves them. Throws TransferError (the BatchRefused nested), or what
    // updateBatch throws when the failure is not about rows this transfer added.
    void sendPending();
    // Rows this transfer has added to the table's batch so far, sent or not.
    qint64 rowsTransferred() const { return rowsTransferred_; }

private:
    // The table's columns, found by name in any case and order, once per workbook.
    struct WeekColumns {
        std::array<const dataset::Field*, 7> sales;
        std::array<const dataset::Field*, 7> hours;
        const dataset::Field* weekCommencing;
    };

    // The Sales_Analysis fields a row fills, found once a workbook.
    struct TargetFields {
        dataset::Field* staffName;
        dataset::Field* weekCommencing;
        dataset::Field* hoursWorked;
        dataset::Field* totalSales;
    };

    static QString dataSourceFor(const QString& fileName);
    static QString connectionStringFor(const QString& fileName);
    WeekColumns findColumns(const QString& fileName, const QString& table) const;
    void transferRow(const WeekColumns& columns);

    provider::WorkbookConnection& workbook_;
    provider::WorkbookQuery& query_;
    dataset::SqlTable& salesAnalysis_;
    QString fileName_;
    TargetFields target_{};
    // Where the pending rows came from: one entry a workbook, in the batch's order.
    struct PendingWorkbook {
        QString fileName;
        QString table;
        qint64 firstChange; // its first row's place among the batch's pending changes, from 0
        qint64 firstRow;    // its first row's place in the whole transfer, from 0
        qint64 rows;
    };
    std::vector<PendingWorkbook> pending_;
    qint64 rowsTransferred_ = 0;
    std::unique_ptr<provider::WorkbookPrefetch> prefetch_;
};

} // namespace transfer
