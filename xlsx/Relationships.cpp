/*
 * Reads the relationship part that belongs to a package part and answers which part an id or type
 * leads to. readRelationships derives the name of the ".rels" part and parses it with a handler
 * that turns each complete entry into a Relationship, resolving internal targets against the
 * source part's folder. The two finders then search that list in file order, so the first match
 * wins among duplicates.
 */
#include "xlsx/Relationships.h"

#include "xlsx/Package.h"
#include "xlsx/XmlParser.h"

namespace xlsx {

// Keeps the path as a stack of segments: "../media/a.png" from "xl/worksheets/sheet1.xml" starts
// with xl, worksheets, drops the latter and gives "xl/media/a.png".
std::string resolvePartName(std::string_view sourcePart, std::string_view target) {
    std::vector<std::string_view> segments;
    if (!target.starts_with('/')) {
        // Relative to the folder of the source part.
        std::string_view folder = sourcePart;
        const size_t slash = folder.rfind('/');
        folder = slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash);
        while (!folder.empty()) {
            const size_t cut = folder.find('/');
            segments.push_back(folder.substr(0, cut));
            folder = cut == std::string_view::npos ? std::string_view() : folder.substr(cut + 1);
        }
    }
    std::string_view rest = target;
    while (!rest.empty()) {
        const size_t cut = rest.find('/');
        const std::string_view segment = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (segments.empty())
                return {};
            segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string name;
    for (std::string_view s : segments) {
        if (!name.empty())
            name += '/';
        name += s;
    }
    return name;
}

namespace {

class RelationshipsHandler : public XmlHandler {
public:
    RelationshipsHandler(std::string_view source, std::vector<Relationship>& out)
        : source_(source)
        , out_(out) {}
    void startElement(std::string_view name, const char** attributes) override {
        if (name != "Relationship" || foreign())
            return;
        const char* id = attribute(attributes, "Id");
        const char* type = attribute(attributes, "Type");
        const char* target = attribute(attributes, "Target");
        const char* mode = attribute(attributes, "TargetMode");
        if (!id || !type || !target)
            return;
        Relationship r{id, type, {}};
        // An external entry is still listed with its id and type, but its target is never resolved
        // as a part name.
        if (!(mode && std::string_view(mode) == "External"))
            r.part = resolvePartName(source_, target);
        out_.push_back(std::move(r));
    }
    void endElement(std::string_view) override {}

private:
    std::string_view source_;
    std::vector<Relationship>& out_;
};

} // namespace

std::vector<Relationship> readRelationships(const Package& package, std::string_view sourcePart) {
    std::string relsName;
    const size_t slash = sourcePart.rfind('/');
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty source gives
    // "_rels/.rels".
    if (slash == std::string_view::npos)
        relsName = "_rels/" + std::string(sourcePart) + ".rels";
    else
        relsName = std::string(sourcePart.substr(0, slash)) + "/_rels/" + std::string(sourcePart.substr(slash + 1)) +
                   ".rels";
    std::vector<Relationship> out;
    // Having no relationships is normal, whereas read() throws Corrupt for a missing part, so
    // presence is tested first.
    if (!package.contains(relsName))
        return out;
    RelationshipsHandler handler(sourcePart, out);
    parseXml(handler, package.read(relsName), package.path(), relsName);
    return out;
}

// The character before the suffix must be a slash, so "sharedStrings" does not match a type ending
// in "/mysharedStrings". The result points into the vector and is valid only while that stays
// unchanged; null means no match.
const Relationship* findByType(const std::vector<Relationship>& relationships, std::string_view typeSuffix) {
    for (const Relationship& r : relationships) {
        std::string_view type = r.type;
        if (type.size() > typeSuffix.size() && type.ends_with(typeSuffix) &&
            type[type.size() - typeSuffix.size() - 1] == '/')
            return &r;
    }
    return nullptr;
}

const Relationship* findById(const std::vector<Relationship>& relationships, std::string_view id) {
    for (const Relationship& r : relationships)
        if (r.id == id)
            return &r;
    return nullptr;
}

} // namespace xlsx
