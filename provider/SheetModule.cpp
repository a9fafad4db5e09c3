/*
 * Lets SQLite run statements directly over the cells of a sheet, as a virtual table whose rowid is
 * the 0-based sheet row. For a read, bestIndex chooses between a full scan and a single row,
 * filter makes sure the columns of the plan are kept in memory, and column converts a cell when
 * SQLite asks for it. For a change, update checks and converts the values and queues them in the
 * engine's edits; sync has the engine commit them, rollback discards them. A table only borrows
 * its engine and WorkbookTable, so both must outlive it or be exchanged through rebindSheetTable.
 * Failures caught in a callback go through failed, which gives SQLite the text and the engine the
 * exception.
 */
#include "provider/SheetModule.h"

#include "book/CellName.h"
#include "book/DateTime.h"
#include "book/RowMap.h"
#include "book/Sheet.h"
#include "book/Workbook.h"
#include "book/WriteErrors.h"
#include "provider/AdoType.h"
#include "provider/ColumnValues.h"
#include "provider/ProviderError.h"
#include "provider/SqlEngine.h"
#include "provider/SqliteApi.h"
#include "provider/VirtualTable.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

namespace provider {
namespace {

// SQLite knows only the sqlite3_vtab base, and tableOf casts back to the whole. The classifier is
// owned: declare makes it, disconnect deletes it and rebindSheetTable replaces it.
struct SheetTable : sqlite3_vtab {
    SqlEngine* engine = nullptr;
    const WorkbookTable* table = nullptr;
    CellClassifier* classifier = nullptr;
    // New rows queued but not yet in the sheet. The sheet's own insert row does not move until the
    // edits are written, so update adds this count to it.
    int pendingInserts = 0;
    // For a defined name's range: the last row from the range's first one down that holds a cell outside the
    // range (-1 for none), found once for a statement's deletes; nullopt until then.
    std::optional<int> lastRowWithOutsideCell;
    std::shared_ptr<void> owner; // what a table bringing its own workbook keeps alive (sheetTableOwner)
};

// The rows still to visit are row up to but not including end; the scan is over when the two meet.
struct SheetCursor : sqlite3_vtab_cursor {
    int row = 0;
    int end = 0;
    bool rowEmpty = false; // no cell of the row lies in the table's columns: every column reads NULL
};

SheetTable* tableOf(sqlite3_vtab* vtab) {
    return static_cast<SheetTable*>(vtab);
}

void setError(sqlite3_vtab* vtab, const QString& message) {
    // SQLite frees zErrMsg itself, so the text must come from its own allocator. The "%s" keeps a
    // percent sign in a sheet or column name from being read as a format.
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
}

// A method's failure, while its exception is being handled: its text for SQLite, and the exception itself for
// the engine, which throws it in place of SQLite's error (SqlEngine::keepFailure).
int failed(sqlite3_vtab* vtab, std::exception_ptr error,
           SqlEngine::FailedIn where = SqlEngine::FailedIn::Statement, int rc = SQLITE_ERROR) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        setError(vtab, QString::fromUtf8(e.what()));
    }
    // Comes last because it moves the exception away, which the rethrow above still needs.
    tableOf(vtab)->engine->keepFailure(std::move(error), where);
    return rc;
}

void setError(char** out, const QString& message) {
    *out = sqlite3_mprintf("%s", message.toUtf8().constData());
}

