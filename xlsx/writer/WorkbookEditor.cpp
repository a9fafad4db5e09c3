#include "xlsx/writer/WorkbookEditor.h"

#include "book/Sheet.h"
#include "files/FileIdentity.h"
#include "xlsx/CellReference.h"
#include "xlsx/Relationships.h"
#include "xlsx/writer/DateStyles.h"
#include "xlsx/writer/PackageParts.h"
#include "xlsx/writer/PackageWriter.h"
#include "xlsx/writer/RowDeletion.h"
#include "xlsx/writer/SharedStringTable.h"
#include "xlsx/writer/SheetCells.h"
#include "xlsx/writer/StagedParts.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace xlsx {

namespace {

QString quoted(const QString& path) {
    return QStringLiteral("\u201C%1\u201D").arg(path);
}

// The part a relationship of the workbook part leads to, or empty.
std::string workbookRelation(const Package& package, std::string_view type) {
    const auto rels = readRelationships(package, writer::workbookPartName(package));
    const Relationship* r = findByType(rels, type);
    return r && !r->part.empty() && package.contains(r->part) ? r->part : std::string();
}

// The package reads its parts from the file it opened for as long as it is open, so a file written over in
// place must count as changed, as one replaced does.
using files::identityOf;

} // namespace

struct WorkbookEditor::Impl final : Format {
    QString path;
    std::optional<files::FileIdentity> identity; // of the file the workbook was read from
    QByteArray stamp;
    std::optional<Workbook> book;
    std::optional<writer::SharedStringTable> strings; // read at the first text, when the part exists
    bool stringsLooked = false;

    explicit Impl(const QString& file)
        : path(file) {
        load();
    }

    void load() {
        // Parts are read from the file itself, never from a copy of it in memory; the file must be the same
        // before and after it was opened for the identity to be the one of the file read.
        for (int attempt = 0;; ++attempt) {
            identity = identityOf(path);
            book.emplace(Workbook::open(path));
            if (identityOf(path) == identity || attempt == 2)
                break;
        }
        if (book->isSigned())
            throw book::ReadOnlyWorkbook(
                path,
                QStringLiteral("The workbook %1 is digitally signed; a change would break its signature, "
                               "so it can be read but not changed.")
                    .arg(quoted(path)));
        stamp = book->contentStamp();
        strings.reset();
        stringsLooked = false;
    }

    const Workbook& asRead() const override { return *book; }
    void reread() override { load(); }
    bool holdsCells(int sheet) const override { return !book->sheetPart(sheet).empty(); }
    void checkPlace(const book::SheetInfo& sheet, int row, int col) const override;
    void putCell(writer::SheetEdits& edits, int row, int col, const book::CellValue& value) override;

    bool unchangedOnDisk() const override {
        try {
            return identity && identityOf(path) == identity && Package::open(path).directoryDigest() == stamp;
        } catch (const book::Error&) {
            return false; // gone, no longer a package, or no longer a regular file
        }
    }

    // A deletion reads every sheet whole: one beyond what a part read whole may take is refused as too large,
    // not reported damaged.
    void requireSheetsInMemoryBound() const {
        const uint64_t bound = PackageLimits().wholePartBytes;
        for (int i = 0; i < book->sheetCount(); ++i) {
            const std::string& part = book->sheetPart(i);
            const uint64_t size = part.empty() ? 0 : book->package().declaredSize(part);
            if (size > bound)
                throw book::EditRefused(
                    path, QStringLiteral("The workbook %1 was not changed: deleting rows rewrites every sheet in "
                                         "memory, and sheet \u201C%2\u201D takes %3 MB, more than the %4 MB "
                                         "this writer holds.")
                              .arg(quoted(path), book->sheetInfo(i).name, QString::number(size >> 20),
                                   QString::number(bound >> 20)));
        }
    }

    void write(const std::vector<writer::SheetEdits>& sheets, const files::SaveHooks& hooks) override;
    // The package with `changes` over the file, when it still holds what was read.
    void replaceFile(const writer::PartChanges& changes, const files::SaveHooks& hooks);
};

WorkbookEditor::WorkbookEditor(const QString& path)
    : EditorCore(path, Unchanged::Kept, std::make_unique<Impl>(path)) {}

QByteArray WorkbookEditor::contentStamp() const {
    fresh();
    return static_cast<const Impl&>(format()).stamp;
}

void WorkbookEditor::Impl::checkPlace(const book::SheetInfo& sheet, int row, int col) const {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
        throw book::Error(path,
                          QStringLiteral("Row %1, column %2 is outside sheet \u201C%3\u201D of %4.")
                              .arg(QString::number(row + 1), QString::number(col + 1), sheet.name,
                                   quoted(path)));
}

