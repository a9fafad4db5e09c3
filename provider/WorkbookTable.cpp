/*
 * Turns a table name into a place in the workbook, then into field names, column types and row
 * bounds. WorkbookTable::find looks only at the sheet list and the defined names; the TableSource
 * it returns goes to load, which fetches the sheet and works out where the data starts, ends and
 * can grow. The order inside load matters: nameColumns needs firstDataRow_ to find the header and
 * creates the entries of columns_ that typing then fills in. Typing has two routes to the same
 * classes, over the cells or over per-column statistics when the sheet does not keep every column.
 */
#include "provider/WorkbookTable.h"

#include "book/Sheet.h"
#include "book/Workbook.h"
#include "provider/AdoType.h"
#include "provider/FieldNames.h"
#include "provider/RangeName.h"

#include <algorithm>

namespace provider {
namespace {

// One pass at a single case sensitivity, trying a sheet by its "$" form, then a defined name, then
// a sheet by its bare name. A name ending in "$" that matches no sheet in the first step still
// goes through the other two, so a sheet really called "Sales$" is found by "Sales$" when there is
// no sheet "Sales".
std::optional<TableSource> findWith(const book::Workbook& book, const QString& name, Qt::CaseSensitivity cs) {
    auto isWorksheet = [&book](int i) { return book.sheetInfo(i).type == book::SheetType::Worksheet; };
    if (name.endsWith(u'$')) {
        const QString bare = name.chopped(1);
        for (int i = 0; i < book.sheetCount(); ++i)
            if (isWorksheet(i) && book.sheetInfo(i).name.compare(bare, cs) == 0)
                return TableSource{name, i, std::nullopt};
    }
    // The index bounds are tested before isWorksheet, which passes the index on to sheetInfo; a
    // name whose area lies on no existing sheet is passed over.
    for (const auto& defined : book.names())
        if (defined.localSheet < 0 && !defined.builtIn && defined.area &&
            defined.name.compare(name, cs) == 0 && defined.area->sheet >= 0 &&
            defined.area->sheet < book.sheetCount() && isWorksheet(defined.area->sheet))
            return TableSource{name, defined.area->sheet, defined.area};
    for (int i = 0; i < book.sheetCount(); ++i)
        if (isWorksheet(i) && book.sheetInfo(i).name.compare(name, cs) == 0)
            return TableSource{name, i, std::nullopt};
    return std::nullopt;
}

// "Sheet1$A6:C40": the first reading of the name whose sheet part is a worksheet decides.
std::optional<TableSource> findRange(const book::Workbook& book, const QString& name) {
    // The format's grid, known before a sheet is read; an Excel 5.0/95 sheet's shorter one only after, so
    // a range of one may reach rows its sheet cannot hold (they read as empty, and take no new row).
    const book::Grid grid = book.format() == book::Format::Xlsx ? book::kOpenXmlGrid : book::kBiff8Grid;
    // A name can be split into sheet and cells in more than one way. Within one split the exact
    // spelling is tried over all sheets before the folded one, but a folded match of an earlier
    // split still beats an exact match of a later one. The cells are parsed only once a sheet has
    // matched, and no further split is tried after that, even when parsing throws.
    for (const auto& [sheetName, cells] : rangeNameSplits(name)) {
        for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
            for (int i = 0; i < book.sheetCount(); ++i) {
                const book::SheetInfo& info = book.sheetInfo(i);
                if (info.type == book::SheetType::Worksheet && info.name.compare(sheetName, cs) == 0)
                    return TableSource{name, i, parseRangeCells(name, info.name, cells, i, grid), true};
            }
    }
    return std::nullopt;
}

// None ends up as text because it stands for mixed or missing values. longText counts only there,
// so a column of numbers and one 300-character text becomes a long wide string.
int adoTypeOf(ValueClass cls, bool longText) {
    switch (cls) {
    case ValueClass::Number:
        return ado::Double;
    case ValueClass::Currency:
        return ado::Currency;
    case ValueClass::Date:
        return ado::Date;
    case ValueClass::Boolean:
        return ado::Boolean;
    case ValueClass::Text:
    case ValueClass::None:
        break;
    }
    return longText ? ado::LongWideString : ado::WideString;
}

// The header cell's text: text as it is, other values as a text column would show them; none for
// spaces alone.
QString headerText(const book::Cell& cell, const CellClassifier& classifier) {
    const QString text = cellText(cell, classifier.classify(cell), classifier);
    // all_of is true for an empty text too, so empty and all-space headers both give an empty
    // name. Spaces around other text are kept.
    const bool blank = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
    return blank ? QString() : text;
}

} // namespace

QStringList tableNamesOf(const book::Workbook& book) {
    QStringList names;
    for (int i = 0; i < book.sheetCount(); ++i) {
        const auto& info = book.sheetInfo(i);
        if (info.type == book::SheetType::Worksheet)
            names << info.name + u'$';
    }
    for (const auto& name : book.names()) {
        if (name.localSheet < 0 && !name.builtIn && name.area)
            names << name.name;
    }
    return names;
}

// The exact pass covers sheets and defined names before case is ignored at all: with a defined
// name "Sales" and a sheet "sales", asking for "sales" gives the sheet. The range reading comes
// last, so a sheet or defined name spelled like a range is found whole first.
std::optional<TableSource> WorkbookTable::find(const book::Workbook& book, const QString& name) {
    if (auto exact = findWith(book, name, Qt::CaseSensitive))
        return exact;
    if (auto folded = findWith(book, name, Qt::CaseInsensitive))
        return folded;
    return findRange(book, name);
}

WorkbookTable WorkbookTable::load(const book::Workbook& book, const TableSource& source,
                                  bool firstRowHasNames, const book::ColumnChoice& columns) {
    WorkbookTable table;
    table.source_ = source;
    // Only a pointer is kept, so the sheet must outlive the table.
    table.sheet_ = &book.sheetKeeping(source.sheetIndex, columns);
    if (source.area) {
        // A range is typed from its cells: its columns are kept whole.
        std::vector<int> range;
        for (int c = source.area->firstCol; c <= source.area->lastCol && c < table.sheet_->grid().cols; ++c)
            range.push_back(c);
        book.keepColumns(source.sheetIndex, range);
    }
    const book::Sheet& sheet = *table.sheet_;
    // A sheet's table without every column's cells is typed from what the read gathered of each column.
    const bool fromStats = !source.area && !sheet.keepsAllColumns();

    // All bounds are 0-based and rowLimit is one past the last row. "A6:C40" gives firstRow 5,
    // firstCol 0, colCount 3 and rowLimit 40; with a header row the data then starts at row 6.
    int firstRow = 0, firstCol = 0, colCount = sheet.colCount(), rowLimit = sheet.grid().rows;
    if (source.area) {
        firstRow = source.area->firstRow;
        firstCol = source.area->firstCol;
        colCount = source.area->lastCol - source.area->firstCol + 1;
        rowLimit = source.area->lastRow + 1;
    }
    table.firstDataRow_ = firstRow + (firstRowHasNames ? 1 : 0);

    // The last row holding a value in the table's columns: of a sheet's table, the sheet's last.
    int lastUsed = -1;
    // Cells of columns that were not kept cannot be scanned for, so the sheet's row count decides
    // here. A sheet with only its header has rowCount 1 and firstDataRow_ 1, which leaves lastUsed
    // at -1.
    if (fromStats)
        lastUsed = sheet.rowCount() - 1 >= table.firstDataRow_ ? sheet.rowCount() - 1 : -1;
    for (int r = fromStats ? -1 : std::min(rowLimit, sheet.rowCount()) - 1;
         r >= table.firstDataRow_ && lastUsed < 0; --r)
        for (const book::Cell cell : sheet.row(r))
            if (cell.col() >= firstCol && cell.col() < firstCol + colCount) {
                lastUsed = r;
                break;
            }
    // Without data endRow_ equals firstDataRow_, an empty span, and an insert lands right below
    // the header if there is room. For "A6:C40" with its last cell in row index 19, both endRow_
    // and insertRow_ are 20; with the last cell at index 39, endRow_ is 40, which is not below
    // rowLimit, so insertRow_ is -1.
    table.endRow_ = std::max(table.firstDataRow_, lastUsed + 1);
    table.insertRow_ = table.endRow_ < std::min(rowLimit, sheet.grid().rows) ? table.endRow_ : -1;

    // A sheet without columns still gets one field, so a table never has an empty field list.
    table.nameColumns(book, firstRowHasNames, firstCol, std::max(colCount, 1));
    if (fromStats)
        table.typeColumnsFromStats(book);
    else
        table.typeColumns(book, firstCol);
    return table;
}

QStringList WorkbookTable::fieldNames(const std::function<book::Cell(int)>& header, int colCount,
                                      const CellClassifier& classifier) {
    QStringList wanted;
    for (int i = 0; i < colCount; ++i) {
        const QString name = header ? headerText(header(i), classifier) : QString();
        // The positional name goes in before names are made unique, so a header "F2" in the first
        // column and a blank header in the second are told apart as well. An empty `header`
        // function makes every name positional.
        wanted << (name.isEmpty() ? positionalFieldName(i) : name);
    }
    return uniqueFieldNames(wanted);
}

void WorkbookTable::nameColumns(const book::Workbook& book, bool firstRowHasNames, int firstCol,
                                int colCount) {
    const CellClassifier classifier(book);
    // Meaningful only with a header row; without one it can be -1, and the function that reads it
    // is then not set.
    const int headerRow = firstDataRow_ - 1;
    std::function<book::Cell(int)> header;
    if (firstRowHasNames)
        header = [&](int i) { return sheet_->cell(headerRow, firstCol + i); };
    const QStringList names = fieldNames(header, colCount, classifier);
    columns_.clear();
    columnByFoldedName_.clear();
    for (int i = 0; i < colCount; ++i) {
        columns_.push_back(TableColumn{names[i], 0, ValueClass::None, firstCol + i});
        columnByFoldedName_.insert(names[i].toCaseFolded(), i);
    }
}

const TableColumn* WorkbookTable::column(const QString& name) const {
    // Folding here must match the folding in nameColumns, or names would be missed. The result
    // points into columns_.
    const auto it = columnByFoldedName_.constFind(name.toCaseFolded());
    return it == columnByFoldedName_.constEnd() ? nullptr : &columns_[static_cast<size_t>(*it)];
}

namespace {

uint8_t bitOf(ValueClass cls) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(cls));
}

