#include "dataset/SqliteBatchInsert.h"

#include "database/SqliteFaults.h"
#include "dataset/Bcd.h"
#include "dataset/BulkRowRefused.h"
#include "dataset/DatasetError.h"
#include "dataset/SqlStatements.h"
#include "dataset/SqlValues.h"

#include <QSqlDriver>
#include <algorithm>
#include <cstring>
#include <limits>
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
int bindValue(sqlite3_stmt* statement, int position, int field, FieldType type, const QVariant& value,
              SqliteBatchInsert::Texts& texts, SqliteBatchInsert::Formatted& formatted) {
    switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
    case QMetaType::UnknownType:
        return sqlite3_bind_null(statement, position);
    case QMetaType::Double:
        if (type == FieldType::ftFloat)
            return sqlite3_bind_double(statement, position, *static_cast<const double*>(value.constData()));
        break;
    case QMetaType::QDateTime: {
        const int size =
            formatDateTime(*static_cast<const QDateTime*>(value.constData()), formatted.dateTime);
        return sqlite3_bind_text(statement, position, formatted.dateTime, size, SQLITE_STATIC);
    }
    case QMetaType::QString:
        if (isTextType(type)) {
            const QByteArray& utf8 = texts.utf8(field, *static_cast<const QString*>(value.constData()));
            // Given as ending in NUL (when it holds none), SQLite need not copy it to end it so for length().
            const bool plain = std::strlen(utf8.constData()) == static_cast<std::size_t>(utf8.size());
            return sqlite3_bind_text(statement, position, utf8.constData(),
                                     plain ? -1 : static_cast<int>(utf8.size()), SQLITE_STATIC);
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
    default: {
        const QByteArray& utf8 = texts.keep(bound.toString().toUtf8());
        return sqlite3_bind_text(statement, position, utf8.constData(), static_cast<int>(utf8.size()),
                                 SQLITE_STATIC);
    }
    }
}

// SQLite's words for its last failure, with the system's cause where it left that out.
QString lastFailure(sqlite3* db) {
    return database::withSystemCause(db, QString::fromUtf8(sqlite3_errmsg(db)));
}

// Whether SQLite refused the row's values, rather than failing to write at all (a full disk, an I/O error).
bool rowAtFault(sqlite3* db) {
    switch (sqlite3_errcode(db) & 0xff) { // the primary code of an extended one (SQLITE_CONSTRAINT_CHECK)
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return true;
    default:
        return false;
    }
}

} // namespace

const QByteArray& SqliteBatchInsert::Texts::utf8(int field, const QString& text) {
    if (last_.size() <= static_cast<std::size_t>(field))
        last_.resize(static_cast<std::size_t>(field) + 1);
    Last& last = last_[static_cast<std::size_t>(field)];
    // The same string shares its characters: comparing where they are is enough.
    if (last.text.constData() == text.constData() && last.text.size() == text.size() && !text.isNull())
        return last.utf8;
    kept_.push_back(std::move(last.utf8)); // rows not yet stepped may still point into it
    last.text = text;
    last.utf8 = text.toUtf8();
    return last.utf8;
}

const QByteArray& SqliteBatchInsert::Texts::keep(QByteArray bytes) {
    kept_.push_back(std::move(bytes));
    return kept_.back();
}

