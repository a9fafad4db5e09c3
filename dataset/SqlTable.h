#pragma once
// A table of the catalog read whole into the client cursor.
//
// Optimistic: each post and delete goes to the server at once. BatchOptimistic: they stay pending
// until updateBatch(), which sends them all in one transaction or none of them.

#include "database/DatabaseConnection.h"
#include "dataset/Dataset.h"

#include <QList>
#include <QSqlQuery>

namespace dataset {

enum class LockMode { Optimistic, BatchOptimistic };

class SqlTable : public Dataset {
    Q_OBJECT
public:
    // With no declared fields, the table's own columns are used. Every table of the catalog has the
    // key column "Row_ID", which identifies rows for changes and deletes but is not a field.
    SqlTable(database::DatabaseConnection& connection, const QString& tableName, QList<FieldDef> fields = {},
             LockMode lockMode = LockMode::Optimistic, QObject* parent = nullptr);

    const QString& tableName() const { return tableName_; }
    LockMode lockMode() const { return lockMode_; }
    void setLockMode(LockMode mode);
    const QList<FieldDef>& declaredFields() const { return declared_; }
    database::DatabaseConnection& connection() const { return connection_; }

    static QString keyColumn() { return QStringLiteral("Row_ID"); }

    // Opens with the table's fields and none of its rows: a cursor that only gathers new rows for a batch,
    // without the cost of reading what the table holds.
    void openForAppend();

protected:
    void readData(QList<FieldDef>& fields, std::vector<DataRow>& rows) override;
    QVariant applyChange(const RowChange& change) override;
    std::vector<QVariant> applyBatch(const std::vector<RowChange>& changes) override;

private:
    struct Statements;
    QList<FieldDef> columnsOnServer(QSqlDatabase& db, bool& hasKey) const;
    QVariant run(Statements& statements, const RowChange& change) const;
    // Sends the inserts changes[first, end) as one multi-row statement; appends their keys.
    void insertRows(Statements& statements, const std::vector<RowChange>& changes, std::size_t first,
                    std::size_t end, std::vector<QVariant>& keys) const;
    QString describe(const RowChange& change) const;

    database::DatabaseConnection& connection_;
    QString tableName_;
    QList<FieldDef> declared_;
    QList<FieldDef> fields_;
    LockMode lockMode_;
    bool hasKey_ = false;
    bool readRows_ = true;
};

} // namespace dataset
