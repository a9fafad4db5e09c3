#pragma once
// The SQLite virtual table module that shows workbook tables to SQL: rows are the table's sheet rows
// (rowid = 0-based sheet row), read straight from the sheet's cells; changes are staged in the engine's
// PendingEdits and written into the file when the statement commits.

struct sqlite3;

namespace provider {

class SqlEngine;

inline constexpr char kSheetModuleName[] = "workbook_table";

// The module's tables look their WorkbookTable up in `engine` by the name they are created under.
// Returns an SQLite result code.
int registerSheetModule(sqlite3* db, SqlEngine* engine);

} // namespace provider
