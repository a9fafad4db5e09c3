/*
 * Turns the workbook, shared strings and styles XML of a package into plain structures. Each parse
 * function makes an empty result, gives a handler a reference to it and runs parseXml, which
 * drives the handler's startElement, text and endElement; the result is returned once the pass
 * ends. The handlers keep just enough state between calls (a text buffer, a flag, a depth) to know
 * where they are. Strings that may hold _xHHHH_ escapes go through decodeEscapedText.
 */
#include "xlsx/GlobalParts.h"

#include "xlsx/XmlParser.h"

#include <charconv>

namespace xlsx {

namespace {

// An absent attribute arrives as null and counts as false. The comparison is exact, so "TRUE" or
// "on" is false too.
bool isTrue(const char* value) {
    if (!value)
        return false;
    const std::string_view v(value);
    return v == "1" || v == "true";
}

// On failure `out` keeps what it held, so callers preset their default and may ignore the result.
// Digits are read from the first character on and whatever follows them is ignored: "12x" gives
// 12, while " 12" fails, and so does "-1" for an unsigned T.
template <typename T>
bool parseNumber(const char* value, T& out) {
    if (!value)
        return false;
    const std::string_view v(value);
    return std::from_chars(v.data(), v.data() + v.size(), out).ec == std::errc();
}

class WorkbookHandler : public XmlHandler {
public:
    explicit WorkbookHandler(WorkbookPart& out)
        : out_(out) {}

    void startElement(std::string_view name, const char** a) override {
        if (foreign())
            return;
        if (name == "workbookPr") {
            out_.date1904 = isTrue(attribute(a, "date1904"));
        } else if (name == "sheet") {
            SheetEntry entry;
            const char* sheetName = attribute(a, "name");
            entry.info.name = decodeEscapedText(sheetName ? sheetName : "");
            const char* state = attribute(a, "state");
            if (state && std::string_view(state) == "hidden")
                entry.info.visibility = book::SheetVisibility::Hidden;
            else if (state && std::string_view(state) == "veryHidden")
                entry.info.visibility = book::SheetVisibility::VeryHidden;
            const char* id = attribute(a, "id"); // r:id
            entry.relationshipId = id ? id : "";
            out_.sheets.push_back(std::move(entry));
        } else if (name == "definedName") {
            // The entry is pushed now, with its attributes, and its formula is added at the end
            // tag through names.back(). Nothing else may be pushed to `names` in between.
            inName_ = true;
            text_.clear();
            NameEntry entry;
            const char* nameText = attribute(a, "name");
            entry.name = QString::fromUtf8(nameText ? nameText : "");
            if (entry.name.startsWith(QLatin1String("_xlnm."))) {
                // Six is the length of "_xlnm.": "_xlnm.Print_Area" becomes "Print_Area" with
                // builtIn set.
                entry.name = entry.name.mid(6);
                entry.builtIn = true;
            }
            int local = -1;
            if (parseNumber(attribute(a, "localSheetId"), local) && local >= 0)
                entry.localSheet = local;
            entry.hidden = isTrue(attribute(a, "hidden"));
            entry.function = isTrue(attribute(a, "function")) || isTrue(attribute(a, "vbProcedure"));
            out_.names.push_back(std::move(entry));
        }
    }
    void endElement(std::string_view name) override {
        if (foreign())
            return;
        if (name == "definedName" && inName_) {
            out_.names.back().formula = QString::fromUtf8(text_.data(), qsizetype(text_.size())).trimmed();
            inName_ = false;
        }
    }
    // The parser may deliver the text of one element in several pieces, so they are appended and
    // converted only at the end tag. Converting each piece alone could split a UTF-8 sequence.
    void text(std::string_view t) override {
        if (inName_)
            text_.append(t);
    }

private:
    WorkbookPart& out_;
    bool inName_ = false;
    std::string text_;
};

// <si> holds either one <t> or runs <r><t/></r>; <rPh> (phonetic guides) is not part of the text.
class SharedStringsHandler : public XmlHandler {
public:
    explicit SharedStringsHandler(std::vector<QString>& out)
        : out_(out) {}

