/*
 * Rewrites a sheet part as it streams through: cells are replaced, added or cleared, the tags and
 * shared formulas this affects are adjusted, and other bytes are copied. Each piece goes first
 * into a splice buffer, then through the XML parser, whose callbacks locate rows and cells by byte
 * offset and record edits in that buffer; bytes before the row being read are then released to the
 * sink. A row's cell writes are made at its end, when its cells are known. Pieces must be fed in
 * order and finished once; after an exception the output is incomplete.
 */
#include "xlsx/writer/SheetCells.h"

#include "book/Error.h"
#include "book/WriteErrors.h"
#include "xlsx/CellReference.h"
#include "xlsx/XmlParser.h"
#include "xlsx/writer/ElementScan.h"
#include "xlsx/writer/FormulaText.h"
#include "xlsx/writer/SpliceStream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>

namespace xlsx::writer {

namespace {

// A block of cells with both corners included, 0-based. `contains` relies on `first` being the
// upper left corner, which parseRange sees to.
struct Range {
    CellPosition first, last;
    bool contains(int row, int col) const {
        return row >= first.row && row <= last.row && col >= first.col && col <= last.col;
    }
};

// Corners may come in any order: "C3:A1" gives the same range as "A1:C3". A single name such as
// "B2" is a range of one cell, and a corner that does not parse gives no range at all.
std::optional<Range> parseRange(std::string_view ref) {
    const size_t colon = ref.find(':');
    const auto first = parseCellReference(ref.substr(0, colon));
    const auto last = colon == std::string_view::npos ? first : parseCellReference(ref.substr(colon + 1));
    if (!first || !last)
        return std::nullopt;
    return Range{{std::min(first->row, last->row), std::min(first->col, last->col)},
                 {std::max(first->row, last->row), std::max(first->col, last->col)}};
}

std::string rangeText(const Range& r) {
    const QString first = cellName(r.first.row, r.first.col);
    if (r.first.row == r.last.row && r.first.col == r.last.col)
        return first.toStdString();
    return (first + u':' + cellName(r.last.row, r.last.col)).toStdString();
}

std::string nameOf(int row, int col) {
    return cellName(row, col).toStdString();
}

// An empty or unreadable style gives 0, the number a cell without a style attribute has.
uint32_t styleNumber(const std::string& s) {
    uint32_t n = 0;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
}

// Builds the complete replacement element for one cell. `r` and `s` are the reference and style as
// attribute text; `s` is empty for a cell that has no style, and then none is written unless a
// date needs one.
std::string cellXml(const std::string& prefix, const std::string& r, const std::string& s, const CellWrite& write,
                    const SheetContext& context) {
    std::string style = s;
    if (write.kind == CellWrite::Kind::Date) {
        const uint32_t date = context.dateStyle(styleNumber(s));
        // The date style is derived from the cell's present one. A result of 0 for a cell without
        // a style leaves the attribute out, whereas a cell that had s="0" keeps it.
        style = date == 0 && s.empty() ? std::string() : std::to_string(date);
    }
    std::string out = "<" + prefix + "c r=\"" + escapeAttribute(r) + "\"";
    if (!style.empty())
        out += " s=\"" + escapeAttribute(style) + "\"";
    const std::string v = prefix + "v";
    // Closes the start tag that was left open above, so the type attribute has to be added before
    // the value. A plain number passes null and gets no type.
    auto value = [&](const char* type, const std::string& text) {
        if (type)
            out += std::string(" t=\"") + type + "\"";
        out += "><" + v + ">" + text + "</" + v + "></" + prefix + "c>";
    };
    switch (write.kind) {
    case CellWrite::Kind::Number:
    case CellWrite::Kind::Date:
        if (std::isfinite(write.number))
            value(nullptr, numberText(write.number));
        else
            value("e", "#NUM!"); // what a spreadsheet shows for a result beyond its numbers
        break;
    case CellWrite::Kind::SharedText:
        value("s", std::to_string(write.stringIndex));
        break;
    case CellWrite::Kind::Boolean:
        value("b", write.number != 0 ? "1" : "0");
        break;
    case CellWrite::Kind::InlineText:
        // Without xml:space a reader may drop spaces at the ends of the text.
        out += " t=\"inlineStr\"><" + prefix + "is><" + prefix + "t xml:space=\"preserve\">" + cellText(write.text) +
               "</" + prefix + "t></" + prefix + "is></" + prefix + "c>";
        break;
    case CellWrite::Kind::Clear:
        // The cleared cell stays as an empty element, so its style survives the loss of its value
        // and formula.
        out += "/>";
        break;
    }
    return out;
}

// "1:6" widened to hold 0-based columns `low`..`high`.
std::string widenedSpans(const std::string& spans, int low, int high) {
    // Starts from the new columns, 1-based, and stretches over each number found in the text,
    // skipping other characters. For "1:6" with `low` and `high` both 7, the start is 8 to 8;
    // reading 1 and 6 makes it "1:8". A list such as "1:3 5:6" becomes one span in the same way.
    int first = low + 1, last = high + 1;
    const char* p = spans.data();
    const char* end = p + spans.size();
    while (p < end) {
        int n = 0;
        const auto r = std::from_chars(p, end, n);
        if (r.ec == std::errc()) {
            first = std::min(first, n);
            last = std::max(last, n);
            p = r.ptr;
        } else {
            ++p;
        }
    }
    return std::to_string(first) + ":" + std::to_string(last);
}

// Where a cell of an edited row lies, from the first byte of its start tag to just past its end,
// with the reference and style its replacement must keep. `hasR` is false for a cell placed only
// by its position, whose `r` is then empty.
struct CellMark {
    int col;
    uint64_t start, end;
    bool hasR;
    std::string r, s;
};

// The row being read, when writes concern it: where its tags and cells lie.
struct EditedRow {
    int number = 0;
    uint64_t start = 0, tagEnd = 0, endTag = 0, end = 0;
    bool empty = false;
    std::string qname;
    Attributes attributes;
    std::vector<CellMark> cells;
    const std::map<int, CellWrite>* writes = nullptr;
};

// The formula of a shared group whose first cell is being written over, with that cell's position,
// from which the other cells' formulas are shifted.
struct Master {
    std::string text;
    int row, col;
};

// One pass over the sheet as it streams: each change is made as soon as the parse reaches what it needs, and
// every change falls at or after the start of the row being read, so everything before it can go out.
class SheetStream : public XmlHandler {
public:
    SheetStream(const CellWrites& writes, const SheetContext& context, SpliceStream& out)
        : writes_(writes)
        , context_(context)
        , out_(out)
        , nextWrite_(writes.begin()) {}

