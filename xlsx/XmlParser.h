#pragma once
// A streaming XML parser over expat for the parts of a package: elements and text are handed to a handler as
// they are met, so a worksheet is never held as a tree. Element and attribute names are given without their
// namespace prefix; whether an element belongs to the part's own vocabulary is told apart (see
// XmlHandler::foreign), by its namespace under whatever prefix, never by the prefix.
//
// A document type declaration is refused, and with it every entity but the five predefined ones: parts of a
// workbook never need one, and refusing it closes entity expansion and external entities alike. A tag or a
// text longer than kMaxMarkupRun is refused too: expat scans an unfinished tag again whenever more bytes
// come, so one long enough would cost time growing with its square.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <QString>

namespace xlsx {

// Bytes from one '<' to the next: no tag, attribute or text of a workbook part comes near it.
inline constexpr size_t kMaxMarkupRun = 4u << 20;

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // `attributes` alternates names and values and ends with a null pointer.
    virtual void startElement(std::string_view name, const char** attributes) = 0;
    virtual void endElement(std::string_view name) = 0;
    // Text of the current element, possibly in several pieces.
    virtual void text(std::string_view) {}

protected:
    // Inside startElement and endElement: whether the element is of another namespace than the part's own
    // vocabulary (its root element's, in the transitional or the strict form), such as an extension's
    // element that only looks like a cell. Handlers that decide what a cell, row or string is skip those.
    bool foreign() const { return foreign_; }

private:
    friend class XmlParser;
    bool foreign_ = false;
};

// The value of an attribute by its name without namespace, or nullptr.
const char* attribute(const char** attributes, std::string_view name);

class XmlParser {
public:
    // `part` and `path` are only used in messages. Without `encoding`, the document's declaration says.
    XmlParser(XmlHandler& handler, const QString& path, std::string_view part, const char* encoding = nullptr);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // Throws book::Corrupt naming the file, the part and the line when the XML is malformed, declares a
    // DTD or holds a run of more than kMaxMarkupRun bytes without a '<'; exceptions thrown by the handler
    // pass through unchanged. Bytes after the last '<' are held until more come, so that expat is never left
    // inside a long tag.
    void feed(const char* data, size_t size);
    void finish();

    // Inside a start or end handler: where the current tag begins in the document, in bytes, and how many
    // bytes it takes (0 for the end of an empty element "<c/>", whose bytes its start handler covered).
    // Writers splice parts by these offsets.
    uint64_t byteIndex() const;
    size_t byteCount() const;

    // The part's own namespace: its root element's, or the one set before the first byte is fed (for a run
    // of rows parsed apart from its part, whose root is made up).
    const std::string& ownNamespace() const;
    void setOwnNamespace(std::string uri);
    // The namespace declarations in scope where the parse stands, as attributes (` xmlns:x="..."`), for
    // parsing a piece of the part apart.
    std::string scopeDeclarations() const;

private:
    void check(int status);
    void parse(const char* data, size_t size);
    struct State;
    State* state_;
};

// Parses one whole part.
void parseXml(XmlHandler& handler, const QByteArray& bytes, const QString& path, std::string_view part);

} // namespace xlsx
