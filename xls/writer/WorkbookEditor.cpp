/*
 * Opens a BIFF8 workbook into memory, collects cell values as pending edits, and on save builds a
 * new workbook stream from the old one and those edits. A load fills the file's bytes, its
 * identity stamp, the parsed workbook and the scanned globals; storing a cell may add shared
 * strings and XFs to that state, and the rewrite uses it all. Globals go out first and the sheets
 * follow in stream order, each patching its new position into the globals already laid down. A
 * successful write renews the stamp and drops the bytes, after which a reread loads everything
 * again.
 */
#include "xls/writer/WorkbookEditor.h"

#include "book/WorkbookFile.h"
#include "files/FileIdentity.h"
#include "xls/RecordTypes.h"
#include "xls/writer/ByteBuffer.h"
#include "xls/writer/CompoundWriter.h"
#include "xls/writer/FormulaShifter.h"
#include "xls/writer/GlobalsRewriter.h"
#include "xls/writer/RecordViews.h"
#include "xls/writer/SharedStrings.h"
#include "xls/writer/SheetEdits.h"
#include "xls/writer/SheetRewriter.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace xls {
namespace {

QString quoted(const QString& path) {
    return QStringLiteral("\u201C%1\u201D").arg(path);
}

// What identifies the file we read: a replacement or a write by someone else changes it.
using files::identityOf;

QByteArray readWhole(const QString& path) {
    return book::WorkbookFile(path).readAll();
}

// Whether the file still holds exactly `expected`, read in chunks (no second copy of a large file).
bool sameContent(const QString& path, const QByteArray& expected) {
    try {
        files::RegularFile file(path);
        if (file.size() != expected.size())
            return false;
        QByteArray chunk;
        // Advances by what was really read, so a short read does no harm, and an empty chunk
        // counts as a difference, which also keeps the loop from standing still. A file of 2.5 MiB
        // is asked for as 1 MiB, 1 MiB and the remaining half.
        for (qsizetype at = 0; at < expected.size(); at += chunk.size()) {
            if (!file.read(chunk, std::min<qint64>(1 << 20, expected.size() - at)) || chunk.isEmpty() ||
                std::memcmp(chunk.constData(), expected.constData() + at, size_t(chunk.size())) != 0)
                return false;
        }
        return true;
    } catch (const files::Unreadable&) {
        return false; // gone, or no longer a regular file
    }
}

} // namespace

struct WorkbookEditor::Impl final : Format {
    QString path;
    // The file as loaded: unchangedOnDisk compares against it and rewrite hands it to the compound
    // file writer. Empty between a write and the next load.
    QByteArray fileBytes;
    files::FileIdentity stamp;
    std::optional<Workbook> workbook;
    writer::GlobalsLayout globals;
    std::optional<writer::SharedStrings> strings; // read at the first text edit
    // Whole XF records, header included. Entry k gets the XF index globals.xfs.size() + k, so
    // entries must not be reordered or removed while edits refer to them.
    std::vector<std::vector<uint8_t>> newXfs;
    // The answer of findDateXf, kept so that many date edits share one added XF.
    std::optional<uint16_t> dateXf;

    explicit Impl(const QString& file)
        : path(file) {
        load();
    }

    void load() {
        // Taken before the bytes are read: if the file is replaced in between, the stamp is the
        // older one and later comparisons report a change, instead of vouching for bytes it does
        // not belong to.
        const auto before = identityOf(path);
        fileBytes = readWhole(path);
        if (!before)
            throw book::Error(path, QStringLiteral("The file %1 does not exist.").arg(quoted(path)));
        stamp = *before;
        workbook.emplace(Workbook::openMemory(fileBytes, path));
        // Both refusals come before scanGlobals, so the globals are scanned only for an
        // unencrypted BIFF8 stream.
        if (workbook->biffVersion() != 8)
            throw book::ReadOnlyWorkbook(
                path, QStringLiteral("The workbook %1 is read-only here: it is in the Excel 5.0/95 "
                                     "format (BIFF5), and only Excel 97-2003 workbooks can be "
                                     "written. Save it in Excel 97-2003 format to edit it.")
                          .arg(quoted(path)));
        if (workbook->encryption())
            throw book::ReadOnlyWorkbook(
                path, QStringLiteral("The workbook %1 is read-only here: it is encrypted (%2), and "
                                     "encrypted workbooks cannot be written. Remove the password "
                                     "to edit it.")
                          .arg(quoted(path), encryptionSchemeName(*workbook->encryption())));
        globals = writer::scanGlobals(workbook->records());
        // These hold indexes into the tables of the workbook loaded before; kept across a reread
        // they would number strings and XFs against the wrong tables.
        strings.reset();
        newXfs.clear();
        dateXf.reset();
    }