    // Has to be set before the first piece is parsed, as the callbacks take their byte offsets
    // from it.
    XmlParser* parser = nullptr;
    SheetResult result;

    // No change will fall before this any more.
    uint64_t settled() const { return inRow_ ? rowStart_ : lastEnd_; }

    // After the last piece.
    void finish() {
        // These checks wait for the end because only then is it known that no cell table came and
        // which multi-cell formulas the writes touch. Earlier bytes may have gone to the sink by
        // now, so a throw leaves a partial output behind.
        if (!sheetData_)
            throw book::Corrupt(context_.path,
                                QStringLiteral("The workbook \u201C%1\u201D is damaged: sheet \u201C%2\u201D "
                                               "has no cell table (sheetData).")
                                    .arg(context_.path, context_.sheetName));
        // A cell of a formula spread over several cells cannot change alone.
        for (const auto& [row, cells] : writes_)
            for (const auto& [col, write] : cells)
                for (const auto& [range, kind] : arrays_)
                    if (range.contains(row, col))
                        throw book::EditRefused(
                            context_.path,
                            QStringLiteral(
                                "The workbook \u201C%1\u201D was not changed: cell %2 of sheet \u201C%3\u201D "
                                "belongs to the %4 over %5, which cannot be changed one cell at a time.")
                                .arg(context_.path, QString::fromStdString(nameOf(row, col)), context_.sheetName,
                                     kind == "array" ? QStringLiteral("array formula")
                                                     : QStringLiteral("data table"),
                                     QString::fromStdString(rangeText(range))));
    }

