#include "xlsx/XmlParser.h"

#include "book/Error.h"

#include <QByteArray>
#include <climits>
#include <exception>
#include <expat.h>
#include <string>

namespace xlsx {

namespace {

// Names without their prefix ("x:c" is "c"). Resolving namespaces would cost a lookup per name and tell
// nothing more: a part's vocabulary is known from the relationship that leads to it.
std::string_view localName(const char* name) {
    std::string_view view(name);
    const size_t cut = view.rfind(':');
    return cut == std::string_view::npos ? view : view.substr(cut + 1);
}

} // namespace

const char* attribute(const char** attributes, std::string_view name) {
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
                s->handler->startElement(localName(name), attributes);
            } catch (...) {
                s->error = std::current_exception();
                XML_StopParser(s->parser, XML_FALSE);
            }
        },
        [](void* data, const XML_Char* name) {
            auto* s = static_cast<State*>(data);
            try {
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

void XmlParser::feed(const char* data, size_t size) {
    while (size > 0) {
        const int piece = int(std::min<size_t>(size, INT_MAX / 2));
        check(XML_Parse(state_->parser, data, piece, XML_FALSE));
        data += piece;
        size -= size_t(piece);
    }
}

void XmlParser::finish() {
    check(XML_Parse(state_->parser, nullptr, 0, XML_TRUE));
}

uint64_t XmlParser::byteIndex() const {
    return uint64_t(XML_GetCurrentByteIndex(state_->parser));
}

size_t XmlParser::byteCount() const {
    return size_t(XML_GetCurrentByteCount(state_->parser));
}

void parseXml(XmlHandler& handler, const QByteArray& bytes, const QString& path, std::string_view part) {
    XmlParser parser(handler, path, part);
    parser.feed(bytes.constData(), size_t(bytes.size()));
    parser.finish();
}

} // namespace xlsx
