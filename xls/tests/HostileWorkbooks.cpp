/*
 * Builds small .xls files in memory that a reader would have to expand far beyond their size. The
 * builders join BIFF records into one byte string for the globals and one for each sheet;
 * workbookOfSheets then frames them with BOF and EOF, points each BOUNDSHEET at its sheet and
 * packs the stream into a compound file. Cells name long texts by index only, so a text is stored
 * once, in the table sharedStringRecords writes into the globals. hostileWorkbooks runs the
 * builders with fixed sizes. Nothing is shared between calls.
 */
#include "HostileWorkbooks.h"

#include "BiffFixture.h"

#include <algorithm>

namespace xls::test {
namespace {

// The longest body a BIFF8 record may have, its four-byte header not counted; longer data goes on
// in CONTINUE records.
constexpr int kMaxRecordBody = 8224;
constexpr uint16_t kSst = 0x00FC, kContinue = 0x003C, kLabelSst = 0x00FD, kNumber = 0x0203,
                   kDimensions = 0x0200, kColInfo = 0x007D, kSupBook = 0x01AE, kExternSheet = 0x0017,
                   kName = 0x0018, kXf = 0x00E0;

QByteArray labelSst(unsigned row, unsigned col, uint32_t index) {
    return recordBytes(kLabelSst, Bytes().u16(row).u16(col).u16(0).u32(index).data());
}

QByteArray number(unsigned row, unsigned col, double value) {
    return recordBytes(kNumber, Bytes().u16(row).u16(col).u16(0).f64(value).data());
}

// Both ends are stored as one past the last: 65536 stands for row 65535, 256 for column 255.
QByteArray wholeGridDimensions() {
    return recordBytes(kDimensions, Bytes().u32(0).u32(65536).u16(0).u16(256).u16(0).data());
}

// A workbook-level name for Sheet1!$A$1:$IV$2 (EXTERNSHEET entry 0).
QByteArray headingName(const QString& name) {
    // An area token: EXTERNSHEET entry 0, rows 0 to 1, columns 0 to 255. The top two bits of the
    // columns are clear, which makes the reference absolute.
    const QByteArray area = Bytes().u8(0x3B).u16(0).u16(0).u16(1).u16(0).u16(255).data();
    Bytes b;
    b.u16(0).u8(0).u8(unsigned(name.size())).u16(unsigned(area.size())).u16(0).u16(0).u32(0);
    b.u8(0).latin1(name.toLatin1().constData()).raw(area);
    return recordBytes(kName, b.data());
}

} // namespace

// The last entry of `bodies` is the one being filled. With one string of 65,535 characters, the
// SST takes 8 + 3 bytes of header and 8,213 characters, and the other 57,322 need seven CONTINUEs
// of up to 8,223.
QByteArray sharedStringRecords(const QStringList& strings, uint32_t references) {
    QList<QByteArray> bodies{Bytes().u32(references).u32(uint32_t(strings.size())).data()};
    for (const QString& text : strings) {
        const QByteArray chars = text.toLatin1();
        // A string's header never splits: it goes whole into the next record when it does not fit.
        if (bodies.back().size() + 3 > kMaxRecordBody)
            bodies.append(QByteArray());
        bodies.back() += Bytes().u16(unsigned(chars.size())).u8(0).data();
        // A text that ends exactly at the limit opens no new record here; the next string's header
        // does, without a flags byte.
        for (qsizetype at = 0; at < chars.size();) {
            if (bodies.back().size() >= kMaxRecordBody)
                bodies.append(QByteArray(1, '\0')); // characters go on behind a fresh flags byte
            const qsizetype take = std::min(chars.size() - at, kMaxRecordBody - bodies.back().size());
            bodies.back() += chars.mid(at, take);
            at += take;
        }
    }
    QByteArray records;
    for (qsizetype i = 0; i < bodies.size(); ++i)
        records += recordBytes(i == 0 ? kSst : kContinue, bodies[i]);
    return records;
}

QByteArray workbookOfSheets(const QByteArray& globalsRecords, const QList<QByteArray>& sheets) {
    BiffBuilder w;
    w.bof(0x0005);
    std::vector<uint32_t> sheetRecords;
    for (qsizetype i = 0; i < sheets.size(); ++i)
        sheetRecords.push_back(w.boundSheet(QStringLiteral("Sheet%1").arg(i + 1)));
    w.stream().append(globalsRecords);
    w.eof();
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        // The sheet's start is known only now. Adding 4 steps over the record header to the
        // position field that opens the BOUNDSHEET's body.
        w.patch32(sheetRecords[size_t(i)] + 4, w.offset());
        w.bof(0x0010);
        w.stream().append(sheets[i]);
        w.eof();
    }
    return compoundFile(w.stream());
}

