/*
 * Extends a shared strings part without rewriting the strings in it. Construction parses the part
 * once, noting the byte offsets of the root element's tags, the number of strings and the index of
 * each plain text. Adding a text then either finds its index or appends XML to a buffer, and
 * writing joins the original bytes, a new root tag with fresh counts, and that buffer. Existing
 * indexes stay valid because new strings go in after the old ones, just before the root's end tag.
 */
#include "xlsx/writer/SharedStringTable.h"

#include "xlsx/GlobalParts.h"
#include "xlsx/XmlParser.h"
#include "xlsx/writer/ElementScan.h"

#include <charconv>

namespace xlsx::writer {

namespace {

class StringsScan : public XmlHandler {
public:
    explicit StringsScan(const QByteArray& xml)
        : xml_(xml) {}

    XmlParser* parser = nullptr;
    std::string qname;
    Attributes attributes;
    // Byte offsets into the part, with `tagEnd` and `end` just past their tags. For a root that
    // closes itself, `endTag` and `end` both equal `tagEnd`.
    uint64_t start = 0, tagEnd = 0, endTag = 0, end = 0;
    bool empty = false;
    uint32_t count = 0;
    QHash<QString, uint32_t> plain;

    void startElement(std::string_view name, const char** a) override {
        ++depth_;
        if (depth_ == 1) {
            start = parser->byteIndex();
            tagEnd = start + parser->byteCount();
            qname = qnameAt(xml_.constData(), uint64_t(xml_.size()), start);
            for (const char** p = a; *p; p += 2)
                attributes.emplace_back(p[0], p[1]);
        } else if (depth_ == 2 && name == "si" && !foreign()) {
            // As the reader counts them: an <si> of another namespace is no string.
            isPlain_ = true;
            inString_ = true;
            text_.clear();
        } else if (depth_ == 3 && inString_) {
            if (name == "t" && !foreign())
                inText_ = true;
            else
                isPlain_ = false; // runs, phonetic guides
        }
    }
    void endElement(std::string_view name) override {
        const int depth = depth_--;
        if (depth == 3 && name == "t") {
            inText_ = false;
        } else if (depth == 2 && inString_) {
            inString_ = false;
            if (isPlain_) {
                const QString decoded = decodeEscapedText(text_);
                if (!plain.contains(decoded)) // the first of equal texts
                    plain.insert(decoded, count);
            }
            // Strings with runs count too, though they are not in `plain`: an index is a position
            // among all strings, so leaving them out would shift the later ones.
            ++count;
        } else if (depth == 1) {
            const size_t n = parser->byteCount();
            empty = n == 0;
            endTag = empty ? tagEnd : parser->byteIndex();
            end = empty ? tagEnd : endTag + n;
        }
    }
    void text(std::string_view t) override {
        if (inText_)
            text_.append(t);
    }

private:
    const QByteArray& xml_;
    int depth_ = 0;
    bool isPlain_ = false, inText_ = false, inString_ = false;
    std::string text_;
};

} // namespace

SharedStringTable::SharedStringTable(QByteArray xml, const QString& path, std::string part)
    : xml_(std::move(xml))
    , part_(std::move(part)) {
    requireUtf8(xml_, path, part_);
    StringsScan scan(xml_);
    XmlParser parser(scan, path, part_);
    scan.parser = &parser;
    parser.feed(xml_.constData(), size_t(xml_.size()));
    parser.finish();
    qname_ = scan.qname;
    prefix_ = prefixOf(qname_);
    rootAttributes_ = std::move(scan.attributes);
    rootStart_ = scan.start;
    rootTagEnd_ = scan.tagEnd;
    rootEndTag_ = scan.endTag;
    rootEnd_ = scan.end;
    rootEmpty_ = scan.empty;
    count_ = scan.count;
    plain_ = std::move(scan.plain);
}

uint32_t SharedStringTable::add(const QString& text) {
    ++references_;
    if (const auto it = plain_.constFind(text); it != plain_.constEnd())
        return *it;
    // With 10 strings in the part, the first new text gets index 10 and the next 11. It goes into
    // `plain_` too, so a second cell with the same text reuses it.
    const uint32_t index = count_ + appendedCount_++;
    plain_.insert(text, index);
    appended_ += "<" + prefix_ + "si><" + prefix_ + "t xml:space=\"preserve\">" + cellText(text) + "</" + prefix_ +
                 "t></" + prefix_ + "si>";
    return index;
}

QByteArray SharedStringTable::write() const {
    Attributes attributes = rootAttributes_;
    if (const std::string* count = findAttribute(attributes, "count")) {
        int64_t n = 0;
        std::from_chars(count->data(), count->data() + count->size(), n);
        // `references_` is the net change and may be negative: a count of 40 with 3 added and 5
        // dropped becomes 38. An unreadable count starts from 0, and the result is held at 0 or
        // more.
        setAttribute(attributes, "count", std::to_string(std::max<int64_t>(0, n + references_)));
    }
    if (findAttribute(attributes, "uniqueCount"))
        setAttribute(attributes, "uniqueCount", std::to_string(count_ + appendedCount_));
    QByteArray out = xml_.left(qsizetype(rootStart_));
    const std::string head = startTag(qname_, attributes, rootEmpty_ && appended_.empty());
    out.append(head.data(), qsizetype(head.size()));
    // A root that closes itself has no end tag to copy, so one is made when strings were appended;
    // otherwise the tag stays self-closed.
    if (rootEmpty_) {
        if (!appended_.empty())
            out.append((appended_ + "</" + qname_ + ">").c_str());
    } else {
        out.append(xml_.constData() + rootTagEnd_, qsizetype(rootEndTag_ - rootTagEnd_));
        out.append(appended_.data(), qsizetype(appended_.size()));
        out.append(xml_.constData() + rootEndTag_, qsizetype(rootEnd_ - rootEndTag_));
    }
    out.append(xml_.constData() + rootEnd_, xml_.size() - qsizetype(rootEnd_));
    return out;
}

} // namespace xlsx::writer