// A heading may hold any character: a"b becomes "a""b", so it cannot end the identifier early in
// the schema text.
QString quoted(const QString& identifier) {
    QString text = identifier;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// SQLite derives a column's affinity, and with it how values compare, from these words: DOUBLE
// gives REAL, TEXT gives TEXT, and the other three give NUMERIC.
QString declaredType(const TableColumn& column) {
    switch (column.adoType) {
    case ado::Double:
        return QStringLiteral("DOUBLE");
    case ado::Currency:
        return QStringLiteral("CURRENCY");
    case ado::Date:
        return QStringLiteral("DATETIME");
    case ado::Boolean:
        return QStringLiteral("BOOLEAN");
    default:
        return QStringLiteral("TEXT");
    }
}

int declare(sqlite3* db, SqlEngine* engine, const WorkbookTable* table, sqlite3_vtab** out, char** error) {
    const QString& name = table->name();
    // SQLite declares a limited number of columns (2,000 as Debian builds it); a sheet may have 16,384.
    const int columnLimit = sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1);
    // The -1 above only asks for the limit and leaves it unchanged. Checking before the
    // declaration gives the user an error that names ways around it.
    if (static_cast<int>(table->columns().size()) > columnLimit) {
        setError(error,
                 QStringLiteral("The table %1 of \u201C%2\u201D has %3 columns; SQL statements work on tables "
                                "of at most %4. Read it whole (SELECT * FROM [%1]), or give a range of "
                                "fewer columns a defined name and use that.")
                     .arg(name, engine->file().path, QString::number(table->columns().size()),
                          QString::number(columnLimit)));
        return SQLITE_ERROR;
    }
    QStringList columns;
    // The order matters: SQLite's column number i is from here on the index into table->columns(),
    // which columnsUsed, column and update rely on.
    for (const TableColumn& column : table->columns())
        columns << quoted(column.name) + u' ' + declaredType(column);
    const QByteArray schema = QStringLiteral("CREATE TABLE x(%1)").arg(columns.join(u", ")).toUtf8();
    const int rc = sqlite3_declare_vtab(db, schema.constData());
    if (rc != SQLITE_OK) {
        setError(error, QStringLiteral("Cannot declare the columns of %1: %2")
                            .arg(name, QString::fromUtf8(sqlite3_errmsg(db))));
        return rc;
    }
    // Allocated only once the declaration has succeeded, so the error returns above have nothing
    // to free.
    auto* vtab = new SheetTable;
    vtab->engine = engine;
    vtab->table = table;
    vtab->classifier = new CellClassifier(engine->workbook());
    *out = vtab;
    return SQLITE_OK;
}

// SQLite passes the module name in argv[0], the database name in argv[1] and the name of the
// virtual table in argv[2]. The virtual table must therefore be created under the name by which
// the engine knows the workbook table.
int connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** error) {
    auto* engine = static_cast<SqlEngine*>(aux);
    const QString name = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    const WorkbookTable* table = engine->loadedTable(name);
    if (!table) {
        setError(error, QStringLiteral("The workbook has no table named %1.").arg(name));
        return SQLITE_ERROR;
    }
    return declare(db, engine, table, out, error);
}

// Serves both xDisconnect and xDestroy, because the table keeps nothing in the database that
// dropping it would have to remove. Deleting the table also releases its share of owner.
int disconnect(sqlite3_vtab* vtab) {
    delete tableOf(vtab)->classifier;
    delete tableOf(vtab);
    return SQLITE_OK;
}

// The columns a plan reads (SQLite's colUsed: bit i for column i, the last bit for every column from 63 on),
// handed to the filter in the plan's text, as hexadecimal.
void noteColumnsUsed(sqlite3_index_info* info) {
    // A plan that reads columns 0 and 2 has the bits 1 and 4 set, so the text is "5".
    info->idxStr = sqlite3_mprintf("%llx", static_cast<unsigned long long>(info->colUsed));
    // Makes SQLite release the text with sqlite3_free when it is done with the plan.
    info->needToFreeIdxStr = 1;
}

std::vector<int> columnsUsed(const char* plan, int columnCount) {
    // Without a plan text, every column counts as used.
    const unsigned long long used = plan ? std::strtoull(plan, nullptr, 16) : ~0ull;
    std::vector<int> columns;
    // Columns from 63 on share the last bit: a plan that reads only column 70 also reports 63, 64
    // and so on. That may keep more columns than needed, never fewer.
    for (int i = 0; i < columnCount; ++i)
        if (used & (1ull << std::min(i, 63)))
            columns.push_back(i);
    return columns;
}