    void startElement(std::string_view name, const char** a) override {
        ++depth_;
        const uint64_t start = parser->byteIndex();
        const uint64_t tagEnd = start + parser->byteCount();
        // Outside a row this marks how far the bytes are settled, so it has to advance for
        // elements of other vocabularies too, before they are skipped below.
        lastEnd_ = std::max(lastEnd_, tagEnd);
        if (foreign() && depth_ > 1)
            return; // as the reader reads the part: another vocabulary's element is no row or cell
        if (depth_ == 1) {
            // New rows and cells take the root's namespace prefix: in a sheet that begins with
            // "x:worksheet" they are written as "x:row" and "x:c".
            prefix_ = prefixOf(qnameAt(start));
        } else if (depth_ == 2 && name == "dimension") {
            dimension(a, start, tagEnd);
        } else if (depth_ == 2 && name == "sheetData" && !sheetData_) {
            startSheetData(a, start, tagEnd);
        } else if (depth_ == 3 && name == "row" && inSheetData_) {
            startRow(a, start, tagEnd);
        } else if (depth_ == 4 && name == "c" && inRow_) {
            startCell(a, start, tagEnd);
        } else if (depth_ == 5 && name == "f" && inCell_) {
            // Only the tag is noted here. What the formula means for the writes is decided in
            // endCell, once its text and its end are known.
            hasFormula_ = true;
            formulaStart_ = start;
            formulaTagEnd_ = tagEnd;
            formulaText_.clear();
            inFormula_ = true;
            const char* t = attribute(a, "t");
            const char* ref = attribute(a, "ref");
            const char* si = attribute(a, "si");
            formulaType_ = t ? t : "";
            formulaRef_ = ref ? ref : "";
            formulaSi_ = si ? si : "";
        }
    }

    void endElement(std::string_view name) override {
        // The depth of the element that is closing, matching the depth startElement saw for it;
        // the member already holds its parent's.
        const int depth = depth_--;
        const uint64_t index = parser->byteIndex();
        const size_t count = parser->byteCount();
        lastEnd_ = std::max(lastEnd_, index + count);
        if (foreign() && depth > 1)
            return;
        if (depth == 2 && name == "sheetData" && inSheetData_) {
            inSheetData_ = false;
            // Rows beyond the last one, and any row not met because the rows were out of order.
            std::string rows = newRowsBefore(kMaxRows);
            // The offset is that of the end tag, so the rows land inside the table, after its last
            // row.
            if (!rows.empty())
                out_.insert(index, std::move(rows));
        } else if (depth == 3 && name == "row" && inRow_) {
            inRow_ = false;
            if (row_) {
                // The parser reports a zero-length end for an element that closes itself; the row
                // then has no end tag, and its start tag's end serves for both offsets.
                row_->empty = count == 0;
                row_->endTag = row_->empty ? row_->tagEnd : index;
                row_->end = row_->empty ? row_->tagEnd : index + count;
                writeRow(*row_);
                row_.reset();
            }
        } else if (depth == 4 && name == "c" && inCell_) {
            inCell_ = false;
            endCell(count == 0 ? cellTagEnd_ : index + count);
        } else if (depth == 5 && name == "f" && inFormula_) {
            inFormula_ = false;
            formulaEnd_ = count == 0 ? formulaTagEnd_ : index + count;
        }
    }

    void text(std::string_view t) override {
        if (inFormula_)
            formulaText_.append(t);
    }

private:
    [[noreturn]] void corrupt(const QString& what) const {
        throw book::Corrupt(context_.path, QStringLiteral("The workbook \u201C%1\u201D is damaged: in sheet "
                                                          "\u201C%2\u201D (part \u201C%3\u201D), %4")
                                               .arg(context_.path, context_.sheetName,
                                                    QString::fromStdString(context_.part), what));
    }

    std::string qnameAt(uint64_t start) const {
        // The name is read from the buffered bytes, so `start` must not have been released yet.
        // That holds for callbacks, as release runs only after the parser is done with a piece.
        return writer::qnameAt(out_.at(start), out_.size() - start, 0);
    }

    // Whether the start tag that ends at `tagEnd` closes itself ("<x/>").
    bool selfClosing(uint64_t tagEnd) const { return tagEnd >= 2 && *out_.at(tagEnd - 2) == '/'; }

