// Every BIFF8 workbook of the shared corpus survives an edit and its undo: after set, save, set back, save,
// the sheets, names and typed cells read back as they were.

#include "testsupport/TestPaths.h"
#include "xls/writer/WorkbookEditor.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>

namespace {

using book::Cell;
using book::CellKind;
using xls::Workbook;

// Compares the bits, so 0.0 and -0.0 count as different although == calls them equal. Two NaNs
// match whatever their payload, since only the fact of being no number matters here.
bool sameNumber(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Compares what a reader of the workbook sees; returns the first difference, or nothing.
std::optional<QString> difference(const Workbook& a, const Workbook& b) {
    // Later loops index both workbooks by the same i, so equal counts have to be established
    // first; the same holds for the names below.
    if (a.sheetCount() != b.sheetCount())
        return QStringLiteral("sheet count %1 vs %2").arg(a.sheetCount()).arg(b.sheetCount());
    for (int i = 0; i < a.sheetCount(); ++i) {
        const auto &x = a.sheetInfo(i), &y = b.sheetInfo(i);
        if (x.name != y.name || x.visibility != y.visibility || x.type != y.type)
            return QStringLiteral("sheet %1 differs in name, visibility or type").arg(i);
    }
    if (a.names().size() != b.names().size())
        return QStringLiteral("name count differs");
    for (size_t i = 0; i < a.names().size(); ++i) {
        const auto &x = a.names()[i], &y = b.names()[i];
        if (x.name != y.name || x.localSheet != y.localSheet || x.area != y.area ||
            x.formulaText != y.formulaText)
            return QStringLiteral("name %1 differs").arg(x.name);
    }
    for (int i = 0; i < a.sheetCount(); ++i) {
        std::optional<QString> failure;
        const book::Sheet* sa = nullptr;
        try {
            sa = &a.sheet(i);
        } catch (const book::Error&) {
            continue; // a damaged sheet in the original: nothing to compare
        }
        // Read outside the try: a sheet that opens in a but not in b raises an exception to the
        // caller instead of being passed over as damaged.
        const book::Sheet& sb = b.sheet(i);
        if (sa->cellCount() != sb.cellCount())
            return QStringLiteral("sheet %1: %2 cells vs %3").arg(i).arg(sa->cellCount()).arg(sb.cellCount());
        // The second iterator has no end check of its own. It stays in range because the cell
        // counts were found equal above, and pairing cells this way needs both sheets to yield
        // them in the same order.
        auto ib = sb.cells().begin();
        for (const Cell c : sa->cells()) {
            const Cell d = *ib;
            ++ib;
            // Formats are compared as strings looked up in each cell's own workbook, so XF indexes
            // may differ between the two files as long as they lead to the same format.
            const bool same = c.row() == d.row() && c.col() == d.col() && c.kind() == d.kind() &&
                              sameNumber(c.number(), d.number()) && c.text() == d.text() &&
                              c.boolean() == d.boolean() && c.errorCode() == d.errorCode() &&
                              c.isFormula() == d.isFormula() &&
                              a.formatString(c.xfIndex()) == b.formatString(d.xfIndex());
            if (!same)
                return QStringLiteral("sheet %1 cell (%2,%3) differs").arg(i).arg(c.row()).arg(c.col());
        }
    }
    return std::nullopt;
}

// A plain value cell to edit and put back, or a free cell below the data.
struct Target {
    // For a free cell, original stays a default Cell, and putBack relies on that kind falling into
    // its default branch, which clears the cell.
    int sheet = -1, row = 0, col = 0;
    Cell original;
};

// Takes the first suitable cell of the first worksheet that can be read. Formulas and cells of
// other kinds are passed over because putBack can restore only a number, a text or a boolean.
// Without such a cell it falls back to a free one; nullopt means no worksheet offered either.
std::optional<Target> pickTarget(const Workbook& wb) {
    for (int i = 0; i < wb.sheetCount(); ++i) {
        if (wb.sheetInfo(i).type != book::SheetType::Worksheet)
            continue;
        try {
            const book::Sheet& s = wb.sheet(i);
            for (const Cell c : s.cells())
                if (!c.isFormula() && (c.kind() == CellKind::Number || c.kind() == CellKind::Text ||
                                       c.kind() == CellKind::Boolean))
                    return Target{i, c.row(), c.col(), c};
            // The limit keeps the new row within 65535, the last row index of BIFF8. With a
            // rowCount of 41 the data ends at row 40 and the target is row 42.
            if (s.rowCount() < 65535)
                return Target{i, s.rowCount() + 1, 0, Cell()};
        } catch (const book::Error&) {
        }
    }
    return std::nullopt;
}

// Writes through the setter that matches the kind pickTarget saved, so a text cell goes back as
// text and not as the number put over it.
void putBack(xls::WorkbookEditor& editor, const Target& t) {
    switch (t.original.kind()) {
    case CellKind::Number:
        editor.setNumber(t.sheet, t.row, t.col, t.original.number());
        break;
    case CellKind::Text:
        editor.setText(t.sheet, t.row, t.col, t.original.text());
        break;
    case CellKind::Boolean:
        editor.setBoolean(t.sheet, t.row, t.col, t.original.boolean());
        break;
    default:
        editor.clearCell(t.sheet, t.row, t.col);
    }
}

// The corpus files are only read: each is opened as the reference, and the edits go to a copy in
// the scratch directory. Problems are gathered in a list, so one bad workbook does not keep the
// rest from being tried.
TEST(CorpusRoundTrip, EditAndUndoKeepsEveryBiff8Workbook) {
    const QString corpus = testsupport::corpusDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no corpus beside the tree";
    testsupport::ScratchDir scratch;
    int writable = 0, roundTripped = 0;
    QStringList failures;
    for (const QString& name : QDir(corpus).entryList({QStringLiteral("*.xls")}, QDir::Files, QDir::Name)) {
        std::optional<Workbook> original;
        try {
            original.emplace(Workbook::open(QDir(corpus).filePath(name)));
        } catch (const book::Error&) {
            continue; // meant to fail, or not readable: not ours to write
        }
        if (original->biffVersion() != 8 || original->encryption())
            continue;
        const auto target = pickTarget(*original);
        if (!target)
            continue;
        ++writable;
        const QString copy = scratch.file(name);
        // QFile::copy refuses to overwrite, and it carries the permissions over, so a leftover
        // file has to go first and a read-only source needs its copy made writable afterwards.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(QDir(corpus).filePath(name), copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        try {
            xls::WorkbookEditor editor(copy);
            // A number over the cell, and a new shared string in a free cell (the SST is written anew).
            const int freeRow = std::min(original->sheet(target->sheet).rowCount() + 2, 65535);
            // 9014 characters, more than the 8224 bytes one BIFF8 record body can hold even at one
            // byte each, so the string has to run on into a CONTINUE record. The CJK character
            // does not fit in one byte.
            const QString text = QStringLiteral("round trip \u00E9\u4E2D ") + QString(9000, QLatin1Char('z'));
            editor.setNumber(target->sheet, target->row, target->col, 31337.5);
            editor.setText(target->sheet, freeRow, 200, text);
            editor.save();
            const Workbook edited = Workbook::open(copy);
            if (edited.sheet(target->sheet).cell(target->row, target->col).number() != 31337.5 ||
                edited.sheet(target->sheet).cell(freeRow, 200).text() != text) {
                failures << name + QStringLiteral(": the edit did not read back");
                continue;
            }
            // The same editor goes on after its first save, so this also covers a second save over
            // its own output. Clearing the text cell must leave nothing that counts as a cell,
            // because difference compares cellCount with the original.
            putBack(editor, *target);
            editor.clearCell(target->sheet, freeRow, 200);
            editor.save();
            if (const auto diff = difference(*original, Workbook::open(copy))) {
                failures << name + QStringLiteral(": ") + *diff;
                continue;
            }
            ++roundTripped;
        } catch (const std::exception& e) {
            failures << name + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
    std::cout << "corpus round trip: " << roundTripped << " of " << writable << " writable BIFF8 workbooks\n";
    for (const QString& f : failures)
        ADD_FAILURE() << f.toStdString();
    // Guards against an empty success: a corpus whose files were nearly all skipped would
    // otherwise pass.
    EXPECT_GT(writable, 20);
}

// Whether `b` holds the cells of `a` with row `deleted` gone and the rows below it one higher; cached
// values stay as they were.
std::optional<QString> rowDeletionDifference(const book::Sheet& a, const book::Sheet& b, int deleted) {
    std::vector<Cell> expected;
    for (const Cell c : a.cells())
        if (c.row() != deleted)
            expected.push_back(c);
    if (expected.size() != b.cellCount())
        return QStringLiteral("%1 cells, expected %2").arg(b.cellCount()).arg(expected.size());
    auto ib = b.cells().begin();
    for (const Cell& c : expected) {
        const Cell d = *ib;
        ++ib;
        // With row 5 deleted, row 4 stays 4 and row 7 is expected at 6. Row 5 itself is already
        // gone from expected.
        const int row = c.row() > deleted ? c.row() - 1 : c.row();
        if (d.row() != row || d.col() != c.col() || d.kind() != c.kind() ||
            !sameNumber(c.number(), d.number()) || c.text() != d.text() || c.isFormula() != d.isFormula())
            return QStringLiteral("cell (%1,%2) became (%3,%4) or changed")
                .arg(c.row())
                .arg(c.col())
                .arg(d.row())
                .arg(d.col());
    }
    return std::nullopt;
}

// Every BIFF8 workbook of the corpus takes a row deletion (every cell table is rebuilt with its formulas
// renumbered), or refuses it with a reason; our reader then finds each cell where it belongs.
TEST(CorpusRoundTrip, DeletingARowKeepsEveryOtherCell) {
    const QString corpus = testsupport::corpusDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no corpus beside the tree";
    testsupport::ScratchDir scratch;
    int deleted = 0, refused = 0;
    QStringList failures;
    for (const QString& name : QDir(corpus).entryList({QStringLiteral("*.xls")}, QDir::Files, QDir::Name)) {
        std::optional<Workbook> original;
        try {
            original.emplace(Workbook::open(QDir(corpus).filePath(name)));
        } catch (const book::Error&) {
            continue;
        }
        if (original->biffVersion() != 8 || original->encryption())
            continue;
        int sheet = -1;
        for (int i = 0; i < original->sheetCount() && sheet < 0; ++i) {
            try {
                if (original->sheetInfo(i).type == book::SheetType::Worksheet &&
                    original->sheet(i).rowCount() >= 2)
                    sheet = i;
            } catch (const book::Error&) {
            }
        }
        if (sheet < 0)
            continue;
        // Falls inside the data: a rowCount of 41 gives row 20, and the minimum of 2 gives row 1,
        // so row 0 is never the one deleted.
        const int row = original->sheet(sheet).rowCount() / 2;
        const QString copy = scratch.file(name);
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(QDir(corpus).filePath(name), copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        try {
            xls::WorkbookEditor editor(copy);
            editor.deleteRow(sheet, row);
            editor.save();
            const Workbook edited = Workbook::open(copy);
            for (int i = 0; i < original->sheetCount(); ++i) {
                const book::Sheet* before = nullptr;
                try {
                    before = &original->sheet(i);
                } catch (const book::Error&) {
                    continue;
                }
                // 65536 lies beyond the last row index, 65535, so for the other sheets nothing is
                // dropped or shifted and the helper expects their cells at their old places.
                if (const auto diff =
                        rowDeletionDifference(*before, edited.sheet(i), i == sheet ? row : 65536))
                    failures << QStringLiteral("%1, sheet %2: %3").arg(name, QString::number(i), *diff);
            }
            ++deleted;
        } catch (const book::EditRefused& e) {
            // Listed before std::exception, so a refusal is counted on its own and not recorded as
            // a failure.
            std::cout << "refused: " << e.what() << "\n";
            ++refused;
        } catch (const std::exception& e) {
            failures << name + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
    std::cout << "corpus row deletion: " << deleted << " deleted, " << refused << " refused\n";
    for (const QString& f : failures)
        ADD_FAILURE() << f.toStdString();
    // Refusals are allowed, yet more than 20 workbooks must really lose their row, so an editor
    // that refuses everything fails here.
    EXPECT_GT(deleted, 20);
}

} // namespace

namespace {

TEST(CorpusRoundTrip, Biff5AndEncryptedWorkbooksAreReadOnly) {
    const QString corpus = testsupport::corpusDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no corpus beside the tree";
    int refused = 0;
    for (const QString& name : QDir(corpus).entryList({QStringLiteral("*.xls")}, QDir::Files, QDir::Name)) {
        const QString path = QDir(corpus).filePath(name);
        std::optional<Workbook> wb;
        try {
            wb.emplace(Workbook::open(path));
        } catch (const book::Error&) {
            continue;
        }
        if (wb->biffVersion() == 8 && !wb->encryption())
            continue;
        try {
            // The refusal has to come from the constructor, before an edit or a save. Nothing is
            // saved, so the corpus file is opened in place without a scratch copy.
            xls::WorkbookEditor editor(path);
            ADD_FAILURE() << name.toStdString() << " was opened for writing";
        } catch (const book::ReadOnlyWorkbook& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("read-only"))) << e.what();
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}

} // namespace
