/*
 * Reads a table's rows and sends changes back to it. readData matches the declared fields with the
 * server's columns and sets fields_ and hasKey_, which the writing methods build their SQL from,
 * so the table has to be opened before changes are sent. applyChange sends a single change.
 * applyBatch sends a list in one transaction: runs of inserts go through SQLite's own interface,
 * COPY or multi-row statements, the other changes one by one through run. A refused change travels
 * inside as BatchRowError and leaves as BatchRefused, after a rollback.
 */
#include "dataset/SqlTable.h"

#include "database/DatabaseError.h"
#include "database/DriverReason.h"
#include "database/Transaction.h"
#include "dataset/BatchRefused.h"
#include "dataset/DatasetError.h"
#include "dataset/PostgresCopyInsert.h"
#include "dataset/SqlStatements.h"
#include "dataset/SqlValues.h"
#include "dataset/SqliteBatchInsert.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>

namespace dataset {

namespace {

// Names go into SQL text unquoted (so that PostgreSQL folds them as it folded the tables' own
// names); only plain identifiers are accepted.
void checkIdentifier(const QString& name, const QString& what) {
    // The first character must be an ASCII letter or underscore: sales_2 passes, 2sales and
    // sales-2 are refused.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw DatasetError(
            QStringLiteral("%1 \u201C%2\u201D is not a plain SQL name (letters, digits and '_')").arg(what, name));
}

// The server's auto_increment_increment (1 but in some replicated setups).
qlonglong autoIncrementStep(const QSqlDatabase& db) {
    // A failed query or a value below 1 counts as 1, so that keys computed with the step still
    // ascend.
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT @@auto_increment_increment")) && query.next())
        return std::max<qlonglong>(1, query.value(0).toLongLong());
    return 1;
}

} // namespace

// A change of a batch that the server refused, with its place in the batch; or, when not rowAtFault, the
// change at which the database itself failed.
struct BatchRowError {
    QString message;
    // Counted from 0 over the whole batch, not within a run or chunk; messages show it plus 1.
    std::size_t index;
    QString reason; // the database's words alone
    bool rowAtFault = true;
};

// Rows a multi-row insert carries: few statements for a large batch (one exchange each with a server),
// few enough parameters for any driver.
constexpr std::size_t kInsertChunk = 250;
// MariaDB parses a long statement quickly and takes up to 65,535 parameters: fewer exchanges for a batch.
constexpr std::size_t kMariaDbInsertChunk = 2000;

// applyBatch cuts its runs by this size and insertRows recognises a full chunk by it, so both have
// to ask here.
std::size_t insertChunkOf(database::Dialect dialect) {
    return dialect == database::Dialect::MariaDb ? kMariaDbInsertChunk : kInsertChunk;
}

// The queries of one batch or one change, each prepared at its first use and then marked ready.
// Their texts are built from fields_ and hasKey_, so an object must not be used across a reopening
// of the table.
struct SqlTable::Statements {
    explicit Statements(const QSqlDatabase& db)
        : insert(db)
        , update(db)
        , remove(db)
        , insertChunk(db)
        , database(db) {}
    QSqlQuery insert;
    QSqlQuery update;
    QSqlQuery remove;
    QSqlQuery insertChunk; // insertChunkOf(dialect) rows
    qlonglong keyStep = 0; // MariaDB's auto_increment_increment, asked once a batch
    bool insertReady = false;
    bool updateReady = false;
    bool removeReady = false;
    bool insertChunkReady = false;
    // For the queries made on the side: savepoints, the key step and the shorter last chunk of a
    // run.
    QSqlDatabase database;
};

SqlTable::SqlTable(database::DatabaseConnection& connection, const QString& tableName, QList<FieldDef> fields,
                   LockMode lockMode, QObject* parent)
    : Dataset(parent)
    , connection_(connection)
    , tableName_(tableName)
    , declared_(std::move(fields))
    , lockMode_(lockMode) {
    setName(tableName);
    checkIdentifier(tableName, QStringLiteral("Table name"));
    // Checked once here, since the names go into every statement unquoted. With no declared
    // fields, readData checks the server's column names instead.
    for (const auto& f : declared_)
        checkIdentifier(f.name, QStringLiteral("Field name"));
    setBatchUpdates(lockMode == LockMode::BatchOptimistic);
}