    // The dimension holds every cell written (a cleared one adds nothing).
    void dimension(const char** a, uint64_t start, uint64_t tagEnd) {
        Attributes attributes;
        for (const char** p = a; *p; p += 2)
            attributes.emplace_back(p[0], p[1]);
        std::optional<Range> bounds;
        if (const std::string* ref = findAttribute(attributes, "ref"))
            bounds = parseRange(*ref);
        // Kept apart from `bounds`, which grows below, to tell whether the writes changed
        // anything. With "A1:C5" declared and a write to B10, `bounds` becomes "A1:C10" and the
        // tag is rewritten; a write to B2 leaves it alone.
        const std::optional<Range> declared = bounds;
        for (const auto& [row, cells] : writes_)
            for (const auto& [col, write] : cells) {
                if (write.kind == CellWrite::Kind::Clear)
                    continue;
                // With no readable reference, the range starts from the first cell written rather
                // than from A1.
                if (!bounds)
                    bounds = Range{{row, col}, {row, col}};
                bounds->first = {std::min(bounds->first.row, row), std::min(bounds->first.col, col)};
                bounds->last = {std::max(bounds->last.row, row), std::max(bounds->last.col, col)};
            }
        if (!bounds || (declared && rangeText(*bounds) == rangeText(*declared)))
            return;
        setAttribute(attributes, "ref", rangeText(*bounds));
        out_.replace(start, tagEnd - start, startTag(qnameAt(start), attributes, selfClosing(tagEnd)));
    }

    void startSheetData(const char** a, uint64_t start, uint64_t tagEnd) {
        sheetData_ = true;
        // A table with content gets its rows as they are met. One that closes itself has no inside
        // to insert into, so all rows are made at once and the tag is replaced by a start tag, the
        // rows and an end tag.
        if (!selfClosing(tagEnd)) {
            inSheetData_ = true;
            return;
        }
        const std::string rows = newRowsBefore(kMaxRows);
        if (rows.empty())
            return;
        Attributes attributes;
        for (const char** p = a; *p; p += 2)
            attributes.emplace_back(p[0], p[1]);
        const std::string qname = qnameAt(start);
        out_.replace(start, tagEnd - start, startTag(qname, attributes, false) + rows + "</" + qname + ">");
    }

    // The rows written that the sheet does not hold, numbered below `limit` and not yet put in.
    std::string newRowsBefore(int limit) {
        std::string rows;
        // `nextWrite_` only moves forward, so a row is put out at most once by this function. With
        // writes in rows 2, 5 and 9 and a limit of 6, it returns rows 2 and 5 and stops at 9 for a
        // later call.
        for (; nextWrite_ != writes_.end() && nextWrite_->first < limit; ++nextWrite_) {
            const int number = nextWrite_->first;
            if (met_.count(number))
                continue;
            std::string content;
            // Clearing a cell that does not exist needs no element, and a row whose writes all
            // clear is not created.
            for (const auto& [col, write] : nextWrite_->second)
                if (write.kind != CellWrite::Kind::Clear)
                    content += cellXml(prefix_, nameOf(number, col), {}, write, context_);
            if (!content.empty())
                rows += "<" + prefix_ + "row r=\"" + std::to_string(number + 1) + "\">" + content + "</" + prefix_ +
                        "row>";
        }
        return rows;
    }

