#pragma once
// A streaming XML parser over expat for the parts of a package: elements and text are handed to a handler as
// they are met, so a worksheet is never held as a tree. Element and attribute names are given without their
// namespace prefix (the strict and the transitional vocabularies differ only in their namespaces).
//
// A document type declaration is refused, and with it every entity but the five predefined ones: parts of a
// workbook never need one, and refusing it closes entity expansion and external entities alike.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QString>

namespace xlsx {

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // `attributes` alternates names and values and ends with a null pointer.
    virtual void startElement(std::string_view name, const char** attributes) = 0;
    virtual void endElement(std::string_view name) = 0;
    // Text of the current element, possibly in several pieces.
    virtual void text(std::string_view) {}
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

    // Throws book::Corrupt naming the file, the part and the line when the XML is malformed or declares a
    // DTD; exceptions thrown by the handler pass through unchanged.
    void feed(const char* data, size_t size);
    void finish();

    // Inside a start or end handler: where the current tag begins in the document, in bytes, and how many
    // bytes it takes (0 for the end of an empty element "<c/>", whose bytes its start handler covered).
    // Writers splice parts by these offsets.
    uint64_t byteIndex() const;
    size_t byteCount() const;

private:
    void check(int status);
    struct State;
    State* state_;
};

// Parses one whole part.
void parseXml(XmlHandler& handler, const QByteArray& bytes, const QString& path, std::string_view part);

} // namespace xlsx
