#pragma once
// The virtual table module "workbook": CREATE VIRTUAL TABLE sales USING workbook('Week1.xlsx', 'Sheet1$')
// shows a workbook table as xlsql does. Its rows are read by the provider's sheet module; changes wait in
// the workbook's engine until the transaction commits and are then written with one save (SQLite's xSync),
// and a ROLLBACK drops them.

struct sqlite3;

namespace extension {

inline constexpr char kWorkbookModuleName[] = "workbook";

// Returns an SQLite result code.
int registerWorkbookModule(sqlite3* db);

} // namespace extension
