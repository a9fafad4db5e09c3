/*
 * Turns the answer to an SQL statement on a workbook connection into dataset rows, and turns
 * posted row changes back into UPDATE, INSERT and DELETE statements. The rows come either from a
 * direct run on the connection or from a background read, which a timer polls and whose result the
 * connection must adopt before it becomes the next open's data. Opening also records which table
 * column feeds each field and which sheet row each row key stands for. Later edits depend on that
 * record, so it is kept in step after every insert and delete.
 */
#include "provider/WorkbookQuery.h"

#include "dataset/Bcd.h"
#include "dataset/FieldType.h"
#include "provider/BackgroundRead.h"
#include "provider/ProviderError.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookPrefetch.h"
#include "provider/WorkbookTable.h"

#include <algorithm>

namespace provider {
namespace {

// Rows inserted while the query is open get keys from here up, 4294967296 first, so they cannot
// collide with keys that came from sheet rows.
constexpr qint64 kFirstInsertKey = qint64(1) << 32; // beyond every sheet row

// Puts a result value into the form the data layer holds for the field's type.
void holdAs(QVariant& value, dataset::FieldType type) {
    // An invalid value is a NULL and must stay one; converting it would make it 0.
    if (!value.isValid())
        return;
    switch (type) {
    case dataset::FieldType::ftBCD:
        value = QVariant::fromValue(dataset::Bcd::fromDouble(value.toDouble()));
        break;
    case dataset::FieldType::ftInteger:
        value = QVariant(value.toInt());
        break;
    case dataset::FieldType::ftLargeint:
        value = QVariant(value.toLongLong());
        break;
    default:
        break;
    }
}

// Must name the same types as the cases of holdAs: a type added only there would never be
// converted, since holdForFields skips the column first.
bool convertsWhenHeld(dataset::FieldType type) {
    return type == dataset::FieldType::ftBCD || type == dataset::FieldType::ftInteger ||
           type == dataset::FieldType::ftLargeint;
}

} // namespace

// Converts the rows in place, column by column, and marks the result so that a second call does
// nothing. The prefetch and the background read both run this on their results, so readData can
// use those rows without converting them again.
void WorkbookQuery::holdForFields(QueryResult& result) {
    if (result.heldForFields)
        return;
    for (size_t c = 0; c < result.columns.size(); ++c) {
        const auto type = dataset::fieldTypeFromProvider(result.columns[c].adoType, 0, 0, false);
        if (!type || !convertsWhenHeld(*type))
            continue;
        for (QVector<QVariant>& row : result.rows)
            if (row.at(static_cast<qsizetype>(c)).isValid()) // rows of NULLs stay shared
                holdAs(row[static_cast<qsizetype>(c)], *type);
    }
    result.heldForFields = true;
}

WorkbookQuery::WorkbookQuery(WorkbookConnection& connection, QObject* parent)
    : Dataset(parent)
    , connection_(connection) {
    setObjectName(QStringLiteral("ADOQuery1"));
    setName(QStringLiteral("ADOQuery1"));
    loadTimer_.setInterval(15);
    connect(&loadTimer_, &QTimer::timeout, this, &WorkbookQuery::lookAtLoads);
    // The load is cancelled before the dataset closes, so a read begun on the old workbook cannot
    // later open the query.
    connect(&connection_, &WorkbookConnection::aboutToClose, this, [this] {
        cancelLoad();
        close();
    });
}

WorkbookQuery::~WorkbookQuery() = default;

namespace {

// A statement that reads and changes nothing, so that it may run beside the connection.
bool onlyReads(const QString& sql) {
    const std::vector<SqlWord> words = topLevelWords(sql);
    // Only the first top-level word counts, and it must be SELECT. Empty text or any other start,
    // such as WITH, gives false, and the statement then runs through open() on the connection
    // itself.
    return !words.empty() && words.front().upper == QLatin1String("SELECT");
}

} // namespace

void WorkbookQuery::openInBackground() {
    close();
    cancelLoad();
    if (sql_.trimmed().isEmpty() || !onlyReads(sql_)) {
        open(); // says what is wrong, or runs the statement that may change the file
        return;
    }
    if (!connection_.isConnected())
        connection_.open();
    // Taken after the connection is open, because opening changes the generation. finishLoad hands
    // it to adopt(), which refuses the reading if the connection has moved on since.
    loadGeneration_ = connection_.generation();
    load_ = std::make_unique<BackgroundRead>(connection_.reader(), sql_,
                                             [](QueryResult& result) { holdForFields(result); });
    loadTimer_.start();
    emit loadingChanged(true);
}

// Queues the step while a load is running, or runs it at once when the query is already open. With
// neither, the step is dropped without a call.
void WorkbookQuery::afterOpen(std::function<void()> then) {
    if (load_)
        afterLoad_.push_back(std::move(then));
    else if (isOpen())
        then();
}

// Abandons the running load without waiting for it. The object moves to dropped_ and stays there
// until its read has finished; the timer keeps running for that and lookAtLoads clears it out.
// Steps queued by afterOpen are forgotten.
void WorkbookQuery::cancelLoad() {
    std::erase_if(dropped_, [](const auto& load) { return load->isFinished(); });
    afterLoad_.clear();
    if (!load_)
        return;
    load_->abandon();
    dropped_.push_back(std::move(load_));
    emit loadingChanged(false);
}

void WorkbookQuery::lookAtLoads() {
    std::erase_if(dropped_, [](const auto& load) { return load->isFinished(); });
    // The timer has to outlast load_ as long as an abandoned read is still running, so it stops
    // only when both are gone.
    if (!load_ && dropped_.empty())
        loadTimer_.stop();
    if (load_ && load_->isFinished())
        finishLoad();
}

void WorkbookQuery::finishLoad() {
    // The load and its steps are moved out of the members first, so that a handler of
    // loadingChanged or a step that starts another load finds them empty and does not mix with
    // this one.
    const std::unique_ptr<BackgroundRead> load = std::move(load_);
    std::vector<std::function<void()>> then = std::move(afterLoad_);
    afterLoad_.clear();
    BackgroundRead::Outcome outcome = load->take();
    emit loadingChanged(false);
    // A failed read is reported by throwing here, after listeners were told that loading ended.
    // The queued steps are not run.
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (!connection_.adopt(std::move(*outcome.read), loadGeneration_))
        return; // the connection went on to another file meanwhile
    // readData takes this result instead of running the SQL again, so it has to be set before
    // open().
    ready_ = std::move(outcome.result);
    open();
    for (const auto& step : then)
        step();
}

bool WorkbookQuery::canModify() const {
    return isOpen() && writable_ && Dataset::canModify();
}

void WorkbookQuery::readData(QList<dataset::FieldDef>& fields, std::vector<DataRow>& rows) {
    QueryResult result;
    // Cleared before anything can throw, so a failed run does not leave the previous statement's
    // count.
    rowsChanged_.reset();
    if (ready_) {
        result = std::move(*ready_);
        ready_.reset();
    } else {
        cancelLoad(); // this open replaces it
        if (sql_.trimmed().isEmpty())
            throw ProviderError(QStringLiteral("The query %1 has no SQL text.").arg(name()));
        if (!connection_.isConnected())
            connection_.open();
        else
            connection_.readAgainIfChanged(); // a refresh or a rerun shows the file as it is now
        result = connection_.execute(sql_, {}, true);
        holdForFields(result);
    }
    rowsChanged_ = result.isChange ? std::optional<qint64>(result.changes) : std::nullopt;

    std::vector<int> kept; // result columns that have a field type
    std::vector<dataset::FieldType> types;
    std::vector<FieldSource> sources;
    for (size_t i = 0; i < result.columns.size(); ++i) {
        const ResultColumn& column = result.columns[i];
        const auto type = dataset::fieldTypeFromProvider(column.adoType, 0, 0, false);
        // A column without a field type is left out. With columns 0, 1 and 2 and no type for 1,
        // kept becomes {0, 2}; fields and sources stay parallel, and applyChange relies on that to
        // match values to table columns.
        if (!type)
            continue;
        dataset::FieldDef def;
        def.name = column.name;
        def.type = *type;
        if (*type == dataset::FieldType::ftBCD) {
            def.precision = 19;
            def.scale = 4;
        }
        fields << def;
        kept.push_back(static_cast<int>(i));
        types.push_back(*type);
        sources.push_back(FieldSource{column.tableColumn});
    }

    rows.clear();
    rows.reserve(result.rows.size());
    std::vector<std::pair<qint64, qint64>> sheetRows;
    if (result.hasRowKeys())
        sheetRows.reserve(result.rows.size());
    // Result rows become the cursor's rows in place when every column is a field, as they mostly are.
    const bool everyColumn = kept.size() == result.columns.size();
    for (size_t r = 0; r < result.rows.size(); ++r) {
        QVector<QVariant>& values = result.rows[r];
        DataRow row;
        if (everyColumn) {
            row.values = std::move(values);
        } else {
            row.values.reserve(static_cast<qsizetype>(kept.size()));
            for (const int column : kept)
                row.values << values.at(column);
        }
        if (result.hasRowKeys()) {
            row.key = result.rowKeys[r];
            // Key and sheet row start out equal. They part later, when a delete moves rows up or
            // an insert gets a key of its own.
            sheetRows.emplace_back(result.rowKeys[r], result.rowKeys[r]);
        }
        rows.push_back(std::move(row));
    }
    // An ORDER BY gives keys out of order.
    if (!std::is_sorted(sheetRows.begin(), sheetRows.end()))
        std::sort(sheetRows.begin(), sheetRows.end());
    sourceTable_ = result.sourceTable;
    // Editing needs row keys to find the sheet row, at least one field, and a workbook that can be
    // changed.
    writable_ = result.hasRowKeys() && !fields.isEmpty() && connection_.readOnlyReason().isEmpty();
    fieldSources_ = std::move(sources);
    sheetRows_ = std::move(sheetRows);
    nextInsertKey_ = kFirstInsertKey;
}

void WorkbookQuery::releaseData() {
    sourceTable_.clear();
    writable_ = false;
    fieldSources_.clear();
    sheetRows_.clear();
}

namespace {

// Binary search, so the pairs must be sorted by key. Among keys 2, 5 and 9, a search for 6 stops
// at 9, which is not equal, and gives end().
template <typename Pairs>
auto findKey(Pairs& pairs, qint64 key) {
    const auto it = std::lower_bound(pairs.begin(), pairs.end(), key,
                                     [](const auto& pair, qint64 wanted) { return pair.first < wanted; });
    return it != pairs.end() && it->first == key ? it : pairs.end();
}

} // namespace

// Translates a row's lasting key into its present sheet row. An invalid key would convert to 0, so
// validity is tested as well as the search result.
qint64 WorkbookQuery::sheetRowOf(const QVariant& key) const {
    const auto it = findKey(sheetRows_, key.toLongLong());
    if (!key.isValid() || it == sheetRows_.end())
        throw ProviderError(
            QStringLiteral("The row is no longer in %1; refresh the query.").arg(sourceTable_));
    return it->second;
}

QVariant WorkbookQuery::sqlValue(const QVariant& value) const {
    if (value.isValid() && value.metaType() == QMetaType::fromType<dataset::Bcd>())
        return value.value<dataset::Bcd>().toDouble();
    return value;
}

namespace {

// A posted row's statement is ours, not the user's: a refusal is told without its SQL text, as the workbook
// table raised it (its message is the one SQLite carried).
QueryResult runOwnStatement(WorkbookConnection& connection, const QString& sql, const QVariantList& params) {
    try {
        return connection.execute(sql, params);
    } catch (const SqlError& e) {
        // Throws the nested exception if there is one; otherwise it returns and the next line
        // reports SQLite's message.
        std::rethrow_if_nested(e);
        throw ProviderError(e.sqliteMessage());
    }
}

} // namespace

QVariant WorkbookQuery::applyChange(const RowChange& change) {
    if (!canModify())
        throw ProviderError(
            sourceTable_.isEmpty() || !writable_
                ? QStringLiteral(
                      "The result of %1 cannot be changed: it does not come from the columns of one "
                      "workbook table, or the workbook is read-only.")
                      .arg(name())
                : connection_.readOnlyReason());
    const QString table = quoteIdentifier(sourceTable_);
    // The sheet row under the name no column of the table takes (it was one when the keys were read).
    const WorkbookTable* source = connection_.table(sourceTable_);
    // The name is copied because the table pointer is valid only until a change is saved, which
    // the statements below do.
    const QString rowid = source ? source->rowidName() : QString();
    if (rowid.isEmpty() && change.kind != ChangeKind::Insert)
        throw ProviderError(
            QStringLiteral("The rows of %1 cannot be told apart; refresh the query.").arg(sourceTable_));
    switch (change.kind) {
    case ChangeKind::Update: {
        QStringList assignments;
        QVariantList params;
        for (qsizetype i = 0; i < change.values.size() && i < qsizetype(fieldSources_.size()); ++i) {
            const QVariant& before = i < change.original.size() ? change.original[i] : QVariant();
            // Unchanged columns stay out of the UPDATE. A column with no original value counts as
            // NULL before.
            if (change.values[i] == before && change.values[i].isValid() == before.isValid())
                continue;
            assignments << quoteIdentifier(fieldSources_[static_cast<size_t>(i)].tableColumn) +
                               QStringLiteral(" = ?");
            params << sqlValue(change.values[i]);
        }
        if (assignments.isEmpty())
            return change.key;
        // Bound last, to match the ? in the WHERE clause after those of the SET list.
        params << sheetRowOf(change.key);
        const QueryResult result =
            runOwnStatement(connection_, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                    .arg(table, assignments.join(QStringLiteral(", ")), rowid),
                                params);
        if (result.changes != 1)
            throw ProviderError(
                QStringLiteral("The row is no longer in %1; refresh the query.").arg(sourceTable_));
        return change.key;
    }
    case ChangeKind::Insert: {
        QStringList columns, marks;
        QVariantList params;
        for (qsizetype i = 0; i < change.values.size() && i < qsizetype(fieldSources_.size()); ++i) {
            // NULL fields are not named in the INSERT; a row of nothing but NULLs is refused
            // below.
            if (!change.values[i].isValid() || change.values[i].isNull())
                continue;
            columns << quoteIdentifier(fieldSources_[static_cast<size_t>(i)].tableColumn);
            marks << QStringLiteral("?");
            params << sqlValue(change.values[i]);
        }
        if (columns.isEmpty())
            throw ProviderError(QStringLiteral("The new row of %1 is empty: give at least one field a value.")
                                    .arg(sourceTable_));
        const QueryResult result = runOwnStatement(
            connection_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            params);
        // The new row is known by this key, not by its sheet row. If the first insert lands on
        // sheet row 12, the pair is (4294967296, 12), and a later UPDATE of that key goes to row
        // 12.
        const qint64 key = nextInsertKey_++;
        sheetRows_.emplace_back(key, result.lastInsertRow); // past every key so far: still sorted
        return key;
    }
    case ChangeKind::Delete: {
        const qint64 row = sheetRowOf(change.key);
        const QueryResult result =
            runOwnStatement(connection_, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, rowid), {row});
        if (result.changes != 1)
            throw ProviderError(
                QStringLiteral("The row is no longer in %1; refresh the query.").arg(sourceTable_));
        sheetRows_.erase(findKey(sheetRows_, change.key.toLongLong()));
        // Sheet rows below the deleted one move up by one while the keys stay. From (2,2), (3,3),
        // (4,4), deleting key 3 leaves (2,2), (4,3), so the next change to key 4 reaches sheet row
        // 3. The keys are untouched, so the list stays sorted.
        for (auto& [key, sheetRow] : sheetRows_)
            if (sheetRow > row)
                --sheetRow;
        return {};
    }
    }
    return {};
}

} // namespace provider