    // The XF rewrite passes on as the default for cells: 15, the usual default cell XF of BIFF8,
    // if it exists and is not a style XF, else the first XF that is not a style. With ten XFs of
    // which 0 to 7 are styles, that is 8. An empty table gives 0.
    uint16_t defaultXf() const {
        const auto& xfs = globals.xfs;
        if (xfs.size() > 15 && !xfs[15].style)
            return 15;
        for (size_t i = 0; i < xfs.size(); ++i)
            if (!xfs[i].style)
                return uint16_t(i);
        return 0;
    }

    // Looks for an XF with format 14 or yyyy-mm-dd and takes the first; any other date XF is only
    // remembered, since a better one may follow. If XF 20 has some other date format and XF 23 has
    // format 14, the answer is 23. Only when neither kind exists is a new XF made.
    uint16_t findDateXf() {
        if (dateXf)
            return *dateXf;
        const auto& xfs = globals.xfs;
        std::optional<uint16_t> anyDate;
        for (size_t i = 0; i < xfs.size() && i < 0xFFFF; ++i) {
            if (xfs[i].style)
                continue;
            const uint16_t id = xfs[i].formatId;
            if (id == 14 ||
                workbook->formatString(uint16_t(i)).compare(u"yyyy-mm-dd", Qt::CaseInsensitive) == 0)
                return *(dateXf = uint16_t(i));
            if (!anyDate && workbook->numberStyle(uint16_t(i)) == book::NumberStyle::Date)
                anyDate = uint16_t(i);
        }
        if (anyDate)
            return *(dateXf = anyDate);
        // No date format in use: a copy of the default cell XF showing format 14 (the short date).
        const RecordStream& stream = workbook->records();
        // With no XFs, record 0 merely gives `base` a value; the next test returns before it is
        // used.
        const Record base = stream.at(xfs.empty() ? 0 : xfs[defaultXf()].offset);
        // Nothing to copy, a record too short for the XF view, or a table already at 4000 entries:
        // the date falls back to the default cell XF, and dateXf stays unset.
        if (xfs.empty() || base.body.size() < writer::records::Xf<uint8_t>::kSize || xfs.size() >= 4000)
            return defaultXf();
        // Copies the record with its header, which is why the view below starts kHeader bytes in.
        // The edits to the format touch this copy, not the loaded stream.
        std::vector<uint8_t> xf(stream.bytes().constData() + base.offset,
                                stream.bytes().constData() + base.end());
        const writer::records::Xf view(xf.data() + writer::records::kHeader);
        view.setFormat(14);
        view.markOwnNumberFormat();
        newXfs.push_back(std::move(xf));
        // The index just past the existing XFs: with 62 of them and one added, 62 + 1 - 1 = 62.
        return *(dateXf = uint16_t(xfs.size() + newXfs.size() - 1));
    }

    const Workbook& asRead() const override { return *workbook; }
    void reread() override;
    void checkPlace(const book::SheetInfo& sheet, int row, int col) const override;
    void putCell(writer::SheetEdits& edits, int row, int col, const book::CellValue& value) override;
    bool unchangedOnDisk() const override;
    void write(const std::vector<writer::SheetEdits>& sheets, const files::SaveHooks& hooks) override;

    // Writes the workbook with every edit over the file. Throws UnsafeEdit and what saving throws.
    void rewrite(const RecordStream& stream, const std::vector<writer::SheetEdits>& edits,
                 const files::SaveHooks& hooks);
};

