#include "xlsx/writer/SheetCells.h"

#include "book/Error.h"
#include "book/WriteErrors.h"
#include "xlsx/CellReference.h"
#include "xlsx/XmlParser.h"
#include "xlsx/writer/ElementScan.h"
#include "xlsx/writer/FormulaText.h"
#include "xlsx/writer/Splice.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace xlsx::writer {

namespace {

struct Range {
    CellPosition first, last;
    bool contains(int row, int col) const {
        return row >= first.row && row <= last.row && col >= first.col && col <= last.col;
    }
};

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

struct RowMark {
    int number;
    uint64_t start;
};

struct CellMark {
    int col;
    uint64_t start, end;
    bool hasR;
    std::string r, s;
};

struct EditedRow {
    int number = 0;
    uint64_t start = 0, tagEnd = 0, endTag = 0, end = 0;
    bool empty = false;
    std::string qname;
    Attributes attributes;
    std::vector<CellMark> cells;
};

struct Master {
    std::string text;
    int row, col;
};

class SheetScan : public XmlHandler {
public:
    SheetScan(const QByteArray& xml, const CellWrites& writes, const SheetContext& context, Splice& splice)
        : xml_(xml)
        , writes_(writes)
        , context_(context)
        , splice_(splice) {}

    XmlParser* parser = nullptr;
    SheetResult result;
    std::string prefix;
    std::optional<Element> dimension, sheetData;
    std::vector<RowMark> rows;
    std::vector<EditedRow> edited;
    std::vector<std::pair<Range, std::string>> arrays; // formulas over several cells, and their kind

