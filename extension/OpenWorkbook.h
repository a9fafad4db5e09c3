#pragma once
// One workbook file as the virtual tables of one database connection see it: read once for all its tables,
// their changes collected in one engine and written at COMMIT with one save, and read again before a
// statement uses it after a change (written by a COMMIT here or by another program).

#include "extension/ModuleArguments.h"
#include "files/FileIdentity.h"
#include "provider/PendingEdits.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_vtab;

namespace provider {
class SqlEngine;
class WorkbookConnection;
class WorkbookTable;
} // namespace provider

namespace extension {

class OpenWorkbook {
public:
    // The workbook the arguments name on `db`, shared with the tables already made there over the same file
    // (however its name is written) with the same options; read when there is none. The file is found once,
    // so a later change of directory does not make it another. Throws the provider's errors, naming the file.
    static std::shared_ptr<OpenWorkbook> of(sqlite3* db, const ModuleArguments& args);
    ~OpenWorkbook();
    OpenWorkbook(const OpenWorkbook&) = delete;
    OpenWorkbook& operator=(const OpenWorkbook&) = delete;

    provider::SqlEngine& engine() { return *engine_; }
    // The table a name stands for; throws naming the tables there are when the workbook has none.
    const provider::WorkbookTable& table(const QString& name);

    // A virtual table over `name` whose declared fields are those of `table`; moved onto the workbook
    // whenever it is read again.
    void attach(sqlite3_vtab* vtab, const QString& name, const provider::WorkbookTable& table);
    void detach(sqlite3_vtab* vtab);

    // Before a statement opens a cursor on one of the tables. The changes of an earlier statement of the
    // transaction are not in the cells read, so such a statement is refused; otherwise the file is read
    // again when it changed. Throws with the message for the statement.
    void beforeRead();
    // Before a statement changes a table (SQLite's xBegin): the file read again when it changed and nothing
    // of the transaction waits.
    void beforeWrite();
    // SQLite's savepoints, those of a statement inside a transaction included: the changes a table made
    // after savepoint `level` are dropped when it is rolled back to, and a failed statement leaves those
    // before it.
    void savepoint(sqlite3_vtab* vtab, int level);
    void release(sqlite3_vtab* vtab, int level);
    void rollBackTo(sqlite3_vtab* vtab, int level);
    void transactionEnded(sqlite3_vtab* vtab);

    void cursorOpened() { ++openCursors_; }
    void cursorClosed() { --openCursors_; }

private:
    OpenWorkbook(sqlite3* db, QString connectionString);

    // What tells a file that changed from one that did not: replaced (a save renames), written, resized.
    using FileMark = std::optional<files::FileIdentity>;

    void read();
    void readAgainIfChanged();
    QString fileName() const;

    struct Savepoint {
        int level;
        provider::PendingEdits::Mark edits;
        int inserts;
    };
    struct Attached {
        sqlite3_vtab* vtab;
        QString name;
        QStringList fields;
        std::vector<Savepoint> savepoints; // by rising level
    };
    Attached* attachedOf(sqlite3_vtab* vtab);

    sqlite3* db_;
    QString connectionString_; // the file found once; also the workbook's key on its database
    std::unique_ptr<provider::WorkbookConnection> connection_;
    std::unique_ptr<provider::SqlEngine> engine_;
    FileMark mark_;
    std::vector<Attached> attached_;
    int openCursors_ = 0;
};

} // namespace extension
