// The Open XML editor against python3-openpyxl, our reader and LibreOffice: values written keep their types
// and the cells their styles, every entry a save does not change keeps its compressed bytes, formulas that
// cannot stay right are refused, and a stale or failed save leaves the file as it was.

#include "book/WriteErrors.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xlsx/Package.h"
#include "xlsx/Workbook.h"
#include "xlsx/writer/FormulaText.h"
#include "xlsx/writer/WorkbookEditor.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <zip.h>

namespace {

using namespace Qt::StringLiterals;

const QString kSheetPart = u"xl/worksheets/sheet1.xml"_s;

QString runScript(const QStringList& args) {
    const QString script = qEnvironmentVariable("WB_SOURCE_DIR") + u"/xlsx/tests/writer_fixtures.py"_s;
    const auto run = testsupport::runTool(u"/usr/bin/python3"_s, QStringList{script} + args);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return run.out;
}

QString makeBook(const testsupport::ScratchDir& dir, const QString& name, bool macros = false) {
    const QString path = dir.file(name);
    runScript(macros ? QStringList{u"make"_s, path, u"macros"_s} : QStringList{u"make"_s, path});
    return path;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What openpyxl reads from each cell of a sheet: [kind, value, number format, formula], by (row, col).
std::map<std::pair<int, int>, QJsonArray> openpyxlCells(const QString& path, const QString& sheet) {
    const QJsonObject all = QJsonDocument::fromJson(runScript({u"cells"_s, path}).toUtf8()).object();
    std::map<std::pair<int, int>, QJsonArray> out;
    for (const QJsonValue& v : all.value(sheet).toArray()) {
        const QJsonArray c = v.toArray();
        out[{c[0].toInt(), c[1].toInt()}] = QJsonArray{c[2], c[3], c[4], c[5]};
    }
    return out;
}

// Every entry's method and compressed bytes, as the zip holds them.
std::map<std::string, std::pair<int, QByteArray>> rawEntries(const QString& path) {
    std::map<std::string, std::pair<int, QByteArray>> out;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    EXPECT_TRUE(zip) << "libzip error " << error;
    if (!zip)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, zip_uint64_t(i), 0, &st);
        QByteArray bytes(qsizetype(st.comp_size), Qt::Uninitialized);
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), ZIP_FL_COMPRESSED);
        EXPECT_EQ(zip_fread(file, bytes.data(), zip_uint64_t(bytes.size())), zip_int64_t(bytes.size()));
        zip_fclose(file);
        out[st.name] = {int(st.comp_method), bytes};
    }
    zip_close(zip);
    return out;
}

QString partText(const QString& path, const QString& part) {
    return QString::fromUtf8(xlsx::Package::open(path).read(part.toStdString()));
}

bool formulasCanBeTranslated() {
    try {
        xlsx::writer::translateFormula("B2*2", 1, 0);
        return true;
    } catch (const book::UnsafeEdit&) {
        return false;
    }
}

