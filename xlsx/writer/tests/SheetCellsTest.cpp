// Cells spliced into small sheet parts, the whole part compared: new cells and rows at their places, rows
// and cell tables written empty, namespace prefixes, spans and the dimension; and texts that XML or the
// "_xHHHH_" convention would change read back as they were written.

#include "xlsx/writer/SheetCells.h"

#include "book/Error.h"
#include "xlsx/GlobalParts.h"
#include "xlsx/writer/XmlText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace Qt::StringLiterals;
using xlsx::writer::CellWrite;
using xlsx::writer::CellWrites;
using Kind = CellWrite::Kind;

// The fields are the kind, the numeric value, the index of a shared text and the inline text. A
// number leaves the last two empty.
CellWrite number(double v) {
    return {Kind::Number, v, 0, {}};
}

// The callback answers 7 whatever it is given, which is where s="7" in the date case comes from.
// The two names are the ones the broken part's error message must carry.
const xlsx::writer::SheetContext kContext{u"Book.xlsx"_s, u"Sheet1"_s, "xl/worksheets/sheet1.xml",
                                          [](uint32_t) { return 7u; }};

xlsx::writer::SheetResult write(const std::string& sheet, const CellWrites& writes) {
    return xlsx::writer::writeCells(QByteArray::fromStdString(sheet), writes, kContext);
}

// The part streamed through in pieces of `size` bytes, so that tags, names and values fall across pieces.
std::string writeInPieces(const std::string& sheet, const CellWrites& writes, size_t size) {
    // Collects the output in the order the writer hands it over. The result must equal that of
    // writeCells for the same input, however the input was cut.
    std::string out;
    xlsx::writer::SheetWriter writer(writes, kContext, [&out](const char* data, size_t n) { out.append(data, n); });
    // The last piece may be shorter: 70 bytes in pieces of 64 are fed as 64 and then 6.
    for (size_t at = 0; at < sheet.size(); at += size)
        writer.feed(sheet.data() + at, std::min(size, sheet.size() - at));
    // Marks the end of the input, so it must follow the last feed and come before the output is
    // read.
    writer.finish();
    return out;
}