// Opens the table with its columns but no rows. readRows_ is off only while open() runs and is set
// again on both ways out, so the next plain open reads rows.
void SqlTable::openForAppend() {
    readRows_ = false;
    try {
        open();
    } catch (...) {
        readRows_ = true;
        throw;
    }
    readRows_ = true;
}

void SqlTable::setLockMode(LockMode mode) {
    // The dataset is switched first: should that throw, lockMode_ keeps its old value and the two
    // still agree.
    setBatchUpdates(mode == LockMode::BatchOptimistic);
    lockMode_ = mode;
}

QList<FieldDef> SqlTable::columnsOnServer(QSqlDatabase& db, bool& hasKey) const {
    QSqlQuery probe(db);
    // The condition matches no row, so the answer carries just the column descriptions.
    if (!probe.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(tableName_)))
        throw DatasetError(QStringLiteral("Cannot open table \u201C%1\u201D of the %2: %3")
                               .arg(tableName_, connection_.target().describe(),
                                    database::driverReason(db, probe.lastError())));
    const QSqlRecord record = probe.record();
    QList<FieldDef> columns;
    hasKey = false;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField column = record.field(i);
        // The key is reported through hasKey and left out of the list, so it does not become a
        // field of its own.
        if (column.name().compare(keyColumn(), Qt::CaseInsensitive) == 0) {
            hasKey = true;
            continue;
        }
        FieldDef def;
        def.name = column.name();
        def.type = fieldTypeOfColumn(column.metaType());
        // Only wide text keeps a length; an unknown or zero length becomes 0, which means
        // unlimited.
        def.size = def.type == FieldType::ftWideString && column.length() > 0 ? column.length() : 0;
        columns << def;
    }
    return columns;
}

void SqlTable::readData(QList<FieldDef>& fields, std::vector<DataRow>& rows) {
    connection_.ensureConnected();
    QSqlDatabase db = connection_.database();
    const QList<FieldDef> server = columnsOnServer(db, hasKey_);
    if (declared_.isEmpty()) {
        for (const auto& f : server)
            checkIdentifier(f.name, QStringLiteral("Column"));
        fields_ = server;
    } else {
        // Names are compared without case, as the server may have folded them. A declared field
        // that names the key column is refused here too, because columnsOnServer leaves the key
        // out.
        for (const auto& f : declared_) {
            const bool found = std::any_of(server.begin(), server.end(), [&f](const FieldDef& s) {
                return s.name.compare(f.name, Qt::CaseInsensitive) == 0;
            });
            if (!found)
                throw DatasetError(QStringLiteral("Table \u201C%1\u201D of the %2 has no column \u201C%3\u201D")
                                       .arg(tableName_, connection_.target().describe(), f.name));
        }
        fields_ = declared_;
    }
    // openForAppend needs no more than this: fields_ and hasKey_ are set, and inserts depend on
    // nothing else that is read here.
    if (!readRows_) {
        fields = fields_;
        rows.clear();
        return;
    }
    const QString keySelect = hasKey_ ? keyColumn() + QStringLiteral(", ") : QString();
    QSqlQuery query(db);
    // The rows are walked once from front to back, so the driver need not keep those already
    // passed.
    query.setForwardOnly(true);
    // Has the driver hand over exact numbers as text where it would otherwise go through double
    // and lose digits of fixed-point values.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    const QString order = hasKey_ ? QStringLiteral(" ORDER BY ") + keyColumn() : QString();
    if (!query.exec(
            QStringLiteral("SELECT %1%2 FROM %3%4").arg(keySelect, columnList(fields_), tableName_, order)))
        throw DatasetError(QStringLiteral("Cannot read table \u201C%1\u201D of the %2: %3")
                               .arg(tableName_, connection_.target().describe(),
                                    database::driverReason(db, query.lastError())));
    // With a key, column 0 is the key and field 0 is read from column 1.
    const int offset = hasKey_ ? 1 : 0;
    std::vector<DataRow> read;
    while (query.next()) {
        DataRow row;
        if (hasKey_)
            row.key = query.value(0);
        row.values.reserve(fields_.size());
        for (int i = 0; i < fields_.size(); ++i) {
            try {
                row.values << fromSqlValue(fields_[i].type, query.value(i + offset));
            } catch (const DatasetError& error) {
                // The conversion error knows neither row nor field, so both are added here. read
                // holds the finished rows, hence the plus 1 for the row in hand.
                throw DatasetError(
                    QStringLiteral("Table \u201C%1\u201D, row %2, field \u201C%3\u201D: %4")
                        .arg(tableName_, QString::number(read.size() + 1), fields_[i].name, error.message()));
            }
        }
        read.push_back(std::move(row));
    }
    // next() returns false at the end and on an error alike; without this test a broken read would
    // pass for a complete table.
    if (query.lastError().isValid())
        throw DatasetError(QStringLiteral("Cannot read table \u201C%1\u201D of the %2: %3")
                               .arg(tableName_, connection_.target().describe(),
                                    database::driverReason(db, query.lastError())));
    // Handed over last, so an exception on the way leaves the caller's fields and rows as they
    // were.
    fields = fields_;
    rows = std::move(read);
}

