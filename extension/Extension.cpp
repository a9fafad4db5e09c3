// The entry point SQLite calls when it loads the library (.load, sqlite3_load_extension): the name comes
// from the file's, workbook.so.

#include "extension/TablesFunction.h"
#include "extension/WorkbookModule.h"

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

extern "C" __attribute__((visibility("default"))) int sqlite3_workbook_init(sqlite3* db, char** error,
                                                                            const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    int rc = extension::registerWorkbookModule(db);
    if (rc == SQLITE_OK)
        rc = extension::registerTablesFunction(db);
    if (rc != SQLITE_OK)
        *error = sqlite3_mprintf("workbook: cannot register the module: %s", sqlite3_errstr(rc));
    return rc;
}
