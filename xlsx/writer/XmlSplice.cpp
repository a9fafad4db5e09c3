#include "xlsx/writer/XmlSplice.h"

#include "xls/Error.h"

#include <expat.h>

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

struct ScanState {
    XML_Parser parser = nullptr;
    SpliceHandler* handler = nullptr;
    const QByteArray* xml = nullptr;
    std::exception_ptr error;
    bool doctype = false;
    std::vector<size_t> emptyEnds; // per open element: the start tag's end when it is empty, else 0
};

void stop(ScanState* s) {
    s->error = std::current_exception();
    XML_StopParser(s->parser, XML_FALSE);
}

void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* s = static_cast<ScanState*>(data);
    try {
        const size_t begin = size_t(XML_GetCurrentByteIndex(s->parser));
        const size_t end = begin + size_t(XML_GetCurrentByteCount(s->parser));
        const bool empty = end >= 2 && s->xml->at(qsizetype(end - 2)) == '/';
        s->emptyEnds.push_back(empty ? end : 0);
        s->handler->start(StartTag{localName(name), attributes, begin, end, empty});
    } catch (...) {
        stop(s);
    }
}

void onEnd(void* data, const XML_Char* name) {
    auto* s = static_cast<ScanState*>(data);
    try {
        const size_t emptyEnd = s->emptyEnds.back();
        s->emptyEnds.pop_back();
        if (emptyEnd) {
            s->handler->end(localName(name), emptyEnd, emptyEnd);
        } else {
            const size_t begin = size_t(XML_GetCurrentByteIndex(s->parser));
            s->handler->end(localName(name), begin, begin + size_t(XML_GetCurrentByteCount(s->parser)));
        }
    } catch (...) {
        stop(s);
    }
}

void onText(void* data, const XML_Char* text, int length) {
    auto* s = static_cast<ScanState*>(data);
    try {
        s->handler->text(std::string_view(text, size_t(length)));
    } catch (...) {
        stop(s);
    }
}

// Where a raw start tag's attribute lies: [begin, end) covers the space before it through its closing quote.
struct AttributeSpan {
    size_t begin = 0, end = 0;
    bool found = false;
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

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

void scanXml(SpliceHandler& handler, const QByteArray& xml, const QString& path, std::string_view part) {
    ScanState s;
    s.handler = &handler;
    s.xml = &xml;
    s.parser = XML_ParserCreate(nullptr);
    if (!s.parser)
        throw std::bad_alloc();
    struct Free {
        XML_Parser p;
        ~Free() { XML_ParserFree(p); }
    } freeParser{s.parser};
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(s.parser, onText);
    // A part with a document type could define entities; no part of a workbook has one.
    XML_SetStartDoctypeDeclHandler(s.parser, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                                int) {
        auto* st = static_cast<ScanState*>(data);
        st->doctype = true;
        XML_StopParser(st->parser, XML_FALSE);
    });
    XML_SetParamEntityParsing(s.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    if (xml.size() > INT_MAX)
        throw xls::Corrupt(path, QStringLiteral("The part \u201C%1\u201D of \u201C%2\u201D is too large to rewrite.")
                                     .arg(QString::fromUtf8(part.data(), qsizetype(part.size())), path));
    const int status = XML_Parse(s.parser, xml.constData(), int(xml.size()), XML_TRUE);
    if (s.error)
        std::rethrow_exception(s.error);
    const QString partName = QString::fromUtf8(part.data(), qsizetype(part.size()));
    if (s.doctype)
        throw xls::Corrupt(path, QStringLiteral("The workbook \u201C%1\u201D is refused: its part \u201C%2\u201D "
                                                "declares a document type, which workbook parts never do.")
                                     .arg(path, partName));
    if (status != XML_STATUS_OK)
        throw xls::Corrupt(path, QStringLiteral("The workbook \u201C%1\u201D is damaged: its part \u201C%2\u201D is "
                                                "not well-formed XML at line %3 (%4).")
                                     .arg(path, partName, QString::number(XML_GetCurrentLineNumber(s.parser)),
                                          QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(s.parser)))));
}

void Splice::replace(size_t begin, size_t end, std::string bytes) {
    edits_.push_back({begin, end, std::move(bytes)});
}

void Splice::replaceEnclosing(size_t begin, size_t end, std::string bytes) {
    std::erase_if(edits_, [&](const Edit& e) { return e.begin >= begin && e.end <= end; });
    edits_.push_back({begin, end, std::move(bytes)});
}

QByteArray Splice::apply(const QByteArray& original) const {
    std::vector<const Edit*> order;
    order.reserve(edits_.size());
    for (const Edit& e : edits_)
        order.push_back(&e);
    std::stable_sort(order.begin(), order.end(), [](const Edit* a, const Edit* b) { return a->begin < b->begin; });
    QByteArray out;
    out.reserve(original.size());
    size_t at = 0;
    for (const Edit* e : order) {
        if (e->begin < at || e->end > size_t(original.size()))
            throw std::logic_error("overlapping edits of an XML part");
        out.append(original.constData() + at, qsizetype(e->begin - at));
        out.append(e->bytes.data(), qsizetype(e->bytes.size()));
        at = e->end;
    }
    out.append(original.constData() + at, qsizetype(size_t(original.size()) - at));
    return out;
}

const char* attributeOf(const char** attributes, std::string_view name) {
    for (const char** a = attributes; *a; a += 2)
        if (localName(*a) == name)
            return a[1];
    return nullptr;
}

std::string withAttribute(std::string_view tag, std::string_view name, std::string_view value) {
    const std::string assignment = ' ' + std::string(name) + "=\"" + escapeXml(value) + '"';
    const AttributeSpan span = findAttribute(tag, name);
    std::string out(tag);
    if (span.found)
        return out.replace(span.begin, span.end - span.begin, assignment);
    size_t close = out.size() - 1; // the '>'
    if (close > 0 && out[close - 1] == '/')
        --close;
    while (close > 0 && isSpace(out[close - 1]))
        --close;
    return out.insert(close, assignment);
}

std::string withoutAttribute(std::string_view tag, std::string_view name) {
    const AttributeSpan span = findAttribute(tag, name);
    std::string out(tag);
    return span.found ? out.erase(span.begin, span.end - span.begin) : out;
}

std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace xlsx::writer
