/*
 * Answers a query over a workbook's tables and fields from rows gathered in full before the first
 * one is returned. SQLite first calls bestIndex, which turns the constraints on the hidden columns
 * into an argument order and a bit mask in idxNum. filter decodes that same mask, opens the
 * workbook, and fills the cursor's vector. next, eof, column and rowid then walk the vector
 * without touching the file again. The connection lives only inside filter, so each scan reads the
 * workbook afresh.
 */
#include "extension/TablesFunction.h"

#include "book/Workbook.h"
#include "dataset/FieldType.h"
#include "extension/ModuleArguments.h"
#include "provider/SqliteApi.h"
#include "provider/VirtualTable.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookTable.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

namespace extension {
namespace {

// The order must match the column list declared in connect. FileArgument is 4, the first hidden
// column, so subtracting it from a column index gives the argument number 0, 1 or 2.
enum Column { TableName, Field, Type, Position, FileArgument, HeaderArgument, PasswordArgument };
constexpr int kArguments = 3;

struct FieldRow {
    QString table, field, type;
    int position;
};

// Deriving from sqlite3_vtab_cursor lets the callbacks cast SQLite's base pointer back to this
// type.
struct Cursor : sqlite3_vtab_cursor {
    std::vector<FieldRow> rows;
    size_t at = 0;
};

QString typeName(int adoType) {
    const auto type = dataset::fieldTypeFromProvider(adoType, 0, 0, false);
    return type ? dataset::fieldTypeName(*type) : QStringLiteral("ftUnknown");
}

int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(table_name TEXT, field TEXT, type TEXT, position "
                                            "INTEGER, file HIDDEN, hdr HIDDEN, password HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    *out = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    // The fresh memory is then cleared, because bestIndex and filter free zErrMsg before they set
    // it and it must start as null.
    if (!*out)
        return SQLITE_NOMEM;
    **out = sqlite3_vtab{};
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* vtab) {
    sqlite3_free(vtab);
    return SQLITE_OK;
}

// The arguments are equality constraints on the hidden columns, handed to xFilter in their order; idxNum
// tells which were given. The file is required.
int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    int given[kArguments] = {-1, -1, -1};
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        // Constraints on the visible columns, such as table_name IN (...), are left for SQLite to
        // test on the returned rows.
        if (c.iColumn < FileArgument || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        // The value comes from a table that this join order has not reached yet; SQLITE_CONSTRAINT
        // makes SQLite try another order.
        if (!c.usable)
            return SQLITE_CONSTRAINT;
        given[c.iColumn - FileArgument] = i;
    }
    if (given[0] < 0) {
        sqlite3_free(vtab->zErrMsg);
        vtab->zErrMsg = sqlite3_mprintf("%s", "workbook_tables: name the workbook file: SELECT * FROM "
                                              "workbook_tables('Week1.xlsx')");
        return SQLITE_ERROR;
    }
    // argvIndex counts from 1 without gaps. With a file and a password but no header option, they
    // get 1 and 2, and idxNum becomes 1 + 4 = 5.
    int argument = 0;
    for (int k = 0; k < kArguments; ++k)
        if (given[k] >= 0) {
            info->aConstraintUsage[given[k]].argvIndex = ++argument;
            // Without omit SQLite could test the argument again against its hidden column, which
            // reads as NULL, and drop the rows.
            info->aConstraintUsage[given[k]].omit = 1;
            info->idxNum |= 1 << k;
        }
    info->estimatedCost = 1000;
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* cursor = static_cast<Cursor*>(base);
    // SQLite may filter one cursor repeatedly, for instance on the inner side of a join, so the
    // previous rows must go.
    cursor->rows.clear();
    cursor->at = 0;
    try {
        QString given[kArguments];
        // For idxNum 5, argv[0] goes to given[0] and argv[1] to given[2]; given[1] stays empty and
        // the header keeps its default.
        for (int k = 0, i = 0; k < kArguments && i < argc; ++k)
            if (idxNum & (1 << k))
                given[k] = provider::valueText(argv[i++]);
        ModuleArguments args;
        args.file = given[0];
        args.password = given[2];
        if (given[1].compare(u"No", Qt::CaseInsensitive) == 0)
            args.header = false;
        else if (!given[1].isEmpty() && given[1].compare(u"Yes", Qt::CaseInsensitive) != 0)
            throw std::invalid_argument(
                QStringLiteral(
                    "workbook_tables: the second argument is the header option, Yes or No, not \"%1\".")
                    .arg(given[1])
                    .toStdString());
        provider::WorkbookConnection connection;
        connection.setLoginPrompt(false);
        connection.setConnectionString(args.connectionString());
        connection.open();
        const auto book = connection.workbook();
        for (const QString& name : connection.tableNames()) {
            const auto source = provider::WorkbookTable::find(*book, name);
            if (!source)
                continue; // a name whose range lies on no worksheet is no table
            const auto table = provider::WorkbookTable::load(*book, *source, args.header);
            int position = 0;
            for (const provider::TableColumn& column : table.columns())
                cursor->rows.push_back(FieldRow{name, column.name, typeName(column.adoType), ++position});
        }
        return SQLITE_OK;
    } catch (const std::exception& e) {
        // Exceptions must not pass through SQLite's C code, so the text travels in zErrMsg, which
        // SQLite frees with sqlite3_free.
        sqlite3_free(base->pVtab->zErrMsg);
        base->pVtab->zErrMsg = sqlite3_mprintf("%s", e.what());
    }
    return SQLITE_ERROR;
}

int next(sqlite3_vtab_cursor* base) {
    ++static_cast<Cursor*>(base)->at;
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* base) {
    const auto* cursor = static_cast<Cursor*>(base);
    return cursor->at >= cursor->rows.size();
}

void resultText(sqlite3_context* ctx, const QString& text) {
    // The length is in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite copy the
    // text, so it may outlive the row.
    sqlite3_result_text16(ctx, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int index) {
    const FieldRow& row = static_cast<Cursor*>(base)->rows[static_cast<Cursor*>(base)->at];
    switch (index) {
    case TableName:
        resultText(ctx, row.table);
        break;
    case Field:
        resultText(ctx, row.field);
        break;
    case Type:
        resultText(ctx, row.type);
        break;
    case Position:
        sqlite3_result_int(ctx, row.position);
        break;
    default:
        break; // the arguments read as NULL
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* out) {
    *out = static_cast<sqlite3_int64>(static_cast<Cursor*>(base)->at);
    return SQLITE_OK;
}

sqlite3_module makeModule() {
    sqlite3_module module{};
    module.xConnect = connect; // eponymous only: no xCreate
    module.xBestIndex = bestIndex;
    module.xDisconnect = disconnect;
    module.xOpen = provider::openCursor<Cursor>;
    module.xClose = provider::closeCursor<Cursor>;
    module.xFilter = filter;
    module.xNext = next;
    module.xEof = eof;
    module.xColumn = column;
    module.xRowid = rowid;
    return module;
}

} // namespace

int registerTablesFunction(sqlite3* db) {
    // SQLite keeps the pointer rather than a copy, so the module must outlive the connection.
    static const sqlite3_module module = makeModule();
    return sqlite3_create_module_v2(db, kTablesFunctionName, &module, nullptr, nullptr);
}

} // namespace extension
