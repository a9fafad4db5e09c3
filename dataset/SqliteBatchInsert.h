#pragma once
// Inserts many rows into a table of the embedded catalog through SQLite's own interface, on the connection
// and inside the transaction that Qt holds: binding through Qt costs more than the inserts themselves.

#include "dataset/Field.h"

#include <QList>
#include <QSqlDatabase>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace dataset {

class SqliteBatchInsert {
public:
    // nullopt when the connection is not SQLite or its handle cannot be had; the caller then uses Qt.
    // keyColumn: the table's rowid column that no field sets (its rows are numbered by SQLite), or empty.
    static std::optional<SqliteBatchInsert> open(const QSqlDatabase& db, const QString& table,
                                                 const QList<FieldDef>& fields,
                                                 const QString& keyColumn = {});
    SqliteBatchInsert(SqliteBatchInsert&& other) noexcept;
    SqliteBatchInsert& operator=(SqliteBatchInsert&&) = delete;
    ~SqliteBatchInsert();

    // Inserts one row and returns its rowid; throws DatasetError with SQLite's message.
    qint64 insert(const QVector<QVariant>& values);
    // Inserts rows 0 to count - 1, each row's values as valuesOf gives them, many to a statement when the
    // table numbers its rows itself; returns their rowids in order. Throws BulkRowRefused naming the row
    // SQLite refused, or the one it failed at (a full disk), saying which (the rows before it stay inserted).
    std::vector<QVariant> insert(std::size_t count,
                                 const std::function<const QVector<QVariant>&(std::size_t)>& valuesOf);

    // The UTF-8 texts bound for the rows of one statement, alive until it is stepped. A field given the same
    // string as in the row before (a transfer repeats one name for many rows) is converted once.
    class Texts {
    public:
        // Use the result at once: a later call may move the object (not its bytes).
        const QByteArray& utf8(int field, const QString& text);
        const QByteArray& keep(QByteArray bytes);
        void stepped() { kept_.clear(); } // the last text of each field stays for the next rows
    private:
        struct Last {
            QString text;
            QByteArray utf8;
        };
        std::vector<Last> last_;       // by field
        std::vector<QByteArray> kept_; // texts replaced or kept since the last step
    };

    // A field's value formatted for binding, kept until the row is stepped.
    union Formatted {
        char dateTime[24];
        char amount[32];
    };

private:
    SqliteBatchInsert(void* db, void* statement, QList<FieldDef> fields, QString table, bool numbered);

    void bindRow(void* statement, int firstParameter, const QVector<QVariant>& values,
                 std::size_t firstBuffer);
    // Whether count more rows numbered by SQLite take the numbers after the largest one in the table.
    bool numbersFollowOn(std::size_t count) const;

    void* db_;
    void* statement_;
    void* chunk_ = nullptr; // kChunkRows rows a statement, prepared on first use
    QList<FieldDef> fields_;
    QString table_;
    bool numbered_;
    Texts texts_;
    std::vector<Formatted> formatted_; // one per field
};

} // namespace dataset