// Only "rowid = ?" narrows the scan; SQLite checks every other constraint itself.
int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    const WorkbookTable& table = *tableOf(vtab)->table;
    noteColumnsUsed(info);
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        // Column -1 is the rowid. A constraint that is not usable compares with a value SQLite
        // does not have at this point of the plan.
        if (c.usable && c.iColumn == -1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            // argvIndex 1 delivers the compared value to filter as argv[0]. With omit set, SQLite
            // need not test the constraint again, so filter has to match the rowid exactly.
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = 1;
            info->estimatedCost = 1;
            info->estimatedRows = 1;
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
            return SQLITE_OK;
        }
    }
    info->idxNum = 0;
    // An empty table still counts as one row. The cost is one per row, so a lookup by rowid at
    // cost 1 wins over any longer scan.
    info->estimatedRows = std::max(1, table.endRow() - table.firstDataRow());
    info->estimatedCost = static_cast<double>(info->estimatedRows);
    return SQLITE_OK;
}

// Looks once a row whether it holds a cell in the table's columns; most rows of a sparse sheet do not.
void settle(SheetCursor& cursor, const WorkbookTable& table) {
    // rowEmpty keeps its old value here, which does no harm: at the end of the scan, or without
    // columns, column is not called.
    if (cursor.row >= cursor.end || table.columns().empty())
        return;
    // The first and last entries bound the span, so this holds only while the columns stand in
    // ascending sheet order.
    const int first = table.columns().front().sheetColumn, last = table.columns().back().sheetColumn;
    cursor.rowEmpty = true;
    for (const book::Cell cell : table.sheet().row(cursor.row))
        if (cell.col() >= first && cell.col() <= last) {
            cursor.rowEmpty = false;
            return;
        }
}

int filter(sqlite3_vtab_cursor* base, int idxNum, const char* plan, int argc, sqlite3_value** argv) {
    auto* cursor = static_cast<SheetCursor*>(base);
    SheetTable& vtab = *tableOf(base->pVtab);
    const WorkbookTable& table = *vtab.table;
    // The sheet may have been read keeping other columns only: it is read again with these first.
    try {
        // The plan is the text noteColumnsUsed wrote. keepColumns may throw, and an exception must
        // not travel through SQLite's C code, hence the catch that turns it into an error code.
        vtab.engine->keepColumns(table, columnsUsed(plan, static_cast<int>(table.columns().size())));
    } catch (const std::exception&) {
        return failed(base->pVtab, std::current_exception());
    }
    cursor->row = table.firstDataRow();
    cursor->end = table.endRow();
    if (idxNum == 1 && argc == 1) {
        const sqlite3_int64 wanted = sqlite3_value_int64(argv[0]);
        // The type test keeps the match exact: for rowid = 7.5, sqlite3_value_int64 would give 7
        // and a wrong row would be returned.
        const bool inside = sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER && wanted >= cursor->row &&
                            wanted < cursor->end;
        // With data rows 1 to 9, end is 10: a wanted row 4 leaves row 4 and end 5, one row to
        // visit, while 12 sets row to 10, an empty scan.
        cursor->row = inside ? static_cast<int>(wanted) : cursor->end;
        cursor->end = inside ? cursor->row + 1 : cursor->end;
    }
    // The first row is settled here and each later one in next, so rowEmpty is right whenever
    // column is called.
    settle(*cursor, table);
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base) {
    auto* cursor = static_cast<SheetCursor*>(base);
    ++cursor->row;
    settle(*cursor, *tableOf(base->pVtab)->table);
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* base) {
    const auto* cursor = static_cast<SheetCursor*>(base);
    return cursor->row >= cursor->end;
}

// Update gets this number back in argv[0] and filter looks it up. It counts from 0, so the row
// shown as 5 in a spreadsheet is rowid 4.
int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* out) {
    *out = static_cast<SheetCursor*>(base)->row;
    return SQLITE_OK;
}

