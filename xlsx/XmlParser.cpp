#include "xlsx/XmlParser.h"

#include "book/Error.h"

#include <QByteArray>
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <expat.h>
#include <string>
#include <vector>

namespace xlsx {

namespace {

// Names without their prefix ("x:c" is "c").
std::string_view localName(const char* name) {
    std::string_view view(name);
    // No copy is made: the view lasts only as long as the string expat passed to the callback.
    const size_t cut = view.rfind(':');
    return cut == std::string_view::npos ? view : view.substr(cut + 1);
}

// The strict form of a transitional namespace and the other way round, for the vocabularies whose elements
// keep their names in both; empty for the others.
std::string_view twinOf(std::string_view uri) {
    static const std::pair<std::string_view, std::string_view> twins[] = {
        {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", "http://purl.oclc.org/ooxml/spreadsheetml/main"},
        {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
         "http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing"},
        {"http://schemas.openxmlformats.org/drawingml/2006/chart", "http://purl.oclc.org/ooxml/drawingml/chart"},
        {"http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"},
    };
    for (const auto& [transitional, strict] : twins) {
        if (uri == transitional)
            return strict;
        if (uri == strict)
            return transitional;
    }
    return {};
}

bool isDeclaration(const char* name) {
    return std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':');
}

std::string escapedAttribute(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

} // namespace

const char* attribute(const char** attributes, std::string_view name) {
    // Names sit at even positions with their values right behind, so the terminating null is met
    // where a name would be. With r:id="rId1", asking for "id" returns "rId1".
    for (const char** a = attributes; *a; a += 2)
        if (localName(*a) == name)
            return a[1];
    return nullptr;
}

struct XmlParser::State {
    XML_Parser parser = nullptr;
    XmlHandler* handler = nullptr;
    QString path;
    std::string part;
    std::exception_ptr error; // thrown by the handler, rethrown once expat has stopped
    bool doctype = false;
    std::string held; // the start of an unfinished tag, not yet given to expat
    size_t run = 0;   // bytes since the last '<'

    // Namespaces: the declarations in scope, and per open element where its own begin and whether it is
    // foreign. The last prefix looked up is kept until a declaration comes or goes: most elements of a
    // large part share one.
    struct Binding {
        std::string prefix, uri;
    };
    std::vector<Binding> bindings;
    struct Open {
        uint32_t bindings; // in scope before the element's own
        bool foreign;
    };
    std::vector<Open> open;
    std::string own, ownTwin;
    bool ownKnown = false;
    std::string cachedPrefix;
    bool cachedForeign = false, cacheValid = false;

    void setOwn(std::string uri) {
        ownTwin = std::string(twinOf(uri));
        own = std::move(uri);
        ownKnown = true;
    }

    const std::string* resolve(std::string_view prefix) const {
        for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
            if (it->prefix == prefix)
                return &it->uri;
        return nullptr;
    }

    bool isForeign(std::string_view prefix) {
        if (cacheValid && prefix == cachedPrefix)
            return cachedForeign;
        const std::string* uri = resolve(prefix);
        static const std::string none;
        if (!uri && prefix.empty())
            uri = &none; // an unprefixed name without a default namespace has none
        if (!ownKnown)
            setOwn(uri ? *uri : std::string());
        cachedPrefix = std::string(prefix);
        cachedForeign = !uri || (*uri != own && (ownTwin.empty() || *uri != ownTwin));
        cacheValid = true;
        return cachedForeign;
    }

    // The element's name without its prefix.
    std::string_view start(const char* name, const char** attributes) {
        const auto before = uint32_t(bindings.size());
        for (const char** a = attributes; *a; a += 2)
            if (**a == 'x' && isDeclaration(*a)) {
                bindings.push_back({(*a)[5] ? std::string(*a + 6) : std::string(), a[1]});
                cacheValid = false;
            }
        const std::string_view qname(name);
        const size_t colon = qname.find(':');
        const bool other = isForeign(colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon));
        open.push_back({before, other});
        handler->foreign_ = other;
        return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    }

