/*
 * Runs SQL against a workbook through an in-memory SQLite database and gives back typed rows. A
 * statement takes the shortest path open to it: an answer worked out in advance, then a direct
 * read of the sheet for a plain SELECT * of one table, and only then SQLite. On the SQLite path, a
 * "no such table" error makes the engine load that workbook table, create a virtual table of the
 * same name and prepare again, after which the rows are stepped and their values turned back into
 * workbook types. tables_ holds what has been loaded and created_ what SQLite also knows, both
 * keyed by case-folded name. failure_ carries an exception past SQLite's error codes until fail()
 * throws it.
 */
#include "provider/SqlEngine.h"

#include "book/Workbook.h"
#include "provider/AdoType.h"
#include "provider/FieldNames.h"
#include "provider/ProviderError.h"
#include "provider/ResultSize.h"
#include "provider/SheetModule.h"
#include "provider/SqlText.h"
#include "provider/StatementColumns.h"
#include "provider/SqliteApi.h"
#include "provider/TableMentions.h"
#include "provider/TemporaryStore.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace provider {
namespace {

// Finalizes the statement on each way out of a function, a throw included. A prepared statement
// should pass into a Statement before anything that may throw.
struct StatementDeleter {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// SQLite gives a null pointer where a column has no source, as for the table name of an
// expression. That becomes an empty string, which the callers test with isEmpty().
QString text16(const void* text) {
    return text ? QString::fromUtf16(static_cast<const char16_t*>(text)) : QString();
}

// Gives the key used in tables_ and created_, so Sheet1$ and SHEET1$ reach the same entry. A
// lookup with an unfolded name would miss it.
QString fold(const QString& name) {
    return name.toCaseFolded();
}

// Long texts that repeat down a result (a cell text shown by many cells, a constant) are held once: each
// row shares the first copy instead of a copy of its own.
class TextPool {
public:
    // The text SQLite gives for a column, shared with an equal long text read before. `heldBytes` grows
    // by what a text new to the result takes.
    QString take(const char16_t* text, qsizetype length, qint64& heldBytes) {
        // The copy is needed even for a known text, because the set is searched by QString. It is
        // dropped on return, so the shared text adds nothing to heldBytes.
        QString value = QString::fromUtf16(text, length);
        if (length > kShortTextLimit) {
            const auto known = texts_.constFind(value);
            if (known != texts_.constEnd())
                return *known;
            // QString shares its buffer between copies, so the pool and the rows hold one text,
            // counted once. Texts up to kShortTextLimit skip the pool and are counted for each
            // cell.
            texts_.insert(value);
        }
        heldBytes += length * qint64(sizeof(char16_t));
        return value;
    }

private:
    // Keeps what it has seen for the pool's whole life, so a pool should live no longer than the
    // result it serves.
    QSet<QString> texts_;
};

// SQL NULL becomes an invalid QVariant, which the conversions below recognise by isValid().
// heldBytes grows only for text and blobs; numbers add nothing to it.
QVariant readValue(sqlite3_stmt* stmt, int column, TextPool& texts, qint64& heldBytes) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        // The text is fetched before its length: this call may convert the value to UTF-16, and
        // the byte count then belongs to that form. Six bytes make a length of three.
        const void* text = sqlite3_column_text16(stmt, column);
        return QVariant(texts.take(static_cast<const char16_t*>(text),
                                   sqlite3_column_bytes16(stmt, column) / 2, heldBytes));
    }
    case SQLITE_BLOB: {
        // A blob of no bytes gives a null pointer with size 0. The result is an empty QByteArray
        // in a valid QVariant, so it still counts as binary and not as NULL.
        const void* data = sqlite3_column_blob(stmt, column);
        const int size = sqlite3_column_bytes(stmt, column);
        heldBytes += size;
        return QVariant(QByteArray(static_cast<const char*>(data), size));
    }
    default:
        return {};
    }
}

// A workbook column's value as its class holds it; nothing when it does not fit (an expression changed it).
// A NULL stays as it is.
std::optional<QVariant> asClassHolds(const QVariant& v, ValueClass cls) {
    if (!v.isValid())
        return v;
    const int type = v.typeId();
    switch (cls) {
    case ValueClass::Number:
    case ValueClass::Currency:
        // An integer fits a number column too and is widened, so 3 comes back as 3.0.
        if (type != QMetaType::Double && type != QMetaType::LongLong)
            return std::nullopt;
        return QVariant(v.toDouble());
    case ValueClass::Date: {
        // Dates arrive from SQLite as text. A text that does not parse, or a value of another
        // type, leaves the date invalid and so does not fit.
        const QDateTime date = type == QMetaType::QString ? parseDateTimeText(v.toString()) : QDateTime();
        if (!date.isValid())
            return std::nullopt;
        return QVariant(date);
    }
    case ValueClass::Boolean:
        // Booleans arrive as integers, with 0 as false and other values as true. A floating point
        // 1.0 is refused.
        if (type != QMetaType::LongLong)
            return std::nullopt;
        return QVariant(v.toLongLong() != 0);
    case ValueClass::Text:
    case ValueClass::None:
        if (type != QMetaType::QString)
            return std::nullopt;
        return v;
    }
    return std::nullopt;
}

