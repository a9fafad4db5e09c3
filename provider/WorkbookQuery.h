#pragma once
// A query on a workbook connection: runs its SQL text through the connection and holds the result as a
// dataset. When every field comes unchanged from one workbook table, posted edits, inserts and deletes go
// back into that table's sheet, one save each: an edit rewrites the changed cells of the row, an insert
// fills the first row below the table's last used row, a delete removes the row and moves the rows below
// it up. Closes itself when its connection closes.
//
// openInBackground() reads a SELECT on a thread of its own, so that the window goes on while a large table
// is read; the query opens when the rows are in. Another open, openInBackground or the connection's close
// drops a reading still under way: its rows never arrive.

#include "dataset/Dataset.h"
#include "provider/QueryResult.h"
#include "provider/SqlText.h"

#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace provider {

class BackgroundRead;
class WorkbookConnection;

class WorkbookQuery : public dataset::Dataset {
    Q_OBJECT
public:
    explicit WorkbookQuery(WorkbookConnection& connection, QObject* parent = nullptr);
    ~WorkbookQuery() override; // waits for a reading under way

    // Closes the query and opens it on its SQL text: a SELECT is read on another thread (isLoading()
    // until the query opens), any other statement here and now, as it may change the file. The connection
    // opens here first when closed. A failure of the reading is thrown from the event that brings it, to
    // the application's handler; the query stays closed then.
    void openInBackground();
    bool isLoading() const { return load_ != nullptr; }
    // Runs `then` once the query is open: now when it is, after the reading under way otherwise (never
    // when that reading fails or is dropped).
    void afterOpen(std::function<void()> then);
    // Drops the reading under way, if any: its rows never arrive and what was to run after it does not.
    void cancelLoad();

    QString sql() const { return sql_; }
    void setSql(const QString& sql) { sql_ = sql; }
    WorkbookConnection& connection() const { return connection_; }

    // True while open on a result that one workbook table's columns make up, on a workbook that can be
    // changed.
    bool canModify() const override;
    // The workbook table the result comes from; empty when it does not come from one.
    QString sourceTable() const { return sourceTable_; }
    // Rows that the statement changed when it was an INSERT, UPDATE or DELETE; nullopt for one that reads.
    std::optional<qint64> rowsChanged() const { return rowsChanged_; }

    // Puts a result's values into the forms the query's fields hold (currency as Bcd, integers as int), on
    // any thread: a workbook read ahead is handed over ready.
    static void holdForFields(QueryResult& result);

signals:
    // A reading in the background started (true) or ended, whether it opened the query, failed or was
    // dropped (false).
    void loadingChanged(bool loading);

protected:
    void readData(QList<dataset::FieldDef>& fields, std::vector<DataRow>& rows) override;
    void releaseData() override;
    QVariant applyChange(const RowChange& change) override;

private:
    struct FieldSource {
        QString tableColumn; // the field's column in the source table
    };
    qint64 sheetRowOf(const QVariant& key) const;
    void lookAtLoads();
    void finishLoad();
    QVariant sqlValue(const QVariant& value) const;

    WorkbookConnection& connection_;
    QString sql_;
    QString sourceTable_;
    bool writable_ = false;
    std::vector<FieldSource> fieldSources_;
    // Row keys stay what they were when read; deletes move the rows below up, so each key maps to the
    // sheet row where its row is now. Inserted rows get keys past any sheet row. Keys are read and handed
    // out in rising order, so the pairs stay sorted by key.
    std::vector<std::pair<qint64, qint64>> sheetRows_;
    qint64 nextInsertKey_ = 0;

    // The reading under way, the connection's generation when it started, and what runs after it. The
    // timer looks for finished readings while there are any: the hand-over goes through the reading's own
    // lock, which a race detector sees (a queued call's would not be).
    std::unique_ptr<BackgroundRead> load_;
    quint64 loadGeneration_ = 0;
    QTimer loadTimer_;
    std::vector<std::function<void()>> afterLoad_;
    // Readings dropped while their threads still ran; let go once finished.
    std::vector<std::unique_ptr<BackgroundRead>> dropped_;
    std::optional<QueryResult> ready_; // a result read in the background, for the open that follows
    std::optional<qint64> rowsChanged_;
};

} // namespace provider
