/*
 * Puts a layer over the provider's sheet module that keeps one OpenWorkbook informed of the reads,
 * writes and transactions of the tables attached to it. connect parses the arguments, gets the
 * workbook and hands its ownership to the new table, from which the other callbacks fetch it back.
 * Most of them tell the workbook first and then forward to the sheet module, whose own methods
 * stay in place wherever makeModule sets no other.
 */
#include "extension/WorkbookModule.h"

#include "extension/ModuleArguments.h"
#include "extension/OpenWorkbook.h"
#include "provider/SheetModule.h"
#include "provider/SqliteApi.h"

#include <exception>

namespace extension {
namespace {

const sqlite3_module& sheet() {
    static const sqlite3_module methods = provider::sheetModuleMethods();
    return methods;
}

OpenWorkbook& workbookOf(sqlite3_vtab* vtab) {
    return *static_cast<OpenWorkbook*>(provider::sheetTableOwner(vtab));
}

int refuse(sqlite3_vtab* vtab, const std::exception& e) {
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", e.what());
    return SQLITE_ERROR;
}

int connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** error) {
    try {
        QStringList raw;
        // The first three arguments are the module, database and table names; the user's own start
        // at index 3.
        for (int i = 3; i < argc; ++i)
            raw << QString::fromUtf8(argv[i]);
        const ModuleArguments args = ModuleArguments::parse(raw);
        std::shared_ptr<OpenWorkbook> workbook = OpenWorkbook::of(db, args);
        const provider::WorkbookTable& table = workbook->table(args.table);
        // The shared pointer is moved away in the call below, so a plain reference is taken first.
        // It is used only after success, when the new table holds the workbook.
        OpenWorkbook& kept = *workbook;
        const int rc =
            provider::connectSheetTable(db, &kept.engine(), &table, std::move(workbook), out, error);
        if (rc == SQLITE_OK)
            kept.attach(*out, args.table, table);
        return rc;
    } catch (const std::exception& e) {
        *error = sqlite3_mprintf("%s", e.what());
    }
    return SQLITE_ERROR;
}

int disconnect(sqlite3_vtab* vtab) {
    // Detaching comes first, since xDisconnect may release the workbook.
    workbookOf(vtab).detach(vtab);
    return sheet().xDisconnect(vtab); // the workbook goes with its last table
}

int open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** cursor) {
    OpenWorkbook& workbook = workbookOf(vtab);
    try {
        // This runs before the sheet module opens its cursor, so a refused read leaves no cursor
        // behind.
        workbook.beforeRead();
    } catch (const std::exception& e) {
        return refuse(vtab, e);
    }
    // Only a cursor that really opened is counted, which keeps the count in step with the calls
    // from close.
    const int rc = sheet().xOpen(vtab, cursor);
    if (rc == SQLITE_OK)
        workbook.cursorOpened();
    return rc;
}

int close(sqlite3_vtab_cursor* cursor) {
    // The workbook is reached through the cursor, so this must precede xClose, which ends the
    // cursor's life.
    workbookOf(cursor->pVtab).cursorClosed();
    return sheet().xClose(cursor);
}

int begin(sqlite3_vtab* vtab) {
    try {
        workbookOf(vtab).beforeWrite();
    } catch (const std::exception& e) {
        return refuse(vtab, e);
    }
    return sheet().xBegin(vtab);
}

int commit(sqlite3_vtab* vtab) {
    workbookOf(vtab).transactionEnded(vtab);
    return sheet().xCommit(vtab);
}

int rollback(sqlite3_vtab* vtab) {
    workbookOf(vtab).transactionEnded(vtab);
    return sheet().xRollback(vtab);
}

int savepoint(sqlite3_vtab* vtab, int level) {
    // Savepoints go to the workbook alone and are not forwarded to the sheet module.
    workbookOf(vtab).savepoint(vtab, level);
    return SQLITE_OK;
}

int release(sqlite3_vtab* vtab, int level) {
    workbookOf(vtab).release(vtab, level);
    return SQLITE_OK;
}

int rollbackTo(sqlite3_vtab* vtab, int level) {
    workbookOf(vtab).rollBackTo(vtab, level);
    return SQLITE_OK;
}

sqlite3_module makeModule() {
    sqlite3_module module = sheet();
    // Creating and connecting are the same act, as are dropping and disconnecting: DROP TABLE
    // detaches the table and deletes nothing in the workbook itself.
    module.xCreate = connect;
    module.xConnect = connect;
    module.xDisconnect = disconnect;
    module.xDestroy = disconnect;
    module.xOpen = open;
    module.xClose = close;
    module.xBegin = begin;
    module.xCommit = commit;
    module.xRollback = rollback;
    // Version 2: savepoints, through which SQLite also undoes a statement that fails inside a transaction.
    module.iVersion = 2;
    module.xSavepoint = savepoint;
    module.xRelease = release;
    module.xRollbackTo = rollbackTo;
    return module;
}

} // namespace

int registerWorkbookModule(sqlite3* db) {
    static const sqlite3_module module = makeModule();
    return sqlite3_create_module_v2(db, kWorkbookModuleName, &module, nullptr, nullptr);
}

} // namespace extension