// Impl loads the file while it is being constructed, so a missing, BIFF5 or encrypted workbook
// throws out of this constructor.
WorkbookEditor::WorkbookEditor(const QString& path)
    : EditorCore(path, Unchanged::Rewritten, std::make_unique<Impl>(path)) {}

// Goes on only if the file still has the identity that write recorded; otherwise later edits would
// be built on content this editor did not save.
void WorkbookEditor::Impl::reread() {
    const auto now = identityOf(path);
    if (!now || !(*now == stamp))
        throw book::WorkbookReplaced(
            path, QStringLiteral("The workbook %1 was changed or replaced by another program "
                                 "after it was saved here; open it again to edit it.")
                      .arg(quoted(path)));
    load();
}

void WorkbookEditor::Impl::checkPlace(const book::SheetInfo& sheet, int row, int col) const {
    // BIFF8 limits, 0-based: rows to 65535, columns to 255. The message adds 1 to both, so row
    // index 65536 is reported as row 65537.
    if (row < 0 || row > 0xFFFF || col < 0 || col > 0xFF)
        throw book::Error(
            path, QStringLiteral("Row %1, column %2 is outside sheet \u201C%3\u201D of %4: an Excel "
                                 "97-2003 sheet has 65,536 rows and 256 columns.")
                      .arg(row + 1)
                      .arg(col + 1)
                      .arg(sheet.name, quoted(path)));
}

// Records the value as the edit of one cell; a second edit of the same cell replaces the first.
// The last field names an XF and is left empty except for dates, which need a date format to show
// as dates.
void WorkbookEditor::Impl::putCell(writer::SheetEdits& edits, int row, int col, const book::CellValue& value) {
    using Kind = book::CellValue::Kind;
    using Edit = writer::CellEdit::Kind;
    writer::CellEdit edit;
    switch (value.kind) {
    case Kind::Number:
        edit = {Edit::Number, value.number, 0, std::nullopt};
        break;
    case Kind::Date:
        // A date is stored as a plain number; only the XF makes it a date.
        edit = {Edit::Number, value.number, 0, findDateXf()};
        break;
    case Kind::Text:
        // Parsed once per load, at the first text. Until then `strings` is empty and rewrite
        // passes a null table to the globals. A workbook without an SST starts from an empty one.
        if (!strings)
            strings = globals.sst ? writer::SharedStrings::parse(workbook->records(), *globals.sst)
                                  : writer::SharedStrings();
        edit = {Edit::Text, 0, strings->indexOf(value.text), std::nullopt};
        // Runs for each text edit, even when the text already had an index: an SST record counts
        // references separately from distinct strings.
        strings->addReference();
        break;
    case Kind::Boolean:
        edit = {Edit::Boolean, value.number, 0, std::nullopt};
        break;
    case Kind::Clear:
        edit = {Edit::Clear, 0, 0, std::nullopt};
        break;
    }
    edits.cells[{row, col}] = edit;
}

// The identity is compared first, so a file known to be replaced is not read through. Useful
// between a load and a write: write clears fileBytes, and until reread fills them a non-empty file
// counts as changed.
bool WorkbookEditor::Impl::unchangedOnDisk() const {
    const auto now = identityOf(path);
    return now && *now == stamp && sameContent(path, fileBytes);
}

void WorkbookEditor::Impl::write(const std::vector<writer::SheetEdits>& sheets, const files::SaveHooks& hooks) {
    rewrite(workbook->records(), sheets, hooks);
    // Replacing the file gives it a new identity, which reread will expect to find.
    if (const auto saved = identityOf(path))
        stamp = *saved;
    // Cleared only after rewrite returns, because rewrite still hands these bytes to the compound
    // file writer. If it throws, stamp and bytes stay as loaded.
    fileBytes.clear();
}