// Turns the values of a workbook column into what its class holds; false when a value does not fit
// (the column went through an expression that changed it), and then nothing is changed. Costs what the
// column's values cost: a NULL stays as it is, and rows of NULLs share one row.
bool convertTableColumn(std::vector<QVector<QVariant>>& rows, int column, ValueClass cls) {
    // New values wait here until the whole column has passed. If row 1 of a date column parses and
    // row 2 holds "abc", the function returns false with row 1 still text, and the caller can work
    // out a type from the untouched values.
    std::vector<std::pair<size_t, QVariant>> converted;
    for (size_t r = 0; r < rows.size(); ++r) {
        // Read with at(), which does not detach: operator[] on these non-const rows would give
        // each row that shares the empty row a copy of its own.
        const QVariant& v = rows[r].at(column);
        if (!v.isValid())
            continue;
        const int type = v.typeId();
        switch (cls) {
        case ValueClass::Number:
        case ValueClass::Currency:
            if (type != QMetaType::Double && type != QMetaType::LongLong)
                return false;
            converted.emplace_back(r, v.toDouble());
            break;
        case ValueClass::Date: {
            const QDateTime date = type == QMetaType::QString ? parseDateTimeText(v.toString()) : QDateTime();
            if (!date.isValid())
                return false;
            converted.emplace_back(r, date);
            break;
        }
        case ValueClass::Boolean:
            if (type != QMetaType::LongLong)
                return false;
            converted.emplace_back(r, v.toLongLong() != 0);
            break;
        case ValueClass::Text:
        case ValueClass::None:
            if (type != QMetaType::QString)
                return false;
            break; // already what the column holds
        }
    }
    // Only rows that held a value are written, so the shared rows of NULLs stay shared.
    for (auto& [r, value] : converted)
        rows[r][column] = std::move(value);
    return true;
}

// Used when a column mixes kinds and has to become text. Bytes are written as hexadecimal, so the
// two bytes 1 and 255 give "01ff".
QString textOfValue(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Double:
        return numberText(v.toDouble());
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toHex());
    default:
        return v.toString();
    }
}

// The type of a computed column from all its values: integers, floating point, text, binary; a column
// of mixed values becomes text, every value converted.
int typeFromValues(std::vector<QVector<QVariant>>& rows, int column) {
    // One pass notes which kinds occur; the values are changed only afterwards, once the column's
    // type is known.
    bool integer = false, real = false, text = false, blob = false, longText = false;
    bool int32 = true;
    for (const auto& row : rows) {
        const QVariant& v = row[column];
        switch (v.typeId()) {
        case QMetaType::LongLong: {
            integer = true;
            const qlonglong n = v.toLongLong();
            // Stays true while each integer fits 32 bits. A single 2147483648 turns it off, and an
            // all-integer column is then BigInt.
            int32 = int32 && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
            break;
        }
        case QMetaType::Double:
            real = true;
            break;
        case QMetaType::QString:
            text = true;
            longText = longText || v.toString().size() > kShortTextLimit;
            break;
        case QMetaType::QByteArray:
            blob = true;
            break;
        // NULLs take no part in the choice, so a column of nothing but NULLs ends with no kind and
        // is given as WideString.
        default:
            break;
        }
    }
    // Integers and floating point count as one kind. The values 1, 2.5 and NULL give one kind and
    // the type Double, while 1 and "a" give two kinds and become text.
    const int kinds = int(integer || real) + int(text) + int(blob);
    if (kinds == 1 && (integer || real)) {
        if (real) {
            // The integers among the doubles are widened so that each value matches the column
            // type. NULLs are left alone, which also keeps shared empty rows shared.
            for (auto& row : rows)
                if (row.at(column).isValid())
                    row[column] = row.at(column).toDouble();
            return ado::Double;
        }
        return int32 ? ado::Integer : ado::BigInt;
    }
    if (kinds == 1 && blob)
        return ado::LongBinary;
    if (kinds > 1) {
        for (auto& row : rows)
            if (row.at(column).isValid()) {
                row[column] = textOfValue(row.at(column));
                // The length is measured again after the conversion, since a blob's hexadecimal
                // text is twice as long as its bytes and may pass the limit.
                longText = longText || row[column].toString().size() > kShortTextLimit;
            }
    }
    return longText ? ado::LongWideString : ado::WideString;
}

// Names the key column that prepareWithRowKeys adds. The column is read by position, so the name
// only has to stay clear of the statement's own names.
constexpr char16_t kRowKeyAlias[] = u"__workbook_row_key";