void resultText(sqlite3_context* ctx, const QString& text) {
    // The length is in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite copy the
    // text, which may be gone once the caller returns.
    sqlite3_result_text16(ctx, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int index) {
    const auto* cursor = static_cast<SheetCursor*>(base);
    // When no result is set after sqlite3_vtab_nochange, SQLite hands update a value marked as
    // unchanged.
    if (cursor->rowEmpty || sqlite3_vtab_nochange(ctx))
        return SQLITE_OK; // NULL; an UPDATE that leaves this column alone needs no value
    SheetTable& vtab = *tableOf(base->pVtab);
    const TableColumn& col = vtab.table->columns()[static_cast<size_t>(index)];
    if (!vtab.table->sheet().keeps(col.sheetColumn)) {
        // Not in the plan's columns: never so for a plan SQLite made, but a column left out must not read
        // NULL.
        try {
            vtab.engine->keepColumns(*vtab.table, {index});
        } catch (const std::exception&) {
            return failed(base->pVtab, std::current_exception());
        }
    }
    // Update reads the old value through the same readValue, so a value that a statement passes
    // back as it got it is recognised there.
    const SqlValue value =
        readValue(col, vtab.table->sheet().cell(cursor->row, col.sheetColumn), *vtab.classifier);
    if (const double* number = std::get_if<double>(&value))
        sqlite3_result_double(ctx, *number);
    else if (const qint64* integer = std::get_if<qint64>(&value))
        sqlite3_result_int64(ctx, *integer);
    else if (const QString* text = std::get_if<QString>(&value))
        resultText(ctx, *text);
    return SQLITE_OK; // no result set: NULL
}

// ---- writing ----

using Refused = ChangeRefused; // the table's own refusals of a change

// The kind of sheet a grid is the grid of, for messages.
QString formatOfGrid(const book::Grid& grid) {
    // The row count alone decides; a grid that matches neither of the two tested is called Excel
    // 97-2003.
    if (grid.rows == book::kOpenXmlGrid.rows)
        return QStringLiteral("an Open XML sheet");
    if (grid.rows == book::kBiff5Grid.rows)
        return QStringLiteral("an Excel 5.0/95 sheet");
    return QStringLiteral("an Excel 97-2003 sheet");
}

// The value SQL hands over, converted to what the column holds; throws Refused naming the place.
CellValue toCellValue(sqlite3_value* value, const TableColumn& column, const WorkbookTable& table, int row,
                      const book::Workbook& book) {
    const bool is1904 = book.dateSystem1904();
    const int type = sqlite3_value_type(value);
    // In an UPDATE this clears the cell; an INSERT skips the column.
    if (type == SQLITE_NULL)
        return std::monostate{};
    const bool numeric = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    const QString text = numeric ? QString() : valueText(value);
    auto refuse = [&](const QString& what) -> Refused {
        return Refused(
            QStringLiteral("\u201C%1\u201D is not %2: column %3 of table %4, row %5 of sheet %6.")
                .arg(text, what, column.name, table.name(), QString::number(row + 1), table.sheet().name()));
    };
    switch (column.valueClass) {
    case ValueClass::Number:
    case ValueClass::Currency: {
        if (numeric)
            return sqlite3_value_double(value);
        bool ok = false;
        // The C locale makes "1.5" the same number whatever the user's regional settings are.
        const double number = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok || !std::isfinite(number))
            throw refuse(QStringLiteral("a number"));
        return number;
    }
    case ValueClass::Date: {
        QDateTime date;
        if (numeric) {
            // The same serial number means a different day in the 1900 and the 1904 date system,
            // so the workbook's own setting has to be passed.
            const QDateTime utc = book::serialToDateTime(sqlite3_value_double(value), is1904);
            // Carries over the clock reading, not the instant: 12:30 UTC becomes 12:30 local time.
            // PendingEdits::commit puts the same date and time back into UTC before it computes
            // the serial number, so no time zone shifts the cell.
            if (utc.isValid())
                date = QDateTime(utc.date(), utc.time());
        } else {
            date = parseDateTimeText(text);
        }
        if (!date.isValid())
            throw refuse(QStringLiteral("a date (write it as 2006-01-31 or 2006-01-31 12:30:00)"));
        return date;
    }
    case ValueClass::Boolean: {
        // Any number other than 0 is true, so 2 and -1 are stored as TRUE.
        if (numeric)
            return sqlite3_value_double(value) != 0;
        const QString word = text.trimmed().toUpper();
        if (word == u"TRUE" || word == u"1" || word == u"YES")
            return true;
        if (word == u"FALSE" || word == u"0" || word == u"NO")
            return false;
        throw refuse(QStringLiteral("TRUE or FALSE"));
    }
    case ValueClass::Text:
        // A number put into a text column is stored as its text, so that the cell keeps the type
        // of the column.
        return numeric ? valueText(value) : text;
    case ValueClass::None:
        // A column of mixed values (or none yet) takes numbers as numbers, and a text as the value it
        // spells where that value reads back as the same text.
        if (numeric)
            return sqlite3_value_double(value);
        return mixedEntry(text, table.sheet().xfAt(row, column.sheetColumn), book);
    }
    return text;
}

