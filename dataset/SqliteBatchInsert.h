#pragma once
// Inserts many rows into a table of the embedded catalog through SQLite's own interface, on the connection
// and inside the transaction that Qt holds: binding through Qt costs more than the inserts themselves.

#include "dataset/Field.h"

#include <QList>
#include <QSqlDatabase>
#include <QVariant>
#include <optional>
#include <vector>

namespace dataset {

class SqliteBatchInsert {
public:
    // nullopt when the connection is not SQLite or its handle cannot be had; the caller then uses Qt.
    static std::optional<SqliteBatchInsert> open(const QSqlDatabase& db, const QString& table,
                                                 const QList<FieldDef>& fields);
    SqliteBatchInsert(SqliteBatchInsert&& other) noexcept;
    SqliteBatchInsert& operator=(SqliteBatchInsert&&) = delete;
    ~SqliteBatchInsert();

    // Inserts one row and returns its rowid; throws DatasetError with SQLite's message.
    qint64 insert(const QVector<QVariant>& values);

    // A field's value formatted for binding, kept until the row is stepped.
    union Formatted {
        char dateTime[24];
        char amount[32];
    };

private:
    SqliteBatchInsert(void* db, void* statement, QList<FieldDef> fields);

    void* db_;
    void* statement_;
    QList<FieldDef> fields_;
    std::vector<QByteArray> texts_;      // the row's texts, alive until its step
    std::vector<Formatted> formatted_;   // one per field
};

} // namespace dataset