// A column's type from the classes of value it holds.
ValueClass classOf(uint8_t seen) {
    // The comparison is for equality, not for a set bit: one class must account for all values.
    // Date with Number, for instance, matches nothing here and ends as None, as does a column that
    // saw no value.
    for (ValueClass candidate :
         {ValueClass::Number, ValueClass::Currency, ValueClass::Date, ValueClass::Boolean, ValueClass::Text})
        if (seen == bitOf(candidate))
            return candidate;
    // Plain and currency-formatted numbers together stay numbers.
    if (seen == (bitOf(ValueClass::Number) | bitOf(ValueClass::Currency)))
        return ValueClass::Number;
    return ValueClass::None;
}

} // namespace

void WorkbookTable::typeColumns(const book::Workbook& book, int firstCol) {
    const CellClassifier classifier(book);
    const int colCount = static_cast<int>(columns_.size());
    std::vector<uint8_t> seen(columns_.size(), 0); // one bit per ValueClass
    std::vector<bool> longText(columns_.size(), false);
    for (int r = firstDataRow_; r < endRow_; ++r) {
        for (const book::Cell cell : sheet_->row(r)) {
            const int i = cell.col() - firstCol;
            if (i < 0 || i >= colCount)
                continue;
            const ValueClass cls = classifier.classify(cell);
            // Cells without a class leave no bit, so an empty or error cell does not turn a column
            // of numbers into text.
            if (cls == ValueClass::None)
                continue;
            seen[static_cast<size_t>(i)] |= bitOf(cls);
            if (cls == ValueClass::Text && cell.textSize() > kShortTextLimit)
                longText[static_cast<size_t>(i)] = true;
        }
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
        const ValueClass cls = classOf(seen[i]);
        columns_[i].valueClass = cls;
        columns_[i].adoType = adoTypeOf(cls, longText[i]);
    }
}