QByteArray cornersWorkbook(unsigned lastCol) {
    return workbookOfSheets({}, {number(0, 0, 1) + number(65535, lastCol, 2)});
}

// Each row has one cell, but in column 255: 4,096 cells span 4,096 x 256 = 1,048,576 positions.
QByteArray spreadWorkbook(unsigned rows) {
    QByteArray cells;
    for (unsigned row = 0; row < rows; ++row)
        cells += number(row, 255, row);
    return workbookOfSheets({}, {cells});
}

QByteArray longDuplicateHeadingsWorkbook(int names) {
    // The SUPBOOK stands for this workbook, and EXTERNSHEET entry 0 for its first sheet, which
    // headingName's areas refer to.
    QByteArray globals = recordBytes(kSupBook, Bytes().u16(1).u16(0x0401).data()) +
                         recordBytes(kExternSheet, Bytes().u16(1).u16(0).u16(0).u16(0).data());
    for (int i = 1; i <= names; ++i)
        globals += headingName(QStringLiteral("Heading%1").arg(i));
    globals += sharedStringRecords({QString(kLongHeadingLength, u'H')}, 256);
    QByteArray cells;
    for (unsigned col = 0; col < 256; ++col)
        cells += labelSst(0, col, 0);
    for (unsigned col = 0; col < 256; ++col)
        cells += number(1, col, col);
    return workbookOfSheets(globals, {cells});
}

// The heading is string 1 and the long text string 0. Copied out for each cell, the text would
// come to 4,000 x 40,000 = 160,000,000 characters.
QByteArray repeatedLongTextWorkbook() {
    const QByteArray globals = sharedStringRecords(
        {QString(kRepeatedTextLength, u'x'), QStringLiteral("Text")}, kRepeatedTextRows + 1);
    QByteArray cells = labelSst(0, 0, 1);
    for (unsigned row = 1; row <= kRepeatedTextRows; ++row)
        cells += labelSst(row, 0, 0);
    return workbookOfSheets(globals, {cells});
}

QByteArray emptyDeclaredSheetsWorkbook(int sheets) {
    QList<QByteArray> records;
    for (int i = 0; i < sheets; ++i)
        records.append(wholeGridDimensions());
    return workbookOfSheets({}, records);
}

QByteArray repeatedColumnRunsWorkbook(int runs) {
    // XF 0 General, XF 1 the built-in date format 14.
    const auto xf = [](unsigned format) {
        return recordBytes(kXf, Bytes().u16(0).u16(format).raw(QByteArray(16, '\0')).data());
    };
    QByteArray records = wholeGridDimensions();
    // First and last column are both 255; the width is in 1/256 of a character, 5303 / 256 = 20.7.
    const QByteArray run =
        recordBytes(kColInfo, Bytes().u16(255).u16(255).u16(5303).u16(1).u16(0).u16(0).data());
    for (int i = 0; i < runs; ++i)
        records += run;
    records += number(0, 0, 1);
    return workbookOfSheets(xf(0) + xf(14), {records});
}

std::vector<NamedWorkbook> hostileWorkbooks() {
    return {
        {"crafted-corners-last-column.xls", cornersWorkbook(255)},
        {"crafted-corners-past-last-column.xls", cornersWorkbook(65535)},
        {"crafted-spread-last-column.xls", spreadWorkbook(4096)},
        {"crafted-long-duplicate-headings.xls", longDuplicateHeadingsWorkbook(0)},
        {"crafted-long-duplicate-headings-100-names.xls", longDuplicateHeadingsWorkbook(100)},
        {"crafted-repeated-long-text.xls", repeatedLongTextWorkbook()},
        {"crafted-empty-sheets-declaring-the-grid.xls", emptyDeclaredSheetsWorkbook(40)},
        {"crafted-repeated-column-runs.xls", repeatedColumnRunsWorkbook(4000)},
    };
}

} // namespace xls::test
