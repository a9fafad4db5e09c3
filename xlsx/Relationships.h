#pragma once
// The relationships of a package part (its "_rels/<name>.rels"): which part a relationship id or type leads
// to. Targets are resolved to part names inside the package; a target that climbs out of the package or is
// external gives no part at all.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

class Package;

struct Relationship {
    std::string id;
    std::string type; // the full type URI
    std::string part; // resolved part name, empty for external targets or targets outside the package
};

// "xl/worksheets/sheet1.xml" for target "worksheets/sheet1.xml" of source "xl/workbook.xml"; "/xl/x.xml" is
// taken from the root. Empty when ".." climbs above the root.
std::string resolvePartName(std::string_view sourcePart, std::string_view target);

// The relationships of `sourcePart` ("" for the package's own); none when the part has no relationship part.
std::vector<Relationship> readRelationships(const Package& package, std::string_view sourcePart);

// The first relationship whose type ends with "/" + `typeSuffix` ("officeDocument", "sharedStrings", ...).
const Relationship* findByType(const std::vector<Relationship>& relationships, std::string_view typeSuffix);
const Relationship* findById(const std::vector<Relationship>& relationships, std::string_view id);

} // namespace xlsx
