#include "dataset/SqliteBatchInsert.h"

#include "dataset/Bcd.h"
#include "dataset/DatasetError.h"
#include "dataset/SqlValues.h"

#include <QSqlDriver>
#include <QStringList>
#include <sqlite3.h>
#include <vector>

namespace dataset {
namespace {

sqlite3* nativeHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The values the Qt path binds (toSqlValue), so both paths store the same text and numbers; the common
// kinds are formatted here straight into UTF-8, the rest go through toSqlValue. Texts are kept in the
// caller's buffers until the step, so SQLite need not copy them.
int bindValue(sqlite3_stmt* statement, int position, FieldType type, const QVariant& value,
              std::vector<QByteArray>& texts, SqliteBatchInsert::Formatted& formatted) {
    switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
    case QMetaType::UnknownType:
        return sqlite3_bind_null(statement, position);
    case QMetaType::Double:
        if (type == FieldType::ftFloat)
            return sqlite3_bind_double(statement, position, *static_cast<const double*>(value.constData()));
        break;
    case QMetaType::QDateTime: {
        const int size = formatDateTime(*static_cast<const QDateTime*>(value.constData()), formatted.dateTime);
        return sqlite3_bind_text(statement, position, formatted.dateTime, size, SQLITE_STATIC);
    }
    case QMetaType::QString:
        if (isTextType(type)) {
            texts.push_back(static_cast<const QString*>(value.constData())->toUtf8());
            return sqlite3_bind_text(statement, position, texts.back().constData(),
                                     static_cast<int>(texts.back().size()), SQLITE_STATIC);
        }
        break;
    default:
        if (value.metaType() == QMetaType::fromType<Bcd>()) {
            const int size = static_cast<const Bcd*>(value.constData())->format(formatted.amount);
            return sqlite3_bind_text(statement, position, formatted.amount, size, SQLITE_STATIC);
        }
        break;
    }
    const QVariant bound = toSqlValue(type, value);
    switch (bound.isNull() ? QMetaType::UnknownType : bound.typeId()) {
    case QMetaType::UnknownType:
        return sqlite3_bind_null(statement, position);
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, position, bound.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::Short:
        return sqlite3_bind_int64(statement, position, bound.toLongLong());
    default:
        texts.push_back(bound.toString().toUtf8());
        return sqlite3_bind_text(statement, position, texts.back().constData(),
                                 static_cast<int>(texts.back().size()), SQLITE_STATIC);
    }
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
    if (sqlite3_prepare_v2(native, sql.constData(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK)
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
    // Every parameter is bound again for each row, so none needs clearing after the step.
    texts_.clear();
    formatted_.resize(static_cast<size_t>(fields_.size()));
    for (int i = 0; i < fields_.size(); ++i) {
        const int rc = bindValue(statement, i + 1, fields_[i].type, values.at(i), texts_,
                                 formatted_[static_cast<size_t>(i)]);
        if (rc != SQLITE_OK)
            throw DatasetError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        throw DatasetError(QString::fromUtf8(sqlite3_errmsg(db)));
    return sqlite3_last_insert_rowid(db);
}

} // namespace dataset
