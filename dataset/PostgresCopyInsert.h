#pragma once
// Inserts a run of rows into a server's table through COPY, PostgreSQL's bulk path, on the connection and
// inside the transaction that Qt holds. Keys are drawn from the table's sequence first, so that every row
// still learns its key.

#include "dataset/BulkRowRefused.h"
#include "dataset/Field.h"

#include <QList>
#include <QSqlDatabase>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace dataset {

struct LibPq;

class PostgresCopyInsert {
public:
    // nullopt when the connection is not PostgreSQL or its handle cannot be had; the caller then uses Qt.
    // keyColumn is empty for a table without a key.
    static std::optional<PostgresCopyInsert> open(const QSqlDatabase& db, const QString& table,
                                                  const QList<FieldDef>& fields, const QString& keyColumn);

    // Sends rows 0 to count - 1, each row's values as valuesOf gives them; returns their keys in order.
    // Throws BulkRowRefused when the server refuses a row it can name, DatasetError otherwise. Either
    // leaves the transaction failed.
    std::vector<QVariant> insert(std::size_t count,
                                 const std::function<const QVector<QVariant>&(std::size_t)>& valuesOf) const;

private:
    PostgresCopyInsert(const LibPq& pq, void* connection, QString table, QList<FieldDef> fields,
                       QString keyColumn);

    std::vector<qlonglong> drawKeys(std::size_t count) const;

    const LibPq* pq_;
    void* connection_;
    QString table_;
    QList<FieldDef> fields_;
    QString keyColumn_;
};

} // namespace dataset
