#pragma once
// Runs SQL on a workbook: an in-memory SQLite database into which each workbook table is brought, on first
// use, as a virtual table over the sheet's cells (no copy of the data). INSERT, UPDATE and DELETE on such
// a table change the workbook file, with one save per statement; the workbook must then be read again
// (workbookChanged()), which the connection does.

#include "provider/PendingEdits.h"
#include "provider/QueryResult.h"
#include "provider/WorkbookTable.h"

#include <QHash>
#include <QSet>
#include <QVariantList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace book {
class Workbook;
}

namespace provider {

struct WorkbookFile {
    QString path;
    QString readOnlyReason; // why the file cannot be changed; empty when it can
};

class SqlEngine {
public:
    SqlEngine(std::shared_ptr<const book::Workbook> book, bool firstRowHasNames, WorkbookFile file);
    ~SqlEngine();
    SqlEngine(const SqlEngine&) = delete;
    SqlEngine& operator=(const SqlEngine&) = delete;

    // Runs one statement with its "?" parameters bound in order. With rowKeys, a SELECT whose columns all
    // come unchanged from one workbook table also gives each row's sheet row. Throws SqlError with
    // SQLite's message and the SQL text, or ProviderError when the workbook refuses a change.
    // With `stream`, a SELECT's rows go to it as they come and the result holds none (nor row keys).
    QueryResult run(const QString& sql, const QVariantList& params = {}, bool rowKeys = false,
                    const RowStream* stream = nullptr);

    // Runs a statement that reads a whole table now and keeps its result for the one run() that asks for it
    // (a thread that reads ahead does this); other statements are left for run(). Throws as run() does.
    // prepare, when given, works on the result before it is kept.
    void answerInAdvance(const QString& sql, bool rowKeys,
                         const std::function<void(QueryResult&)>& prepare = {});

    // The table a name stands for, loaded on first use with every column's values; nullptr when the
    // workbook has none of that name.
    const WorkbookTable* table(const QString& name);
    // A change was saved into the file since this engine was made: its cells are stale.
    bool workbookChanged() const { return workbookChanged_; }

    // For the virtual table module.
    const WorkbookTable* loadedTable(const QString& name) const;
    // Makes sure the sheet of `table` keeps the values of these table columns (0-based; reads it again when
    // it does not). Throws book::Error.
    void keepColumns(const WorkbookTable& table, const std::vector<int>& tableColumns);
    const book::Workbook& workbook() const { return *book_; }
    const WorkbookFile& file() const { return file_; }
    PendingEdits& edits() { return edits_; }
    // Throws ProviderError or the writer's errors.
    void commitEdits();
    void discardEdits() { edits_.clear(); }
    // SQLite carries only a text for a module method that failed: the method keeps its exception here, and
    // when SQLite then fails the statement, run() throws that exception, its type kept, in place of the
    // error SQLite makes of it. A commit's failure is the statement's outcome and is thrown as it is (a
    // WorkbookChanged, an EditRefused, ...); any other failure is nested in the SqlError that names the
    // statement, whose message stays SQLite's. (In the extension the loading program runs the statements,
    // and sees the text alone.)
    enum class FailedIn { Commit, Statement };
    void keepFailure(std::exception_ptr failure, FailedIn where);

private:
    void openDatabase();
    void readSheetsAhead(const QString& sql) const;
    sqlite3_stmt* prepare(const QString& sql, const QByteArray& utf8);
    bool bringInTable(const QString& sqliteMessage, const QString& sql);
    const WorkbookTable* loadTable(const QString& name, const QString& sql);
    void keepEveryColumn();
    sqlite3_stmt* prepareWithRowKeys(const QString& sql, sqlite3_stmt* plain, QString& sourceTable);
    void bind(sqlite3_stmt* stmt, const QVariantList& params, const QString& sql);
    QueryResult collect(sqlite3_stmt* stmt, const QString& sql, int keyColumn, const RowStream* stream);
    // "SELECT * FROM [table]" read straight from the cells, as SQLite would give it; nullopt for other SQL
    // or a name the workbook does not have (SQLite then says so).
    std::optional<QueryResult> readWholeTable(const QString& sql, bool rowKeys,
                                              const RowStream* stream = nullptr);
    [[noreturn]] void fail(const QString& sql, const QString& detail = {}) const;
    QString tablesOffered(const QString& missing) const;

    struct Answer {
        QString sql;
        bool rowKeys;
        QueryResult result;
    };

    std::shared_ptr<const book::Workbook> book_;
    std::optional<Answer> answered_;
    struct Failure {
        std::exception_ptr error;
        FailedIn where = FailedIn::Statement;
    };
    mutable Failure failure_; // why a module method failed, until run() throws it (keepFailure)
    bool firstRowHasNames_;
    WorkbookFile file_;
    sqlite3* db_ = nullptr;
    QHash<QString, std::shared_ptr<WorkbookTable>> tables_; // by case-folded name
    QSet<QString> created_;                                 // virtual tables made, by case-folded name
    PendingEdits edits_;
    bool workbookChanged_ = false;
};

} // namespace provider