// Deleting moves the whole sheet row up; for the range of a defined name that is only allowed when no
// cell outside the range would move with it. The sheet is scanned once however many rows go.
void checkRangeRowCanGo(SheetTable& vtab, int row) {
    const WorkbookTable& table = *vtab.table;
    // The area must be set; update calls this only for a table that has one.
    const book::Area& area = *table.source().area;
    const book::Sheet& sheet = table.sheet();
    if (!vtab.lastRowWithOutsideCell) {
        int last = -1;
        // Runs on to the last row instead of stopping at the first hit, because the lowest outside
        // cell decides which deletes need no further look.
        for (int r = std::max(0, area.firstRow); r < sheet.rowCount(); ++r)
            for (const book::Cell cell : sheet.row(r))
                if (book::movesOutside(area, {r, cell.col(), r, cell.col()}, area.firstRow)) {
                    last = r;
                    break;
                }
        vtab.lastRowWithOutsideCell = last;
    }
    // If the lowest outside cell is in row 20, deleting row 25 passes at once, while deleting row
    // 10 goes on to the scan below, which finds a cell to name in the message. A value of -1 lets
    // every row pass.
    if (row > *vtab.lastRowWithOutsideCell)
        return;
    for (int r = row; r < sheet.rowCount(); ++r)
        for (const book::Cell cell : sheet.row(r))
            if (book::movesOutside(area, {r, cell.col(), r, cell.col()}, row))
                throw Refused(
                    QStringLiteral("Cannot delete row %1 of the range %2: cell %3%4 of sheet %5 lies outside "
                                   "the range and would move up with it.")
                        .arg(row + 1)
                        .arg(table.name(), book::columnLetters(cell.col()))
                        .arg(r + 1)
                        .arg(sheet.name()));
}

