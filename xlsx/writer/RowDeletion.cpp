/*
 * Carries one save's row deletions through the package by turning them into one row map per sheet
 * and running each sheet part, each table part of a sheet and the workbook part's defined names
 * through a renumbering call. Each call gets the maps of all sheets, since a formula on one sheet
 * can point into another. Results gather in a local map, and only when every check and renumbering
 * has passed do they go to the PartChanges, together with the calculation flags. A refusal
 * anywhere stops the deletions of all sheets with one exception.
 */
#include "xlsx/writer/RowDeletion.h"

#include "book/WriteErrors.h"
#include "xlsx/Relationships.h"
#include "xlsx/Workbook.h"
#include "xlsx/writer/DeletionRefusals.h"
#include "xlsx/writer/FormulaText.h"
#include "xlsx/writer/SheetPartRenumber.h"
#include "xlsx/writer/WorkbookPartsRenumber.h"

#include <QFileInfo>
#include <algorithm>
#include <map>

namespace xlsx::writer {

namespace {

// The package's own relationships name the workbook part; when none of that type has a target, the
// customary path is used, so the result is not empty.
std::string workbookPart(const Package& package) {
    const std::vector<Relationship> relationships = readRelationships(package, "");
    const Relationship* office = findByType(relationships, "officeDocument");
    return office && !office->part.empty() ? office->part : std::string("xl/workbook.xml");
}

} // namespace

void applyRowDeletions(const Workbook& book, const std::vector<SheetDeletion>& deletions, PartChanges& changes) {
    const int sheets = book.sheetCount();
    std::vector<QString> sheetNames, losing;
    std::vector<book::RowMap> rowMaps;
    for (int i = 0; i < sheets; ++i) {
        sheetNames.push_back(book.sheetInfo(i).name);
        // A `deletions` list shorter than the sheet count is fine: the sheets past its end get a
        // default map, as if no row of theirs were named.
        rowMaps.push_back(size_t(i) < deletions.size()
                              ? book::RowMap(deletions[size_t(i)].rows, book::kOpenXmlGrid.rows)
                              : book::RowMap());
        if (rowMaps.back().active())
            losing.push_back(book.sheetInfo(i).name);
    }
    const book::RowMaps maps(std::move(sheetNames), std::move(rowMaps));
    if (losing.empty())
        return;

    static const std::vector<book::Area> noRanges;
    const auto rangesOf = [&](int sheet) -> const std::vector<book::Area>& {
        return size_t(sheet) < deletions.size() ? deletions[size_t(sheet)].ranges : noRanges;
    };
    const Package& package = book.package();
    // Everything is worked out before `changes` hears of any of it, so a refusal leaves it as it was.
    std::map<std::string, QByteArray> renumbered;
    bool dropCalcChain = false, formulasChanged = false;
    try {
        checkReadersOfSheets(book, losing);
        for (int i = 0; i < sheets; ++i) {
            const std::string& part = book.sheetPart(i);
            if (part.empty())
                continue;
            const book::RowMap& rows = maps.of(i);
            const QString& name = maps.sheetNames()[size_t(i)];
            if (rows.active())
                checkSheetRelations(package, part, name, rows);

            SheetPartJob job{book.path(), part, i, name, &maps, rows, &rangesOf(i), losing};
            // Reading through `changes` picks up cells this save has already written; reading the
            // package directly would renumber the old content and lose them.
            const SheetPartResult sheet = renumberSheetPart(job, changes.content(part));
            if (!sheet.xml.isEmpty())
                renumbered[part] = sheet.xml;
            formulasChanged = formulasChanged || sheet.formulasChanged;
            // A sheet that loses rows needs the chain dropped as soon as it holds formulas, even
            // if no formula text changed, because the formula cells themselves may move.
            dropCalcChain = dropCalcChain || sheet.formulasChanged || (rows.active() && sheet.hasFormulas);

            for (const Relationship& r : readRelationships(package, part)) {
                // A table part that is missing or was removed is skipped here, as `content` would
                // throw for it.
                if (!r.type.ends_with("/table") || r.part.empty() || !changes.contains(r.part))
                    continue;
                TableJob table{book.path(), r.part, i, name, &maps, rows, &rangesOf(i)};
                const PartRenumbering result = renumberTablePart(table, changes.content(r.part));
                if (!result.xml.isEmpty())
                    renumbered[r.part] = result.xml;
                formulasChanged = formulasChanged || result.formulasChanged;
            }
        }
        const std::string workbook = workbookPart(package);
        const PartRenumbering names = renumberDefinedNames(changes.content(workbook), book.path(), workbook, maps);
        if (!names.xml.isEmpty())
            renumbered[workbook] = names.xml;
        formulasChanged = formulasChanged || names.formulasChanged;
    } catch (const book::UnsafeEdit& e) {
        throw book::EditRefused(
            book.path(),
            QStringLiteral("%1: %2, nothing was written.").arg(QFileInfo(book.path()).fileName(), e.why()));
    }

    for (auto& [part, xml] : renumbered)
        changes.replace(part, std::move(xml));
    changes.dropCalcChain = changes.dropCalcChain || dropCalcChain;
    changes.fullCalcOnLoad = changes.fullCalcOnLoad || formulasChanged;
}

} // namespace xlsx::writer
