#pragma once
// A workbook table as data: a sheet's used range ("Sheet1$"), the range of a workbook-level defined
// name ("Sales2006") or a range named as the table ("Sheet1$A6:C40", RangeName.h), with its field names
// and column types.
//
// Field names: with a header row, the first row of the range names the fields; a blank (or error) header
// cell gives "F" and the column's position ("F3"), a long one is cut, and repeated names get "_1", "_2"...
// (FieldNames.h).
// Without a header row the fields are F1, F2... Types come from every data row of a column:
// numbers -> double, currency-formatted numbers -> currency (with plain numbers: double), dates and
// times -> date, Booleans -> boolean, text -> wide string (long wide string past 255 characters); any
// other mix, and a column without values, is text. Empty and error cells read as NULL.

#include "book/DefinedName.h"
#include "book/Sheet.h"
#include "provider/CellValues.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace book {
class Sheet;
class Workbook;
} // namespace book

namespace provider {

struct TableColumn {
    QString name;
    int adoType = 0;
    // The class every value of the column has; None for a text column of mixed classes or no values,
    // whose values are converted to text.
    ValueClass valueClass = ValueClass::None;
    int sheetColumn = 0;
};

// Where a table lies, known from the workbook globals alone.
struct TableSource {
    QString name; // as the connection lists it
    int sheetIndex = 0;
    std::optional<book::Area> area; // the defined name's range; none for a sheet's used range
    bool rangeInName = false; // the area is the one the name spells ("Sheet1$A6:C40"), not a defined name's
};

// The tables a workbook lists: each worksheet as "Name$", then the workbook-level names that refer to a
// range.
QStringList tableNamesOf(const book::Workbook& book);

class WorkbookTable {
public:
    // The table a name stands for: "Sheet1$" is a sheet, a workbook-level defined name its range, and a
    // bare name that is no defined name the sheet of that name, and else "Sheet1$A6:C40" that range of the
    // sheet. The exact spelling wins over a match without regard to case. Reads no cells. Throws
    // ProviderError when the name is a sheet's followed by a malformed range.
    static std::optional<TableSource> find(const book::Workbook& book, const QString& name);
    // Reads the header and types the columns from all rows. Throws book::Error when the sheet is damaged.
    // `columns` chooses which columns' values the sheet keeps when this reads it (a range's columns are
    // kept whatever it says); the types are those of every column all the same.
    static WorkbookTable load(const book::Workbook& book, const TableSource& source, bool firstRowHasNames,
                              const book::ColumnChoice& columns = {});
    // The field names a header row gives `colCount` columns: `header(i)` is the cell of the i-th.
    static QStringList fieldNames(const std::function<book::Cell(int)>& header, int colCount,
                                  const CellClassifier& classifier);

    const QString& name() const { return source_.name; }
    const TableSource& source() const { return source_; }
    const book::Sheet& sheet() const { return *sheet_; }
    const std::vector<TableColumn>& columns() const { return columns_; }
    // The column of a name, compared without regard to case (names are unique so); nullptr for none.
    const TableColumn* column(const QString& name) const;
    // The name SQLite knows the sheet row by in this table ("rowid", "_rowid_" or "oid", whichever no column
    // takes); empty when columns take all three, and then rows cannot be told apart for changes.
    QString rowidName() const;
    // Sheet rows of the data, 0-based: [firstDataRow, endRow). A row's key is its sheet row.
    int firstDataRow() const { return firstDataRow_; }
    int endRow() const { return endRow_; }
    // The first sheet row below the table's last used row, where an insert lands; -1 when the range of
    // a defined name has no row left.
    int insertRow() const { return insertRow_; }

private:
    void nameColumns(const book::Workbook& book, bool firstRowHasNames, int firstCol, int colCount);
    void typeColumns(const book::Workbook& book, int firstCol);
    void typeColumnsFromStats(const book::Workbook& book);

    TableSource source_;
    const book::Sheet* sheet_ = nullptr;
    std::vector<TableColumn> columns_;
    QHash<QString, int> columnByFoldedName_; // index into columns_
    int firstDataRow_ = 0;
    int endRow_ = 0;
    int insertRow_ = -1;
};

} // namespace provider