void WorkbookEditor::Impl::putCell(writer::SheetEdits& edits, int row, int col, const book::CellValue& value) {
    using Kind = book::CellValue::Kind;
    using Write = writer::CellWrite::Kind;
    writer::CellWrite cell;
    switch (value.kind) {
    case Kind::Number:
        cell = {Write::Number, value.number, 0, {}};
        break;
    case Kind::Date:
        cell = {Write::Date, value.number, 0, {}};
        break;
    case Kind::Text:
        if (!stringsLooked) {
            stringsLooked = true;
            const Package& package = book->package();
            const std::string part = workbookRelation(package, "sharedStrings");
            if (!part.empty())
                strings.emplace(package.read(part), path, part);
        }
        if (strings)
            cell = {Write::SharedText, 0, strings->add(value.text), {}};
        else // no shared strings part: the text goes into the cell
            cell = {Write::InlineText, 0, 0, value.text};
        break;
    case Kind::Boolean:
        cell = {Write::Boolean, value.number, 0, {}};
        break;
    case Kind::Clear:
        cell = {Write::Clear, 0, 0, {}};
        break;
    }
    edits.cells[row][col] = std::move(cell);
}

void WorkbookEditor::Impl::write(const std::vector<writer::SheetEdits>& sheets, const files::SaveHooks& hooks) {
    const Package& package = book->package();
    writer::PartChanges changes(package);
    std::optional<writer::DateStyles> styles;
    auto dateStyle = [&](uint32_t style) -> uint32_t {
        if (!styles) {
            const std::string part = workbookRelation(package, "styles");
            if (part.empty())
                throw book::EditRefused(path,
                                        QStringLiteral("The workbook %1 was not changed: it has no styles "
                                                       "part, so a date cannot be shown as a date.")
                                            .arg(quoted(path)));
            styles.emplace(package.read(part), path, part, [this](uint32_t xf) {
                const book::NumberStyle s = book->numberStyle(uint16_t(std::min<uint32_t>(xf, 0xFFFF)));
                return s == book::NumberStyle::Date || s == book::NumberStyle::DateTime;
            });
        }
        return styles->dateStyle(style);
    };
    // Without row deletions, which may read and renumber any sheet, each sheet written streams from the old
    // package into a staged one, so that no sheet is ever whole in memory.
    const bool deleting = std::any_of(sheets.begin(), sheets.end(),
                                      [](const writer::SheetEdits& s) { return !s.deletedRows.empty(); });
    if (deleting)
        requireSheetsInMemoryBound();
    std::vector<writer::SheetContext> contexts(sheets.size());
    std::vector<writer::SheetResult> results(sheets.size());
    writer::StagedParts staged(path); // after what its producers write into: it stops them first
    bool cellsWritten = false;
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i].cells.empty())
            continue;
        cellsWritten = true;
        const std::string& part = book->sheetPart(int(i));
        contexts[i] = writer::SheetContext{path, book->sheetInfo(int(i)).name, part, dateStyle};
        if (deleting) {
            results[i] = writer::writeCells(changes.content(part), sheets[i].cells, contexts[i]);
            changes.replace(part, std::move(results[i].xml));
            continue;
        }
        staged.add(part, [&package, &part, &sheetWrites = sheets[i].cells, &context = contexts[i],
                          &result = results[i]](const writer::ByteSink& sink) {
            writer::SheetWriter sheet(sheetWrites, context, sink);
            package.stream(part, [&sheet](const char* data, size_t size) { sheet.feed(data, size); });
            result = sheet.finish();
        });
    }
    if (!staged.empty()) {
        staged.make();
        for (size_t i = 0; i < sheets.size(); ++i)
            if (!sheets[i].cells.empty()) {
                const std::string& part = book->sheetPart(int(i));
                changes.replaceStaged(part, staged.archive(), staged.index(part));
            }
    }
    for (const writer::SheetResult& result : results) {
        changes.dropCalcChain = changes.dropCalcChain || result.formulasDropped;
        if (strings)
            strings->dropReferences(result.sharedStringsDropped);
    }
    if (strings && strings->changed())
        changes.replace(strings->part(), strings->write());
    if (styles && styles->changed())
        changes.replace(styles->part(), styles->write());
    // Cached results of formulas may depend on the values written.
    changes.fullCalcOnLoad = changes.fullCalcOnLoad || cellsWritten;
    if (deleting) {
        std::vector<writer::SheetDeletion> deletions;
        deletions.reserve(sheets.size());
        for (const writer::SheetEdits& s : sheets)
            deletions.push_back({s.deletedRows, s.deletionRanges});
        writer::applyRowDeletions(*book, deletions, changes); // what it refuses, EditorCore words
    }
    writer::applyPackageChanges(package, changes);
    replaceFile(changes, hooks);
}

void WorkbookEditor::Impl::replaceFile(const writer::PartChanges& changes, const files::SaveHooks& hooks) {
    try {
        files::FileReplacement file(path, hooks);
        writer::writePackage(book->package(), changes, file.stream());
        // Another program may have saved the workbook while this one was being made.
        if (!unchangedOnDisk())
            book::throwReplaced(path);
        file.commit();
    } catch (const files::ReplaceFailed& e) {
        throw book::WriteFailed(path,
                                QStringLiteral("The workbook %1 could not be saved: %2. The file on disk is "
                                               "unchanged.")
                                    .arg(quoted(path), e.reason()));
    }
}

} // namespace xlsx