    void startElement(std::string_view name, const char** a) override {
        if (foreign())
            return;
        if (name == "si") {
            text_.clear();
        } else if (name == "t" && phonetic_ == 0) {
            inText_ = true;
        } else if (name == "rPh") {
            ++phonetic_;
        } else if (name == "sst") {
            // The count is a hint only: a crafted one must not reserve memory.
            uint32_t unique = 0;
            if (parseNumber(attribute(a, "uniqueCount"), unique))
                out_.reserve(std::min<uint32_t>(unique, 1u << 20));
        }
    }
    void endElement(std::string_view name) override {
        if (foreign())
            return;
        // Cleared at every </t>, so white space between runs stays out. The runs of one <si>
        // gather in text_: "Ab" and "c" make the single string "Abc".
        if (name == "t")
            inText_ = false;
        else if (name == "rPh")
            --phonetic_;
        else if (name == "si")
            out_.push_back(decodeEscapedText(text_));
    }
    void text(std::string_view t) override {
        if (inText_)
            text_.append(t);
    }

private:
    std::vector<QString>& out_;
    std::string text_;
    bool inText_ = false;
    int phonetic_ = 0;
};

class StylesHandler : public XmlHandler {
public:
    explicit StylesHandler(Styles& out)
        : out_(out) {}

    void startElement(std::string_view name, const char** a) override {
        // Counted before the foreign() test, since endElement lowers it for every element. In a
        // style sheet the root is depth 1, a section such as fonts 2, a font 3 and its <b> 4.
        ++depth_;
        if (depth_ == 2) {
            // A foreign section is stored as an empty name, which matches none of the tests below,
            // so its children are passed over.
            section_ = foreign() ? std::string() : std::string(name);
            return;
        }
        if (foreign())
            return;
        if (depth_ == 3 && section_ == "numFmts" && name == "numFmt") {
            uint32_t id = 0;
            const char* code = attribute(a, "formatCode");
            if (parseNumber(attribute(a, "numFmtId"), id) && code)
                out_.numberFormats[id] = decodeEscapedText(code);
        } else if (depth_ == 3 && section_ == "fonts" && name == "font") {
            // One entry per font, in file order, keeps the position equal to the font id. Fonts
            // inside other sections are not counted, as section_ must be "fonts".
            out_.boldFonts.push_back(false);
        } else if (depth_ == 4 && section_ == "fonts" && name == "b" && !out_.boldFonts.empty()) {
            const char* val = attribute(a, "val");
            // <b/> without val means bold; <b val="0"/> turns it off.
            out_.boldFonts.back() = !val || isTrue(val);
        } else if (depth_ == 3 && section_ == "cellXfs" && name == "xf") {
            CellFormat format;
            uint32_t id = 0;
            // An id that does not fit 16 bits leaves format 0 instead of being cut to another id.
            // The xf is pushed in any case, so later formats keep their index.
            if (parseNumber(attribute(a, "numFmtId"), id) && id <= 0xFFFF)
                format.numFmtId = uint16_t(id);
            parseNumber(attribute(a, "fontId"), format.fontId);
            out_.cellFormats.push_back(format);
        }
    }
    void endElement(std::string_view) override { --depth_; }

private:
    Styles& out_;
    int depth_ = 0;
    std::string section_;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QString decodeEscapedText(const std::string& utf8) {
    if (utf8.find("_x") == std::string::npos)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    QString decoded = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    QString out;
    out.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        // An escape is seven units long: "_x0041_" at i = 0 needs index 6 to exist.
        if (decoded[i] == u'_' && i + 6 < decoded.size() && decoded[i + 1] == u'x' && decoded[i + 6] == u'_') {
            int value = 0;
            bool ok = true;
            for (int k = 2; k < 6 && ok; ++k) {
                const char16_t c = decoded[i + k].unicode();
                // The test against 128 comes before the narrowing to char; otherwise U+0130 would
                // be cut to 0x30 and pass as the digit 0.
                const int h = c < 128 ? hexValue(char(c)) : -1;
                ok = h >= 0;
                value = value * 16 + h;
            }
            if (ok) {
                out.append(QChar(char16_t(value)));
                // With the loop's own step this skips all seven units, so decoded output is not
                // scanned again: "_x005F_x0041_" yields "_" and then the plain text "x0041_".
                i += 6;
                continue;
            }
        }
        out.append(decoded[i]);
    }
    return out;
}

WorkbookPart parseWorkbookPart(const QByteArray& xml, const QString& path, const std::string& part) {
    WorkbookPart out;
    WorkbookHandler handler(out);
    parseXml(handler, xml, path, part);
    return out;
}

std::vector<QString> parseSharedStrings(const QByteArray& xml, const QString& path, const std::string& part) {
    std::vector<QString> out;
    SharedStringsHandler handler(out);
    parseXml(handler, xml, path, part);
    return out;
}

Styles parseStyles(const QByteArray& xml, const QString& path, const std::string& part) {
    Styles out;
    StylesHandler handler(out);
    parseXml(handler, xml, path, part);
    return out;
}

} // namespace xlsx