// Gives the words between "Cannot" and "table", as in "Cannot delete a row of table".
QString SqlTable::describe(const RowChange& change) const {
    switch (change.kind) {
    case ChangeKind::Insert:
        return QStringLiteral("insert a row into");
    case ChangeKind::Update:
        return QStringLiteral("change a row of");
    case ChangeKind::Delete:
        return QStringLiteral("delete a row of");
    }
    return {};
}

// Sends one change and returns its key: the new one for an insert, the same one for an update, an
// invalid variant for a delete or a table without a key.
QVariant SqlTable::run(Statements& statements, const RowChange& change) const {
    // Prepares at the first use only. The flag is set after success, so a failed preparation is
    // not taken for a ready statement.
    auto prepare = [this](QSqlQuery& q, bool& ready, const QString& sql) {
        if (!ready && !q.prepare(sql))
            throw DatasetError(
                QStringLiteral("Cannot prepare a statement on table \u201C%1\u201D: %2")
                    .arg(tableName_, database::driverReason(connection_.database(), q.lastError())));
        ready = true;
    };
    auto fail = [this, &change](const QSqlQuery& q) {
        return DatasetError(QStringLiteral("Cannot %1 table \u201C%2\u201D: %3")
                                .arg(describe(change), tableName_,
                                     database::driverReason(connection_.database(), q.lastError())));
    };
    // Updates and deletes find their row by the key alone, so without one there is no condition to
    // write.
    if (change.kind != ChangeKind::Insert && !hasKey_)
        throw DatasetError(
            QStringLiteral("Table \u201C%1\u201D has no key column \u201C%2\u201D; its rows cannot be changed or deleted")
                .arg(tableName_, keyColumn()));
    switch (change.kind) {
    case ChangeKind::Insert: {
        prepare(statements.insert, statements.insertReady,
                insertStatement(tableName_, fields_, 1, hasKey_ ? keyColumn() : QString(), connection_.dialect()));
        for (int i = 0; i < fields_.size(); ++i)
            statements.insert.bindValue(i, toSqlValue(fields_[i].type, change.values.value(i)));
        if (!statements.insert.exec())
            throw fail(statements.insert);
        QVariant key;
        // MariaDB's insert text has no RETURNING, so the key comes from the driver. The other
        // dialects return it as a row of the statement's result.
        if (hasKey_ && connection_.dialect() == database::Dialect::MariaDb)
            key = statements.insert.lastInsertId();
        else if (hasKey_ && statements.insert.next())
            key = statements.insert.value(0);
        // Gives up the result but keeps the statement prepared for the next row.
        statements.insert.finish();
        return key;
    }
    case ChangeKind::Update: {
        // All fields are set, not just the changed ones, so that one prepared text serves every
        // update of the batch.
        QStringList sets;
        for (const auto& f : fields_)
            sets << f.name + QStringLiteral(" = ?");
        prepare(statements.update, statements.updateReady,
                QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                    .arg(tableName_, sets.join(QStringLiteral(", ")), keyColumn()));
        for (int i = 0; i < fields_.size(); ++i)
            statements.update.bindValue(i, toSqlValue(fields_[i].type, change.values.value(i)));
        // The key's mark follows those of the fields: with three fields at positions 0 to 2, the
        // key is at 3.
        statements.update.bindValue(static_cast<int>(fields_.size()), change.key);
        if (!statements.update.exec())
            throw fail(statements.update);
        // A statement that matches no row still succeeds, so only the count shows that the row is
        // gone. A driver that cannot count gives -1, which passes.
        if (statements.update.numRowsAffected() == 0)
            throw DatasetError(
                QStringLiteral("The row of table \u201C%1\u201D was deleted by another user; refresh the table")
                    .arg(tableName_));
        return change.key;
    }
    case ChangeKind::Delete: {
        prepare(statements.remove, statements.removeReady,
                QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(tableName_, keyColumn()));
        statements.remove.bindValue(0, change.key);
        if (!statements.remove.exec())
            throw fail(statements.remove);
        if (statements.remove.numRowsAffected() == 0)
            throw DatasetError(
                QStringLiteral("The row of table \u201C%1\u201D was already deleted by another user; refresh the table")
                    .arg(tableName_));
        return {};
    }
    }
    return {};
}

