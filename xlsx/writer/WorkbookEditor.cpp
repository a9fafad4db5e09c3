#include "xlsx/writer/WorkbookEditor.h"

#include "book/SaveGuard.h"
#include "book/Sheet.h"
#include "book/WriteErrors.h"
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

struct WorkbookEditor::Impl {
    QString path;
    std::optional<files::FileIdentity> identity; // of the file the workbook was read from
    QByteArray stamp;
    std::optional<Workbook> book;
    std::vector<writer::CellWrites> writes;
    std::vector<writer::SheetDeletion> deletions;
    std::optional<writer::SharedStringTable> strings; // read at the first text, when the part exists
    bool stringsLooked = false;
    files::SaveHooks hooks;
    bool stale = false; // saved: the file is read again before the next use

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
        writes.assign(size_t(book->sheetCount()), {});
        deletions.assign(size_t(book->sheetCount()), {});
        strings.reset();
        stringsLooked = false;
        stale = false;
    }

    void fresh() {
        if (stale)
            load();
    }

    void check(int sheet, int row, int col) {
        fresh();
        if (sheet < 0 || sheet >= book->sheetCount())
            throw book::Error(path, QStringLiteral("The workbook %1 has no sheet number %2 (it has %3).")
                                        .arg(quoted(path), QString::number(sheet + 1),
                                             QString::number(book->sheetCount())));
        const book::SheetInfo& info = book->sheetInfo(sheet);
        if (info.type != book::SheetType::Worksheet || book->sheetPart(sheet).empty())
            throw book::Error(path,
                              QStringLiteral("The sheet \u201C%1\u201D of %2 is not a worksheet; its cells "
                                             "cannot be written.")
                                  .arg(info.name, quoted(path)));
        if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
            throw book::Error(
                path, QStringLiteral("Row %1, column %2 is outside sheet \u201C%3\u201D of %4.")
                          .arg(QString::number(row + 1), QString::number(col + 1), info.name, quoted(path)));
    }

    void set(int sheet, int row, int col, writer::CellWrite write) {
        check(sheet, row, col);
        writes[size_t(sheet)][row][col] = std::move(write);
    }

    bool unchangedOnDisk() const {
        try {
            return identity && identityOf(path) == identity && Package::open(path).directoryDigest() == stamp;
        } catch (const book::Error&) {
            return false; // gone, no longer a package, or no longer a regular file
        }
    }

    [[noreturn]] void replaced() const {
        throw book::WorkbookReplaced(
            path, QStringLiteral("The workbook %1 was changed or replaced by another program since it was "
                                 "opened; nothing was saved. Open it again and redo the changes.")
                      .arg(quoted(path)));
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

    void save();
    void write(const writer::PartChanges& changes);
};

WorkbookEditor::WorkbookEditor(const QString& path)
    : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    impl_->load();
}
WorkbookEditor::~WorkbookEditor() = default;
WorkbookEditor::WorkbookEditor(WorkbookEditor&&) noexcept = default;
WorkbookEditor& WorkbookEditor::operator=(WorkbookEditor&&) noexcept = default;

const Workbook& WorkbookEditor::workbook() const {
    impl_->fresh();
    return *impl_->book;
}

QString WorkbookEditor::path() const {
    return impl_->path;
}

QByteArray WorkbookEditor::contentStamp() const {
    impl_->fresh();
    return impl_->stamp;
}

void WorkbookEditor::setSaveHooks(files::SaveHooks hooks) {
    impl_->hooks = std::move(hooks);
}

void WorkbookEditor::setNumber(int sheet, int row, int col, double value) {
    impl_->set(sheet, row, col, {writer::CellWrite::Kind::Number, value, 0, {}});
}

void WorkbookEditor::setDate(int sheet, int row, int col, double serial) {
    impl_->set(sheet, row, col, {writer::CellWrite::Kind::Date, serial, 0, {}});
}

void WorkbookEditor::setText(int sheet, int row, int col, const QString& text) {
    impl_->check(sheet, row, col);
    if (!impl_->stringsLooked) {
        impl_->stringsLooked = true;
        const Package& package = impl_->book->package();
        const std::string part = workbookRelation(package, "sharedStrings");
        if (!part.empty())
            impl_->strings.emplace(package.read(part), impl_->path, part);
    }
    if (impl_->strings)
        impl_->set(sheet, row, col, {writer::CellWrite::Kind::SharedText, 0, impl_->strings->add(text), {}});
    else // no shared strings part: the text goes into the cell
        impl_->set(sheet, row, col, {writer::CellWrite::Kind::InlineText, 0, 0, text});
}