    void startRow(const char** a, uint64_t start, uint64_t tagEnd) {
        inRow_ = true;
        rowStart_ = start;
        // A row without a number takes the one after the row before it, or 0 at the start of the
        // table.
        int number = nextRow_;
        const char* r = attribute(a, "r");
        if (r) {
            const std::string_view v(r);
            if (std::from_chars(v.data(), v.data() + v.size(), number).ec != std::errc() || number < 1 ||
                number > kMaxRows)
                corrupt(QStringLiteral("a row is numbered \u201C%1\u201D.").arg(QString::fromUtf8(r)));
            // The file counts rows from 1 and the writes from 0, so r="7" becomes 6.
            --number;
        }
        rowNumber_ = number;
        nextRow_ = number + 1;
        nextCol_ = 0;
        // A row without its number follows the one before it, so a new row never goes right before one.
        if (std::string rows = newRowsBefore(number); !rows.empty())
            out_.insert(start, std::move(rows));
        rowWrites_ = nullptr;
        const auto it = writes_.find(number);
        // Only the first row with a given number takes the writes. A second one is passed over, as
        // the insertion into `met_` then fails.
        if (it == writes_.end() || !met_.insert(number).second)
            return;
        // This row's writes go into the existing element, so newRowsBefore must not make a new row
        // of them.
        if (nextWrite_ != writes_.end() && nextWrite_->first == number)
            ++nextWrite_;
        rowWrites_ = &it->second;
        row_.emplace();
        row_->number = number;
        row_->start = start;
        row_->tagEnd = tagEnd;
        row_->qname = qnameAt(start);
        // Points into the caller's writes, which therefore have to stay unchanged while the sheet
        // streams.
        row_->writes = rowWrites_;
        for (const char** p = a; *p; p += 2)
            row_->attributes.emplace_back(p[0], p[1]);
    }

    void startCell(const char** a, uint64_t start, uint64_t tagEnd) {
        inCell_ = true;
        hasFormula_ = false;
        cellStart_ = start;
        cellTagEnd_ = tagEnd;
        // A cell without a reference follows the one before it: after a cell in column 3 it is in
        // column 4. A reference overrides this, and only its column is used; the row is that of
        // the enclosing element.
        col_ = nextCol_;
        const char* r = attribute(a, "r");
        cellHasR_ = r != nullptr;
        if (r) {
            const auto position = parseCellReference(r);
            if (!position)
                corrupt(QStringLiteral("a cell is named \u201C%1\u201D.").arg(QString::fromUtf8(r)));
            col_ = position->col;
        }
        nextCol_ = col_ + 1;
        const char* s = attribute(a, "s");
        const char* t = attribute(a, "t");
        cellS_ = s ? s : "";
        cellR_ = r ? r : "";
        cellString_ = t && std::string_view(t) == "s";
    }

    // Whether a write falls into `range`.
    bool writtenIn(const Range& range) const {
        // Both maps are sorted, so the search starts at the first written row in the range and, in
        // each row, looks only at the first written column not left of it. If that column lies
        // beyond the range, so do the ones after it.
        for (auto it = writes_.lower_bound(range.first.row); it != writes_.end() && it->first <= range.last.row; ++it) {
            const auto col = it->second.lower_bound(range.first.col);
            if (col != it->second.end() && col->first <= range.last.col)
                return true;
        }
        return false;
    }

    void endCell(uint64_t end) {
        // Array formulas and data tables are noted only when they span several cells and a write
        // falls into them; finish() then refuses the save. One that covers a single cell can be
        // replaced like an ordinary formula.
        if (hasFormula_ && (formulaType_ == "array" || formulaType_ == "dataTable") && !formulaRef_.empty()) {
            const auto range = parseRange(formulaRef_);
            if (range && (range->first.row != range->last.row || range->first.col != range->last.col) &&
                writtenIn(*range))
                arrays_.emplace_back(*range, formulaType_);
        }
        const CellWrite* write = nullptr;
        if (rowWrites_)
            if (const auto it = rowWrites_->find(col_); it != rowWrites_->end())
                write = &it->second;
        if (write) {
            // `row_` is set whenever `rowWrites_` is, so it can be used here. The mark is all that
            // happens now; the replacement itself waits for writeRow.
            row_->cells.push_back({col_, cellStart_, end, cellHasR_, cellR_, cellS_});
            result.formulasDropped = result.formulasDropped || hasFormula_;
            // Counted so that the caller can lower the reference count of the shared strings; a
            // cell that gets a new shared string is counted here for its old one as well.
            if (cellString_)
                ++result.sharedStringsDropped;
            // Only a group's first cell carries the formula text with its range. Writing over it
            // would leave the group's other cells without a formula, so the text is kept for them;
            // a written cell further down the group needs nothing.
            if (hasFormula_ && formulaType_ == "shared" && !formulaRef_.empty() && !formulaSi_.empty())
                masters_[formulaSi_] = Master{formulaText_, rowNumber_, col_};
            return;
        }
        // Cells of an edited row that are not written are marked too, since writeRow needs them to
        // find where a new cell belongs.
        if (rowWrites_)
            row_->cells.push_back({col_, cellStart_, end, cellHasR_, cellR_, cellS_});
        if (hasFormula_ && formulaType_ == "shared" && formulaRef_.empty())
            if (const auto it = masters_.find(formulaSi_); it != masters_.end())
                writeOutSharedFormula(it->second);
    }

