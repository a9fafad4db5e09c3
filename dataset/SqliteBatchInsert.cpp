#include "dataset/SqliteBatchInsert.h"

#include "dataset/DatasetError.h"
#include "dataset/SqlValues.h"

#include <QSqlDriver>
#include <QStringList>
#include <sqlite3.h>

namespace dataset {
namespace {

sqlite3* nativeHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

std::optional<SqliteBatchInsert> SqliteBatchInsert::open(const QSqlDatabase& db, const QString& table,
                                                         const QList<FieldDef>& fields) {
    sqlite3* native = nativeHandle(db);
    if (!native)
        return std::nullopt;
    QStringList names, marks;
    for (const FieldDef& field : fields) {
        names << field.name;
        marks << QStringLiteral("?");
    }
    // Names were checked as plain identifiers when the table was declared.
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))
                               .toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(native, sql.constData(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        throw DatasetError(QStringLiteral("Cannot prepare a statement on table '%1': %2")
                               .arg(table, QString::fromUtf8(sqlite3_errmsg(native))));
    return SqliteBatchInsert(native, statement, fields);
}

SqliteBatchInsert::SqliteBatchInsert(void* db, void* statement, QList<FieldDef> fields)
    : db_(db)
    , statement_(statement)
    , fields_(std::move(fields)) {}

SqliteBatchInsert::SqliteBatchInsert(SqliteBatchInsert&& other) noexcept
    : db_(other.db_)
    , statement_(other.statement_)
    , fields_(std::move(other.fields_)) {
    other.statement_ = nullptr;
}

SqliteBatchInsert::~SqliteBatchInsert() {
    sqlite3_finalize(static_cast<sqlite3_stmt*>(statement_));
}

qint64 SqliteBatchInsert::insert(const QVector<QVariant>& values) {
    auto* statement = static_cast<sqlite3_stmt*>(statement_);
    auto* db = static_cast<sqlite3*>(db_);
    for (int i = 0; i < fields_.size(); ++i) {
        // The same values the Qt path binds, so both paths store the same text and numbers.
        const QVariant value = toSqlValue(fields_[i].type, values.value(i));
        int rc = SQLITE_OK;
        switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(statement, i + 1);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Bool:
        case QMetaType::UInt:
        case QMetaType::Short:
            rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
            break;
        default: {
            const QString text = value.toString();
            rc = sqlite3_bind_text16(statement, i + 1, text.utf16(), static_cast<int>(text.size() * 2),
                                     SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK)
            throw DatasetError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE)
        throw DatasetError(QString::fromUtf8(sqlite3_errmsg(db)));
    return sqlite3_last_insert_rowid(db);
}

} // namespace dataset