const QString kNoSuchTable = QStringLiteral("no such table: "); // how SQLite asks for a table it lacks

} // namespace

SqlEngine::SqlEngine(std::shared_ptr<const book::Workbook> book, bool firstRowHasNames, WorkbookFile file)
    : book_(std::move(book))
    , firstRowHasNames_(firstRowHasNames)
    , file_(std::move(file)) {}

// Started on the first statement that needs it: reading a whole table does not.
void SqlEngine::openDatabase() {
    // May be called before each statement; only the first successful call does the work.
    if (db_)
        return;
    // With NOMUTEX the connection does no locking of its own, so two threads must not use this
    // engine's database at the same time.
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        registerSheetModule(db_, this) != SQLITE_OK) {
        // The message is copied before the close because it belongs to the connection. A failed
        // open can still leave a handle to close; the handle is null when SQLite had no memory for
        // one.
        const QString why = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db_);
        // Back to null, so that the next statement tries to open again instead of taking a closed
        // handle for a working one.
        db_ = nullptr;
        throw ProviderError(QStringLiteral("Cannot start the SQL engine: %1").arg(why));
    }
}

SqlEngine::~SqlEngine() {
    // Closing happens in the destructor body, before the members are destroyed, so virtual tables
    // let go by the close still find the engine's tables and edits in place. A null handle is
    // accepted.
    sqlite3_close_v2(db_);
}

// Only looks: nullptr means not loaded yet, not that the workbook lacks the table.
const WorkbookTable* SqlEngine::loadedTable(const QString& name) const {
    const auto it = tables_.constFind(fold(name));
    return it == tables_.constEnd() ? nullptr : it->get();
}

const WorkbookTable* SqlEngine::table(const QString& name) {
    if (const WorkbookTable* known = loadedTable(name)) {
        book_->sheet(known->source().sheetIndex); // every column, read again if some were left out
        return known;
    }
    // The name may be malformed as a range, in which case a ProviderError comes out of here;
    // nullptr means only that nothing was found.
    const auto source = WorkbookTable::find(*book_, name);
    if (!source)
        return nullptr;
    auto loaded = std::make_shared<WorkbookTable>(WorkbookTable::load(*book_, *source, firstRowHasNames_));
    // The returned pointer is borrowed. It stays good as long as the entry in tables_ does.
    tables_.insert(fold(name), loaded);
    return loaded.get();
}

// A table a statement brings in: its sheet keeps the columns the statement's text names.
const WorkbookTable* SqlEngine::loadTable(const QString& name, const QString& sql) {
    if (const WorkbookTable* known = loadedTable(name))
        return known;
    const auto source = WorkbookTable::find(*book_, name);
    if (!source)
        return nullptr;
    // Unlike table(), which loads the whole table, this passes the column choice made from the
    // statement's text.
    auto loaded = std::make_shared<WorkbookTable>(WorkbookTable::load(
        *book_, *source, firstRowHasNames_, statementColumns(sql, *source, firstRowHasNames_, *book_)));
    tables_.insert(fold(name), loaded);
    return loaded.get();
}

void SqlEngine::keepColumns(const WorkbookTable& table, const std::vector<int>& tableColumns) {
    // Positions within the table are turned into sheet columns: for a table whose columns begin at
    // sheet column 2, position 1 is sheet column 3. Positions outside the table, such as -1, are
    // skipped.
    std::vector<int> columns;
    for (const int i : tableColumns)
        if (i >= 0 && i < static_cast<int>(table.columns().size()))
            columns.push_back(table.columns()[static_cast<size_t>(i)].sheetColumn);
    book_->keepColumns(table.source().sheetIndex, columns);
}

// A statement that changes a workbook reads its cells around the ones it writes (formats, the cells a
// range's delete would move): every column of every table.
void SqlEngine::keepEveryColumn() {
    // as_const keeps the loop from detaching the Qt container, which would copy it if it were
    // shared.
    for (const auto& table : std::as_const(tables_))
        book_->sheet(table->source().sheetIndex);
}

void SqlEngine::commitEdits() {
    if (edits_.empty())
        return;
    // The edits are cleared only after the commit has returned. If it throws, they stay staged and
    // workbookChanged_ is not set.
    edits_.commit(file_.path, *book_);
    edits_.clear();
    workbookChanged_ = true;
}

void SqlEngine::keepFailure(std::exception_ptr failure, FailedIn where) {
    // A later failure replaces an earlier one. It waits here until fail() takes it or the next
    // run() clears it.
    failure_ = Failure{std::move(failure), where};
}

