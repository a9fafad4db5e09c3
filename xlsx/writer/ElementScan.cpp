/*
 * Turns a small XML part into a flat list of elements with their byte offsets, so that callers can
 * cut and insert text without rewriting the rest. scanElements() first has requireUtf8() reject
 * other encodings, then runs the parser with a ScanHandler that adds an element at its start tag
 * and completes it at its end tag. The offsets refer to the exact bytes passed in and no longer
 * fit once those are changed.
 */
#include "xlsx/writer/ElementScan.h"

#include "book/WriteErrors.h"
#include "xlsx/XmlParser.h"

#include <QRegularExpression>

namespace xlsx::writer {

namespace {

class ScanHandler : public XmlHandler {
public:
    ScanHandler(const QByteArray& xml, int maxDepth, std::vector<Element>& out)
        : xml_(xml)
        , maxDepth_(maxDepth)
        , out_(out) {}

    // Must be set before any input is fed, as the callbacks ask it for byte positions. The parser
    // needs the handler to be constructed, so it cannot be given in the constructor.
    XmlParser* parser = nullptr;

    void startElement(std::string_view name, const char** a) override {
        ++depth_;
        // Deeper elements are counted, so that depth_ stays right, but not recorded.
        if (depth_ > maxDepth_)
            return;
        Element e;
        e.depth = depth_;
        if (!foreign())
            e.name = std::string(name); // no name matches an element of another vocabulary
        e.start = parser->byteIndex();
        e.tagEnd = e.start + parser->byteCount();
        // Read from the raw bytes, so it keeps the prefix and is filled even where name stays
        // empty.
        e.qname = qnameAt(xml_.constData(), uint64_t(xml_.size()), e.start);
        for (const char** p = a; *p; p += 2)
            e.attributes.emplace_back(p[0], p[1]);
        // An index rather than a pointer, since out_ may move its elements as it grows.
        open_.push_back(out_.size());
        out_.push_back(std::move(e));
    }

    void endElement(std::string_view) override {
        // Compares the depth before lowering it, so the end tags skipped are exactly those whose
        // start tags were skipped, and open_ stays in step.
        if (depth_-- > maxDepth_)
            return;
        Element& e = out_[open_.back()];
        open_.pop_back();
        const size_t count = parser->byteCount();
        // An end event that covers no bytes marks "<x/>". In "<a><b/></a>", b has start 3 and
        // tagEnd, endTag and end all 7, while a has endTag 7 and end 11.
        e.empty = count == 0;
        e.endTag = e.empty ? e.tagEnd : parser->byteIndex();
        e.end = e.empty ? e.tagEnd : e.endTag + count;
    }

private:
    const QByteArray& xml_;
    int maxDepth_;
    int depth_ = 0;
    std::vector<Element>& out_;
    std::vector<size_t> open_;
};

} // namespace

namespace {

// The encoding the XML declaration names ("ISO-8859-1"), or empty when it names none.
QString declaredEncoding(const QByteArray& xml) {
    if (!xml.startsWith("<?xml"))
        return {};
    const QByteArray declaration = xml.left(xml.indexOf("?>"));
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    return encoding.match(QString::fromLatin1(declaration)).captured(1);
}

} // namespace

void requireUtf8(const QByteArray& xml, const QString& path, const std::string& part) {
    QString encoding;
    // The byte order mark is tested first because a UTF-16 part does not begin with the
    // single-byte text "<?xml" that declaredEncoding() looks for.
    if (xml.startsWith("\xFF\xFE") || xml.startsWith("\xFE\xFF"))
        encoding = QStringLiteral("UTF-16");
    else if (const QString declared = declaredEncoding(xml);
             !declared.isEmpty() && declared.compare(u"UTF-8", Qt::CaseInsensitive) != 0 &&
             declared.compare(u"US-ASCII", Qt::CaseInsensitive) != 0)
        encoding = declared; // text spliced in as UTF-8 would read as other characters
    if (!encoding.isEmpty())
        throw book::EditRefused(
            path, QStringLiteral("The workbook \u201C%1\u201D was not changed: its part \u201C%2\u201D "
                                 "is in %3, which this writer does not write.")
                      .arg(path, QString::fromStdString(part), encoding));
}

std::string prefixOf(std::string_view qname) {
    // The colon is kept so that the result can be put straight before a local name.
    const size_t colon = qname.rfind(':');
    return colon == std::string_view::npos ? std::string() : std::string(qname.substr(0, colon + 1));
}

std::string qnameAt(const char* data, uint64_t size, uint64_t start) {
    uint64_t end = start + 1;
    // The name ends at white space, '/' or '>', or at the end of the data if the tag is cut short.
    while (end < size) {
        const char c = data[end];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>')
            break;
        ++end;
    }
    return start + 1 <= size ? std::string(data + start + 1, data + end) : std::string();
}

std::vector<Element> scanElements(const QByteArray& xml, const QString& path, const std::string& part,
                                  int maxDepth) {
    requireUtf8(xml, path, part);
    std::vector<Element> out;
    ScanHandler handler(xml, maxDepth, out);
    XmlParser parser(handler, path, part);
    handler.parser = &parser;
    parser.feed(xml.constData(), size_t(xml.size()));
    parser.finish();
    return out;
}

} // namespace xlsx::writer