QVariant SqlTable::applyChange(const RowChange& change) {
    connection_.ensureConnected();
    QSqlDatabase db = connection_.database();
    // These statements live for this call only, and no transaction is opened here, unlike in
    // applyBatch.
    Statements statements(db);
    return run(statements, change);
}

// Inserts changes first to end - 1 with one statement and appends exactly one key per row to keys.
// The range must hold inserts only, and the caller's transaction must be open for the savepoint.
void SqlTable::insertRows(Statements& statements, const std::vector<RowChange>& changes, std::size_t first,
                          std::size_t end, std::vector<QVariant>& keys) const {
    const std::size_t rows = end - first;
    const database::Dialect dialect = connection_.dialect();
    const QString sql = insertStatement(tableName_, fields_, rows, hasKey_ ? keyColumn() : QString(), dialect);
    QSqlQuery tail(statements.database);
    // The text depends on the number of rows, so only full chunks can share a prepared statement.
    // Of 600 rows in chunks of 250, two chunks use insertChunk and the last 100 rows use tail.
    const bool full = rows == insertChunkOf(connection_.dialect());
    QSqlQuery& q = full ? statements.insertChunk : tail;
    if ((!full || !statements.insertChunkReady) && !q.prepare(sql))
        throw DatasetError(
            QStringLiteral("Cannot prepare a statement on table \u201C%1\u201D: %2")
                .arg(tableName_, database::driverReason(connection_.database(), q.lastError())));
    if (full)
        statements.insertChunkReady = true;
    // Positions run on across the rows: with three fields, the second row starts at 3.
    int position = 0;
    for (std::size_t r = first; r < end; ++r)
        for (int i = 0; i < fields_.size(); ++i)
            q.bindValue(position++, toSqlValue(fields_[i].type, changes[r].values.value(i)));

    // A savepoint lets a refused statement be taken back, to find and name the row at fault.
    const QString savepoint = QStringLiteral("batch_rows");
    QSqlQuery(statements.database).exec(database::savepointSql(dialect, savepoint));
    if (!q.exec()) {
        // Read before anything else runs, while the query still holds its own error.
        const QString reason = database::driverReason(connection_.database(), q.lastError());
        q.finish();
        QSqlQuery(statements.database).exec(database::rollbackToSavepointSql(dialect, savepoint));
        // The rows go singly until one is refused, and that one gives the index and message. If
        // all of them pass, the fault lay with the statement as a whole, and the error below says
        // so; the caller's rollback then removes the rows sent here.
        for (std::size_t r = first; r < end; ++r) {
            try {
                run(statements, changes[r]);
            } catch (const DatasetError& error) {
                throw BatchRowError{error.message(), r, error.message()};
            }
        }
        throw BatchRowError{QStringLiteral("Cannot insert rows into table \u201C%1\u201D: %2").arg(tableName_, reason),
                            first, reason, false};
    }
    // Keys are drawn in the order of the rows of one statement; sorting makes that independent of the
    // order in which the server returns them.
    std::vector<qlonglong> drawn;
    if (hasKey_ && dialect == database::Dialect::MariaDb) {
        // One multi-row insert draws consecutive keys (every lock mode of InnoDB gives a "simple insert" its
        // whole run at once), LAST_INSERT_ID() the first, each the server's increment apart.
        const qlonglong firstKey = q.lastInsertId().toLongLong();
        if (statements.keyStep == 0)
            statements.keyStep = autoIncrementStep(statements.database);
        const qlonglong step = statements.keyStep;
        // A first key of 41, a step of 2 and three rows give 41, 43 and 45.
        for (std::size_t r = 0; r < rows; ++r)
            drawn.push_back(firstKey + qlonglong(r) * step);
    }
    while (hasKey_ && dialect != database::Dialect::MariaDb && q.next())
        drawn.push_back(q.value(0).toLongLong());
    q.finish();
    // An empty text means that the dialect has no statement for releasing a savepoint.
    if (const QString release = database::releaseSavepointSql(dialect, savepoint); !release.isEmpty())
        QSqlQuery(statements.database).exec(release);
    std::sort(drawn.begin(), drawn.end());
    // A key that did not come back becomes an invalid variant, so that keys stays in step with the
    // changes.
    for (std::size_t r = 0; r < rows; ++r)
        keys.push_back(r < drawn.size() ? QVariant(drawn[r]) : QVariant());
}