TEST(XlsxEditor, WrittenCellsReadBackWithTheirTypesAndStyles) {
    testsupport::ScratchDir dir;
    const QString path = makeBook(dir, u"Book.xlsm"_s, true);
    const auto before = rawEntries(path);
    const QString stringsBefore = partText(path, u"xl/sharedStrings.xml"_s);
    const QString special = u"a<b & \"c\" _x0041_ Zo\u00EB \u4E2D \U0001F600"_s;
    const QString controls = u"line\nbreak\ttab\r\u0001 end "_s;
    {
        xlsx::WorkbookEditor editor(path);
        editor.setNumber(0, 1, 1, 99.25);        // B2, "#,##0.00"
        editor.setText(0, 2, 3, special);        // D3, was a shared string
        editor.setText(0, 3, 3, u"first"_s);     // D4, new between C4 and E4; the text is in the table
        editor.setBoolean(0, 1, 7, true);        // H2, after the row's last cell
        editor.setDate(0, 2, 2, 39145);          // C3, keeps "yyyy-mm-dd"
        editor.setDate(0, 4, 2, 39146);          // C5, a new row between 4 and 6: gets a date format
        editor.setNumber(0, 4, 0, 1e-7);         // A5
        editor.clearCell(0, 3, 1);               // B4 stays a formatted blank
        editor.clearCell(0, 6, 5);               // F7 does not exist: nothing to clear
        editor.setText(0, 9, 0, controls);       // A10, a new last row
        editor.save();
    }
    const auto cells = openpyxlCells(path, u"Sales"_s);
    auto expect = [&](int row, int col, const QJsonArray& want) {
        const auto it = cells.find({row, col});
        ASSERT_NE(it, cells.end()) << "no cell at " << row << "," << col;
        for (qsizetype i = 0; i < want.size(); ++i)
            EXPECT_EQ(it->second[i], want[i]) << row << "," << col << " field " << i << ": "
                                              << QJsonDocument(it->second).toJson().toStdString();
    };
    expect(1, 1, {u"n"_s, 99.25, u"#,##0.00"_s});
    expect(2, 3, {u"s"_s, special});
    expect(3, 3, {u"s"_s, u"first"_s});
    expect(1, 7, {u"b"_s, true});
    expect(2, 2, {u"d"_s, 39145.0, u"yyyy-mm-dd"_s});
    expect(4, 2, {u"d"_s, 39146.0});
    expect(4, 0, {u"n"_s, 1e-7});
    expect(3, 1, {u"blank"_s, QJsonValue(), u"#,##0.00"_s});
    expect(5, 3, {u"blank"_s, QJsonValue(), u"0.0%"_s});
    expect(7, 0, {u"s"_s, u"tail"_s});
    expect(1, 4, {u"n"_s, 2469.0, u"General"_s, u"=B2*2"_s});
    EXPECT_EQ(cells.count({6, 5}), 0u);

    // Our reader reads the same, the "_x" sequences and control characters included.
    const auto book = xlsx::Workbook::open(path);
    EXPECT_TRUE(book.hasMacros());
    const book::Sheet& sheet = book.sheet(0);
    EXPECT_EQ(sheet.cell(2, 3).text(), special);
    EXPECT_EQ(sheet.cell(9, 0).text(), controls);
    EXPECT_EQ(book.numberStyle(sheet.cell(4, 2)), book::NumberStyle::Date);
    EXPECT_TRUE(partText(path, kSheetPart).contains(u"<dimension ref=\"A1:H10\"/>"_s));

    // Strings are appended: the table as it was is still its beginning.
    const QString strings = partText(path, u"xl/sharedStrings.xml"_s);
    const qsizetype end = stringsBefore.lastIndexOf(u"</si>"_s) + 5;
    const qsizetype head = stringsBefore.indexOf(u'>') + 1;
    EXPECT_TRUE(strings.contains(stringsBefore.mid(head, end - head)));
    // 14 strings and two new; three more references, one fewer for D3
    EXPECT_TRUE(strings.contains(u"count=\"18\" uniqueCount=\"16\""_s)) << strings.toStdString();

    // Only the parts with edits changed; the others, the VBA project among them, keep their bytes.
    const auto after = rawEntries(path);
    std::set<std::string> changed;
    for (const auto& [name, entry] : before) {
        ASSERT_TRUE(after.count(name)) << name << " is gone";
        if (after.at(name) != entry)
            changed.insert(name);
    }
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(changed, (std::set<std::string>{"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"}));
    EXPECT_TRUE(after.count("xl/vbaProject.bin"));
}

