#pragma once
// What one SQL statement gave: typed columns and their rows, or the number of rows it changed.

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <vector>

namespace provider {

struct ResultColumn {
    QString name;        // unique within the result, without regard to case
    int adoType = 0;     // provider/AdoType.h
    QString table;       // the workbook table the column comes from unchanged; empty for an expression
    QString tableColumn; // its name in that table
};

// Values: double (numbers, currency), qlonglong (SQL integers), QDateTime (dates, local time spec),
// bool, QString (text), QByteArray (binary); NULL is an invalid QVariant.
struct QueryResult {
    std::vector<ResultColumn> columns;
    std::vector<QVector<QVariant>> rows;
    // Set when every column comes unchanged from one workbook table and each result row is one row of it:
    // the table's name and, per row, its sheet row (0-based).
    QString sourceTable;
    std::vector<qint64> rowKeys;
    // For INSERT, UPDATE and DELETE: rows changed, and the sheet row of the last row inserted.
    bool isChange = false;
    qint64 changes = 0;
    qint64 lastInsertRow = -1;

    // Currency and integer values already in the forms a query dataset holds (WorkbookQuery::holdForFields).
    bool heldForFields = false;

    bool hasRowKeys() const { return !sourceTable.isEmpty(); }
};

// What a change tells its user: "1 row changed", "3 rows changed".
inline QString rowsChangedText(qint64 changes) {
    return QStringLiteral("%1 %2 changed").arg(changes).arg(changes == 1 ? u"row" : u"rows");
}

// Where a statement's rows go when they are not to be held: `columns` once, before the first row (names and
// table columns; a computed column's type is not known then, 0), then `row` for each row, in the forms a
// QueryResult holds (a value an expression changed may keep SQLite's form).
struct RowStream {
    std::function<void(const std::vector<ResultColumn>&)> columns;
    std::function<void(const QVector<QVariant>&)> row;
};

} // namespace provider
