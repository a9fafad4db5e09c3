/*
 * Loads a package's content type declarations into two maps, one by part name and one by
 * extension, and looks parts up in them. Names are folded to lower case both when stored and when
 * looked up; the two must stay alike or lookups miss.
 */
#include "xlsx/ContentTypes.h"

#include "xlsx/Package.h"
#include "xlsx/XmlParser.h"

#include <algorithm>

namespace xlsx {

namespace {

// Part names and extensions compare without regard to ASCII letter case.
std::string folded(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

class ContentTypesHandler : public XmlHandler {
public:
    ContentTypesHandler(std::map<std::string, std::string>& overrides, std::map<std::string, std::string>& defaults)
        : overrides_(overrides)
        , defaults_(defaults) {}
    void startElement(std::string_view name, const char** a) override {
        if (foreign())
            return;
        const char* type = attribute(a, "ContentType");
        if (!type)
            return;
        // An Override without a PartName falls through to the Default test, fails it and is
        // ignored.
        if (const char* part = name == "Override" ? attribute(a, "PartName") : nullptr) {
            std::string_view p(part);
            if (p.starts_with('/'))
                p.remove_prefix(1);
            // emplace keeps the first entry when a part is declared twice; the same goes for
            // extensions below.
            overrides_.emplace(folded(p), type);
        } else if (const char* extension = name == "Default" ? attribute(a, "Extension") : nullptr) {
            defaults_.emplace(folded(extension), type);
        }
    }
    void endElement(std::string_view) override {}

private:
    std::map<std::string, std::string>& overrides_;
    std::map<std::string, std::string>& defaults_;
};

} // namespace

ContentTypes ContentTypes::read(const Package& package) {
    ContentTypes out;
    static constexpr std::string_view kPart = "[Content_Types].xml";
    if (!package.contains(kPart))
        return out;
    // The handler writes straight into the maps of `out` through references, so `out` has to
    // outlive it.
    ContentTypesHandler handler(out.overrides_, out.defaults_);
    parseXml(handler, package.read(kPart), package.path(), kPart);
    return out;
}

std::string ContentTypes::of(std::string_view part) const {
    const std::string name = folded(part);
    if (const auto it = overrides_.find(name); it != overrides_.end())
        return it->second;
    const size_t dot = name.rfind('.');
    // The dot must lie in the last path segment: "xl.d/part" has no extension, while
    // "xl/charts/chart1.xml" looks up "xml".
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return {};
    const auto it = defaults_.find(name.substr(dot + 1));
    return it == defaults_.end() ? std::string() : it->second;
}

} // namespace xlsx