void WorkbookEditor::Impl::rewrite(const RecordStream& stream, const std::vector<writer::SheetEdits>& edits,
                                   const files::SaveHooks& hooks) {
    const QString file = quoted(path);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(stream.bytes().constData());
    // The deletions of every sheet renumber the workbook's references in one pass.
    std::vector<book::RowMap> deleted;
    std::vector<QString> sheetNames;
    // `edits` runs parallel to the workbook's sheet list and needs an entry for every sheet,
    // including those without edits.
    for (int i = 0; i < workbook->sheetCount(); ++i) {
        deleted.emplace_back(edits[size_t(i)].deletedRows, book::kBiff8Grid.rows);
        sheetNames.push_back(workbook->sheetInfo(i).name);
    }
    const writer::FormulaShifter shift(book::RowMaps(std::move(sheetNames), std::move(deleted)),
                                       globals.externSheets);
    std::vector<QString> names;
    for (const book::DefinedName& n : workbook->names())
        names.push_back(n.name);

    writer::StreamPieces pieces;
    writer::GlobalsChanges changes;
    changes.strings = strings ? &*strings : nullptr;
    changes.newXfs = newXfs;
    // Has to precede rewriteGlobals, which takes the renumbered names as part of `changes`.
    changes.replaced = writer::renumberNames(stream, globals, shift, names);
    // Indexed by sheet: where each BoundSheet record lies in the new globals, so that its stream
    // position can be filled in once known.
    const std::vector<uint8_t*> positions = writer::rewriteGlobals(stream, globals, changes, pieces);

    // Sheets in stream order; bytes between them are kept.
    std::vector<int> order(size_t(workbook->sheetCount()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // The sheet list need not follow the stream, while the copying below only moves forward.
    // Sheets at offsets 9000 and 5000 are handled in the order 1, 0.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return workbook->sheetInfo(a).streamOffset < workbook->sheetInfo(b).streamOffset;
    });
    // How far the old stream has been dealt with: what lies before this offset has been referenced
    // or rewritten.
    uint32_t copied = globals.end;
    const uint16_t xf = defaultXf();
    for (int index : order) {
        const book::SheetInfo& info = workbook->sheetInfo(index);
        // Also guards the unsigned subtraction below, which would wrap: with `copied` at 5000 and
        // a sheet at 4200 the gap would come out as almost 4 GB.
        if (info.streamOffset < copied)
            throw book::Corrupt(
                path, QStringLiteral("The workbook %1 cannot be saved: the sheet \u201C%2\u201D overlaps "
                                     "the workbook globals or another sheet.")
                          .arg(file, info.name));
        pieces.reference(data + copied, info.streamOffset - copied);
        // After the gap and before the sheet, the size of `pieces` is exactly where the sheet will
        // start. The narrowing to 32 bits holds because a stream over 2 GB is refused before
        // anything is written.
        if (positions.size() > size_t(index) && positions[size_t(index)])
            writer::records::BoundSheet(positions[size_t(index)]).setStreamPos(uint32_t(pieces.size()));
        const writer::SheetSource source{&stream,
                                         info.streamOffset,
                                         writer::substreamEnd(stream, info.streamOffset),
                                         info.name,
                                         index,
                                         info.type == book::SheetType::Worksheet ||
                                             info.type == book::SheetType::Macro};
        const writer::SheetEdits& held = edits[size_t(index)];
        const book::RowMap& rows = shift.rows(index);
        // Edits are held by the rows as read; where rows are deleted they first go through the
        // sheet's row map. `moved` is a named local because rewriteSheet gets its address.
        const writer::SheetEdits moved = rows.active() ? held.written(rows) : writer::SheetEdits{};
        writer::rewriteSheet(source, rows.active() ? &moved : &held, xf, shift, pieces);
        copied = source.end;
    }
    pieces.reference(data + copied, stream.size() - copied);
    // Checked before the replacement starts, so a refusal leaves the file as it was.
    if (pieces.size() > 0x7FFFFFFF)
        throw book::WriteFailed(
            path, QStringLiteral("The workbook %1 cannot be saved: it would be larger than 2 GB.").arg(file));

    writer::replaceFileAtomically(
        path,
        [&](FILE* out) { writer::writeCompoundFile(out, path, workbook->streamName(), pieces, &fileBytes); },
        hooks);
}

} // namespace xls
