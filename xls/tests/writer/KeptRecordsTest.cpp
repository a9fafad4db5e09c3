// An edit changes exactly the cells it names: records placed among the cells survive it, a cleared cell
// keeps its format, and rows deleted from a range move nothing that lies outside that range. Written files
// are read back by our reader and by python3-xlrd.

#include "testsupport/TestPaths.h"
#include "xls/tests/BiffFixture.h"
#include "xls/tests/writer/XlrdView.h"
#include "xls/writer/WorkbookBuilder.h"
#include "xls/writer/WorkbookEditor.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

using xls::WorkbookBuilder;
using xls::WorkbookEditor;
using xls::test::Bytes;
using xls::test::SheetSpot;

// Wraps a body in a record of the given type. The helpers below write only the fields of the body,
// in file order, as 16-bit values unless noted by the call.
QByteArray record(uint16_t type, const Bytes& body) {
    return xls::test::recordBytes(type, body.data());
}

QByteArray hyperlink(int r1, int r2, int c1, int c2,
                     const QString& url = QStringLiteral("https://example.org/")) {
    return xls::test::hyperlinkRecord(r1, r2, c1, c2, url);
}
QByteArray mergedArea(int r1, int r2, int c1, int c2) {
    return record(0x00E5, Bytes().u16(1).u16(r1).u16(r2).u16(c1).u16(c2));
}
QByteArray note(int row, int col) {
    return record(0x001C, Bytes().u16(row).u16(col).u16(0).u16(1).u16(1).u8(0).latin1("a").u8(0));
}
QByteArray conditionalFormat(int r1, int r2, int c1, int c2) {
    return record(
               0x01B0,
               Bytes().u16(1).u16(0).u16(r1).u16(r2).u16(c1).u16(c2).u16(1).u16(r1).u16(r2).u16(c1).u16(c2)) +
           record(0x01B1, Bytes().u8(1).u8(3).u16(0).u16(0).u32(0).u16(0));
}
// A DV record over one cell, without the DVAL that heads the sheet's validations.
QByteArray validationOnly(int row, int col) {
    Bytes dv;
    dv.u32(0);
    for (int i = 0; i < 4; ++i)
        dv.u16(1).u8(0).u8(0); // prompt and error titles and texts: one NUL each
    for (int i = 0; i < 2; ++i)
        dv.u16(0).u16(0); // no formulas
    dv.u16(1).u16(row).u16(row).u16(col).u16(col);
    return record(0x01BE, dv);
}
QByteArray validation(int row, int col) {
    return record(0x01B2, Bytes().u16(0).u32(0).u32(0).u32(0xFFFFFFFF).u32(1)) + validationOnly(row, col);
}
QByteArray tallRow(int row) {
    return record(0x0208, Bytes().u16(row).u16(0).u16(0).u16(600).u16(0).u16(0).u16(0x0140).u16(0x000F));
}
// MSODRAWING: one shape container whose client anchor spans rows top..bottom, columns C..E.
QByteArray shape(int top, int bottom) {
    Bytes anchor;
    anchor.u16(0).u16(2).u16(0).u16(top).u16(0).u16(4).u16(0).u16(bottom).u16(0);
    return record(0x00EC,
                  Bytes().u16(0x000F).u16(0xF004).u32(8 + 18).u16(0).u16(0xF010).u32(18).raw(anchor.data()));
}
QByteArray pageBreakAbove(int row) {
    return record(0x001B, Bytes().u16(1).u16(row).u16(0).u16(255));
}

struct Splice {
    // For AfterCell the spot also carries the row and column of the cell; the other places need no
    // position.
    SheetSpot spot;
    // May hold several records in a row, as validation() and conditionalFormat() return; they go
    // in as one piece.
    QByteArray records;
};

