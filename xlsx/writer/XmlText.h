#pragma once
// Text and tags as the writer puts them into a part: XML escaping, the "_xHHHH_" convention of Open XML
// strings, numbers in their shortest exact form, and start tags rebuilt from parsed attributes. It does not
// parse; see ElementScan.h for that.

#include <QString>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xlsx::writer {

using Attributes = std::vector<std::pair<std::string, std::string>>; // qualified names, decoded values

// `text` with &, < and > escaped, for element content.
std::string escapeText(std::string_view utf8);
// `value` with &, <, " and the white space that attribute normalization would change escaped.
std::string escapeAttribute(std::string_view utf8);

// A cell's or shared string's text for a <t> element: characters XML cannot hold (control characters, a
// lone surrogate, U+FFFE/U+FFFF, and a carriage return, which XML would read as a line feed) as "_xHHHH_",
// an underscore that would start such a sequence as "_x005F_", then XML-escaped. decodeEscapedText gives
// `text` back.
std::string cellText(const QString& text);

// The shortest text that reads back as exactly `value` ("37.5", "1e+300"); `value` must be finite.
std::string numberText(double value);

// "<name a="1" b="2">" (or "/>" when `empty`), values escaped.
std::string startTag(std::string_view qname, const Attributes& attributes, bool empty);
// Sets (or adds at the end) attribute `name`, matched by its name without prefix.
void setAttribute(Attributes& attributes, std::string_view name, std::string value);
// The value of attribute `name` (matched without prefix), or nullptr.
const std::string* findAttribute(const Attributes& attributes, std::string_view name);

} // namespace xlsx::writer