std::optional<SqliteBatchInsert> SqliteBatchInsert::open(const QSqlDatabase& db, const QString& table,
                                                         const QList<FieldDef>& fields,
                                                         const QString& keyColumn) {
    sqlite3* native = nativeHandle(db);
    if (!native)
        return std::nullopt;
    const QByteArray sql = insertStatement(table, fields).toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(native, sql.constData(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK)
        throw DatasetError(QStringLiteral("Cannot prepare a statement on table \u201C%1\u201D: %2")
                               .arg(table, QString::fromUtf8(sqlite3_errmsg(native))));
    const bool numbered =
        !keyColumn.isEmpty() && std::none_of(fields.begin(), fields.end(), [&](const FieldDef& f) {
            return f.name.compare(keyColumn, Qt::CaseInsensitive) == 0;
        });
    return SqliteBatchInsert(native, statement, fields, table, numbered);
}

SqliteBatchInsert::SqliteBatchInsert(void* db, void* statement, QList<FieldDef> fields, QString table,
                                     bool numbered)
    : db_(db)
    , statement_(statement)
    , fields_(std::move(fields))
    , table_(std::move(table))
    , numbered_(numbered) {}

SqliteBatchInsert::SqliteBatchInsert(SqliteBatchInsert&& other) noexcept
    : db_(other.db_)
    , statement_(other.statement_)
    , chunk_(other.chunk_)
    , fields_(std::move(other.fields_))
    , table_(std::move(other.table_))
    , numbered_(other.numbered_) {
    other.statement_ = nullptr;
    other.chunk_ = nullptr;
}

SqliteBatchInsert::~SqliteBatchInsert() {
    sqlite3_finalize(static_cast<sqlite3_stmt*>(statement_));
    sqlite3_finalize(static_cast<sqlite3_stmt*>(chunk_));
}

void SqliteBatchInsert::bindRow(void* statement, int firstParameter, const QVector<QVariant>& values,
                                std::size_t firstBuffer) {
    auto* const stmt = static_cast<sqlite3_stmt*>(statement);
    for (int i = 0; i < fields_.size(); ++i) {
        const int rc = bindValue(stmt, firstParameter + i, i, fields_[i].type, values.at(i), texts_,
                                 formatted_[firstBuffer + static_cast<std::size_t>(i)]);
        if (rc != SQLITE_OK)
            throw DatasetError(lastFailure(static_cast<sqlite3*>(db_)));
    }
}

bool SqliteBatchInsert::numbersFollowOn(std::size_t count) const {
    if (!numbered_)
        return false;
    auto* const db = static_cast<sqlite3*>(db_);
    // SQLite numbers a new row one past the largest number, until the largest possible one is taken.
    const QByteArray sql = QStringLiteral("SELECT max(rowid) FROM %1").arg(table_).toUtf8();
    sqlite3_stmt* statement = nullptr;
    bool follows = false;
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        follows = sqlite3_column_int64(statement, 0) <
                  std::numeric_limits<sqlite3_int64>::max() - static_cast<sqlite3_int64>(count);
    sqlite3_finalize(statement);
    return follows;
}

std::vector<QVariant>
SqliteBatchInsert::insert(std::size_t count,
                          const std::function<const QVector<QVariant>&(std::size_t)>& valuesOf) {
    // Many rows to a statement spare SQLite most of its work per statement; their numbers follow on from
    // the last one's, since nobody else writes inside this transaction.
    constexpr std::size_t kChunkRows = 100;
    auto* const db = static_cast<sqlite3*>(db_);
    std::vector<QVariant> keys;
    keys.reserve(count);
    std::size_t done = 0;
    if (count >= kChunkRows && numbersFollowOn(count)) {
        if (!chunk_) {
            const QByteArray sql = insertStatement(table_, fields_, kChunkRows).toUtf8();
            sqlite3_stmt* chunk = nullptr;
            if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &chunk, nullptr) ==
                SQLITE_OK)
                chunk_ = chunk;
            else
                sqlite3_finalize(chunk); // too many parameters for this SQLite: row by row below
        }
        const auto fieldCount = static_cast<std::size_t>(fields_.size());
        formatted_.resize(kChunkRows * fieldCount);
        while (chunk_ && count - done >= kChunkRows) {
            auto* const chunk = static_cast<sqlite3_stmt*>(chunk_);
            try {
                for (std::size_t r = 0; r < kChunkRows; ++r)
                    bindRow(chunk, static_cast<int>(r * fieldCount) + 1, valuesOf(done + r), r * fieldCount);
            } catch (const DatasetError&) {
                break; // the row by row inserts below name the row
            }
            const int rc = sqlite3_step(chunk);
            sqlite3_reset(chunk);
            texts_.stepped();
            if (rc != SQLITE_DONE) {
                if (sqlite3_get_autocommit(db)) // the error ended the transaction: nothing may follow
                    throw BulkRowRefused{lastFailure(db), done, rowAtFault(db)};
                break; // SQLite took the statement back whole; row by row below finds the row it refuses
            }
            const sqlite3_int64 last = sqlite3_last_insert_rowid(db);
            for (std::size_t r = 0; r < kChunkRows; ++r)
                keys.emplace_back(qlonglong(last - sqlite3_int64(kChunkRows - 1 - r)));
            done += kChunkRows;
        }
    }
    for (; done < count; ++done) {
        try {
            keys.emplace_back(insert(valuesOf(done)));
        } catch (const DatasetError& error) {
            throw BulkRowRefused{error.message(), done, rowAtFault(db)};
        }
    }
    return keys;
}

qint64 SqliteBatchInsert::insert(const QVector<QVariant>& values) {
    auto* statement = static_cast<sqlite3_stmt*>(statement_);
    auto* db = static_cast<sqlite3*>(db_);
    // Every parameter is bound again for each row, so none needs clearing after the step.
    if (formatted_.size() < static_cast<size_t>(fields_.size()))
        formatted_.resize(static_cast<size_t>(fields_.size()));
    bindRow(statement, 1, values, 0);
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    texts_.stepped();
    if (rc != SQLITE_DONE)
        throw DatasetError(lastFailure(db));
    return sqlite3_last_insert_rowid(db);
}

} // namespace dataset