    // The cell used the formula of a group whose first cell is written over: it gets the formula itself.
    void writeOutSharedFormula(const Master& master) {
        std::string own;
        try {
            // The formula moves by the distance between the two cells. With "B1*2" in A1 and a
            // cell sharing it in A3, the shift is 2 rows and 0 columns, which gives "B3*2".
            own = translateFormula(master.text, rowNumber_ - master.row, col_ - master.col);
        } catch (const book::UnsafeEdit& e) {
            throw book::EditRefused(
                context_.path,
                QStringLiteral(
                    "The workbook \u201C%1\u201D was not changed: cell %2 of sheet \u201C%3\u201D holds "
                    "a formula that cell %4 shares, which cannot be written out into it (%5).")
                    .arg(context_.path, QString::fromStdString(nameOf(master.row, master.col)),
                         context_.sheetName, QString::fromStdString(nameOf(rowNumber_, col_)), e.why()));
        }
        // The whole element is replaced, so the type and group number go with it and the cell no
        // longer depends on the group.
        out_.replace(formulaStart_, formulaEnd_ - formulaStart_,
                     "<" + prefix_ + "f>" + escapeText(own) + "</" + prefix_ + "f>");
    }

    // The writes of a row the sheet holds: cells replaced or put in at their place in column order, and
    // the row's spans widened to hold the new ones.
    void writeRow(const EditedRow& row) {
        const std::string& p = prefix_;
        std::string appended; // cells after the last one
        int low = INT32_MAX, high = -1;
        for (const auto& [col, write] : *row.writes) {
            const int column = col; // clang 14 lambdas cannot capture a structured binding
            const auto cell =
                std::find_if(row.cells.begin(), row.cells.end(), [&](const CellMark& c) { return c.col == column; });
            if (cell != row.cells.end()) {
                // The replacement keeps the cell's own reference text and style. A cell that had
                // no reference gets one.
                out_.replace(cell->start, cell->end - cell->start,
                             cellXml(p, cell->hasR ? cell->r : nameOf(row.number, col), cell->s, write, context_));
                continue;
            }
            if (write.kind == CellWrite::Kind::Clear)
                continue;
            // Only cells that are new to the row count towards the spans; a replaced cell takes no
            // new column.
            low = std::min(low, col);
            high = std::max(high, col);
            const std::string text = cellXml(p, nameOf(row.number, col), {}, write, context_);
            // In a row with cells in columns 0 and 3, a write to column 1 goes in before column 3,
            // and one to column 5 is appended. Writes come in column order, so the appended text
            // is in order as well.
            const auto next =
                std::find_if(row.cells.begin(), row.cells.end(), [&](const CellMark& c) { return c.col > column; });
            if (next == row.cells.end()) {
                appended += text;
                continue;
            }
            out_.insert(next->start, text); // likewise never before a cell numbered by its place
        }
        Attributes attributes = row.attributes;
        bool retag = false;
        // `high` is still -1 when no cell was added, and then the spans stay as they are. A row
        // without the attribute is not given one.
        if (const std::string* spans = findAttribute(attributes, "spans"); spans && high >= 0) {
            const std::string wide = widenedSpans(*spans, low, high);
            retag = wide != *spans;
            setAttribute(attributes, "spans", wide);
        }
        // A row that closes itself has no cells, so new ones are all in `appended`, and the row
        // has to be opened to take them. The whole element is replaced in one go, tag and spans
        // together.
        if (row.empty) {
            if (!appended.empty())
                out_.replace(row.start, row.end - row.start,
                             startTag(row.qname, attributes, false) + appended + "</" + row.qname + ">");
            else if (retag)
                out_.replace(row.start, row.end - row.start, startTag(row.qname, attributes, true));
            return;
        }
        // Here the start tag alone is replaced, leaving the cells between the tags to their own
        // edits.
        if (retag)
            out_.replace(row.start, row.tagEnd - row.start, startTag(row.qname, attributes, false));
        if (!appended.empty())
            out_.insert(row.endTag, appended);
    }