TEST(SheetCells, SplicesCellsAndRowsInAtTheirPlaces) {
    const struct {
        const char* what;
        std::string before;
        // Keyed by row and then by column, both from 0, so {2, {{1, ...}}} writes B3. Some cases
        // list them out of order, while the expected parts have rows and columns ascending.
        CellWrites writes;
        // Worked from the input: column index 3 is the fourth column, so spans 1:2 widens to 1:4.
        // The shared text B1*2 belongs to A1, so A3, two rows down, gets B3*2 when A1 is
        // overwritten; without that A3 would point to a formula that is gone. Clearing a cell
        // removes its type, formula and value but keeps its style. Infinity has no number form in
        // a cell and becomes #NUM!.
        std::string after;
    } cases[] = {
        {"an empty cell table and a dimension that grows",
         R"(<worksheet><dimension ref="A1"/><sheetData/></worksheet>)",
         {{2, {{1, number(5)}}}},
         R"(<worksheet><dimension ref="A1:B3"/><sheetData><row r="3"><c r="B3"><v>5</v></c></row></sheetData></worksheet>)"},
        {"new cells before, between and after, in column order",
         R"(<worksheet><sheetData><row r="1"><c r="B1"><v>1</v></c><c r="E1"><v>2</v></c></row></sheetData></worksheet>)",
         {{0, {{5, number(6)}, {0, number(3)}, {3, number(4)}, {2, number(5)}}}},
         R"(<worksheet><sheetData><row r="1"><c r="A1"><v>3</v></c><c r="B1"><v>1</v></c><c r="C1"><v>5</v></c>)"
         R"(<c r="D1"><v>4</v></c><c r="E1"><v>2</v></c><c r="F1"><v>6</v></c></row></sheetData></worksheet>)"},
        {"a new row between two, and one after the last",
         R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="4"><c r="A4"><v>4</v></c></row></sheetData></worksheet>)",
         {{5, {{0, number(6)}}}, {1, {{0, number(2)}}}},
         R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>)"
         R"(<row r="4"><c r="A4"><v>4</v></c></row><row r="6"><c r="A6"><v>6</v></c></row></sheetData></worksheet>)"},
        {"an empty row with spans gets its cell, its spans widened",
         R"(<worksheet><sheetData><row r="2" spans="1:2" ht="20"/></sheetData></worksheet>)",
         {{1, {{3, {Kind::Boolean, 1, 0, {}}}}}},
         R"(<worksheet><sheetData><row r="2" spans="1:4" ht="20"><c r="D2" t="b"><v>1</v></c></row></sheetData></worksheet>)"},
        {"a prefixed vocabulary, an inline text, a shared one",
         R"(<x:worksheet xmlns:x="urn:x"><x:sheetData><x:row r="1"><x:c r="A1" s="2"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>)",
         {{0, {{0, {Kind::InlineText, 0, 0, u"<\u00E9>"_s}}, {1, {Kind::SharedText, 0, 12, {}}}}}},
         R"(<x:worksheet xmlns:x="urn:x"><x:sheetData><x:row r="1"><x:c r="A1" s="2" t="inlineStr"><x:is>)"
         R"(<x:t xml:space="preserve">&lt;é&gt;</x:t></x:is></x:c><x:c r="B1" t="s"><x:v>12</x:v></x:c></x:row></x:sheetData></x:worksheet>)"},
        {"a cleared formula keeps its style; clearing a missing cell adds none; a date takes the date style",
         R"(<worksheet><sheetData><row r="1"><c r="A1" s="3" t="str"><f>1&amp;1</f><v>11</v></c></row></sheetData></worksheet>)",
         {{0, {{0, {}}, {4, {}}, {2, {Kind::Date, 39145, 0, {}}}}}},
         R"(<worksheet><sheetData><row r="1"><c r="A1" s="3"/><c r="C1" s="7"><v>39145</v></c></row></sheetData></worksheet>)"},
        {"a shared formula whose first cell is written over is written out into the cells that share it",
         R"(<worksheet><sheetData><row r="1"><c r="A1"><f t="shared" ref="A1:A3" si="0">B1*2</f><v>2</v></c></row>)"
         R"(<row r="3"><c r="A3"><f t="shared" si="0"/><v>6</v></c></row></sheetData></worksheet>)",
         {{0, {{0, number(9)}}}, {1, {{0, number(8)}}}},
         R"(<worksheet><sheetData><row r="1"><c r="A1"><v>9</v></c></row><row r="2"><c r="A2"><v>8</v></c></row>)"
         R"(<row r="3"><c r="A3"><f>B3*2</f><v>6</v></c></row></sheetData></worksheet>)"},
        {"the last cell of the Open XML grid",
         R"(<worksheet><dimension ref="A1"/><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)",
         {{1048575, {{16383, number(2)}}}},
         R"(<worksheet><dimension ref="A1:XFD1048576"/><sheetData><row r="1"><c r="A1"><v>1</v></c></row>)"
         R"(<row r="1048576"><c r="XFD1048576"><v>2</v></c></row></sheetData></worksheet>)"},
        {"a number beyond the numbers a cell holds is an error value",
         R"(<worksheet><sheetData/></worksheet>)",
         {{0, {{0, number(std::numeric_limits<double>::infinity())}}}},
         R"(<worksheet><sheetData><row r="1"><c r="A1" t="e"><v>#NUM!</v></c></row></sheetData></worksheet>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = write(c.before, c.writes);
        // The whole part is compared, so a change to anything the writes did not touch also fails.
        EXPECT_EQ(result.xml.toStdString(), c.after);
        // One byte at a time puts a cut inside every longer tag, name and value; the larger sizes
        // move the cuts elsewhere.
        for (const size_t size : {1, 3, 64})
            EXPECT_EQ(writeInPieces(c.before, c.writes, size), c.after) << "in pieces of " << size;
    }
    // Picked by position: case 5 clears the formula in A1, and case 1 has no formulas. A case
    // inserted before them shifts these indices.
    EXPECT_TRUE(write(cases[5].before, cases[5].writes).formulasDropped);
    EXPECT_FALSE(write(cases[1].before, cases[1].writes).formulasDropped);
}

TEST(SheetCells, RefusesABrokenPartByName) {
    try {
        // Rows in a sheet part are numbered from 1, so r="0" has no place in the grid and must be
        // refused, not guessed at.
        write("<worksheet><sheetData><row r=\"0\"/></sheetData></worksheet>", {{0, {{0, number(1)}}}});
        FAIL() << "written";
    } catch (const book::Corrupt& e) {
        EXPECT_TRUE(e.message().contains(u"Book.xlsx"_s) && e.message().contains(u"Sheet1"_s)) << e.what();
    }
}

// The text of a <t>, as XML and then the "_xHHHH_" convention read it, is the text written.
TEST(XmlText, CellTextReadsBackAsItWasWritten) {
    // Written raw, "_x0041_" would read back as "A" and "_x005F_" as "_", while "_x004_" and
    // "_xZZZZ_" are no escapes and must stay as they are. XML turns a bare carriage return into a
    // line feed and does not allow U+0001, U+001F, U+FFFE or U+FFFF. A lone surrogate has no valid
    // UTF-8 form. The outer spaces depend on xml:space="preserve".
    const QString texts[] = {
        u"plain"_s, u"_x0041_"_s, u"_x005F_"_s, u"__x0041__"_s, u"_x004_ _xZZZZ_ _x"_s, u"<&>\"'"_s,
        u"tab\tline\nreturn\r"_s, QString(QChar(1)) + QChar(0x1F), u"\uFFFE\uFFFF"_s,
        QString(QChar(0xD800)) + u"lone"_s, u"\U0001F600 Zo\u00EB"_s, u"  spaced  "_s,
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The text goes into the markup as returned, so cellText must already have escaped it for
        // XML.
        const std::string xml = "<sst><si><t xml:space=\"preserve\">" + xlsx::writer::cellText(text) + "</t></si></sst>";
        const auto read = xlsx::parseSharedStrings(QByteArray::fromStdString(xml), u"x"_s, "sst");
        // Guards the access to read[0] below; on failure it ends the test with the remaining texts
        // untried.
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0], text);
    }
}

} // namespace
