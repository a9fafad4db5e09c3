#pragma once
// The elements of a small part (workbook, styles, relationships, content types) down to a depth, with the
// byte ranges the writer splices by. For a worksheet, which may be large, SheetCells parses on its own.

#include "xlsx/writer/XmlText.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace xlsx::writer {

struct Element {
    int depth = 0;         // 1 for the root
    std::string name;      // without prefix; empty for an element of another namespace than the part's own
    std::string qname;     // as written ("x:row")
    uint64_t start = 0;    // the '<' of the start tag
    uint64_t tagEnd = 0;   // just past the start tag
    uint64_t endTag = 0;   // the '<' of the end tag; tagEnd for an empty element
    uint64_t end = 0;      // just past the element
    bool empty = false;    // written as "<x/>"
    Attributes attributes;
};

// Elements in document order. Throws book::Corrupt naming `path` and `part` for malformed XML.
std::vector<Element> scanElements(const QByteArray& xml, const QString& path, const std::string& part,
                                  int maxDepth);

// Throws book::EditRefused when the part is not in UTF-8 (a UTF-16 byte order mark, or a declaration naming
// another encoding than UTF-8 or its subset US-ASCII): the writer splices UTF-8 text into it by byte offsets.
void requireUtf8(const QByteArray& xml, const QString& path, const std::string& part);

// The prefix of a qualified name with its colon ("x:" of "x:row"), or empty.
std::string prefixOf(std::string_view qname);

// The qualified name of the tag starting at `start` ("<x:row ...").
std::string qnameAt(const char* data, uint64_t size, uint64_t start);

} // namespace xlsx::writer