    void startElement(std::string_view name, const char** a) override {
        ++depth_;
        if (foreign() && depth_ > 1)
            return; // as the reader reads the part: another vocabulary's element is no row or cell
        if (depth_ == 1) {
            prefix = prefixOf(qnameAt(xml_.constData(), uint64_t(xml_.size()), parser->byteIndex()));
        } else if (depth_ == 2 && (name == "dimension" || name == "sheetData")) {
            Element e;
            e.name = std::string(name);
            e.qname = prefix + e.name;
            e.start = parser->byteIndex();
            e.tagEnd = e.start + parser->byteCount();
            for (const char** p = a; *p; p += 2)
                e.attributes.emplace_back(p[0], p[1]);
            (name == "dimension" ? dimension : sheetData) = std::move(e);
        } else if (depth_ == 3 && name == "row" && sheetData) {
            startRow(a);
        } else if (depth_ == 4 && name == "c" && inRow_) {
            startCell(a);
        } else if (depth_ == 5 && name == "f" && inCell_) {
            hasFormula_ = true;
            formulaStart_ = parser->byteIndex();
            formulaStartCount_ = parser->byteCount();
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
        const int depth = depth_--;
        if (foreign() && depth > 1)
            return;
        const uint64_t index = parser->byteIndex();
        const size_t count = parser->byteCount();
        if (depth == 2 && name == "sheetData" && sheetData) {
            sheetData->empty = count == 0;
            sheetData->endTag = sheetData->empty ? sheetData->tagEnd : index;
            sheetData->end = sheetData->empty ? sheetData->tagEnd : index + count;
        } else if (depth == 2 && name == "dimension" && dimension) {
            dimension->empty = count == 0;
        } else if (depth == 3 && name == "row" && inRow_) {
            inRow_ = false;
            if (row_) {
                row_->empty = count == 0;
                row_->endTag = row_->empty ? row_->tagEnd : index;
                row_->end = row_->empty ? row_->tagEnd : index + count;
                edited.push_back(std::move(*row_));
                row_.reset();
            }
        } else if (depth == 4 && name == "c" && inCell_) {
            inCell_ = false;
            endCell(count == 0 ? cellTagEnd_ : index + count);
        } else if (depth == 5 && name == "f" && inFormula_) {
            inFormula_ = false;
            formulaEnd_ = count == 0 ? formulaStart_ + formulaStartCount_ : index + count;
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

    void startRow(const char** a) {
        inRow_ = true;
        int number = nextRow_;
        const char* r = attribute(a, "r");
        if (r) {
            const std::string_view v(r);
            if (std::from_chars(v.data(), v.data() + v.size(), number).ec != std::errc() || number < 1 ||
                number > kMaxRows)
                corrupt(QStringLiteral("a row is numbered \u201C%1\u201D.").arg(QString::fromUtf8(r)));
            --number;
        }
        row = number;
        nextRow_ = number + 1;
        nextCol_ = 0;
        const uint64_t start = parser->byteIndex();
        rows.push_back({number, start});
        rowWrites_ = nullptr;
        if (const auto it = writes_.find(number); it != writes_.end()) {
            rowWrites_ = &it->second;
            row_.emplace();
            row_->number = number;
            row_->start = start;
            row_->tagEnd = start + parser->byteCount();
            row_->qname = qnameAt(xml_.constData(), uint64_t(xml_.size()), start);
            for (const char** p = a; *p; p += 2)
                row_->attributes.emplace_back(p[0], p[1]);
        }
    }

    void startCell(const char** a) {
        inCell_ = true;
        hasFormula_ = false;
        cellStart_ = parser->byteIndex();
        lastStartCount_ = parser->byteCount();
        cellTagEnd_ = cellStart_ + lastStartCount_;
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

    void endCell(uint64_t end) {
        if (hasFormula_ && (formulaType_ == "array" || formulaType_ == "dataTable") && !formulaRef_.empty()) {
            const auto range = parseRange(formulaRef_);
            if (range && (range->first.row != range->last.row || range->first.col != range->last.col))
                arrays.emplace_back(*range, formulaType_);
        }
        const CellWrite* write = nullptr;
        if (rowWrites_)
            if (const auto it = rowWrites_->find(col_); it != rowWrites_->end())
                write = &it->second;
        if (write) {
            row_->cells.push_back({col_, cellStart_, end, cellHasR_, cellR_, cellS_});
            result.formulasDropped = result.formulasDropped || hasFormula_;
            if (cellString_)
                ++result.sharedStringsDropped;
            if (hasFormula_ && formulaType_ == "shared" && !formulaRef_.empty() && !formulaSi_.empty())
                masters_[formulaSi_] = Master{formulaText_, row, col_};
            return;
        }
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
            own = translateFormula(master.text, row - master.row, col_ - master.col);
        } catch (const book::UnsafeEdit& e) {
            throw book::EditRefused(
                context_.path,
                QStringLiteral(
                    "The workbook \u201C%1\u201D was not changed: cell %2 of sheet \u201C%3\u201D holds "
                    "a formula that cell %4 shares, which cannot be written out into it (%5).")
                    .arg(context_.path, QString::fromStdString(nameOf(master.row, master.col)),
                         context_.sheetName, QString::fromStdString(nameOf(row, col_)), e.why()));
        }
        splice_.replace(formulaStart_, formulaEnd_ - formulaStart_,
                        "<" + prefix + "f>" + escapeText(own) + "</" + prefix + "f>");
    }

    const QByteArray& xml_;
    const CellWrites& writes_;
    const SheetContext& context_;
    Splice& splice_;
    int depth_ = 0;
    int row = -1, nextRow_ = 0, nextCol_ = 0, col_ = 0;
    bool inRow_ = false, inCell_ = false, inFormula_ = false, hasFormula_ = false, cellHasR_ = false,
         cellString_ = false;
    uint64_t cellStart_ = 0, cellTagEnd_ = 0, formulaStart_ = 0, formulaEnd_ = 0;
    size_t lastStartCount_ = 0, formulaStartCount_ = 0;
    std::string cellS_, cellR_, formulaType_, formulaRef_, formulaSi_, formulaText_;
    const std::map<int, CellWrite>* rowWrites_ = nullptr;
    std::optional<EditedRow> row_;
    std::map<std::string, Master> masters_;
};

uint32_t styleNumber(const std::string& s) {
    uint32_t n = 0;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
}

std::string cellXml(const std::string& prefix, const std::string& r, const std::string& s, const CellWrite& write,
                    const SheetContext& context) {
    std::string style = s;
    if (write.kind == CellWrite::Kind::Date) {
        const uint32_t date = context.dateStyle(styleNumber(s));
        style = date == 0 && s.empty() ? std::string() : std::to_string(date);
    }
    std::string out = "<" + prefix + "c r=\"" + escapeAttribute(r) + "\"";
    if (!style.empty())
        out += " s=\"" + escapeAttribute(style) + "\"";
    const std::string v = prefix + "v";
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
        out += " t=\"inlineStr\"><" + prefix + "is><" + prefix + "t xml:space=\"preserve\">" + cellText(write.text) +
               "</" + prefix + "t></" + prefix + "is></" + prefix + "c>";
        break;
    case CellWrite::Kind::Clear:
        out += "/>";
        break;
    }
    return out;
}

// "1:6" widened to hold 0-based columns `low`..`high`.
std::string widenedSpans(const std::string& spans, int low, int high) {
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

} // namespace

SheetResult writeCells(const QByteArray& xml, const CellWrites& writes, const SheetContext& context) {
    requireUtf8(xml, context.path, context.part);
    Splice splice;
    SheetScan scan(xml, writes, context, splice);
    {
        XmlParser parser(scan, context.path, context.part);
        scan.parser = &parser;
        parser.feed(xml.constData(), size_t(xml.size()));
        parser.finish();
    }
    if (!scan.sheetData)
        throw book::Corrupt(context.path,
                            QStringLiteral("The workbook \u201C%1\u201D is damaged: sheet \u201C%2\u201D "
                                           "has no cell table (sheetData).")
                                .arg(context.path, context.sheetName));
    const std::string& p = scan.prefix;

    // A cell of a formula spread over several cells cannot change alone.
    for (const auto& [row, cells] : writes)
        for (const auto& [col, write] : cells)
            for (const auto& [range, kind] : scan.arrays)
                if (range.contains(row, col))
                    throw book::EditRefused(
                        context.path,
                        QStringLiteral(
                            "The workbook \u201C%1\u201D was not changed: cell %2 of sheet \u201C%3\u201D "
                            "belongs to the %4 over %5, which cannot be changed one cell at a time.")
                            .arg(context.path, QString::fromStdString(nameOf(row, col)), context.sheetName,
                                 kind == "array" ? QStringLiteral("array formula")
                                                 : QStringLiteral("data table"),
                                 QString::fromStdString(rangeText(range))));

    std::optional<Range> bounds;
    if (scan.dimension)
        if (const std::string* ref = findAttribute(scan.dimension->attributes, "ref"))
            bounds = parseRange(*ref);
    const std::optional<Range> declared = bounds;
    auto grow = [&](int row, int col) {
        if (!bounds)
            bounds = Range{{row, col}, {row, col}};
        bounds->first = {std::min(bounds->first.row, row), std::min(bounds->first.col, col)};
        bounds->last = {std::max(bounds->last.row, row), std::max(bounds->last.col, col)};
    };

    // Rows that exist and have edits.
    std::map<int, const EditedRow*> existing;
    for (const EditedRow& row : scan.edited)
        existing.emplace(row.number, &row);
    std::string rowsAtEnd;
    for (const auto& [number, cells] : writes) {
        const auto found = existing.find(number);
        if (found == existing.end()) {
            std::string content;
            for (const auto& [col, write] : cells)
                if (write.kind != CellWrite::Kind::Clear) {
                    content += cellXml(p, nameOf(number, col), {}, write, context);
                    grow(number, col);
                }
            if (content.empty())
                continue;
            const std::string row =
                "<" + p + "row r=\"" + std::to_string(number + 1) + "\">" + content + "</" + p + "row>";
            // A row without its number follows the one before it, so a new row never goes right before one.
            const auto next = std::upper_bound(scan.rows.begin(), scan.rows.end(), number,
                                               [](int n, const RowMark& m) { return n < m.number; });
            if (next == scan.rows.end())
                rowsAtEnd += row;
            else
                splice.insert(next->start, row);
            continue;
        }
        const EditedRow& row = *found->second;
        std::string appended; // cells after the last one
        int low = INT32_MAX, high = -1;
        for (const auto& [col, write] : cells) {
            const int column = col; // clang 14 lambdas cannot capture a structured binding
            const auto cell =
                std::find_if(row.cells.begin(), row.cells.end(), [&](const CellMark& c) { return c.col == column; });
            if (cell != row.cells.end()) {
                splice.replace(cell->start, cell->end - cell->start,
                               cellXml(p, cell->hasR ? cell->r : nameOf(number, col), cell->s, write, context));
                if (write.kind != CellWrite::Kind::Clear)
                    grow(number, col);
                continue;
            }
            if (write.kind == CellWrite::Kind::Clear)
                continue;
            grow(number, col);
            low = std::min(low, col);
            high = std::max(high, col);
            const std::string text = cellXml(p, nameOf(number, col), {}, write, context);
            const auto next =
                std::find_if(row.cells.begin(), row.cells.end(), [&](const CellMark& c) { return c.col > column; });
            if (next == row.cells.end()) {
                appended += text;
                continue;
            }
            splice.insert(next->start, text); // likewise never before a cell numbered by its place
        }
        Attributes attributes = row.attributes;
        bool retag = false;
        if (const std::string* spans = findAttribute(attributes, "spans"); spans && high >= 0) {
            const std::string wide = widenedSpans(*spans, low, high);
            retag = wide != *spans;
            setAttribute(attributes, "spans", wide);
        }
        if (row.empty) {
            if (!appended.empty())
                splice.replace(row.start, row.end - row.start,
                               startTag(row.qname, attributes, false) + appended + "</" + row.qname + ">");
            else if (retag)
                splice.replace(row.start, row.end - row.start, startTag(row.qname, attributes, true));
            continue;
        }
        if (retag)
            splice.replace(row.start, row.tagEnd - row.start, startTag(row.qname, attributes, false));
        if (!appended.empty())
            splice.insert(row.endTag, appended);
    }
    if (!rowsAtEnd.empty()) {
        const Element& data = *scan.sheetData;
        if (data.empty)
            splice.replace(data.start, data.end - data.start,
                           startTag(data.qname, data.attributes, false) + rowsAtEnd + "</" + data.qname + ">");
        else
            splice.insert(data.endTag, rowsAtEnd);
    }
    if (scan.dimension && bounds && (!declared || rangeText(*bounds) != rangeText(*declared))) {
        Attributes attributes = scan.dimension->attributes;
        setAttribute(attributes, "ref", rangeText(*bounds));
        const Element& d = *scan.dimension;
        splice.replace(d.start, d.tagEnd - d.start, startTag(d.qname, attributes, d.empty));
    }

    SheetResult result = std::move(scan.result);
    result.xml = splice.apply(xml);
    return result;
}

} // namespace xlsx::writer
