// Rows named by edits and deletions are rows of the file as it was read, in both formats and whatever the
// order of the calls: each case is run against an .xls and an Open XML workbook of the same cells, and
// read back by our reader and by python3-xlrd or python3-openpyxl.

#include "formats/OpenEditor.h"
#include "formats/Open.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// The header is row 0, so the data rows are 1 to 6 and the first free row is 7.
constexpr int kDataRows = 6;

// "Sales": Name, Amount, then ("Name1", 1) to ("Name6", 6) in rows 1 to 6.
void writeXls(const QString& path) {
    xls::WorkbookBuilder b;
    const int s = b.addSheet(u"Sales"_s);
    b.setText(s, 0, 0, u"Name"_s);
    b.setText(s, 0, 1, u"Amount"_s);
    // The row number is also the amount, so a row still tells where it was read from after others
    // have moved.
    for (int r = 1; r <= kDataRows; ++r) {
        b.setText(s, r, 0, u"Name%1"_s.arg(r));
        b.setNumber(s, r, 1, r);
    }
    b.save(path);
}

void writeXlsx(const QString& path) {
    const auto run = testsupport::runTool(
        u"/usr/bin/python3"_s, {qEnvironmentVariable("WB_SOURCE_DIR") + u"/provider/tests/write_xlsx.py"_s,
                                path, QString::number(kDataRows)});
    // A failed assertion only leaves this function; the test then stops at its own check of the
    // original's rows.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
}

// The sheet's rows, "name amount" each, as our reader sees them.
QStringList ourRows(const QString& path) {
    const auto wb = formats::open(path);
    const book::Sheet& s = wb->sheet(0);
    QStringList rows;
    for (int r = 0; r < s.rowCount(); ++r) {
        // The header's amount is text, the others numbers. QString::number() writes 40.0 as "40",
        // which is what '%g' gives in theirRows().
        const book::Cell amount = s.cell(r, 1);
        rows << s.cell(r, 0).text() + u' ' +
                    (amount.kind() == book::CellKind::Number ? QString::number(amount.number())
                                                             : amount.text());
    }
    return rows;
}