void SqlEngine::fail(const QString& sql, const QString& detail) const {
    // Read first, because the message describes the latest call on the connection and another call
    // could replace it.
    QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    // The database is in memory: what fills a disk is the temporary files of a sort or a grouping.
    if ((sqlite3_errcode(db_) & 0xff) == SQLITE_FULL)
        message += QStringLiteral(": ") + temporaryStoreFull();
    // The exchange empties failure_ while taking it, so one failure is not reported again for a
    // later statement.
    if (const Failure kept = std::exchange(failure_, {}); kept.error) {
        // A failed commit is thrown as it was raised. Failures from other places are wrapped in an
        // SqlError, which adds SQLite's message and the statement.
        if (kept.where == FailedIn::Commit)
            std::rethrow_exception(kept.error);
        try {
            // throw_with_nested picks up the exception being handled, so the kept one has to be
            // thrown and caught here to become the inner one.
            std::rethrow_exception(kept.error);
        } catch (...) {
            std::throw_with_nested(SqlError(message, sql, detail));
        }
    }
    throw SqlError(message, sql, detail);
}

// What SQLite's "no such table" leaves out: the tables the workbook has (a long list cut), and the one
// the name meant when it differs only by its brackets, a "$" or the letter case.
QString SqlEngine::tablesOffered(const QString& missing) const {
    constexpr qsizetype kListed = 20;
    const QStringList names = tableNamesOf(*book_);
    const QString file = QFileInfo(file_.path).fileName();
    if (names.isEmpty())
        return QStringLiteral("the workbook \u201C%1\u201D has no tables").arg(file);
    // Brackets go before the "$", so "[Sheet1$]" becomes "sheet1". With the "$" taken first, the
    // closing bracket would hide it.
    const auto bare = [](QString name) {
        if (name.startsWith(u'[') && name.endsWith(u']'))
            name = name.mid(1, name.size() - 2);
        if (name.endsWith(u'$'))
            name.chop(1);
        return fold(name);
    };
    QStringList listed;
    // Shorter lists come out whole. With 23 tables, 20 are listed and the text ends in "and 3
    // more".
    for (const QString& name : names.mid(0, kListed))
        listed << QStringLiteral("\u201C%1\u201D").arg(name);
    QString text = QStringLiteral("the workbook \u201C%1\u201D has tables %2").arg(file, listed.join(u", "));
    if (names.size() > kListed)
        text += QStringLiteral(" and %1 more").arg(names.size() - kListed);
    // Searches all names, not just those listed, so a suggestion can name a table that the cut
    // left out.
    const auto near = std::find_if(names.begin(), names.end(),
                                   [&](const QString& name) { return bare(name) == bare(missing); });
    if (near != names.end())
        text += QStringLiteral("; did you mean \u201C%1\u201D?").arg(*near);
    return text;
}

// Brings the workbook table that SQLite missed into the database; false when the workbook has none.
bool SqlEngine::bringInTable(const QString& sqliteMessage, const QString& sql) {
    if (!sqliteMessage.startsWith(kNoSuchTable))
        return false;
    QString name = sqliteMessage.mid(kNoSuchTable.size());
    // SQLite includes the database name when the statement wrote one; the workbook knows the table
    // without it.
    if (name.startsWith(u"main.", Qt::CaseInsensitive))
        name = name.mid(5);
    // SQLite already has this table, so creating it again could not help. Returning false ends the
    // retries in prepare().
    if (created_.contains(fold(name)))
        return false;
    // Loading has to come before CREATE VIRTUAL TABLE, because the module looks the table up in
    // this engine by the name it is created under.
    if (!loadTable(name, sql))
        return false;
    const QString create = QStringLiteral("CREATE VIRTUAL TABLE main.%1 USING %2")
                               .arg(quoteIdentifier(name), QLatin1String(kSheetModuleName));
    char* error = nullptr;
    if (sqlite3_exec(db_, create.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The error text is copied before it is freed. SQLite allocated it, so sqlite3_free has to
        // release it.
        const QString why = QString::fromUtf8(error ? error : sqlite3_errmsg(db_));
        sqlite3_free(error);
        throw SqlError(why, create);
    }
    // Recorded only once the table exists. The later steps use created_ to tell workbook tables
    // from anything else SQLite names as a column's source.
    created_.insert(fold(name));
    return true;
}

// The sheets of the workbook tables a statement may use, read at once when there are several: SQLite asks
// for its tables one by one, and each would be read alone.
void SqlEngine::readSheetsAhead(const QString& sql) const {
    std::vector<std::pair<int, book::ColumnChoice>> sheets;
    // Tables already loaded are passed over. The column choice for the others is made by the same
    // call as in loadTable.
    for (const QString& name : tableMentions(sql))
        if (!loadedTable(name)) {
            // A mention is a guess: a malformed range is reported if SQLite asks for it as a table.
            try {
                if (const auto source = WorkbookTable::find(*book_, name))
                    sheets.emplace_back(source->sheetIndex,
                                        statementColumns(sql, *source, firstRowHasNames_, *book_));
            } catch (const ProviderError&) {
            }
        }
    book_->readSheets(sheets);
}

sqlite3_stmt* SqlEngine::prepare(const QString& sql, const QByteArray& utf8) {
    openDatabase();
    readSheetsAhead(sql);
    // Each missing workbook table is brought in once; the bound keeps a faulty loop finite. Ranges named as
    // tables are not in the workbook, only in the text.
    const int attempts = book_->sheetCount() + static_cast<int>(book_->names().size()) +
                         static_cast<int>(tableMentions(sql).size()) + 2;
    // Each round either returns a statement, brings in one table, or gives up. With 3 sheets, 1
    // defined name and 2 mentions there are at most 8 rounds.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &raw, &tail) ==
            SQLITE_OK) {
            Statement stmt(raw);
            // Empty text, or text with only a comment, compiles without an error but yields no
            // statement.
            if (!stmt)
                throw SqlError(QStringLiteral("The SQL text holds no statement"), sql);
            sqlite3_stmt* rest = nullptr;
            // What follows the first statement is compiled as well. A closing semicolon, spaces or
            // a comment give success and no statement, which is accepted; "SELECT 1; SELECT 2"
            // gives a second statement, and text that does not compile gives an error, and both
            // are refused.
            const int rc = sqlite3_prepare_v2(
                db_, tail, static_cast<int>(utf8.constData() + utf8.size() - tail), &rest, nullptr);
            sqlite3_finalize(rest);
            if (rc != SQLITE_OK || rest)
                throw SqlError(QStringLiteral("Only one statement can run at a time"), sql);
            return stmt.release();
        }
        // Copied now because bringInTable runs SQL on the same connection. When it returns false
        // it has not reached that SQL, so fail() below still reads this error.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        if (!bringInTable(message, sql)) {
            if (message.startsWith(kNoSuchTable))
                fail(sql, tablesOffered(message.mid(kNoSuchTable.size())));
            break;
        }
    }
    // fail() throws on each of its paths, so no return value is needed here.
    fail(sql);
}