// SQLite uses one method for three changes. A single argument is a delete of the rowid in argv[0];
// a NULL argv[0] is an insert; otherwise argv[0] is the row to update and argv[1] its new rowid.
// The column values start at argv[2].
int update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64* newRowid) {
    SheetTable& vtab = *tableOf(base);
    const WorkbookTable& table = *vtab.table;
    SqlEngine& engine = *vtab.engine;
    try {
        // Passed to failed directly instead of thrown, because the catch at the end would return
        // SQLITE_ERROR and not SQLITE_READONLY.
        if (!engine.file().readOnlyReason.isEmpty())
            return failed(base,
                          std::make_exception_ptr(
                              book::ReadOnlyWorkbook(engine.file().path, engine.file().readOnlyReason)),
                          SqlEngine::FailedIn::Statement, SQLITE_READONLY);
        const int sheetIndex = table.source().sheetIndex;
        if (argc == 1) {
            const int row = static_cast<int>(sqlite3_value_int64(argv[0]));
            if (table.source().area)
                checkRangeRowCanGo(vtab, row);
            // Rows keep the numbers they had when read, even after earlier deletes: removing rows
            // 4 and 5 queues 4 and 5, not 4 twice.
            engine.edits().deleteRow(RowDeletion{sheetIndex, row, table.source().area});
            return SQLITE_OK;
        }
        int row = 0;
        const bool inserting = sqlite3_value_type(argv[0]) == SQLITE_NULL;
        if (inserting) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                throw Refused(QStringLiteral("Rows of %1 cannot be placed by rowid: a new row goes below the "
                                             "last used row.")
                                  .arg(table.name()));
            const int gridRows = table.sheet().grid().rows;
            // One past the last row that can be used: a range whose lastRow is 39 gives 40, unless
            // the sheet's grid ends sooner.
            const int limit =
                table.source().area ? std::min(table.source().area->lastRow + 1, gridRows) : gridRows;
            // A negative insertRow becomes the limit itself, so the test below refuses the row.
            // Otherwise, with insertRow 10 and two inserts waiting, the new row is 12.
            row = (table.insertRow() < 0 ? limit : table.insertRow()) + vtab.pendingInserts;
            if (row >= limit)
                throw Refused(
                    table.source().area && limit < gridRows
                        ? QStringLiteral("The range of %1 in \u201C%2\u201D has no empty row left for a new row: row "
                                         "%3 of sheet %4 lies below it. %5")
                              .arg(table.name(), engine.file().path, QString::number(row + 1),
                                   table.sheet().name(),
                                   table.source().rangeInName
                                       ? QStringLiteral("Name a taller range.")
                                       : QStringLiteral("Widen the name's range first."))
                        : QStringLiteral("Sheet %1 of \u201C%2\u201D has no row left for a new row of %3: row %4 "
                                         "would lie past row %5, the last %6 holds. Nothing was written.")
                              .arg(table.sheet().name(), engine.file().path, table.name(),
                                   QString::number(row + 1), QString::number(limit),
                                   formatOfGrid(table.sheet().grid())));
        } else {
            row = static_cast<int>(sqlite3_value_int64(argv[0]));
            // The rowid is a position in the sheet, so changing it would mean moving the row,
            // which no queued edit can express.
            if (sqlite3_value_int64(argv[1]) != row)
                throw Refused(
                    QStringLiteral("The rowid of %1 is the sheet row and cannot change.").arg(table.name()));
        }
        // Collected here first and queued only when each column has passed: if the third value is
        // refused, the first two have not reached the engine's edits.
        std::vector<CellEdit> edits;
        bool anyValue = false;
        for (int i = 0; i + 2 < argc && i < static_cast<int>(table.columns().size()); ++i) {
            sqlite3_value* value = argv[i + 2];
            // The value carries no content, so going on would take it for NULL and clear a cell
            // the statement never mentioned.
            if (!inserting && sqlite3_value_nochange(value))
                continue;
            const TableColumn& column = table.columns()[static_cast<size_t>(i)];
            // A value the statement leaves as it was read keeps its cell untouched: type, format and all.
            if (!inserting && sameAsRead(value, readValue(column, table.sheet().cell(row, column.sheetColumn),
                                                          *vtab.classifier)))
                continue;
            CellValue cellValue = toCellValue(value, column, table, row, engine.workbook());
            // The cells of a new row need no clearing. In an UPDATE the NULL is kept, since there
            // it has to empty the cell.
            if (inserting && std::holds_alternative<std::monostate>(cellValue))
                continue;
            anyValue = true;
            edits.push_back(CellEdit{sheetIndex, row, column.sheetColumn, std::move(cellValue),
                                     column.valueClass == ValueClass::Currency});
        }
        // A row of NULLs alone would queue no edit and yet be counted in pendingInserts, leaving a
        // gap above the next new row. An UPDATE that changes nothing is accepted.
        if (inserting && !anyValue)
            throw Refused(QStringLiteral("The new row of %1 is empty: give at least one field a value.")
                              .arg(table.name()));
        for (CellEdit& edit : edits)
            engine.edits().setCell(std::move(edit));
        if (inserting) {
            // Counted only after the edits are queued, so a refused insert does not use up a row.
            ++vtab.pendingInserts;
            *newRowid = row;
        }
        return SQLITE_OK;
    } catch (const std::exception&) {
        return failed(base, std::current_exception());
    }
}

// Has nothing to prepare but must be present: SQLite calls xSync, xCommit and xRollback only for
// tables whose xBegin has run.
int begin(sqlite3_vtab*) {
    return SQLITE_OK;
}

// The file is written in this step because an error returned here still makes SQLite roll the
// transaction back; the result of xCommit is ignored.
int sync(sqlite3_vtab* base) {
    try {
        tableOf(base)->engine->commitEdits();
        return SQLITE_OK;
    } catch (const std::exception&) {
        // FailedIn::Commit lets the engine tell a failed save from a failure while the statement
        // ran.
        return failed(base, std::current_exception(), SqlEngine::FailedIn::Commit);
    }
}

