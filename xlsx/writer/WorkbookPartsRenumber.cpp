/*
 * Carries row deletions into the defined names and the table parts of a workbook, in one scan of
 * each part. Both handlers share a pattern: a start tag begins capturing, text pieces pile up, and
 * the end tag renumbers the whole formula and records an edit only when it came out different.
 * Edits point at byte offsets of the part as scanned, so they are applied once, after the scan, to
 * that same buffer. A formula or range that cannot follow the deletion throws UnsafeEdit out of
 * the scan, before a new part is made.
 */
#include "xlsx/writer/WorkbookPartsRenumber.h"

#include "xlsx/writer/XmlSplice.h"
#include "xlsx/writer/XmlText.h"

#include <charconv>
#include <cstring>

namespace xlsx::writer {

namespace {

using book::UnsafeEdit;

// Text that does not begin with a number, or one too big for an int, gives the fallback as well,
// since from_chars then leaves n alone. Trailing characters are ignored: "2x" gives 2.
int numberOr(const char* value, int fallback) {
    if (!value)
        return fallback;
    int n = fallback;
    std::from_chars(value, value + std::strlen(value), n);
    return n;
}

// Collects one element's text and hands it over at its end with the byte range it replaces.
class TextElements : public SpliceHandler {
protected:
    // One handler serves many elements, so the text of the one before is dropped here. Of the kept
    // tag only the offsets and the empty flag are used later.
    void startText(const StartTag& t) {
        capturing_ = true;
        text_.clear();
        textTag_ = t;
    }
    void text(std::string_view piece) override {
        if (capturing_)
            text_.append(piece);
    }
    // Replaces the text of the element whose end tag begins at `endBegin`.
    void replaceText(size_t endBegin, const std::string& text) {
        // An empty element has no text between two tags; an edit at its end would put the text
        // outside the element.
        if (!textTag_.empty)
            splice_.replace(textTag_.end, endBegin, escapeText(text));
    }
    std::string rawTag(const QByteArray& xml, const StartTag& t) const {
        return std::string(xml.constData() + t.begin, t.end - t.begin);
    }

    bool capturing_ = false;
    std::string text_;
    StartTag textTag_{};
    PartEdits splice_;
};

class NameRenumberer : public TextElements {
public:
    explicit NameRenumberer(const book::RowMaps& maps)
        : maps_(maps) {}

    void start(const StartTag& t) override {
        if (t.name != "definedName" || t.foreign)
            return;
        startText(t);
        // -1 means no host sheet. An index past the sheet list is treated the same: with 3 sheets,
        // a localSheetId of 3 becomes -1.
        host_ = numberOr(attributeOf(t.attributes, "localSheetId"), -1);
        if (host_ >= int(maps_.sheetNames().size()))
            host_ = -1;
        const char* name = attributeOf(t.attributes, "name");
        name_ = QString::fromUtf8(name ? name : "");
    }

    void end(std::string_view n, size_t begin, size_t) override {
        if (n != "definedName" || !capturing_)
            return;
        capturing_ = false;
        std::string renumbered;
        try {
            renumbered = renumberFormula(text_, host_, maps_);
        } catch (const UnsafeEdit& e) {
            throw UnsafeEdit(QStringLiteral("the defined name \u201C%1\u201D cannot be renumbered (%2)").arg(name_, e.why()));
        }
        // Both sides are decoded text, so an unchanged formula keeps its original bytes, escapes
        // included.
        if (renumbered != text_) {
            changed_ = true;
            replaceText(begin, renumbered);
        }
    }

    PartRenumbering result(const QByteArray& xml) {
        // Applying consumes the edits, so this is called once, after the scan.
        return {splice_.empty() ? QByteArray() : std::move(splice_).apply(xml), changed_};
    }

private:
    const book::RowMaps& maps_;
    int host_ = -1;
    QString name_;
    bool changed_ = false;
};

class TableRenumberer : public TextElements {
public:
    TableRenumberer(const TableJob& job, const QByteArray& xml)
        : job_(job)
        , xml_(xml) {}

    void start(const StartTag& t) override {
        if (t.foreign)
            return;
        // The table element encloses the others, so its name is known by the time a message about
        // a filter, a sort or a column formula needs it.
        if (t.name == "table")
            startTable(t);
        else if (t.name == "autoFilter" || t.name == "sortState" || t.name == "sortCondition")
            renumberRef(t);
        else if (t.name == "calculatedColumnFormula" || t.name == "totalsRowFormula")
            startText(t);
    }

