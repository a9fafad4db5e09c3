#include "provider/WorkbookTable.h"

#include "book/Sheet.h"
#include "book/Workbook.h"
#include "provider/AdoType.h"
#include "provider/FieldNames.h"

#include <algorithm>

namespace provider {
namespace {

std::optional<TableSource> findWith(const book::Workbook& book, const QString& name, Qt::CaseSensitivity cs) {
    auto isWorksheet = [&book](int i) { return book.sheetInfo(i).type == book::SheetType::Worksheet; };
    if (name.endsWith(u'$')) {
        const QString bare = name.chopped(1);
        for (int i = 0; i < book.sheetCount(); ++i)
            if (isWorksheet(i) && book.sheetInfo(i).name.compare(bare, cs) == 0)
                return TableSource{name, i, std::nullopt};
    }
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
    const bool blank = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
    return blank ? QString() : text;
}

} // namespace

std::optional<TableSource> WorkbookTable::find(const book::Workbook& book, const QString& name) {
    if (auto exact = findWith(book, name, Qt::CaseSensitive))
        return exact;
    return findWith(book, name, Qt::CaseInsensitive);
}

WorkbookTable WorkbookTable::load(const book::Workbook& book, const TableSource& source,
                                  bool firstRowHasNames) {
    WorkbookTable table;
    table.source_ = source;
    table.sheet_ = &book.sheet(source.sheetIndex);
    const book::Sheet& sheet = *table.sheet_;

    int firstRow = 0, firstCol = 0, colCount = sheet.colCount(), rowLimit = sheet.grid().rows;
    if (source.area) {
        firstRow = source.area->firstRow;
        firstCol = source.area->firstCol;
        colCount = source.area->lastCol - source.area->firstCol + 1;
        rowLimit = source.area->lastRow + 1;
    }
    table.firstDataRow_ = firstRow + (firstRowHasNames ? 1 : 0);

    // The last row holding a value in the table's columns.
    int lastUsed = -1;
    for (int r = std::min(rowLimit, sheet.rowCount()) - 1; r >= table.firstDataRow_ && lastUsed < 0; --r)
        for (const book::Cell cell : sheet.row(r))
            if (cell.col() >= firstCol && cell.col() < firstCol + colCount) {
                lastUsed = r;
                break;
            }
    table.endRow_ = std::max(table.firstDataRow_, lastUsed + 1);
    table.insertRow_ = table.endRow_ < std::min(rowLimit, sheet.grid().rows) ? table.endRow_ : -1;

    table.nameColumns(book, firstRowHasNames, firstCol, std::max(colCount, 1));
    table.typeColumns(book, firstCol);
    return table;
}

void WorkbookTable::nameColumns(const book::Workbook& book, bool firstRowHasNames, int firstCol,
                                int colCount) {
    const CellClassifier classifier(book);
    const int headerRow = firstDataRow_ - 1;
    QStringList wanted;
    for (int i = 0; i < colCount; ++i) {
        QString name;
        if (firstRowHasNames)
            name = headerText(sheet_->cell(headerRow, firstCol + i), classifier);
        wanted << (name.isEmpty() ? positionalFieldName(i) : name);
    }
    const QStringList names = uniqueFieldNames(wanted);
    columns_.clear();
    columnByFoldedName_.clear();
    for (int i = 0; i < colCount; ++i) {
        columns_.push_back(TableColumn{names[i], 0, ValueClass::None, firstCol + i});
        columnByFoldedName_.insert(names[i].toCaseFolded(), i);
    }
}

const TableColumn* WorkbookTable::column(const QString& name) const {
    const auto it = columnByFoldedName_.constFind(name.toCaseFolded());
    return it == columnByFoldedName_.constEnd() ? nullptr : &columns_[static_cast<size_t>(*it)];
}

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
            if (cls == ValueClass::None)
                continue;
            seen[static_cast<size_t>(i)] |= static_cast<uint8_t>(1u << static_cast<unsigned>(cls));
            if (cls == ValueClass::Text && cell.textSize() > kShortTextLimit)
                longText[static_cast<size_t>(i)] = true;
        }
    }
    auto bit = [](ValueClass cls) { return static_cast<uint8_t>(1u << static_cast<unsigned>(cls)); };
    for (size_t i = 0; i < columns_.size(); ++i) {
        ValueClass cls = ValueClass::None;
        for (ValueClass candidate : {ValueClass::Number, ValueClass::Currency, ValueClass::Date,
                                     ValueClass::Boolean, ValueClass::Text})
            if (seen[i] == bit(candidate))
                cls = candidate;
        // Plain and currency-formatted numbers together stay numbers.
        if (seen[i] == (bit(ValueClass::Number) | bit(ValueClass::Currency)))
            cls = ValueClass::Number;
        columns_[i].valueClass = cls;
        columns_[i].adoType = adoTypeOf(cls, longText[i]);
    }
}

QString WorkbookTable::rowidName() const {
    for (const char16_t* candidate : {u"rowid", u"_rowid_", u"oid"}) {
        const QString name = QString::fromUtf16(candidate);
        if (!column(name))
            return name;
    }
    return {};
}

} // namespace provider