// The same classes typeColumns finds in the cells, from what each column holds below the header (and in
// the first row itself when it is data).
void WorkbookTable::typeColumnsFromStats(const book::Workbook& book) {
    const CellClassifier classifier(book);
    for (TableColumn& column : columns_) {
        uint8_t seen = 0;
        bool longText = false;
        // The statistics start below the first row, so without a header that row's cell has to be
        // added by hand.
        if (firstDataRow_ == 0) {
            const book::Cell first = sheet_->cell(0, column.sheetColumn);
            const ValueClass cls = classifier.classify(first);
            if (cls != ValueClass::None)
                seen |= bitOf(cls);
            longText = cls == ValueClass::Text && first.textSize() > kShortTextLimit;
        }
        const book::ColumnStats& stats = *sheet_->columnStats(column.sheetColumn);
        if (stats.text)
            seen |= bitOf(ValueClass::Text);
        if (stats.boolean)
            seen |= bitOf(ValueClass::Boolean);
        longText = longText || stats.longestText > static_cast<uint32_t>(kShortTextLimit);
        // Numbers are grouped by cell format, and the format decides the class. Under a date
        // format, numbers that are not date serials count as plain numbers, so a date column
        // holding one of them has two classes and becomes text.
        for (const book::ColumnStats::Numbers& numbers : stats.numbers) {
            const book::NumberStyle style = classifier.style(numbers.xf);
            if (book::isDateOrTime(style)) {
                if (numbers.dateSerials)
                    seen |= bitOf(ValueClass::Date);
                if (numbers.otherNumbers)
                    seen |= bitOf(ValueClass::Number);
            } else {
                seen |=
                    bitOf(style == book::NumberStyle::Currency ? ValueClass::Currency : ValueClass::Number);
            }
        }
        column.valueClass = classOf(seen);
        column.adoType = adoTypeOf(column.valueClass, longText);
    }
}

// column() ignores case, so fields "RowId" and "OID" rule out the first and third candidates and
// leave "_rowid_".
QString WorkbookTable::rowidName() const {
    for (const char16_t* candidate : {u"rowid", u"_rowid_", u"oid"}) {
        const QString name = QString::fromUtf16(candidate);
        if (!column(name))
            return name;
    }
    return {};
}

} // namespace provider
