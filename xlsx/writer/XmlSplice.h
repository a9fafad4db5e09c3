#pragma once
// Rewriting an XML part by splicing: one streaming pass (xlsx::XmlParser) reports each element with the byte
// range of its tags, and the edits made from those ranges replace only the bytes they name, so every byte
// no edit touches is copied as it is (its namespaces, prefixes, quoting and whitespace included). There is
// never a tree of the part; the part itself must be in memory, as the edits point into it. Edits may nest:
// an element that goes takes the edits of its children with it.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx::writer {

class OffsetHandler;

// An element's start tag as the scan meets it: `begin`..`end` are the bytes of "<c r="A1">" (or of the
// whole "<c r="A1"/>" when `empty`). Attribute names have no namespace prefix.
struct StartTag {
    std::string_view name;
    const char** attributes; // alternating names and values, ending with a null pointer
    size_t begin, end;
    bool empty;
    bool foreign = false; // of another namespace than the part's own (see XmlHandler::foreign)
};

class SpliceHandler {
public:
    virtual ~SpliceHandler() = default;
    virtual void start(const StartTag& tag) = 0;
    // `begin`..`end`: the end tag's bytes; both are the start tag's end for an empty element.
    virtual void end(std::string_view name, size_t begin, size_t end) = 0;
    virtual void text(std::string_view) {}

protected:
    // Inside end(): whether the element ending is of another namespace than the part's own.
    bool endsForeign() const { return endsForeign_; }

private:
    friend class OffsetHandler;
    bool endsForeign_ = false;
};

// Parses the whole part once. Throws book::Corrupt naming `path` and `part` when it is not well-formed or
// declares a document type; exceptions of the handler pass through.
void scanXml(SpliceHandler& handler, const QByteArray& xml, const QString& path, std::string_view part);

// Edits of one part: each replaces a byte range of the original with new bytes.
class PartEdits {
public:
    void replace(size_t begin, size_t end, std::string bytes);
    // Replaces a range that encloses earlier edits (an element that goes with its children): they go too.
    // Call it when the element ends, before any edit outside it is made.
    void replaceEnclosing(size_t begin, size_t end, std::string bytes);
    bool empty() const { return edits_.empty(); }
    // The part with every edit made (through Splice), which takes the edits. Throws std::logic_error when
    // two edits overlap.
    QByteArray apply(const QByteArray& original) &&;

private:
    struct Edit {
        size_t begin, end;
        std::string bytes;
    };
    std::vector<Edit> edits_;
};

// The value of an attribute (name without prefix), or nullptr.
const char* attributeOf(const char** attributes, std::string_view name);
// The raw start tag `tag` with attribute `name` set to `value` (added before the tag's close when absent);
// `value` is escaped here.
std::string withAttribute(std::string_view tag, std::string_view name, std::string_view value);
// The raw start tag without attribute `name`.
std::string withoutAttribute(std::string_view tag, std::string_view name);

} // namespace xlsx::writer