// Writing over a formula drops it and the calculation chain; LibreOffice opens the file, and recalculates
// the formulas that depend on what was written.
TEST(XlsxEditor, AFormulaWrittenOverGoesWithTheCalculationChain) {
    testsupport::ScratchDir dir;
    const QString path = makeBook(dir, u"Book.xlsx"_s);
    {
        xlsx::WorkbookEditor editor(path);
        editor.setNumber(0, 1, 6, 5);  // G2 "=B2+1"
        editor.setNumber(0, 2, 1, 50); // B3, which E3 doubles
        editor.save();
    }
    EXPECT_FALSE(xlsx::Package::open(path).contains("xl/calcChain.xml"));
    EXPECT_FALSE(partText(path, u"xl/_rels/workbook.xml.rels"_s).contains(u"calcChain"_s));
    EXPECT_FALSE(partText(path, u"[Content_Types].xml"_s).contains(u"calcChain"_s));
    EXPECT_TRUE(partText(path, u"xl/workbook.xml"_s).contains(u"fullCalcOnLoad=\"1\""_s));
    const auto cells = openpyxlCells(path, u"Sales"_s);
    EXPECT_EQ(cells.at({1, 6}), (QJsonArray{u"n"_s, 5.0, u"General"_s, QJsonValue()}));
    EXPECT_EQ(cells.at({2, 4})[3], u"=B3*2"_s);

    const auto run = testsupport::runTool(
        u"soffice"_s, {u"--headless"_s, u"-env:UserInstallation=file://"_s + dir.file(u"profile"_s),
                       u"--convert-to"_s, u"csv"_s, u"--outdir"_s, dir.file(u"csv"_s), path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines =
        QString::fromUtf8(fileBytes(dir.file(u"csv/Book.csv"_s))).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << run.out.toStdString();
    EXPECT_EQ(lines[1].split(u',').value(6), u"5"_s) << lines[1].toStdString();
    EXPECT_EQ(lines[2].split(u',').value(4), u"100"_s) << lines[2].toStdString(); // E3 = B3*2, recalculated
}

// A cell of a formula over several cells cannot change alone; the first cell of a shared formula takes
// the group's text with it, so the other cells get their own formulas (refused while formulas cannot be
// translated). A refused save writes nothing.
TEST(XlsxEditor, FormulasOverSeveralCellsAreKeptRightOrRefused) {
    const bool translates = formulasCanBeTranslated();
    const struct {
        const char* what;
        int row, col;
        bool refused;
        const char* mentions;
    } cases[] = {
        {"an array formula's other cell", 2, 5, true, "F2:F3"},
        {"an array formula's first cell", 1, 5, true, "array formula"},
        {"a shared formula's first cell", 1, 4, !translates, "E3"},
        {"a shared formula's other cell", 3, 4, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        const QString path = makeBook(dir, u"Book.xlsx"_s);
        const QByteArray before = fileBytes(path);
        xlsx::WorkbookEditor editor(path);
        editor.setNumber(0, c.row, c.col, 1);
        if (c.refused) {
            try {
                editor.save();
                ADD_FAILURE() << "saved";
            } catch (const book::EditRefused& e) {
                EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.mentions))) << e.what();
                EXPECT_TRUE(e.message().contains(u"\u201CSales\u201D"_s)) << e.what();
            }
            EXPECT_EQ(fileBytes(path), before);
            continue;
        }
        editor.save();
        const auto cells = openpyxlCells(path, u"Sales"_s);
        EXPECT_EQ(cells.at({c.row, c.col})[1], 1.0);
        EXPECT_EQ(cells.at({c.row, c.col})[3], QJsonValue());
        for (int row = 1; row <= 3; ++row) {
            if (row == c.row)
                continue;
            EXPECT_EQ(cells.at({row, 4})[3], u"=B%1*2"_s.arg(row + 1)) << row;
        }
    }
}

TEST(XlsxEditor, AStaleOrFailedSaveLeavesTheFileAsItWas) {
    testsupport::ScratchDir dir;
    const QString path = makeBook(dir, u"Book.xlsx"_s);
    xlsx::WorkbookEditor editor(path);
    editor.setNumber(0, 1, 1, 5);
    {
        // Another program saves the workbook after this one read it.
        xlsx::WorkbookEditor other(path);
        other.setText(0, 1, 0, u"Anna"_s);
        other.save();
    }
    const QByteArray theirs = fileBytes(path);
    EXPECT_THROW(editor.save(), book::WorkbookReplaced);
    EXPECT_EQ(fileBytes(path), theirs);

    xlsx::WorkbookEditor again(path);
    EXPECT_EQ(again.contentStamp(), xlsx::Workbook::open(path).contentStamp());
    again.setNumber(0, 1, 1, 5);
    again.setSaveHooks({[](const QString& temp) {
        EXPECT_TRUE(QFileInfo::exists(temp));
        throw std::runtime_error("stop");
    }});
    EXPECT_THROW(again.save(), std::runtime_error);
    EXPECT_EQ(fileBytes(path), theirs);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"Book.xlsx"_s});
}

// A change would break a digital signature: the workbook can be read, not changed.
TEST(XlsxEditor, RefusesASignedWorkbookByName) {
    testsupport::ScratchDir dir;
    const QString path = makeBook(dir, u"Signed.xlsx"_s);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), 0, &error);
    ASSERT_TRUE(zip);
    static const char signature[] = "<signature/>";
    zip_source_t* source = zip_source_buffer(zip, signature, sizeof signature - 1, 0);
    ASSERT_GE(zip_file_add(zip, "_xmlsignatures/sig1.xml", source, 0), 0);
    ASSERT_EQ(zip_close(zip), 0);
    EXPECT_TRUE(xlsx::Workbook::open(path).isSigned());
    try {
        xlsx::WorkbookEditor editor(path);
        FAIL() << "a signed workbook opened for editing";
    } catch (const book::ReadOnlyWorkbook& e) {
        EXPECT_TRUE(e.message().contains(path) && e.message().contains(u"signed"_s)) << e.what();
    }
}