// The same SELECT with the sheet row of each result row added as the last column, when every column is
// a plain column of one workbook table and one result row is one table row; nullptr otherwise.
sqlite3_stmt* SqlEngine::prepareWithRowKeys(const QString& sql, sqlite3_stmt* plain, QString& sourceTable) {
    const int count = sqlite3_column_count(plain);
    QString tableName;
    QStringList origins;
    for (int i = 0; i < count; ++i) {
        const QString columnTable = text16(sqlite3_column_table_name16(plain, i));
        const QString database = text16(sqlite3_column_database_name16(plain, i));
        // An expression has no source table, and a column from a second table has another name.
        // Either one means that a result row does not plainly stand for a single row of one table.
        if (columnTable.isEmpty() || database != u"main" || (i > 0 && fold(columnTable) != fold(tableName)))
            return nullptr;
        tableName = columnTable;
        origins << text16(sqlite3_column_origin_name16(plain, i));
    }
    const WorkbookTable* table = created_.contains(fold(tableName)) ? loadedTable(tableName) : nullptr;
    if (!table)
        return nullptr;

    // Keys only make sense when each result row stands for one table row.
    const std::vector<SqlWord> words = topLevelWords(sql);
    // DISTINCT is refused because the added key would make equal rows differ and so change the
    // result. A statement that opens with WITH is refused too.
    if (words.empty() || words[0].upper != u"SELECT" || (words.size() > 1 && words[1].upper == u"DISTINCT"))
        return nullptr;
    qsizetype fromAt = -1;
    for (const SqlWord& word : words) {
        static const QSet<QString> grouping = {QStringLiteral("GROUP"),     QStringLiteral("UNION"),
                                               QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),
                                               QStringLiteral("WINDOW"),    QStringLiteral("VALUES")};
        if (grouping.contains(word.upper))
            return nullptr;
        // Only the first FROM at the top level counts; the key column is inserted just before it,
        // at the end of the select list.
        if (word.upper == u"FROM" && fromAt < 0)
            fromAt = word.position;
    }
    if (fromAt < 0)
        return nullptr;

    // A sheet column may be named rowid; SQLite knows the row id by three names.
    const QString rowidName = table->rowidName();
    if (rowidName.isEmpty())
        return nullptr;

    // With the row id named rowid, "SELECT a FROM T" becomes "SELECT a, rowid AS the alias FROM
    // T". If the bare name does not compile, for example because a join makes it ambiguous, the
    // second round puts the table name before it.
    for (const QString& qualifier : {QString(), quoteIdentifier(tableName) + u'.'}) {
        const QString keyed = sql.left(fromAt) + QStringLiteral(", ") + qualifier + rowidName +
                              QStringLiteral(" AS ") + quoteIdentifier(QString::fromUtf16(kRowKeyAlias)) +
                              u' ' + sql.mid(fromAt);
        const QByteArray utf8 = keyed.toUtf8();
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &raw, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(raw);
            continue;
        }
        Statement stmt(raw);
        // The rewritten statement is accepted only if it has exactly one more column and the
        // others still come from the same table columns in the same order.
        bool same = stmt && sqlite3_column_count(raw) == count + 1;
        for (int i = 0; same && i < count; ++i)
            same = fold(text16(sqlite3_column_table_name16(raw, i))) == fold(tableName) &&
                   text16(sqlite3_column_origin_name16(raw, i)) == origins[i];
        if (same) {
            // Set only on success, and with the loaded table's own name rather than the spelling
            // in the statement.
            sourceTable = table->name();
            return stmt.release();
        }
    }
    return nullptr;
}

