#pragma once
// A query on a workbook connection: runs its SQL text through the connection and holds the result as a
// dataset. When every field comes unchanged from one workbook table, posted edits, inserts and deletes go
// back into that table's sheet, one save each: an edit rewrites the changed cells of the row, an insert
// fills the first row below the table's last used row, a delete removes the row and moves the rows below
// it up. Closes itself when its connection closes.

#include "dataset/Dataset.h"
#include "provider/QueryResult.h"
#include "provider/SqlText.h"

#include <QPointer>
#include <optional>
#include <utility>
#include <vector>

namespace provider {

class WorkbookConnection;

class WorkbookQuery : public dataset::Dataset {
    Q_OBJECT
public:
    explicit WorkbookQuery(WorkbookConnection& connection, QObject* parent = nullptr);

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

protected:
    void readData(QList<dataset::FieldDef>& fields, std::vector<DataRow>& rows) override;
    void releaseData() override;
    QVariant applyChange(const RowChange& change) override;

private:
    struct FieldSource {
        QString tableColumn; // the field's column in the source table
    };
    qint64 sheetRowOf(const QVariant& key) const;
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
    std::optional<qint64> rowsChanged_;
};

} // namespace provider