// Sends all changes or none and returns one key per change, in their order.
std::vector<QVariant> SqlTable::applyBatch(const std::vector<RowChange>& changes) {
    connection_.ensureConnected();
    QSqlDatabase db = connection_.database();
    // Its own transaction, or a part of the caller's (a savepoint) when one is open.
    std::optional<database::Transaction> unit;
    try {
        unit.emplace(connection_);
    } catch (const database::DatabaseError& error) {
        // Callers of the dataset get a DatasetError here, not the connection's own exception type.
        throw DatasetError(error.message());
    }
    std::vector<QVariant> keys; // grown as the rows go, not reserved: a bulk run hands over its own
    // One prepared statement of each kind serves every row; it outlives the rollback below so that the
    // server frees it outside the failed transaction.
    Statements statements(db);
    // Preparing a bulk path can fail too; the transaction must not outlive that.
    // A rollback that fails as well must not take the place of the error that called for it.
    const auto rollBackQuietly = [&unit] {
        try {
            unit->rollback();
        } catch (...) {
        }
    };
    // Runs one opening step and passes its result on. On an error it rolls back first and then
    // rethrows the original.
    const auto orRollBack = [&rollBackQuietly](const auto& open) {
        try {
            return open();
        } catch (...) {
            rollBackQuietly();
            throw;
        }
    };
    // The embedded catalog takes rows fastest through SQLite's own interface.
    std::optional<SqliteBatchInsert> native = orRollBack([&] {
        // The backend decides, so at most one of native and copy is set. With neither, inserts go
        // through insertRows and run.
        return connection_.backend() == database::Backend::Sqlite
                   ? SqliteBatchInsert::open(db, tableName_, fields_, hasKey_ ? keyColumn() : QString())
                   : std::nullopt;
    });
    // A server takes runs of rows fastest through COPY.
    const std::optional<PostgresCopyInsert> copy = orRollBack([&] {
        return connection_.backend() == database::Backend::Postgres
                   ? PostgresCopyInsert::open(db, tableName_, fields_, hasKey_ ? keyColumn() : QString())
                   : std::nullopt;
    });
    // What the caller learns when a change does not go: the change at fault or reached, and that nothing was
    // sent.
    const auto refused = [&](const BatchRowError& error) {
        const QString count = QString::number(changes.size());
        const QString pending =
            QStringLiteral("Nothing was sent; all %1 changes are still pending.").arg(count);
        const QString reason = error.reason.isEmpty() ? error.message : error.reason;
        // The two texts differ in whom they blame: the change itself, or the database while it was
        // at that change. Index 6 of 20 changes reads "pending change 7 of 20" in the first.
        if (error.rowAtFault)
            return BatchRefused(QStringLiteral("%1 (pending change %2 of %3). %4")
                                    .arg(error.message, QString::number(error.index + 1), count, pending),
                                reason, error.index, changes.size(), true);
        return BatchRefused(QStringLiteral("Cannot send the pending changes of table \u201C%1\u201D to the %2: %3 (at "
                                           "pending change %4 of %5). %6")
                                .arg(tableName_, connection_.target().describe(), reason,
                                     QString::number(error.index + 1), count, pending),
                            reason, error.index, changes.size(), false);
    };
    try {
        // Each pass takes a run or a single change and moves i itself. With 600 inserts and then
        // an update, chunks of 250 make i go 250, 500, 600, 601.
        for (std::size_t i = 0; i < changes.size();) {
            // COPY and SQLite's own interface take a whole run of inserts at once; multi-row statements
            // take it in chunks.
            const bool bulk = copy || native;
            const std::size_t limit = bulk ? changes.size() : i + insertChunkOf(connection_.dialect());
            // end stays at i when change i is not an insert, which sends it to run below.
            std::size_t end = i;
            while (end < changes.size() && end < limit && changes[end].kind == ChangeKind::Insert)
                ++end;
            bool bulkRun = false;
            try {
                // SQLite's interface takes even a single insert. COPY needs at least two, since
                // its key look-up, key draw and copy exchange would cost one row more than a plain
                // statement.
                if (bulk && end > i && (native || end - i > 1)) {
                    bulkRun = true;
                    // r counts within the run, not the batch. A reference into changes is handed
                    // out, so no row's values are copied.
                    const auto valuesOf = [&](std::size_t r) -> const QVector<QVariant>& {
                        return changes[i + r].values;
                    };
                    std::vector<QVariant> sent;
                    try {
                        sent = native ? native->insert(end - i, valuesOf) : copy->insert(end - i, valuesOf);
                    } catch (const BulkRowRefused& bulkRefused) {
                        // Turns the place in the run into the place in the batch: row 3 of a run
                        // that starts at 10 is change 13.
                        const std::size_t index = i + bulkRefused.index;
                        throw BatchRowError{
                            QStringLiteral("Cannot %1 table \u201C%2\u201D: %3")
                                .arg(describe(changes[index]), tableName_, bulkRefused.message),
                            index, bulkRefused.message, bulkRefused.rowAtFault};
                    }
                    if (keys.empty())
                        keys = std::move(sent);
                    else
                        keys.insert(keys.end(), std::make_move_iterator(sent.begin()),
                                    std::make_move_iterator(sent.end()));
                    i = end;
                } else if (end - i > 1) {
                    insertRows(statements, changes, i, end, keys);
                    i = end;
                } else {
                    keys.push_back(run(statements, changes[i]));
                    ++i;
                }
            } catch (const BatchRowError& error) {
                // This error already knows its change. A plain DatasetError is put down to change
                // i instead, and counts as that change's fault only outside a bulk run.
                throw refused(error);
            } catch (const DatasetError& error) {
                // COPY names no row when the server failed as a whole (a lost connection).
                throw refused(BatchRowError{error.message(), i, error.message(), !bulkRun});
            }
        }
        // Results still open are given up before the commit, as a statement in progress can hold
        // it up.
        statements.insertChunk.finish();
        statements.insert.finish();
        statements.update.finish();
        statements.remove.finish();
        try {
            unit->commit();
        } catch (const database::CommitOutcomeUnknown& error) {
            // The changes may have been kept, so this must not be a BatchRefused, whose texts say
            // that nothing was sent.
            throw DatasetError(
                QStringLiteral("%1 The server may or may not have kept the changes of table \u201C%2\u201D. "
                               "They are still pending here; open the table again to see what "
                               "it holds before sending them again.")
                    .arg(error.message(), tableName_));
        } catch (const database::DatabaseError& error) {
            // The commit failed as a whole, so kNoChange takes the place of an index.
            throw BatchRefused(
                QStringLiteral("Cannot send the pending changes of table \u201C%1\u201D: %2. Nothing was sent; the "
                               "changes are still pending.")
                    .arg(tableName_, error.message()),
                error.message(), BatchRefused::kNoChange, changes.size(), false);
        }
    } catch (...) {
        // Errors of the loop and of a failed commit both pass through here.
        rollBackQuietly();
        throw;
    }
    return keys;
}

} // namespace dataset
