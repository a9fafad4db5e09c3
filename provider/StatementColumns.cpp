/*
 * Works out from a statement's text which columns of a sheet need their values kept. A range or a
 * "*" settles it at once; otherwise tableMentions supplies the identifiers, positional ones become
 * column numbers here, and the rest wait for a callback that sees the header row. That callback
 * shares ownership of the word set but holds the workbook by reference, so the workbook must
 * outlive its use.
 */
#include "provider/StatementColumns.h"

#include "book/Workbook.h"
#include "provider/TableMentions.h"

#include <QSet>
#include <memory>

namespace provider {

book::ColumnChoice statementColumns(const QString& sql, const TableSource& source, bool firstRowHasNames,
                                    const book::Workbook& book) {
    if (source.area) {
        std::vector<int> range;
        for (int c = source.area->firstCol; c <= source.area->lastCol; ++c)
            range.push_back(c);
        return book::ColumnChoice::only(std::move(range));
    }
    if (mentionsEveryColumn(sql))
        return book::ColumnChoice::every();
    auto words = std::make_shared<QSet<QString>>();
    std::vector<int> columns;
    for (const QString& word : tableMentions(sql)) {
        const QString folded = word.toCaseFolded();
        words->insert(folded);
        // A positional name stands for its column whatever the header holds (a blank header cell gives one).
        bool number = false;
        const int position = folded.startsWith(u'f') ? folded.mid(1).toInt(&number) : 0;
        // "F3" gives column 2, counted from 0; "F0", "F03" and numbers past the grid's width name
        // no position.
        if (number && position >= 1 && position <= book::kOpenXmlGrid.cols && !folded.mid(1).startsWith(u'0'))
            columns.push_back(position - 1);
    }
    book::ColumnChoice choice = book::ColumnChoice::only(std::move(columns));
    if (!firstRowHasNames)
        return choice;
    // Named as WorkbookTable names them, on the thread that reads the sheet (a classifier of its own).
    choice.byFirstRow = [words, &book](const std::vector<book::Cell>& firstRow) {
        const CellClassifier classifier(book);
        // Relies on the last cell being the rightmost: cells in columns 2 and 4 give width 5, and
        // the empty slots 0, 1 and 3 are named as blank cells.
        const int width = firstRow.empty() ? 0 : firstRow.back().col() + 1;
        std::vector<const book::Cell*> at(static_cast<size_t>(width), nullptr);
        for (const book::Cell& cell : firstRow)
            if (!at[static_cast<size_t>(cell.col())])
                at[static_cast<size_t>(cell.col())] = &cell;
        const QStringList names = WorkbookTable::fieldNames(
            [&at](int i) { return at[static_cast<size_t>(i)] ? *at[static_cast<size_t>(i)] : book::Cell(); },
            width, classifier);
        std::vector<int> kept;
        // Both sides are case-folded, so "price" in the SQL finds a "Price" header.
        for (int i = 0; i < width; ++i)
            if (words->contains(names[i].toCaseFolded()))
                kept.push_back(i);
        return kept;
    };
    return choice;
}

} // namespace provider
