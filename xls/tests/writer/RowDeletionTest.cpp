// Deleting rows against our own reader: names follow, and deletes or edits that would leave a formula or
// record wrong are refused with the file left as it was. (FormulaRoundTripTest compares formulas with the
// spreadsheet's own.) Also damaged cell records that an edit must not read past.

#include "testsupport/TestPaths.h"
#include "xls/tests/BiffFixture.h"
#include "xls/writer/WorkbookEditor.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

using xls::Workbook;
using xls::WorkbookEditor;

QString fixture(const testsupport::ScratchDir& dir, const char* name) {
    const QString copy = dir.file(QLatin1String(name));
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(QDir(qEnvironmentVariable("WB_SOURCE_DIR"))
                                .filePath(QStringLiteral("xls/tests/writer/fixtures/") + QLatin1String(name)),
                            copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

const book::DefinedName& nameOf(const Workbook& wb, const QString& name) {
    for (const auto& n : wb.names())
        if (n.name == name)
            return n;
    throw std::runtime_error("no such name");
}

TEST(RowDeletion, NamesShrinkMoveAndBreakAsTheirRowsGo) {
    testsupport::ScratchDir dir;
    const QString path = fixture(dir, "totals.xls");
    {
        WorkbookEditor editor(path);
        editor.deleteRow(0, 3); // "c", inside Amounts (B2:B7), above Total (B9)
        editor.save();
    }
    {
        const Workbook wb = Workbook::open(path);
        EXPECT_EQ(nameOf(wb, QStringLiteral("Amounts")).area, (book::Area{0, 1, 1, 5, 1}));
        EXPECT_EQ(nameOf(wb, QStringLiteral("Total")).area, (book::Area{0, 7, 1, 7, 1}));
        EXPECT_TRUE(wb.sheet(0).cell(7, 1).isFormula());
        EXPECT_EQ(wb.sheet(0).cell(3, 0).text(), QStringLiteral("d"));
    }
    {
        WorkbookEditor editor(path);
        for (int row = 1; row <= 5; ++row)
            editor.deleteRow(0, row); // the rest of Amounts
        editor.save();
    }
    const Workbook wb = Workbook::open(path);
    EXPECT_FALSE(nameOf(wb, QStringLiteral("Amounts")).area);
    EXPECT_EQ(nameOf(wb, QStringLiteral("Amounts")).formulaText, QStringLiteral("#REF!"));
    EXPECT_EQ(nameOf(wb, QStringLiteral("Total")).area, (book::Area{0, 2, 1, 2, 1}));
}

// Each of these is refused, names what stands in the way, and leaves the file byte for byte as it was.
TEST(RowDeletion, UnsafeDeletesAndEditsAreRefusedAndChangeNothing) {
    struct Refusal {
        const char* what;
        const char* file;
        std::function<void(WorkbookEditor&)> edit;
        QStringList mentions;
    };
    const std::vector<Refusal> refusals = {
        {"a note on a deleted row",
         "totals.xls",
         [](WorkbookEditor& e) { e.deleteRow(0, 11); },
         {QStringLiteral("note"), QStringLiteral("A12"), QStringLiteral("Data")}},
        {"a delete through an array formula",
         "array.xls",
         [](WorkbookEditor& e) { e.deleteRow(0, 2); },
         {QStringLiteral("array formula"), QStringLiteral("C2:C4")}},
        {"an edit inside an array formula",
         "array.xls",
         [](WorkbookEditor& e) { e.setNumber(0, 2, 2, 1); },
         {QStringLiteral("C3"), QStringLiteral("array formula")}},
        {"an edit inside an array formula after a delete above",
         "array.xls",
         [](WorkbookEditor& e) {
             e.deleteRow(0, 0);
             e.clearCell(0, 1, 2); // C2 as read, C1 once the row above goes
         },
         {QStringLiteral("C1"), QStringLiteral("array formula")}},
    };
    for (const Refusal& r : refusals) {
        testsupport::ScratchDir dir;
        const QString path = fixture(dir, r.file);
        const QByteArray before = bytesOf(path);
        WorkbookEditor editor(path);
        r.edit(editor);
        try {
            editor.save();
            ADD_FAILURE() << r.what << ": saved";
        } catch (const book::EditRefused& e) {
            for (const QString& m : r.mentions)
                EXPECT_TRUE(e.message().contains(m)) << r.what << ": " << e.what();
            EXPECT_TRUE(e.message().contains(path)) << e.what();
        }
        EXPECT_EQ(bytesOf(path), before) << r.what;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << r.what;
    }
}

TEST(RowDeletion, AWholeArrayFormulaGoesWithItsRows) {
    testsupport::ScratchDir dir;
    const QString path = fixture(dir, "array.xls");
    {
        WorkbookEditor editor(path);
        editor.deleteRow(0, 3);
        editor.deleteRow(0, 2);
        editor.deleteRow(0, 1);
        editor.save();
    }
    const Workbook wb = Workbook::open(path);
    const book::Sheet& s = wb.sheet(0);
    EXPECT_EQ(s.cellCount(), 1u);
    EXPECT_TRUE(s.cell(2, 1).isFormula()); // the total, moved up by three
}

// The first and last row of each chart series (its 3-D area, in an AI record).
std::vector<std::pair<int, int>> seriesRows(const QString& path) {
    const Workbook wb = Workbook::open(path);
    const xls::RecordStream& stream = wb.records();
    std::vector<std::pair<int, int>> rows;
    for (uint32_t pos = 0; pos < stream.size();) {
        const xls::Record r = stream.at(pos);
        // AI: id, type, flags, format, formula size, then one PtgArea3d (sheet, rows, columns).
        if (r.type == 0x1051 && r.body.size() >= 8 + 11 && (r.body[8] & 0x1F) == 0x1B)
            rows.emplace_back(r.body[11] | r.body[12] << 8, r.body[13] | r.body[14] << 8);
        pos = r.end();
    }
    return rows;
}

// The top and bottom rows of the shapes drawn on the first sheet (client anchors in its MSODRAWING records).
std::vector<std::pair<int, int>> shapeRows(const QString& path) {
    const Workbook wb = Workbook::open(path);
    const xls::RecordStream& stream = wb.records();
    QByteArray art;
    int depth = 0;
    for (uint32_t pos = wb.sheetInfo(0).streamOffset; pos < stream.size();) {
        const xls::Record r = stream.at(pos);
        pos = r.end();
        if (r.type == 0x0809)
            ++depth;
        else if (r.type == 0x000A && --depth == 0)
            break;
        else if (r.type == 0x00EC && depth == 1)
            art.append(reinterpret_cast<const char*>(r.body.data()), qsizetype(r.body.size()));
    }
    auto u16 = [&](qsizetype at) { return int(uint8_t(art[at]) | uint8_t(art[at + 1]) << 8); };
    std::vector<std::pair<int, int>> rows;
    for (qsizetype pos = 0; pos + 8 <= art.size();) {
        const bool container = (u16(pos) & 0xF) == 0xF;
        const qsizetype length = u16(pos + 4) | u16(pos + 6) << 16;
        if (!container && u16(pos + 2) == 0xF010)
            rows.emplace_back(u16(pos + 8 + 6), u16(pos + 8 + 14));
        pos += 8 + (container ? 0 : length);
    }
    return rows;
}

TEST(RowDeletion, ChartsLoseTheDeletedRowsAndMoveUpWithTheirCells) {
    testsupport::ScratchDir dir;
    const QString path = fixture(dir, "chart.xls");
    ASSERT_EQ(seriesRows(path), (std::vector<std::pair<int, int>>{{0, 9}, {0, 9}}));
    const auto shapes = shapeRows(path);
    ASSERT_EQ(shapes.size(), 1u);
    ASSERT_GE(shapes[0].first, 2); // the chart is drawn below row 3
    {
        WorkbookEditor editor(path);
        editor.deleteRow(0, 1);
        editor.deleteRow(0, 0);
        editor.save();
    }
    EXPECT_EQ(seriesRows(path), (std::vector<std::pair<int, int>>{{0, 7}, {0, 7}}));
    // Its frame moves up with its rows: two deleted above it.
    EXPECT_EQ(shapeRows(path),
              (std::vector<std::pair<int, int>>{{shapes[0].first - 2, shapes[0].second - 2}}));
}

// A BLANK record of 4 bytes has no format: the edit must not take the next record's header for one.
TEST(DamagedCells, ShortCellRecordsAreRefusedNotReadPast) {
    using xls::test::Bytes;
    struct Short {
        const char* what;
        uint16_t type;
        Bytes body;
    };
    const std::vector<Short> records = {
        {"BLANK", 0x0201, Bytes().u16(1).u16(0)},
        {"NUMBER", 0x0203, Bytes().u16(1).u16(0).u16(15).u32(0)},
        {"FORMULA", 0x0006, Bytes().u16(1).u16(0).u16(15).f64(1).u16(0).u32(0).u16(40)},
    };
    for (const Short& r : records) {
        testsupport::ScratchDir dir;
        QByteArray sheet = xls::test::recordBytes(r.type, r.body.data());
        sheet += xls::test::recordBytes(0x0203, Bytes().u16(2).u16(0).u16(15).f64(7).data());
        const QString path = dir.file(QStringLiteral("short.xls"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(xls::test::minimalWorkbook({}, sheet));
        }
        const QByteArray before = bytesOf(path);
        try {
            WorkbookEditor editor(path);
            editor.setNumber(0, 1, 0, 5);
            editor.save();
            ADD_FAILURE() << r.what << ": saved";
        } catch (const book::Corrupt& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(r.what))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("too short"))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Sheet1"))) << e.what();
        }
        EXPECT_EQ(bytesOf(path), before) << r.what;
    }
}

} // namespace
