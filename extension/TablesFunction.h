#pragma once
// The table-valued function workbook_tables: SELECT * FROM workbook_tables('Week1.xlsx') lists a workbook's
// tables (the names CREATE VIRTUAL TABLE ... USING workbook takes) with their fields and types, one row a
// field, as xlsql lists them; workbook_tables('Week1.xls', 'No') without a header row, and a third argument
// for the password.

struct sqlite3;

namespace extension {

inline constexpr char kTablesFunctionName[] = "workbook_tables";

// Returns an SQLite result code.
int registerTablesFunction(sqlite3* db);

} // namespace extension
