/*
 * Produces the text the writer puts into parts. A cell's text is encoded twice: cellText first
 * spells out what XML cannot carry, then passes the result through escapeText. Tags are rebuilt
 * from attribute lists holding decoded values, so escaping happens once, in startTag. Lookups go
 * by the name without prefix, while the list keeps the qualified name.
 */
#include "xlsx/writer/XmlText.h"

#include <charconv>
#include <cmath>

namespace xlsx::writer {

namespace {

std::string_view localPart(std::string_view qname) {
    const size_t colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

bool isHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Pads to four upper-case hex digits: 0x0B becomes "_x000B_".
void appendEscape(QString& out, char16_t unit) {
    out += QStringLiteral("_x%1_").arg(QString::number(unit, 16).toUpper().rightJustified(4, u'0'));
}

} // namespace

// Going byte by byte is enough, since no byte of a multi-byte UTF-8 character equals an ASCII one.
// '>' is included because "]]>" may not stand in element content.
std::string escapeText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string escapeAttribute(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // A parser reads these three as spaces when they stand literally in an attribute, but
        // keeps them when written as character references.
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string cellText(const QString& text) {
    QString encoded;
    encoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A valid pair is copied whole and its second half skipped; otherwise that half would be
        // escaped below as a lone surrogate.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            encoded += c;
            encoded += text[++i];
        } else if ((u < 0x20 && u != '\t' && u != '\n') || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
            appendEscape(encoded, u);
        } else if (u == '_' && i + 6 < text.size() && text[i + 1] == u'x' && isHex(text[i + 2]) &&
                   isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == u'_') {
            // Only the underscore is consumed, so one that closes a sequence and opens the next is
            // caught too: "_x0041_x0042_" becomes "_x005F_x0041_x005F_x0042_".
            appendEscape(encoded, u); // a literal "_x0041_" stays literal
        } else {
            encoded += c;
        }
    }
    return escapeText(encoded.toStdString());
}

std::string numberText(double value) {
    // The longest shortest form of a double takes 24 characters, as in "-2.2250738585072014e-308",
    // so the buffer suffices. No terminator is written, hence the length from result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string startTag(std::string_view qname, const Attributes& attributes, bool empty) {
    std::string out = "<";
    out += qname;
    for (const auto& [name, value] : attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        out += escapeAttribute(value);
        out += '"';
    }
    out += empty ? "/>" : ">";
    return out;
}

void setAttribute(Attributes& attributes, std::string_view name, std::string value) {
    for (auto& [key, v] : attributes)
        if (localPart(key) == name) {
            // Keeps the attribute's place and its prefix.
            v = std::move(value);
            return;
        }
    attributes.emplace_back(std::string(name), std::move(value));
}

// The pointer leads into the list, so adding an attribute may invalidate it.
const std::string* findAttribute(const Attributes& attributes, std::string_view name) {
    for (const auto& [key, v] : attributes)
        if (localPart(key) == name)
            return &v;
    return nullptr;
}

} // namespace xlsx::writer