    void end() {
        const Open element = open.back();
        open.pop_back();
        handler->foreign_ = element.foreign;
        if (bindings.size() != element.bindings) {
            bindings.resize(element.bindings);
            cacheValid = false;
        }
    }
};

XmlParser::XmlParser(XmlHandler& handler, const QString& path, std::string_view part, const char* encoding)
    : state_(new State) {
    state_->handler = &handler;
    state_->path = path;
    state_->part = std::string(part);
    state_->parser = XML_ParserCreate(encoding);
    if (!state_->parser) {
        delete state_;
        throw std::bad_alloc();
    }
    XML_SetUserData(state_->parser, state_);
    XML_SetElementHandler(
        state_->parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto* s = static_cast<State*>(data);
            try {
                s->handler->startElement(s->start(name, attributes), attributes);
            } catch (...) {
                s->error = std::current_exception();
                XML_StopParser(s->parser, XML_FALSE);
            }
        },
        [](void* data, const XML_Char* name) {
            auto* s = static_cast<State*>(data);
            try {
                s->end();
                s->handler->endElement(localName(name));
            } catch (...) {
                s->error = std::current_exception();
                XML_StopParser(s->parser, XML_FALSE);
            }
        });
    XML_SetCharacterDataHandler(state_->parser, [](void* data, const XML_Char* text, int length) {
        auto* s = static_cast<State*>(data);
        try {
            s->handler->text(std::string_view(text, size_t(length)));
        } catch (...) {
            s->error = std::current_exception();
            XML_StopParser(s->parser, XML_FALSE);
        }
    });
    // No part of a package has a DTD: stop at the first sign of one, before any entity is declared.
    XML_SetStartDoctypeDeclHandler(state_->parser,
                                   [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
                                       auto* s = static_cast<State*>(data);
                                       s->doctype = true;
                                       XML_StopParser(s->parser, XML_FALSE);
                                   });
    XML_SetEntityDeclHandler(state_->parser, [](void* data, const XML_Char*, int, const XML_Char*, int,
                                                const XML_Char*, const XML_Char*, const XML_Char*,
                                                const XML_Char*) {
        auto* s = static_cast<State*>(data);
        s->doctype = true;
        XML_StopParser(s->parser, XML_FALSE);
    });
    XML_SetParamEntityParsing(state_->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlParser::~XmlParser() {
    XML_ParserFree(state_->parser);
    delete state_;
}

void XmlParser::check(int status) {
    if (state_->error)
        std::rethrow_exception(state_->error);
    const QString part = QString::fromStdString(state_->part);
    if (state_->doctype)
        throw book::Corrupt(
            state_->path,
            QStringLiteral("The workbook \u201C%1\u201D is refused: its part \u201C%2\u201D declares a "
                           "document type, which may define entities; workbook parts never do.")
                .arg(state_->path, part));
    if (status != XML_STATUS_OK)
        throw book::Corrupt(
            state_->path,
            QStringLiteral("The workbook \u201C%1\u201D is damaged: its part \u201C%2\u201D is not "
                           "well-formed XML at line %3 (%4).")
                .arg(state_->path, part, QString::number(XML_GetCurrentLineNumber(state_->parser)),
                     QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(state_->parser)))));
}

void XmlParser::parse(const char* data, size_t size) {
    if (size > 0)
        check(XML_Parse(state_->parser, data, int(size), XML_FALSE));
}

void XmlParser::feed(const char* data, size_t size) {
    // In pieces. A piece that ends inside a tag is given to expat up to that tag's '<', the rest held until
    // the tag ends, so that expat never scans an unfinished tag again and again; and the bytes from one '<'
    // to the next are counted, so that no tag or text grows past the bound (a '>' inside an attribute value
    // may still make expat scan a tag again, at most a few times within that bound).
    constexpr size_t kPiece = 1u << 20;
    std::string& held = state_->held;
    while (size > 0) {
        const size_t n = std::min(size, kPiece);
        const char* lt = static_cast<const char*>(memrchr(data, '<', n));
        if (lt) {
            const char* first = static_cast<const char*>(std::memchr(data, '<', n));
            state_->run += size_t(first - data);
        } else {
            state_->run += n;
        }
        if (state_->run > kMaxMarkupRun)
            throw book::Corrupt(
                state_->path,
                QStringLiteral("The workbook \u201C%1\u201D is damaged: its part \u201C%2\u201D holds a tag or "
                               "text longer than %3 MiB at line %4; no workbook part holds one so long.")
                    .arg(state_->path, QString::fromStdString(state_->part), QString::number(kMaxMarkupRun >> 20),
                         QString::number(XML_GetCurrentLineNumber(state_->parser))));
        if (lt)
            state_->run = size_t(data + n - lt);
        const char* gt = static_cast<const char*>(memrchr(lt ? lt : data, '>', size_t(data + n - (lt ? lt : data))));
        if (lt && !gt) {
            // The piece ends inside a tag: up to it now, the tag when it ends.
            parse(held.data(), held.size());
            parse(data, size_t(lt - data));
            held.assign(lt, size_t(data + n - lt));
        } else if (!held.empty() && !gt) {
            held.append(data, n); // still inside the held tag
        } else {
            parse(held.data(), held.size());
            held.clear();
            parse(data, n);
        }
        data += n;
        size -= n;
    }
}

void XmlParser::finish() {
    parse(state_->held.data(), state_->held.size());
    state_->held.clear();
    check(XML_Parse(state_->parser, nullptr, 0, XML_TRUE));
}

uint64_t XmlParser::byteIndex() const {
    return uint64_t(XML_GetCurrentByteIndex(state_->parser));
}

size_t XmlParser::byteCount() const {
    return size_t(XML_GetCurrentByteCount(state_->parser));
}

const std::string& XmlParser::ownNamespace() const {
    return state_->own;
}

void XmlParser::setOwnNamespace(std::string uri) {
    state_->setOwn(std::move(uri));
}

std::string XmlParser::scopeDeclarations() const {
    std::string out;
    const auto& bindings = state_->bindings;
    for (size_t i = 0; i < bindings.size(); ++i) {
        bool hidden = false; // declared again further in
        for (size_t k = i + 1; k < bindings.size() && !hidden; ++k)
            hidden = bindings[k].prefix == bindings[i].prefix;
        if (hidden)
            continue;
        out += bindings[i].prefix.empty() ? std::string(" xmlns") : " xmlns:" + bindings[i].prefix;
        out += "=\"" + escapedAttribute(bindings[i].uri) + '"';
    }
    return out;
}

void parseXml(XmlHandler& handler, const QByteArray& bytes, const QString& path, std::string_view part) {
    XmlParser parser(handler, path, part);
    parser.feed(bytes.constData(), size_t(bytes.size()));
    parser.finish();
}

} // namespace xlsx
