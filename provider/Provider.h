#pragma once
// The workbook provider: workbook files as a data source, as the programs, the transfer, xlsql and the SQLite
// extension reach them. This header brings in the layer's public face; the others are its parts.
//
// Contract:
// - Connection strings (ConnectionString.h): the keys Provider, Data Source, Extended Properties (HDR=Yes/No)
//   and Password, parsed with dataset's syntax (one value a key, a name quoted as one value); a bad one throws
//   std::invalid_argument naming the key, never a secret value.
// - Connections (WorkbookConnection.h): open() maps a drive letter (drives/), resolves the file, asks for a
//   login when its prompt is on and reads the workbook through formats::open, by content; tableNames() lists
//   worksheets as "Name$", then workbook-level names over a range. A range named in a statement
//   ("Sheet1$A6:C", RangeName.h) is a table too, never listed.
// - Tables (WorkbookTable.h): fields named from the header row and typed from every data row; loaded when a
//   statement or a caller first asks for one.
// - SQL (SqlEngine.h, WorkbookQuery.h): statements run by SQLite over a virtual table of each sheet's cells
//   (SheetModule.h), no copy of the data; a SELECT may be read on a thread of its own (BackgroundRead.h) or
//   stream its rows (RowStream), and workbooks of a list may be read ahead (WorkbookPrefetch.h).
// - Edits: INSERT, UPDATE and DELETE wait in PendingEdits until the statement commits, then go into the file
//   in one save through the format's editor (formats::openEditor), whole or not at all, under the writers' lock
//   (files::FileLock) and only into the workbook the rows were read from; the connection then reads it again.
// - Depends on book/ (the model, the format-neutral workbook and its editor, the save guard every writer
//   shares), formats/ (opening and editing by content), dataset/ (field types, the query's dataset, connection-string syntax), drives/,
//   files/ and SQLite; on nothing of the programs.
// - Threads: a connection, its engine, its queries and the workbook they read serve one thread. Only
//   WorkbookConnection::reader(), BackgroundRead and WorkbookPrefetch read on others, each into a workbook and
//   an engine of its own, handed over whole (WorkbookConnection::adopt).
// - Errors are exceptions whose messages name the file, sheet, row or column: ProviderError (SqlError for
//   what SQLite refuses, WorkbookChanged for a file another program changed since it was read) and the
//   workbook's book::Error family (NotAWorkbook, Corrupt, xls::Encrypted, ReadOnlyWorkbook, WorkbookInUse,
//   EditRefused, WriteFailed); a save that fails under SQLite is thrown with its own type, not as SqlError; any
//   other failure of a sheet's table is nested in the SqlError that names the statement
//   (std::rethrow_if_nested gives it back), a change the provider refuses a ChangeRefused.
//   A failed statement changes nothing.

#include "provider/ConnectionString.h"
#include "provider/ProviderError.h"
#include "provider/SqlEngine.h"
#include "provider/WorkbookChanged.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookQuery.h"