// The edits were committed in sync. The new rows are no longer waiting, so the next insert counts
// from zero again.
int commit(sqlite3_vtab* base) {
    tableOf(base)->pendingInserts = 0;
    return SQLITE_OK;
}

// The count and the queued edits have to go together: a count left standing would place the next
// new row below rows that were never written.
int rollback(sqlite3_vtab* base) {
    tableOf(base)->pendingInserts = 0;
    tableOf(base)->engine->discardEdits();
    return SQLITE_OK;
}

// A new name would no longer be the one connect looks up in the engine.
int rename(sqlite3_vtab* base, const char*) {
    setError(base, QStringLiteral("Workbook tables cannot be renamed through SQL."));
    return SQLITE_ERROR;
}

sqlite3_module makeModule() {
    sqlite3_module module{};
    // Version 1 ends at xRename, so SQLite looks for no savepoint methods and this module hears
    // nothing of a rollback to a savepoint.
    module.iVersion = 1;
    module.xCreate = connect;
    module.xConnect = connect;
    module.xBestIndex = bestIndex;
    module.xDisconnect = disconnect;
    module.xDestroy = disconnect;
    module.xOpen = openCursor<SheetCursor>;
    module.xClose = closeCursor<SheetCursor>;
    module.xFilter = filter;
    module.xNext = next;
    module.xEof = eof;
    module.xColumn = column;
    module.xRowid = rowid;
    module.xUpdate = update;
    module.xBegin = begin;
    module.xSync = sync;
    module.xCommit = commit;
    module.xRollback = rollback;
    module.xRename = rename;
    return module;
}

// SQLite keeps the pointer to the module and does not copy it, so the module must live as long as
// any connection that uses it.
const sqlite3_module kModule = makeModule();

} // namespace

// The engine comes back to connect as aux. It is registered without a destructor, so SQLite never
// frees it, and it must outlive its use by the connection.
int registerSheetModule(sqlite3* db, SqlEngine* engine) {
    return sqlite3_create_module(db, kSheetModuleName, &kModule, engine);
}

// A copy for a module that makes its tables in its own way. The methods left in it cast to
// SheetTable, so those tables have to come from connectSheetTable.
sqlite3_module sheetModuleMethods() {
    sqlite3_module module = kModule;
    module.xCreate = nullptr;
    module.xConnect = nullptr;
    return module;
}

// The owner is attached only when the table was made; after a failure it is released with the
// parameter.
int connectSheetTable(sqlite3* db, SqlEngine* engine, const WorkbookTable* table, std::shared_ptr<void> owner,
                      sqlite3_vtab** out, char** error) {
    const int rc = declare(db, engine, table, out, error);
    if (rc == SQLITE_OK)
        tableOf(*out)->owner = std::move(owner);
    return rc;
}

// The pointer is borrowed and valid only while something still holds the owner. It is null for a
// table made through connect.
void* sheetTableOwner(sqlite3_vtab* vtab) {
    return tableOf(vtab)->owner.get();
}

// Together with the setter below, lets a caller save the count and put it back. It must match the
// new rows still queued: when PendingEdits::rollBackTo drops some, a count left too high would
// leave empty rows above the next insert.
int pendingInsertsOf(sqlite3_vtab* vtab) {
    return tableOf(vtab)->pendingInserts;
}

void setPendingInserts(sqlite3_vtab* vtab, int count) {
    tableOf(vtab)->pendingInserts = count;
}

// Points an existing virtual table at another engine and table without SQLite having to connect it
// again. An open cursor would keep the row and end of the old table, so none may be in use. The
// owner is left as it is.
void rebindSheetTable(sqlite3_vtab* base, SqlEngine* engine, const WorkbookTable* table) {
    SheetTable& vtab = *tableOf(base);
    // The classifier was built from the old engine's workbook and cannot serve the new one.
    delete vtab.classifier;
    vtab.classifier = new CellClassifier(engine->workbook());
    vtab.engine = engine;
    vtab.table = table;
    // The insert count and the row found for deletes describe the old sheet. Kept, they could
    // misplace a new row or let a delete through that moves cells outside the range.
    vtab.pendingInserts = 0;
    vtab.lastRowWithOutsideCell.reset();
}

} // namespace provider