// Replaces one entry of the package at `path` with `bytes`.
void replaceEntry(const QString& path, const char* name, const QByteArray& bytes) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), 0, &error);
    ASSERT_TRUE(zip);
    zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    ASSERT_GE(zip_file_add(zip, name, source, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(zip), 0);
}

// A text goes into the shared strings as the reader counts and decodes them: a part in another encoding
// than UTF-8 is refused by name, and an <si> of another namespace is no string of the table.
TEST(XlsxEditor, WritesSharedStringsAsTheReaderReadsThem) {
    testsupport::ScratchDir made;
    QByteArray strings = xlsx::Package::open(makeBook(made, u"Book.xlsx"_s)).read("xl/sharedStrings.xml");
    if (strings.startsWith("<?xml"))
        strings = strings.mid(strings.indexOf("?>") + 2);
    QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + strings;
    latin1.replace("</sst>", "<si><t>Zo\xeb</t></si></sst>");
    QByteArray foreign = strings;
    foreign.insert(foreign.indexOf('>', foreign.indexOf("<sst")) + 1,
                   "<zz:si xmlns:zz=\"urn:example:zz\"><zz:t>ghost</zz:t></zz:si>");
    struct Case {
        const char* what;
        QByteArray part;
        const char* refusal; // nullptr: written
    };
    const Case cases[] = {
        {"Latin-1", latin1,
         "its part \u201Cxl/sharedStrings.xml\u201D is in ISO-8859-1, which this writer does not write."},
        {"foreign element", foreign, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        const QString path = makeBook(dir, u"Book.xlsx"_s);
        replaceEntry(path, "xl/sharedStrings.xml", c.part);
        ASSERT_EQ(xlsx::Workbook::open(path).sheet(0).cell(1, 0).text(), u"Ann"_s);
        const QByteArray before = fileBytes(path);
        try {
            xlsx::WorkbookEditor editor(path);
            editor.setText(0, 1, 0, u"Zo\u00eb2"_s);
            editor.setText(0, 2, 0, u"Zo\u00eb"_s);
            editor.save();
            EXPECT_FALSE(c.refusal) << "written";
        } catch (const book::EditRefused& e) {
            ASSERT_TRUE(c.refusal) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal))) << e.what();
            EXPECT_EQ(fileBytes(path), before);
            continue;
        }
        const auto book = xlsx::Workbook::open(path);
        EXPECT_EQ(book.sheet(0).cell(1, 0).text(), u"Zo\u00eb2"_s);
        EXPECT_EQ(book.sheet(0).cell(2, 0).text(), u"Zo\u00eb"_s);
        const auto cells = openpyxlCells(path, u"Sales"_s);
        EXPECT_EQ(cells.at({1, 0})[1].toString(), u"Zo\u00eb2"_s);
        EXPECT_EQ(cells.at({2, 0})[1].toString(), u"Zo\u00eb"_s);
    }
}

// A row of another namespace among the rows is none of the sheet's, as the reader and the applications read
// it: a cell written at its place goes into a row of the sheet, and the foreign row stays as it was.
TEST(XlsxEditor, WritesCellsIntoRowsOfTheSheetOnly) {
    testsupport::ScratchDir dir;
    const QString path = makeBook(dir, u"Book.xlsx"_s);
    QByteArray sheet = xlsx::Package::open(path).read(kSheetPart.toStdString());
    const QByteArray foreignRow = "<zz:row xmlns:zz=\"urn:example:zz\" r=\"5\"><zz:c r=\"B5\"><zz:v>999</zz:v></zz:c>"
                                  "</zz:row>";
    const qsizetype at = sheet.indexOf("<row r=\"6\"") >= 0 ? sheet.indexOf("<row r=\"6\"") : sheet.indexOf("<row r=\"8\"");
    ASSERT_GT(at, 0);
    sheet.insert(at, foreignRow);
    replaceEntry(path, "xl/worksheets/sheet1.xml", sheet);
    ASSERT_TRUE(xlsx::Workbook::open(path).sheet(0).cell(4, 1).isEmpty());
    {
        xlsx::WorkbookEditor editor(path);
        editor.setNumber(0, 4, 1, 5);
        editor.save();
    }
    EXPECT_EQ(xlsx::Workbook::open(path).sheet(0).cell(4, 1).number(), 5);
    EXPECT_EQ(openpyxlCells(path, u"Sales"_s).at({4, 1})[1].toDouble(), 5);
    EXPECT_TRUE(partText(path, kSheetPart).contains(QString::fromUtf8(foreignRow)));
}

} // namespace