    const CellWrites& writes_;
    const SheetContext& context_;
    SpliceStream& out_;
    CellWrites::const_iterator nextWrite_; // the first written row not yet met nor put in
    std::set<int> met_;                    // written rows the sheet holds, once met
    std::string prefix_;
    int depth_ = 0;
    int rowNumber_ = -1, nextRow_ = 0, nextCol_ = 0, col_ = 0;
    bool sheetData_ = false, inSheetData_ = false, inRow_ = false, inCell_ = false, inFormula_ = false,
         hasFormula_ = false, cellHasR_ = false, cellString_ = false;
    uint64_t lastEnd_ = 0, rowStart_ = 0, cellStart_ = 0, cellTagEnd_ = 0, formulaStart_ = 0, formulaTagEnd_ = 0,
             formulaEnd_ = 0;
    std::string cellS_, cellR_, formulaType_, formulaRef_, formulaSi_, formulaText_;
    const std::map<int, CellWrite>* rowWrites_ = nullptr;
    std::optional<EditedRow> row_;
    std::map<std::string, Master> masters_;
    std::vector<std::pair<Range, std::string>> arrays_; // formulas over several cells that writes fall into
};

} // namespace

// The members are built in the order they are declared: the scan keeps a reference to the buffer
// and the parser is given the scan, so each must follow the one it uses. The writes and the
// context are held by reference and must outlive the writer.
struct SheetWriter::Impl {
    Impl(const CellWrites& writes, const SheetContext& sheet, ByteSink sink)
        : context(sheet)
        , out(std::move(sink))
        , scan(writes, sheet, out)
        , parser(scan, sheet.path, sheet.part) {
        scan.parser = &parser;
    }

    // Looks at the first two bytes, which are enough to show a UTF-16 byte order mark. It runs
    // once, before anything is released, while offset 0 is still in the buffer.
    void checkEncoding() {
        if (encodingChecked)
            return;
        encodingChecked = true;
        requireUtf8(QByteArray(out.at(0), qsizetype(std::min<uint64_t>(out.size(), 2))), context.path, context.part);
    }

    const SheetContext& context;
    SpliceStream out;
    SheetStream scan;
    XmlParser parser;
    bool encodingChecked = false;
};

SheetWriter::SheetWriter(const CellWrites& writes, const SheetContext& context, ByteSink sink)
    : impl_(std::make_unique<Impl>(writes, context, std::move(sink))) {}

SheetWriter::~SheetWriter() = default;

void SheetWriter::feed(const char* data, size_t size) {
    // The bytes go into the buffer before they are parsed, because the callbacks read names and
    // tags back from it. Release comes last, when the edits this piece led to have been recorded.
    impl_->out.append(data, size);
    // A first piece of one byte is too short to judge, so the check waits for the next piece or
    // for finish().
    if (impl_->out.size() >= 2)
        impl_->checkEncoding();
    impl_->parser.feed(data, size);
    impl_->out.release(impl_->scan.settled());
}

SheetResult SheetWriter::finish() {
    // Covers a part of fewer than two bytes, for which feed() did not check. The order below
    // matters too: the parse must be complete before the sheet's own checks run, and the rest of
    // the output goes out only after they pass.
    impl_->checkEncoding();
    impl_->parser.finish();
    impl_->scan.finish();
    impl_->out.finish();
    return std::move(impl_->scan.result);
}

// The same stream run over a part held in memory, fed as a single piece. The sink appends to
// `out`, which is moved into the result only after the writer has finished and nothing more will
// be added.
SheetResult writeCells(const QByteArray& xml, const CellWrites& writes, const SheetContext& context) {
    QByteArray out;
    out.reserve(xml.size() + 256);
    SheetWriter writer(writes, context, [&out](const char* data, size_t size) { out.append(data, qsizetype(size)); });
    writer.feed(xml.constData(), size_t(xml.size()));
    SheetResult result = writer.finish();
    result.xml = std::move(out);
    return result;
}

} // namespace xlsx::writer
