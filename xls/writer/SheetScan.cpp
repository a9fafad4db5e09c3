/*
 * Walks one sheet's records once and finds where its cell table begins and ends, so that the
 * rewriter can rebuild row blocks and copy the rest. Ahead of the first ROW, cell or DBCELL it
 * notes just the positions of INDEX, DIMENSIONS and DEFCOLWIDTH; from there on records become
 * entries with their offsets and, for cells and rows, their place in the sheet. The type
 * predicates steer this walk and the rewriter's own. A cell or ROW record whose size does not fit
 * its content ends the scan with Corrupt.
 */
#include "xls/writer/SheetScan.h"

#include "book/Error.h"
#include "xls/RecordTypes.h"
#include "xls/writer/ByteBuffer.h"
#include "xls/writer/CellRecords.h"
#include "xls/writer/RecordViews.h"

namespace xls::writer {

bool isCell(uint16_t t) {
    switch (t) {
    case rt::Number:
    case rt::Rk:
    case rt::MulRk:
    case rt::LabelSst:
    case rt::Label:
    case rt::RString:
    case rt::BoolErr:
    case rt::Blank:
    case rt::MulBlank:
    case rt::Formula:
        return true;
    default:
        return false;
    }
}
bool isMulti(uint16_t t) {
    return t == rt::MulRk || t == rt::MulBlank;
}
bool isAttached(uint16_t t) {
    return t == rt::String || t == rt::ShrFmla || t == rt::Array || t == rt::Table || t == rt::Continue;
}
// CONTINUE passes here whatever record it continues, so scanSheet also looks at what stands before
// it.
bool isTableRecord(uint16_t t) {
    return isCell(t) || t == rt::Row || t == rt::DbCell || isAttached(t);
}
bool isBof(uint16_t t) {
    return t == rt::Bof || t == rt::Bof2 || t == rt::Bof3 || t == rt::Bof4;
}

namespace {

// The smallest body a record of the type can have ([MS-XLS] 2.4); a shorter one is damaged, and reading
// its format would read the next record's header.
size_t minimumSize(uint16_t t) {
    switch (t) {
    case rt::Number:
        return 14;
    case rt::Rk:
    case rt::LabelSst:
        return 10;
    case rt::Label:
    case rt::RString:
        return 9;
    case rt::BoolErr:
        return 8;
    case rt::Blank:
        return 6;
    case rt::MulRk:
        return 6 + 6;
    case rt::MulBlank:
        return 6 + 2;
    case rt::Formula:
        return records::Formula<uint8_t>::kSize;
    case rt::Row:
        return records::Row<uint8_t>::kSize;
    default:
        return 4;
    }
}

} // namespace

[[noreturn]] void corrupt(const SheetSource& s, uint32_t offset, const QString& what) {
    // One arg() call with all the strings fills the markers in a single pass, so a sheet name that
    // contains %3 is not itself substituted.
    throw book::Corrupt(s.stream->path(),
                        QStringLiteral("The workbook \u201C%1\u201D cannot be saved: on sheet \u201C%2\u201D "
                                       "%3 (record at stream offset %4).")
                            .arg(s.stream->path(), s.name, what, QString::number(offset)));
}

Scan scanSheet(const SheetSource& s) {
    const RecordStream& stream = *s.stream;
    Scan scan;
    // A count, not an index: the entries up to and including the last cell table record.
    size_t lastTable = 0;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(stream.bytes().constData());
    // Starts past the sheet's own BOF, which the loop would otherwise take for a nested substream
    // and skip with the whole sheet.
    uint32_t pos = stream.at(s.begin).end();
    while (pos < s.end) {
        // The common case read straight from the bytes; RecordStream::at checks and reports the rest.
        Record r;
        // The order matters: the header must fit before its size is read, and the second
        // subtraction cannot wrap once the first test holds.
        if (const records::Header header(data + pos);
            s.end - pos >= records::kHeader && s.end - pos - records::kHeader >= header.bodySize()) {
            r.type = header.type();
            r.offset = pos;
            r.body = std::span<const uint8_t>(data + pos + records::kHeader, header.bodySize());
        } else {
            r = stream.at(pos);
        }
        // An embedded substream is passed over whole, since its EOF would end the scan and its
        // DIMENSIONS would pass for the sheet's.
        if (isBof(r.type)) {
            const uint32_t end = substreamEnd(stream, pos);
            if (scan.hasRegion)
                scan.entries.push_back({pos, end, r.type, 0, kNoColumn, kNoColumn});
            pos = end;
            continue;
        }
        if (r.type == rt::Eof)
            break;
        if (!scan.hasRegion) {
            if (r.type == rt::Index)
                scan.index = pos;
            else if (r.type == rt::Dimensions)
                scan.dimensions = pos;
            else if (r.type == rt::DefColWidth)
                scan.defColWidth = pos;
        }
        if (!scan.hasRegion && (isCell(r.type) || r.type == rt::Row || r.type == rt::DbCell)) {
            scan.hasRegion = true;
            scan.regionBegin = pos;
        }
        if (scan.hasRegion) {
            Entry e{pos, r.end(), r.type, 0, kNoColumn, kNoColumn};
            if (isCell(r.type) || r.type == rt::Row) {
                using Formula = records::Formula<const uint8_t>;
                // The fixed size is tested first, so that a formula's token size is read from
                // inside the body.
                if (r.body.size() < minimumSize(r.type) ||
                    (r.type == rt::Formula &&
                     r.body.size() < Formula::kTokensAt + Formula(r.body.data()).tokenSize()))
                    corrupt(s, pos,
                            QStringLiteral("a %1 record is too short (%2 bytes; it needs %3)")
                                .arg(rt::describe(r.type))
                                .arg(r.body.size())
                                .arg(minimumSize(r.type)));
                const records::Cell cell(r.body.data()); // ROW begins with its row too
                e.row = cell.row();
                if (r.type != rt::Row) {
                    e.colFirst = cell.col();
                    e.colLast = e.colFirst;
                }
                if (isMulti(r.type)) {
                    const records::MulCells cells(r.body.data(), r.body.size(), r.type == rt::MulRk);
                    e.colLast = cells.colLast();
                    const size_t width = cells.itemWidth();
                    // Columns 2 to 4 are three items: at 6 bytes each the body must be 6 + 18 = 24
                    // bytes long.
                    if (e.colLast < e.colFirst || r.body.size() != 6 + width * (e.colLast - e.colFirst + 1u))
                        corrupt(s, pos,
                                QStringLiteral("a %1 record has a column range that does not fit its size")
                                    .arg(rt::describe(r.type)));
                }
            }
            scan.entries.push_back(e);
            // A CONTINUE belongs to the cell table only after a record of it (a text box's CONTINUE does
            // not).
            if (isTableRecord(r.type) && (r.type != rt::Continue || lastTable + 1 == scan.entries.size()))
                lastTable = scan.entries.size();
        }
        pos = r.end();
    }
    // Drops what follows the last table record: with 8 entries and lastTable 5, three go and are
    // copied with the records after the table.
    scan.entries.resize(lastTable);
    // back() exists here, because the record that opened the region is a table record and so
    // survives the cut.
    if (scan.hasRegion)
        scan.regionEnd = scan.entries.back().end;
    return scan;
}

} // namespace xls::writer
