/*
 * Turns parser events into byte ranges and applies the edits made from them. OffsetHandler sits
 * between the parser and a SpliceHandler: for each tag it asks the parser where it is and passes
 * the offsets on. The handler records edits in a PartEdits, whose apply() hands them to Splice
 * after the scan. The attribute functions work on a raw tag instead, so that the rest of the tag
 * keeps its spelling.
 */
#include "xlsx/writer/XmlSplice.h"

#include "xlsx/XmlParser.h"
#include "xlsx/writer/Splice.h"
#include "xlsx/writer/XmlText.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <stdexcept>

namespace xlsx::writer {

namespace {

std::string_view localName(std::string_view name) {
    const size_t cut = name.rfind(':');
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// Where a raw start tag's attribute lies: [begin, end) covers the space before it through its closing quote.
struct AttributeSpan {
    size_t begin = 0, end = 0;
    bool found = false;
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks the raw tag attribute by attribute, jumping from opening to closing quote, so a '>' or '/'
// inside a value does not end the search. In <c r="A1" s="2"> the attribute s covers bytes 9 to
// 15, end excluded, with the space before it; erasing them leaves <c r="A1">.
AttributeSpan findAttribute(std::string_view tag, std::string_view name) {
    size_t i = 1;
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '/' && tag[i] != '>')
        ++i;
    while (i < tag.size()) {
        const size_t spaceAt = i;
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] == '/' || tag[i] == '>')
            break;
        const size_t nameAt = i;
        while (i < tag.size() && tag[i] != '=' && !isSpace(tag[i]))
            ++i;
        const std::string_view found = tag.substr(nameAt, i - nameAt);
        while (i < tag.size() && tag[i] != '"' && tag[i] != '\'')
            ++i;
        if (i >= tag.size())
            break;
        const char quote = tag[i];
        const size_t close = tag.find(quote, i + 1);
        if (close == std::string_view::npos)
            break;
        i = close + 1;
        if (localName(found) == name)
            return {spaceAt, i, true};
    }
    return {};
}

} // namespace

// Outside the unnamed namespace: SpliceHandler befriends it.
class OffsetHandler : public XmlHandler {
public:
    OffsetHandler(SpliceHandler& handler, const QByteArray& xml)
        : handler_(handler)
        , xml_(xml) {}
    void setParser(const XmlParser* parser) { parser_ = parser; }

    void startElement(std::string_view name, const char** attributes) override {
        const size_t begin = size_t(parser_->byteIndex());
        const size_t end = begin + parser_->byteCount();
        // The byte before the closing '>' tells: for a tag ending at 20, byte 18 is the '/' of an
        // empty element.
        const bool empty = end >= 2 && xml_.at(qsizetype(end - 2)) == '/';
        // Pushed for every element, empty or not, so that the pop in endElement stays paired. 0
        // can mark the others because no tag ends at offset 0.
        emptyEnds_.push_back(empty ? end : 0);
        handler_.start(StartTag{name, attributes, begin, end, empty, foreign()});
    }

    void endElement(std::string_view name) override {
        const size_t emptyEnd = emptyEnds_.back();
        emptyEnds_.pop_back();
        // Set before either call of end(), which is where the handler may ask for it.
        handler_.endsForeign_ = foreign();
        if (emptyEnd) {
            handler_.end(name, emptyEnd, emptyEnd);
        } else {
            const size_t begin = size_t(parser_->byteIndex());
            handler_.end(name, begin, begin + parser_->byteCount());
        }
    }

    void text(std::string_view piece) override { handler_.text(piece); }

private:
    SpliceHandler& handler_;
    const QByteArray& xml_;
    const XmlParser* parser_ = nullptr;
    std::vector<size_t> emptyEnds_; // per open element: its start tag's end when it is empty, else 0
};

void scanXml(SpliceHandler& handler, const QByteArray& xml, const QString& path, std::string_view part) {
    OffsetHandler offsets(handler, xml);
    XmlParser parser(offsets, path, part);
    // The parser needs the handler to be built and the handler needs the parser for its offsets,
    // so the link back is made here, before the first byte is fed.
    offsets.setParser(&parser);
    // One piece: offsets count from the start of the part, which is what edits point into.
    parser.feed(xml.constData(), size_t(xml.size()));
    parser.finish();
}

void PartEdits::replace(size_t begin, size_t end, std::string bytes) {
    edits_.push_back({begin, end, std::move(bytes)});
}

// With edits at 20 to 30 and 40 to 45, replacing 10 to 60 drops both and leaves one edit. An
// earlier edit that ends before 10 stops the loop and stays.
void PartEdits::replaceEnclosing(size_t begin, size_t end, std::string bytes) {
    // Edits inside an element were all made while it was open, so they are the last ones: taking them from
    // the back keeps a sheet losing many rows linear.
    while (!edits_.empty() && edits_.back().begin >= begin && edits_.back().end <= end)
        edits_.pop_back();
    edits_.push_back({begin, end, std::move(bytes)});
}

QByteArray PartEdits::apply(const QByteArray& original) && {
    Splice splice;
    for (Edit& e : edits_)
        splice.replace(e.begin, e.end - e.begin, std::move(e.bytes));
    edits_.clear();
    return splice.apply(original);
}

// The first match wins, whatever its prefix. The result points to the parser's own value, not to a
// copy.
const char* attributeOf(const char** attributes, std::string_view name) {
    for (const char** a = attributes; *a; a += 2)
        if (localName(*a) == name)
            return a[1];
    return nullptr;
}

// The tag must be complete, up to its '>'. An attribute already there is replaced where it stands,
// so the order of the attributes is kept.
std::string withAttribute(std::string_view tag, std::string_view name, std::string_view value) {
    const std::string assignment = ' ' + std::string(name) + "=\"" + escapeAttribute(value) + '"';
    const AttributeSpan span = findAttribute(tag, name);
    std::string out(tag);
    if (span.found)
        return out.replace(span.begin, span.end - span.begin, assignment);
    size_t close = out.size() - 1; // the '>'
    if (close > 0 && out[close - 1] == '/')
        --close;
    // Steps back over white space too, so <c r="A1" /> becomes <c r="A1" s="2" /> with no doubled
    // space.
    while (close > 0 && isSpace(out[close - 1]))
        --close;
    return out.insert(close, assignment);
}

std::string withoutAttribute(std::string_view tag, std::string_view name) {
    const AttributeSpan span = findAttribute(tag, name);
    std::string out(tag);
    return span.found ? out.erase(span.begin, span.end - span.begin) : out;
}

} // namespace xlsx::writer