    void end(std::string_view n, size_t begin, size_t) override {
        if (!capturing_ || (n != "calculatedColumnFormula" && n != "totalsRowFormula"))
            return;
        capturing_ = false;
        std::string renumbered;
        try {
            renumbered = renumberFormula(text_, job_.sheet, *job_.maps);
        } catch (const UnsafeEdit& e) {
            throw UnsafeEdit(QStringLiteral("a column formula of the table \u201C%1\u201D cannot be renumbered (%2)")
                                 .arg(table_, e.why()));
        }
        if (renumbered != text_) {
            // Only formulas set this flag. A table whose range alone moved yields a new part with
            // the flag still false.
            changed_ = true;
            replaceText(begin, renumbered);
        }
    }

    PartRenumbering result() { return {splice_.empty() ? QByteArray() : std::move(splice_).apply(xml_), changed_}; }

private:
    void startTable(const StartTag& t) {
        const char* name = attributeOf(t.attributes, "displayName");
        if (!name)
            name = attributeOf(t.attributes, "name");
        table_ = QString::fromUtf8(name ? name : job_.part.c_str());
        const char* ref = attributeOf(t.attributes, "ref");
        const auto rect = ref ? parseRect(ref) : std::nullopt;
        // Without a readable range or a deletion on this sheet the range stays, but the column
        // formulas are still renumbered in end(), as they go through the maps of all sheets.
        if (!rect || !job_.rows.active())
            return;
        // An absent count means one header row and no totals row. A table on rows 2 to 9 with one
        // of each has its header on row 2, data on rows 3 to 8 and totals on row 9.
        const int header = numberOr(attributeOf(t.attributes, "headerRowCount"), 1);
        const int totals = numberOr(attributeOf(t.attributes, "totalsRowCount"), 0);
        const int firstData = rect->firstRow + header, lastData = rect->lastRow - totals;
        const auto refuse = [&](const QString& what) {
            throw UnsafeEdit(QStringLiteral("the deletion would remove %1 of the table \u201C%2\u201D on sheet "
                                            "\u201C%3\u201D, which a table cannot lose")
                                 .arg(what, table_, job_.sheetName));
        };
        // Losing even one of several header rows is refused, and likewise for totals below; data
        // rows may go as long as one stays.
        if (header > 0 && job_.rows.kept(rect->firstRow, firstData - 1) < header)
            refuse(QStringLiteral("the header row"));
        if (totals > 0 && job_.rows.kept(lastData + 1, rect->lastRow) < totals)
            refuse(QStringLiteral("the totals row"));
        // A table that has no data rows to begin with skips this check.
        if (lastData >= firstData && job_.rows.kept(firstData, lastData) == 0)
            refuse(QStringLiteral("every data row"));
        if (job_.deletionRanges)
            book::checkNothingOutsideMoves(job_.rows, *job_.deletionRanges, *rect, job_.sheetName,
                                           QStringLiteral("the table \u201C%1\u201D at").arg(table_));
        // Comes after the checks, so a refusal names the part of the table that would be lost.
        renumberRef(t);
    }

    void renumberRef(const StartTag& t) {
        const char* ref = attributeOf(t.attributes, "ref");
        if (!ref || !job_.rows.active())
            return;
        const std::string renumbered = renumberRanges(ref, job_.rows);
        // An empty result means no row of the range is left, and the element cannot stand without
        // a range.
        if (renumbered.empty())
            throw UnsafeEdit(QStringLiteral("the filter or sort range %1 of the table \u201C%2\u201D on sheet "
                                            "\u201C%3\u201D would lose every row")
                                 .arg(QString::fromUtf8(ref), table_, job_.sheetName));
        // Replaces the start tag alone, so this edit cannot overlap those made to the text or tags
        // of child elements.
        if (renumbered != ref)
            splice_.replace(t.begin, t.end, withAttribute(rawTag(xml_, t), "ref", renumbered));
    }

    const TableJob& job_;
    const QByteArray& xml_;
    QString table_;
    bool changed_ = false;
};

} // namespace

PartRenumbering renumberDefinedNames(const QByteArray& xml, const QString& path, const std::string& part,
                                     const book::RowMaps& maps) {
    NameRenumberer handler(maps);
    scanXml(handler, xml, path, part);
    return handler.result(xml);
}

PartRenumbering renumberTablePart(const TableJob& job, const QByteArray& xml) {
    TableRenumberer handler(job, xml);
    scanXml(handler, xml, job.path, job.part);
    return handler.result();
}

} // namespace xlsx::writer
