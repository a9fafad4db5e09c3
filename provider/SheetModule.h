#pragma once
// The SQLite virtual table module that shows workbook tables to SQL: rows are the table's sheet rows
// (rowid = 0-based sheet row), read straight from the sheet's cells; changes are staged in the engine's
// PendingEdits and written into the file when the statement commits.

#include <memory>

struct sqlite3;
struct sqlite3_module;
struct sqlite3_vtab;

namespace provider {

class SqlEngine;
class WorkbookTable;

inline constexpr char kSheetModuleName[] = "workbook_table";

// The module's tables look their WorkbookTable up in `engine` by the name they are created under.
// Returns an SQLite result code.
int registerSheetModule(sqlite3* db, SqlEngine* engine);

// For tables that bring their own workbook rather than look it up in an engine (the loadable extension):
// the module's methods without xCreate and xConnect, which the caller supplies; a table over `table` of
// `engine` that keeps `owner` alive until it is disconnected; and the same table moved onto the workbook
// read again, whose table has the same columns (an engine and a table outliving the virtual table's use).
sqlite3_module sheetModuleMethods();
int connectSheetTable(sqlite3* db, SqlEngine* engine, const WorkbookTable* table, std::shared_ptr<void> owner,
                      sqlite3_vtab** out, char** error);
void* sheetTableOwner(sqlite3_vtab* vtab);
void rebindSheetTable(sqlite3_vtab* vtab, SqlEngine* engine, const WorkbookTable* table);
// Rows inserted through the table and not yet committed (where the next insert lands); set back when a
// savepoint is rolled back.
int pendingInsertsOf(sqlite3_vtab* vtab);
void setPendingInserts(sqlite3_vtab* vtab, int count);

} // namespace provider