// The same from python3-xlrd (.xls) or python3-openpyxl (Open XML), a line a row: another reader of the
// files we wrote.
QStringList theirRows(const QString& path) {
    // The ending picks the library, so the case files must keep it; ".xlsx" does not end with
    // ".xls".
    const QString script = path.endsWith(u".xls"_s)
                               ? u"import sys, xlrd\n"
                                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                 "rows = [[c.value for c in s.row(r)] for r in range(s.nrows)]\n"_s
                               : u"import sys, openpyxl\n"
                                 "s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                 "rows = [list(r) for r in s.iter_rows(values_only=True)]\n"_s;
    // xlrd gives numbers as floats, hence '%g'. Each row is padded with None and cut to two
    // values, so short rows print too.
    const QString print = u"def text(v):\n"
                          "    return '' if v is None else ('%g' % v if isinstance(v, float) else str(v))\n"
                          "for r in rows:\n"
                          "    print(' '.join(text(v) for v in (r + [None, None])[:2]))\n"_s;
    const auto run = testsupport::runTool(u"/usr/bin/python3"_s, {u"-c"_s, script + print, path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // This drops the empty piece after the last newline. A row left blank instead of deleted
    // prints as one space, so it is kept and fails the comparison.
    return run.out.split(u'\n', Qt::SkipEmptyParts);
}

struct Case {
    const char* what;
    std::function<void(book::Editor&)> edit;
    QStringList rows; // data rows after the save, "name amount"
};

// The parameter is the file's ending, which selects the writer of the original and names the
// copies.
class EditorRows : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(BothFormats, EditorRows, testing::Values("xls", "xlsx"));

TEST_P(EditorRows, EditsAndDeletionsNameRowsAsReadInAnyOrder) {
    const QStringList untouched = {u"Name1 1"_s, u"Name2 2"_s, u"Name3 3"_s,
                                   u"Name4 4"_s, u"Name5 5"_s, u"Name6 6"_s};
    // Row 4 as read is Name4. Once row 2 is gone Name5 sits in row 4, so an editor that renumbered
    // after the delete would put the 40 there. Both orders of the calls share this result.
    const QStringList withoutName2AndName4At40 = {u"Name1 1"_s, u"Name3 3"_s, u"Name4 40"_s, u"Name5 5"_s,
                                                  u"Name6 6"_s};
    const std::vector<Case> cases = {
        {"an edit, then a delete above it",
         [](book::Editor& e) {
             e.setNumber(0, 4, 1, 40);
             e.deleteRow(0, 2);
         },
         withoutName2AndName4At40},
        {"a delete, then an edit below it",
         [](book::Editor& e) {
             e.deleteRow(0, 2);
             e.setNumber(0, 4, 1, 40);
         },
         withoutName2AndName4At40},
        {"a delete, then an edit above it",
         [](book::Editor& e) {
             e.deleteRow(0, 5);
             e.setText(0, 1, 0, u"First"_s);
         },
         {u"First 1"_s, u"Name2 2"_s, u"Name3 3"_s, u"Name4 4"_s, u"Name6 6"_s}},
        {"rows deleted top down",
         [](book::Editor& e) {
             // With renumbering after each call, 1, 2 and 3 would take Name1, Name3 and Name5; as
             // read they are the first three rows.
             e.deleteRow(0, 1);
             e.deleteRow(0, 2);
             e.deleteRow(0, 3);
         },
         {u"Name4 4"_s, u"Name5 5"_s, u"Name6 6"_s}},
        {"rows deleted in no order, one of them twice",
         [](book::Editor& e) {
             e.deleteRow(0, 3);
             e.deleteRow(0, 6);
             e.deleteRow(0, 1);
             // Deleting row 3 again must take nothing more: three different rows go and three
             // stay.
             e.deleteRow(0, 3);
         },
         {u"Name2 2"_s, u"Name4 4"_s, u"Name5 5"_s}},
        {"an edit of a row deleted after it",
         [](book::Editor& e) {
             // The 99 has to vanish with its row and not land on Name4, which moves up into its
             // place.
             e.setNumber(0, 3, 1, 99);
             e.deleteRow(0, 3);
         },
         {u"Name1 1"_s, u"Name2 2"_s, u"Name4 4"_s, u"Name5 5"_s, u"Name6 6"_s}},
        {"a new row below the last, after deletes above it",
         [](book::Editor& e) {
             e.deleteRow(0, 1);
             e.deleteRow(0, 2);
             // Row 7 is also counted as read. Two deletes above bring the new row to row 5,
             // directly below Name6 with no gap.
             e.setText(0, kDataRows + 1, 0, u"New"_s);
             e.setNumber(0, kDataRows + 1, 1, 7);
         },
         {u"Name3 3"_s, u"Name4 4"_s, u"Name5 5"_s, u"Name6 6"_s, u"New 7"_s}},
    };
    const bool xls = std::string_view(GetParam()) == "xls";
    testsupport::ScratchDir dir;
    const QString original = dir.file(u"original."_s + QString::fromLatin1(GetParam()));
    if (xls)
        writeXls(original);
    else
        writeXlsx(original);
    // Both writers must have produced the same start, or the cases would prove nothing; mid(1)
    // leaves out the header.
    ASSERT_EQ(ourRows(original).mid(1), untouched);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const QString path = dir.file(u"case%1."_s.arg(i) + QString::fromLatin1(GetParam()));
        // Each case edits a fresh copy, so no case sees the changes of another.
        ASSERT_TRUE(QFile::copy(original, path));
        {
            // The inner scope destroys the editor before the file is read back.
            const auto editor = formats::openEditor(path);
            c.edit(*editor);
            editor->save();
        }
        const QStringList expected = QStringList{u"Name Amount"_s} + c.rows;
        // Our reader alone could share a mistake with our writer, so a second, independent one
        // must agree.
        EXPECT_EQ(ourRows(path), expected);
        EXPECT_EQ(theirRows(path), expected);
    }
}

} // namespace
