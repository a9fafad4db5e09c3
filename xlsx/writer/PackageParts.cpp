/*
 * Edits the package's XML parts around the cells through PartChanges, so that earlier edits of the
 * same save are kept. Each edit reads the current content, scans it down to depth 2, records
 * splices against those byte offsets and stores the result with replace(). applyPackageChanges
 * runs up to two such jobs, chosen by flags in the changes. The relationships of the package lead
 * to the workbook part, and those of the workbook lead to the calculation chain.
 */
#include "xlsx/writer/PackageParts.h"

#include "xlsx/Package.h"
#include "xlsx/Relationships.h"
#include "xlsx/writer/ElementScan.h"
#include "xlsx/writer/Splice.h"

#include <QString>
#include <algorithm>
#include <array>

namespace xlsx::writer {

namespace {

// The four-iterator form of std::equal makes names of different length unequal. The cast to uchar
// is needed because tolower is undefined for negative char values.
bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(uchar(x)) == std::tolower(uchar(y)); });
}

// Takes out the elements at depth 2 that `match` picks.
void removeChildren(PartChanges& changes, const QString& path, const std::string& part,
                    const std::function<bool(const Element&)>& match) {
    // Asking for the content of a part that this save removed would throw, so presence is checked
    // first.
    if (!changes.contains(part))
        return;
    const QByteArray xml = changes.content(part);
    Splice splice;
    for (const Element& e : scanElements(xml, path, part, 2))
        if (e.depth == 2 && match(e))
            splice.replace(e.start, e.end - e.start, {});
    // With no match the part is not marked as replaced, so the writer can still copy its
    // compressed bytes.
    if (!splice.empty())
        changes.replace(part, splice.apply(xml));
}

void dropCalcChain(const Package& package, PartChanges& changes) {
    const std::string workbook = workbookPartName(package);
    const auto rels = readRelationships(package, workbook);
    const Relationship* chain = findByType(rels, "calcChain");
    if (!chain)
        return;
    const QString& path = package.path();
    if (!chain->part.empty() && package.contains(chain->part))
        changes.remove(chain->part);
    const std::string id = chain->id;
    // The relationship goes even when it names no part or a missing one; otherwise the workbook
    // would keep pointing at the chain.
    removeChildren(changes, path, relationshipsPartOf(workbook), [&](const Element& e) {
        const std::string* rid = findAttribute(e.attributes, "Id");
        return e.name == "Relationship" && rid && *rid == id;
    });
    if (chain->part.empty())
        return;
    // Content types name parts with a leading slash, so "xl/calcChain.xml" is looked for as
    // "/xl/calcChain.xml".
    const std::string partName = "/" + chain->part;
    removeChildren(changes, path, "[Content_Types].xml", [&](const Element& e) {
        const std::string* name = findAttribute(e.attributes, "PartName");
        return e.name == "Override" && name && sameName(*name, partName);
    });
}

void setFullCalcOnLoad(const Package& package, PartChanges& changes) {
    const std::string part = workbookPartName(package);
    const QByteArray xml = changes.content(part);
    const std::vector<Element> elements = scanElements(xml, package.path(), part, 2);
    if (elements.empty())
        return;
    Splice splice;
    const Element& root = elements.front();
    const auto calc = std::find_if(elements.begin(), elements.end(),
                                   [](const Element& e) { return e.depth == 2 && e.name == "calcPr"; });
    if (calc != elements.end()) {
        // Both spellings of an XML boolean count as set, and the workbook part then stays
        // untouched.
        if (const std::string* now = findAttribute(calc->attributes, "fullCalcOnLoad"); now && (*now == "1" || *now == "true"))
            return;
        Attributes attributes = calc->attributes;
        setAttribute(attributes, "fullCalcOnLoad", "1");
        // Only the start tag is replaced, with its other attributes and its empty form kept, so
        // whatever follows the tag remains valid.
        splice.replace(calc->start, calc->tagEnd - calc->start, startTag(calc->qname, attributes, calc->empty));
    } else {
        // calcPr comes after the defined names and before these.
        static const std::array<std::string_view, 9> later = {
            "oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes", "webPublishing",
            "fileRecoveryPr", "webPublishObjects", "extLst"};
        // The schema fixes the order of the workbook's children. The new element goes before the
        // first child that must follow it, or just before the root's end tag when there is none.
        uint64_t at = root.endTag;
        for (const Element& e : elements)
            if (e.depth == 2 && std::find(later.begin(), later.end(), e.name) != later.end()) {
                at = e.start;
                break;
            }
        if (root.empty)
            return; // a workbook without sheets is refused when it is read
        // The root's namespace prefix is reused, as an element without it could fall outside the
        // spreadsheet namespace.
        splice.insert(at, "<" + prefixOf(root.qname) + "calcPr fullCalcOnLoad=\"1\"/>");
    }
    changes.replace(part, splice.apply(xml));
}

} // namespace

std::string workbookPartName(const Package& package) {
    const auto rels = readRelationships(package, "");
    const Relationship* document = findByType(rels, "officeDocument");
    // Falls back to the usual location when the package has no such relationship.
    return document ? document->part : std::string("xl/workbook.xml");
}

// For "xl/workbook.xml" the slash is at 2, giving "xl/" + "_rels/" + "workbook.xml" + ".rels". A
// name without a slash gets "_rels/" at the package root.
std::string relationshipsPartOf(const std::string& part) {
    const size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

void applyPackageChanges(const Package& package, PartChanges& changes) {
    if (changes.dropCalcChain)
        dropCalcChain(package, changes);
    if (changes.fullCalcOnLoad)
        setFullCalcOnLoad(package, changes);
}

} // namespace xlsx::writer