// Sheet "Data": a table A1:B4 (header "Item", "Note", then rows 1 to 3), with `extra` done to the builder
// and `splices` put into the written stream.
QString tableBook(const testsupport::ScratchDir& dir, const std::function<void(WorkbookBuilder&, int)>& extra,
                  const std::vector<Splice>& splices) {
    WorkbookBuilder b;
    const int s = b.addSheet(QStringLiteral("Data"));
    b.setText(s, 0, 0, QStringLiteral("Item"));
    b.setText(s, 0, 1, QStringLiteral("Note"));
    // The number and the text both carry the row they started in, so the content tells which row
    // has moved: with row 1 deleted, B2 reads "n2".
    for (int r = 1; r <= 3; ++r) {
        b.setNumber(s, r, 0, r);
        b.setText(s, r, 1, QStringLiteral("n%1").arg(r));
    }
    // Cases without extra cells pass an empty function, and calling that would throw.
    if (extra)
        extra(b, s);
    // The name is fixed, so each book needs a scratch directory of its own.
    const QString path = dir.file(QStringLiteral("book.xls"));
    b.save(path);
    if (splices.empty())
        return path;
    // The builder writes a complete file first; its workbook stream is then taken out of the
    // container, so that records can be put in at the byte level.
    QByteArray stream = xls::Workbook::open(path).records().bytes();
    for (const Splice& splice : splices) {
        // Each splice works on the result of the one before, and an empty result means that the
        // spot was not found.
        stream = xls::test::spliceIntoSheet(stream, splice.spot, splice.records);
        EXPECT_FALSE(stream.isEmpty()) << "no place for the records";
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The changed stream needs a new container around it, as its length is no longer that of the
    // saved file.
    f.write(xls::test::compoundFile(stream));
    return path;
}

// The whole file, so that a test can show that a refused save changed not a single byte.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A value, not an array: in braces a lone QJsonArray is copied by some compilers instead of listed.
QJsonValue row(std::initializer_list<QJsonValue> values) {
    return QJsonArray(values);
}

// A hyperlink record placed right after the cell B2 is no part of that cell: it stays, on its own cell,
// whatever happens to B2 or to the rows around it.
TEST(EditsKeepRecords, ARecordAmongTheCellsSurvivesEditsAndMovesWithItsRow) {
    // An address of its own, so the links compared below can only be the one spliced in here.
    const QString url = QStringLiteral("https://example.org/b2");
    const struct {
        const char* what;
        std::function<void(WorkbookEditor&)> edit;
        // The links expected after the edit, each as first row, last row, first column, last
        // column and address. Deleting row 0 turns rows 1, 1 into 0, 0; an empty list means that
        // the link went with its row.
        QJsonArray links;
    } cases[] = {
        {"a number over B2", [](WorkbookEditor& e) { e.setNumber(0, 1, 1, 5); }, {row({1, 1, 1, 1, url})}},
        {"a text over B2",
         [](WorkbookEditor& e) { e.setText(0, 1, 1, QStringLiteral("new")); },
         {row({1, 1, 1, 1, url})}},
        {"B2 cleared", [](WorkbookEditor& e) { e.clearCell(0, 1, 1); }, {row({1, 1, 1, 1, url})}},
        {"the row above deleted", [](WorkbookEditor& e) { e.deleteRow(0, 0); }, {row({0, 0, 1, 1, url})}},
        {"a row below deleted", [](WorkbookEditor& e) { e.deleteRow(0, 3); }, {row({1, 1, 1, 1, url})}},
        {"its own row deleted", [](WorkbookEditor& e) { e.deleteRow(0, 1); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        const QString path = tableBook(dir, {}, {{{SheetSpot::AfterCell, 1, 1}, hyperlink(1, 1, 1, 1, url)}});
        // Checked before the edit: if xlrd never saw the link, the case that expects none
        // afterwards would pass without showing anything.
        ASSERT_EQ(
            xls::test::firstSheet(xls::test::xlrdView(path)).value(QStringLiteral("links")).toArray().size(),
            1);
        {
            // The block ends the editor's life before the file is read again.
            WorkbookEditor editor(path);
            c.edit(editor);
            editor.save();
        }
        const xls::Workbook wb = xls::Workbook::open(path);
        // The table has 8 cells, two headers and three rows of two. Deleting a row leaves 6, the
        // lowest count among these edits.
        EXPECT_GE(wb.sheet(0).cellCount(), 6u) << "the sheet reads";
        EXPECT_EQ(xls::test::firstSheet(xls::test::xlrdView(path)).value(QStringLiteral("links")).toArray(),
                  c.links);
    }
}

// A cleared cell is a blank that keeps the cell's format, whatever record held it; where no cell was,
// nothing is written.
TEST(EditsKeepRecords, AClearedCellKeepsItsFormat) {
    const QString format = QStringLiteral("#,##0.00");
    const struct {
        const char* what;
        // These places match the cells the builder function below adds in column C and in C5:E5;
        // G7 is the one where nothing stands.
        int row, col;
        bool blank; // a formatted blank is left
    } cases[] = {
        {"a number", 1, 2, true},
        {"a text", 2, 2, true},
        {"a Boolean", 3, 2, true},
        {"one blank of a run of blanks", 4, 3, true},
        {"a place without a cell", 6, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        // Filled by the builder function while tableBook runs, since the index is known only once
        // the format has been added; the checks below read it.
        uint16_t xf = 0;
        const QString path = tableBook(dir,
                                       [&](WorkbookBuilder& b, int s) {
                                           xf = b.addNumberFormat(format);
                                           b.setNumber(s, 1, 2, 1234.5, xf);
                                           b.setText(s, 2, 2, QStringLiteral("text"), xf);
                                           b.setBoolean(s, 3, 2, true, xf);
                                           // Three blanks side by side in C5:E5. The case clears
                                           // the middle one, D5, so there is a neighbour on both
                                           // sides that could be lost.
                                           for (int col = 2; col <= 4; ++col)
                                               b.setBlank(s, 4, col, xf);
                                       },
                                       {});
        const QJsonArray blanksBefore =
            xls::test::firstSheet(xls::test::xlrdView(path)).value(QStringLiteral("blanks")).toArray();
        {
            WorkbookEditor editor(path);
            editor.clearCell(0, c.row, c.col);
            editor.save();
        }
        const xls::Workbook wb = xls::Workbook::open(path);
        EXPECT_TRUE(wb.sheet(0).cell(c.row, c.col).isEmpty());
        // A blank with a format and a place without a cell both read as empty; the format index
        // tells them apart, and 0 stands for no cell here.
        EXPECT_EQ(wb.sheet(0).xfAt(c.row, c.col), c.blank ? xf : 0);
        const QJsonArray blanks =
            xls::test::firstSheet(xls::test::xlrdView(path)).value(QStringLiteral("blanks")).toArray();
        // Works both ways: the blank must be listed with its format where a cell was, and must not
        // be listed where there was none.
        EXPECT_EQ(blanks.contains(row({c.row, c.col, format})), c.blank)
            << QJsonDocument(blanks).toJson().toStdString();
        // Clearing must not cost other blanks. For D5 the count is 3 before, and would fall below
        // that if the run lost a cell.
        EXPECT_GE(blanks.size(), blanksBefore.size());
    }
}

// Records before the cell table name rows too: a page break below a deleted row moves up with its row.
TEST(EditsKeepRecords, APageBreakMovesWithItsRow) {
    testsupport::ScratchDir dir;
    // Placed right after the start of the sheet and so ahead of its cells, with the break above
    // row index 9.
    const QString path = tableBook(dir, {}, {{{SheetSpot::AfterBof}, pageBreakAbove(9)}});
    ASSERT_EQ(xls::test::firstSheet(xls::test::xlrdView(path)).value(QStringLiteral("breaks")).toArray(),
              QJsonArray{9});
    {
        WorkbookEditor editor(path);
        // One row above the break goes, so its index has to fall from 9 to 8.
        editor.deleteRow(0, 1);
        editor.save();
    }
    EXPECT_EQ(xls::test::firstSheet(xls::test::xlrdView(path)).value(QStringLiteral("breaks")).toArray(),
              QJsonArray{8});
}

// A validation whose only cell is deleted goes, and the DVAL before it counts one fewer; a DVAL too short
// to hold that count is left as it is (never read or written past its end).
TEST(EditsKeepRecords, AValidationGoesWithItsRowWhateverItsDValHolds) {
    const struct {
        const char* what;
        QByteArray dval;
        QByteArray expected; // the DVAL written
    } cases[] = {
        {"a DVAL of one validation", validation(2, 0).left(4 + 18),
         record(0x01B2, Bytes().u16(0).u32(0).u32(0).u32(0xFFFFFFFF).u32(0))},
        {"a DVAL cut short", record(0x01B2, Bytes().u16(0)), record(0x01B2, Bytes().u16(0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        const QString path = tableBook(dir, {}, {{{SheetSpot::BeforeEof}, c.dval + validationOnly(2, 0)}});
        {
            WorkbookEditor editor(path);
            editor.deleteRow(0, 2);
            editor.save();
        }
        const QByteArray stream = xls::Workbook::open(path).records().bytes();
        EXPECT_TRUE(stream.contains(c.expected));
        EXPECT_FALSE(stream.contains(validationOnly(2, 0)));
        EXPECT_EQ(xls::Workbook::open(path).sheet(0).cell(2, 1).text(), QStringLiteral("n3"));
    }
}

// Deleting rows of the table A1:B4 moves every row below it: refused, with the file left as it was, when
// anything outside the table would move or go.
TEST(RangeDeletes, RefusedWhenAnythingOutsideTheRangeWouldMove) {
    const book::Area table{0, 0, 0, 3, 1};
    const struct {
        const char* what;
        std::function<void(WorkbookBuilder&, int)> extra;
        std::vector<Splice> splices;
        QStringList mentions;
    } cases[] = {
        {"a merged area below",
         {},
         {{{SheetSpot::BeforeEof}, mergedArea(5, 5, 0, 1)}},
         {QStringLiteral("merged area A6:B6")}},
        {"a formatted blank beside",
         [](WorkbookBuilder& b, int s) { b.setBlank(s, 2, 2, WorkbookBuilder::kCurrencyXf); },
         {},
         {QStringLiteral("formatted blank C3")}},
        {"a formatted blank beside the deleted row",
         [](WorkbookBuilder& b, int s) { b.setBlank(s, 1, 5, WorkbookBuilder::kCurrencyXf); },
         {},
         {QStringLiteral("formatted blank F2")}},
        {"a note beside", {}, {{{SheetSpot::BeforeEof}, note(3, 2)}}, {QStringLiteral("note of C4")}},
        {"a hyperlink below",
         {},
         {{{SheetSpot::BeforeEof}, hyperlink(6, 6, 0, 0)}},
         {QStringLiteral("hyperlink of A7")}},
        {"a hyperlink among the cells, beside",
         {},
         {{{SheetSpot::AfterCell, 2, 1}, hyperlink(2, 2, 2, 2)}},
         {QStringLiteral("hyperlink of C3")}},
        {"a conditional format beside",
         {},
         {{{SheetSpot::BeforeEof}, conditionalFormat(0, 9, 2, 2)}},
         {QStringLiteral("conditional format of C1:C10")}},
        {"a validation below",
         {},
         {{{SheetSpot::BeforeEof}, validation(7, 0)}},
         {QStringLiteral("validation of A8")}},
        {"a tall row below",
         {},
         {{{SheetSpot::AfterCell, 3, 1}, tallRow(8)}},
         {QStringLiteral("format of row 9")}},
        {"a chart below", {}, {{{SheetSpot::BeforeEof}, shape(6, 12)}}, {QStringLiteral("shape at row 7")}},
        {"a page break below",
         {},
         {{{SheetSpot::AfterBof}, pageBreakAbove(9)}},
         {QStringLiteral("page break above A10")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        const QString path = tableBook(dir, c.extra, c.splices);
        const QByteArray before = bytesOf(path);
        WorkbookEditor editor(path);
        editor.deleteRow(0, 2, table);
        editor.deleteRow(0, 1, table);
        try {
            editor.save();
            ADD_FAILURE() << "saved";
        } catch (const book::EditRefused& e) {
            for (const QString& m :
                 c.mentions + QStringList{path, QStringLiteral("A1:B4"), QStringLiteral("\u201CData\u201D")})
                EXPECT_TRUE(e.message().contains(m)) << e.what();
        }
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }
}

// What lies inside the range, or above the deleted rows, goes with the table or stays; the delete goes
// through.
TEST(RangeDeletes, WhatLiesInsideTheRangeOrAboveMovesWithIt) {
    const book::Area table{0, 0, 0, 3, 1};
    const struct {
        const char* what;
        std::function<void(WorkbookBuilder&, int)> extra;
        std::vector<Splice> splices;
        const char* key;
        QJsonArray expected;
    } cases[] = {
        {"a merged area inside",
         {},
         {{{SheetSpot::BeforeEof}, mergedArea(2, 2, 0, 1)}},
         "merged",
         {row({1, 2, 0, 2})}},
        {"a formatted blank above the deleted row",
         [](WorkbookBuilder& b, int s) { b.setBlank(s, 0, 2, WorkbookBuilder::kCurrencyXf); },
         {},
         "blanks",
         {row({0, 2, QStringLiteral("[$$-409]#,##0.00")})}},
        {"a hyperlink inside",
         {},
         {{{SheetSpot::BeforeEof}, hyperlink(3, 3, 1, 1)}},
         "links",
         {row({2, 2, 1, 1, QStringLiteral("https://example.org/")})}},
        {"a note box beside the range's rows", {}, {{{SheetSpot::BeforeEof}, shape(1, 5)}}, "links", {}},
        {"a tall row of the range", {}, {{{SheetSpot::AfterCell, 3, 1}, tallRow(2)}}, "links", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        const QString path = tableBook(dir, c.extra, c.splices);
        {
            WorkbookEditor editor(path);
            editor.deleteRow(0, 1, table);
            editor.save();
        }
        const xls::Workbook wb = xls::Workbook::open(path);
        EXPECT_EQ(wb.sheet(0).cell(1, 1).text(), QStringLiteral("n2"));
        EXPECT_EQ(xls::test::firstSheet(xls::test::xlrdView(path)).value(QLatin1String(c.key)).toArray(),
                  c.expected);
    }
}

} // namespace