void SqlEngine::bind(sqlite3_stmt* stmt, const QVariantList& params, const QString& sql) {
    const int wanted = sqlite3_bind_parameter_count(stmt);
    // Checked here because SQLite would not complain: parameters left unbound would simply be read
    // as NULL.
    if (wanted != params.size())
        throw SqlError(
            QStringLiteral("The statement takes %1 parameters, %2 were given").arg(wanted).arg(params.size()),
            sql);
    for (int i = 0; i < wanted; ++i) {
        const QVariant& v = params[i];
        // SQLite numbers parameters from 1, the list from 0.
        const int at = i + 1;
        int rc = SQLITE_OK;
        // A null variant that still carries a type is bound as NULL too, just like an invalid one.
        switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(stmt, at);
            break;
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, at, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(stmt, at, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, at, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once, since the local array is gone
            // before the statement runs.
            rc = sqlite3_bind_blob(stmt, at, bytes.constData(), static_cast<int>(bytes.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        default: {
            QString text;
            // The value is rebuilt from its date and time alone, which drops any time zone, so the
            // clock time is bound as it reads.
            if (v.typeId() == QMetaType::QDateTime)
                text = sqlDateTimeText(QDateTime(v.toDateTime().date(), v.toDateTime().time()));
            else if (v.typeId() == QMetaType::QDate)
                text = sqlDateTimeText(QDateTime(v.toDate(), QTime(0, 0)));
            else if (v.typeId() == QMetaType::QTime)
                text = sqlDateTimeText(QDateTime(QDate(1899, 12, 30), v.toTime()));
            else
                text = v.toString();
            // The length is given in bytes, two for each UTF-16 unit, and the local text is copied
            // by SQLite as above.
            rc = sqlite3_bind_text16(stmt, at, text.utf16(), static_cast<int>(text.size() * 2),
                                     SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK)
            fail(sql);
    }
}

QueryResult SqlEngine::collect(sqlite3_stmt* stmt, const QString& sql, int keyColumn,
                               const RowStream* stream) {
    QueryResult result;
    // The key column is the last one and stays out of the result's columns: of 4 columns with the
    // key at index 3, 3 are shown.
    const int count = sqlite3_column_count(stmt) - (keyColumn >= 0 ? 1 : 0);
    QStringList names;
    std::vector<ValueClass> classes(static_cast<size_t>(count), ValueClass::None);
    std::vector<bool> fromTable(static_cast<size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        ResultColumn column;
        names << text16(sqlite3_column_name16(stmt, i));
        const QString tableName = text16(sqlite3_column_table_name16(stmt, i));
        const QString origin = text16(sqlite3_column_origin_name16(stmt, i));
        // The name is looked up only if it was created from the workbook. Columns of other origin
        // keep class None and get their type from their values later.
        const WorkbookTable* table =
            !tableName.isEmpty() && created_.contains(fold(tableName)) ? loadedTable(tableName) : nullptr;
        if (const TableColumn* tc = table ? table->column(origin) : nullptr) {
            column.table = table->name();
            column.tableColumn = tc->name;
            column.adoType = tc->adoType;
            classes[static_cast<size_t>(i)] = tc->valueClass;
            fromTable[static_cast<size_t>(i)] = true;
        }
        result.columns.push_back(std::move(column));
    }
    // Two columns may share a name in SQL, for example after a join; the result's fields may not.
    const QStringList unique = uniqueFieldNames(names);
    for (int i = 0; i < count; ++i)
        result.columns[static_cast<size_t>(i)].name = unique[i];

    // The next row, false after the last; a failed step throws.
    const auto nextRow = [&] {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(sql);
        return rc == SQLITE_ROW;
    };
    // A statement without columns takes the path below even when a stream is given, since it still
    // has to be stepped to its end.
    if (stream && count > 0) {
        if (stream->columns)
            stream->columns(result.columns);
        TextPool unpooled; // nothing is held: no text is shared
        // One row object is filled again for each result row, so a receiver that wants to keep a
        // row has to take a copy.
        QVector<QVariant> row(count);
        while (nextRow()) {
            qint64 heldBytes = 0;
            for (int i = 0; i < count; ++i) {
                row[i] = readValue(stmt, i, unpooled, heldBytes);
                // The columns have already been handed on, so their types cannot be revised here.
                // A value that does not fit its class is passed on as SQLite gave it.
                if (fromTable[static_cast<size_t>(i)])
                    if (auto held = asClassHolds(row[i], classes[static_cast<size_t>(i)]))
                        row[i] = std::move(*held);
            }
            stream->row(row);
        }
        return result;
    }
    ResultSize size(QStringLiteral("The result of the SQL \u201C%1\u201D").arg(sql), count);
    TextPool texts;
    while (nextRow()) {
        qint64 values = 0;
        // Counting first lets a row of NULLs be stored as the one shared empty row, without
        // building a row for it.
        for (int i = 0; i < count; ++i)
            values += sqlite3_column_type(stmt, i) != SQLITE_NULL ? 1 : 0;
        if (values == 0) {
            size.addRow(0);
            result.rows.push_back(size.emptyRow());
        } else {
            qint64 heldBytes = 0;
            QVector<QVariant> row(count);
            for (int i = 0; i < count; ++i)
                row[i] = readValue(stmt, i, texts, heldBytes);
            size.addRow(values, heldBytes);
            // Checked as the result grows and before the row is stored, not after everything has
            // been read.
            size.check();
            result.rows.push_back(std::move(row));
        }
        // Added for empty rows as well, so rowKeys[n] belongs to rows[n].
        if (keyColumn >= 0)
            result.rowKeys.push_back(sqlite3_column_int64(stmt, keyColumn));
    }
    for (int i = 0; i < count; ++i) {
        ResultColumn& column = result.columns[static_cast<size_t>(i)];
        // Conversion waits until all rows are in, because one misfit decides for the column. It
        // then loses its link to the workbook table and is typed from its values like a computed
        // column.
        if (fromTable[static_cast<size_t>(i)] &&
            convertTableColumn(result.rows, i, classes[static_cast<size_t>(i)]))
            continue;
        column.table.clear();
        column.tableColumn.clear();
        column.adoType = typeFromValues(result.rows, i);
    }
    return result;
}

std::optional<QueryResult> SqlEngine::readWholeTable(const QString& sql, bool rowKeys,
                                                     const RowStream* stream) {
    // The one statement the program builds for every table it shows or transfers; worth a path of its own.
    static const QRegularExpression selectAll(
        QStringLiteral(R"(^\s*SELECT\s+\*\s+FROM\s+\[([^\]]+)\]\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Matches "select * from [Sheet1$];" in either case, but nothing with a WHERE, a column list
    // or a name without brackets.
    const QRegularExpressionMatch match = selectAll.match(sql);
    if (!match.hasMatch())
        return std::nullopt;
    const WorkbookTable* whole = table(match.captured(1));
    // Leaves an unknown table to the SQLite path, whose error lists the tables the workbook has.
    if (!whole)
        return std::nullopt;
    rowKeys =
        rowKeys && !whole->rowidName().isEmpty(); // rows that cannot be named again are not for changing

    QueryResult result;
    for (const TableColumn& column : whole->columns()) // a table's names are unique already
        result.columns.push_back(ResultColumn{column.name, column.adoType, whole->name(), column.name});

    const CellClassifier classifier(*book_);
    const book::Sheet& sheet = whole->sheet();
    const auto& columns = whole->columns();
    // The table's columns are taken as one unbroken run: 3 columns from sheet column 2 cover 2 to
    // 4, and endCol is 5.
    const int firstCol = columns.empty() ? 0 : columns.front().sheetColumn;
    const int endCol = firstCol + static_cast<int>(columns.size());
    if (stream) {
        if (stream->columns)
            stream->columns(result.columns);
    }
    // Counted before a row is built: a few cells far apart must not cost every row in between. Rows handed
    // on as they come are held nowhere.
    ResultSize size(
        QStringLiteral("The table \u201C%1\u201D of \u201C%2\u201D").arg(whole->name(), file_.path),
        static_cast<int>(columns.size()));
    // Limited to 0 so that an end row before the first data row gives an empty list instead of a
    // huge unsigned size.
    std::vector<bool> filled(static_cast<size_t>(std::max(0, whole->endRow() - whole->firstDataRow())));
    for (int r = whole->firstDataRow(); r < whole->endRow(); ++r) {
        qint64 values = 0;
        // Goes over the cells the row has, not over each column. A counted cell may still read as
        // NULL below if its kind does not suit the column.
        for (const book::Cell cell : sheet.row(r))
            values += cell.col() >= firstCol && cell.col() < endCol ? 1 : 0;
        filled[static_cast<size_t>(r - whole->firstDataRow())] = values > 0;
        size.addRow(values);
    }
    if (!stream)
        size.check();

    if (!stream)
        result.rows.reserve(filled.size());
    for (int r = whole->firstDataRow(); r < whole->endRow(); ++r) {
        // Rows without cells share one empty row. No key is needed while streaming, as run() turns
        // keys off then.
        if (!filled[static_cast<size_t>(r - whole->firstDataRow())]) {
            if (stream) {
                stream->row(size.emptyRow());
                continue;
            }
            result.rows.push_back(size.emptyRow());
            if (rowKeys)
                result.rowKeys.push_back(r);
            continue;
        }
        QVector<QVariant> row(static_cast<qsizetype>(columns.size()));
        for (size_t c = 0; c < columns.size(); ++c) {
            const book::Cell cell = sheet.cell(r, columns[c].sheetColumn);
            QVariant& value = row[static_cast<qsizetype>(c)];
            // The column's class decides what is accepted. The text "n/a" in a Number column
            // leaves the value invalid, which stands for NULL.
            switch (columns[c].valueClass) {
            case ValueClass::Number:
            case ValueClass::Currency:
                if (cell.kind() == book::CellKind::Number && !std::isnan(cell.number()))
                    value = cell.number(); // SQLite holds no NaN: it reads as NULL there too
                break;
            case ValueClass::Date:
                if (cell.kind() == book::CellKind::Number) {
                    const QDateTime date = classifier.dateOf(cell);
                    if (date.isValid())
                        value = date;
                }
                break;
            case ValueClass::Boolean:
                if (cell.kind() == book::CellKind::Boolean)
                    value = cell.boolean();
                break;
            case ValueClass::Text:
                if (cell.kind() == book::CellKind::Text)
                    value = cell.text();
                break;
            // A column with no class takes the cell's text whatever its kind; a null text stays
            // NULL.
            case ValueClass::None: {
                const QString text = cellText(cell, classifier.classify(cell), classifier);
                if (!text.isNull())
                    value = text;
                break;
            }
            }
        }
        if (stream) {
            stream->row(row);
            continue;
        }
        result.rows.push_back(std::move(row));
        if (rowKeys)
            result.rowKeys.push_back(r);
    }
    if (stream)
        return result;
    // Named only together with the keys, since the two are needed together to find a row again.
    if (rowKeys && !result.columns.empty())
        result.sourceTable = whole->name();
    return result;
}

void SqlEngine::answerInAdvance(const QString& sql, bool rowKeys,
                                const std::function<void(QueryResult&)>& prepare) {
    // Other statements are not run ahead: nothing is stored for them, and an answer already
    // waiting stays.
    if (auto whole = readWholeTable(sql, rowKeys)) {
        if (prepare)
            prepare(*whole);
        // Stored with the exact text and key choice, which run() compares before using it.
        answered_ = Answer{sql, rowKeys, std::move(*whole)};
    }
}

QueryResult SqlEngine::run(const QString& sql, const QVariantList& params, bool rowKeys,
                           const RowStream* stream) {
    // Drops a failure left by an earlier statement, which fail() would otherwise throw as the
    // cause of this one's error.
    failure_ = {};
    if (stream)
        rowKeys = false;
    // The text must match to the letter. The result is moved out and the answer dropped, so it
    // serves one call and the next identical statement reads the sheet again.
    if (!stream && answered_ && params.isEmpty() && answered_->rowKeys == rowKeys && answered_->sql == sql) {
        QueryResult result = std::move(answered_->result);
        answered_.reset();
        return result;
    }
    // With parameters given, even a plain SELECT * goes to SQLite, where bind() reports the wrong
    // count.
    if (params.isEmpty()) {
        if (auto whole = readWholeTable(sql, rowKeys, stream))
            return std::move(*whole);
    }
    const QByteArray utf8 = sql.toUtf8();
    Statement stmt(prepare(sql, utf8));
    QString sourceTable;
    int keyColumn = -1;
    const bool readOnly = sqlite3_stmt_readonly(stmt.get()) != 0;
    // Comes after prepare(), when the tables this statement uses are in tables_ and so have all
    // their columns read before a row changes.
    if (!readOnly)
        keepEveryColumn();
    if (rowKeys && readOnly && sqlite3_column_count(stmt.get()) > 0) {
        if (sqlite3_stmt* keyed = prepareWithRowKeys(sql, stmt.get(), sourceTable)) {
            // The keyed statement takes the plain one's place; the plain one was needed until now
            // to compare columns.
            stmt.reset(keyed);
            keyColumn = sqlite3_column_count(keyed) - 1;
        }
    }
    // Bound only after a possible swap, because bindings belong to one prepared statement. The
    // added key column brings no parameter, so the count stays the same.
    bind(stmt.get(), params, sql);
    // Row ids are sheet rows counted from 0, so 0 could be a real insert. With -1 set beforehand,
    // a statement that inserts nothing reports -1.
    sqlite3_set_last_insert_rowid(db_, -1);
    QueryResult result = collect(stmt.get(), sql, keyColumn, stream);
    if (keyColumn >= 0)
        result.sourceTable = sourceTable;
    if (!readOnly) {
        result.isChange = true;
        // Read after collect() has stepped the statement to its end and before anything else runs
        // on the connection.
        result.changes = sqlite3_changes64(db_);
        result.lastInsertRow = sqlite3_last_insert_rowid(db_);
    }
    return result;
}

} // namespace provider