void WorkbookEditor::setBoolean(int sheet, int row, int col, bool value) {
    impl_->set(sheet, row, col, {writer::CellWrite::Kind::Boolean, value ? 1.0 : 0.0, 0, {}});
}

void WorkbookEditor::clearCell(int sheet, int row, int col) {
    impl_->set(sheet, row, col, {writer::CellWrite::Kind::Clear, 0, 0, {}});
}

void WorkbookEditor::deleteRow(int sheet, int row) {
    impl_->check(sheet, row, 0);
    impl_->deletions[size_t(sheet)].rows.push_back(row);
}

void WorkbookEditor::deleteRow(int sheet, int row, const book::Area& range) {
    deleteRow(sheet, row);
    auto& ranges = impl_->deletions[size_t(sheet)].ranges;
    if (std::find(ranges.begin(), ranges.end(), range) == ranges.end())
        ranges.push_back(range);
}

bool WorkbookEditor::hasChanges() const {
    if (impl_->stale)
        return false;
    return std::any_of(impl_->writes.begin(), impl_->writes.end(), [](const auto& w) { return !w.empty(); }) ||
           std::any_of(impl_->deletions.begin(), impl_->deletions.end(),
                       [](const writer::SheetDeletion& d) { return !d.rows.empty(); });
}

void WorkbookEditor::save() {
    impl_->save();
}

void WorkbookEditor::Impl::save() {
    fresh();
    if (!std::any_of(writes.begin(), writes.end(), [](const auto& w) { return !w.empty(); }) &&
        !std::any_of(deletions.begin(), deletions.end(), [](const writer::SheetDeletion& d) { return !d.rows.empty(); }))
        return;
    // From the last look at the file to the rename, no other writer of ours comes between.
    const book::SaveGuard guard(path);
    if (!unchangedOnDisk())
        replaced();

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
    const bool deleting = std::any_of(deletions.begin(), deletions.end(),
                                      [](const writer::SheetDeletion& d) { return !d.rows.empty(); });
    if (deleting)
        requireSheetsInMemoryBound();
    std::vector<writer::SheetContext> contexts(writes.size());
    std::vector<writer::SheetResult> results(writes.size());
    writer::StagedParts staged(path); // after what its producers write into: it stops them first
    bool cellsWritten = false;
    for (size_t i = 0; i < writes.size(); ++i) {
        if (writes[i].empty())
            continue;
        cellsWritten = true;
        const std::string& part = book->sheetPart(int(i));
        contexts[i] = writer::SheetContext{path, book->sheetInfo(int(i)).name, part, dateStyle};
        if (deleting) {
            results[i] = writer::writeCells(changes.content(part), writes[i], contexts[i]);
            changes.replace(part, std::move(results[i].xml));
            continue;
        }
        staged.add(part, [&package, &part, &sheetWrites = writes[i], &context = contexts[i],
                          &result = results[i]](const writer::ByteSink& sink) {
            writer::SheetWriter sheet(sheetWrites, context, sink);
            package.stream(part, [&sheet](const char* data, size_t size) { sheet.feed(data, size); });
            result = sheet.finish();
        });
    }
    if (!staged.empty()) {
        staged.make();
        for (size_t i = 0; i < writes.size(); ++i)
            if (!writes[i].empty()) {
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
        try {
            writer::applyRowDeletions(*book, deletions, changes);
        } catch (const book::UnsafeEdit& e) {
            throw book::EditRefused(
                path, QStringLiteral("The workbook %1 was not changed: %2.").arg(quoted(path), e.why()));
        }
    }
    writer::applyPackageChanges(package, changes);
    write(changes);

    stale = true;
    for (auto& w : writes)
        w.clear();
    for (auto& d : deletions)
        d = {};
}

void WorkbookEditor::Impl::write(const writer::PartChanges& changes) {
    try {
        files::FileReplacement file(path, hooks);
        writer::writePackage(book->package(), changes, file.stream());
        // Another program may have saved the workbook while this one was being made.
        if (!unchangedOnDisk())
            replaced();
        file.commit();
    } catch (const files::ReplaceFailed& e) {
        throw book::WriteFailed(path,
                                QStringLiteral("The workbook %1 could not be saved: %2. The file on disk is "
                                               "unchanged.")
                                    .arg(quoted(path), e.reason()));
    }
}

} // namespace xlsx
