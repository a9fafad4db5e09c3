/*
 * Refuses a row deletion by throwing as soon as something is found that would end up pointing at
 * the wrong rows. checkSheetRelations() follows the relationships of one sheet and compares the
 * rows of what it finds with the first deleted row, while checkReadersOfSheets() goes through the
 * whole package for charts and pivot caches that read from the sheets losing rows. Small handlers
 * passed to scanXml() collect the rows or names from each part, and their public fields are read
 * once the scan is over. In this code "lowest" means furthest down the sheet, so it is the largest
 * row number.
 */
#include "xlsx/writer/DeletionRefusals.h"

#include "xlsx/CellReference.h"
#include "xlsx/ContentTypes.h"
#include "xlsx/Package.h"
#include "xlsx/Relationships.h"
#include "xlsx/Workbook.h"
#include "xlsx/writer/SheetPartRenumber.h"
#include "xlsx/writer/XmlSplice.h"

#include <QRegularExpression>
#include <charconv>
#include <cstring>
#include <optional>

namespace xlsx::writer {

namespace {

using book::UnsafeEdit;

// Skips leading spaces and newlines, then reads as many digits as there are, so " 12 " gives 12.
// Text without a number, or a number too large for an int, gives nullopt.
std::optional<int> number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n'))
        text.remove_prefix(1);
    int n = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() ? std::optional(n) : std::nullopt;
}

QString partName(const std::string& part) {
    return QString::fromStdString(part);
}

// The rows (0-based) of the <from> and <to> of each anchor of a drawing part.
class AnchorRows : public SpliceHandler {
public:
    void start(const StartTag& t) override {
        // Rows are read only inside <from> or <to>, so a <row> elsewhere in the drawing is
        // ignored.
        if (t.name == "from" || t.name == "to")
            ++inEnd_;
        else if (t.name == "row" && inEnd_ > 0) {
            capturing_ = true;
            text_.clear();
        }
    }
    void end(std::string_view n, size_t, size_t) override {
        if (n == "from" || n == "to")
            --inEnd_;
        else if (n == "row" && capturing_) {
            // The number is read at the end tag because the parser may deliver the text in several
            // pieces.
            capturing_ = false;
            if (auto row = number(text_))
                lowest = std::max(lowest, *row);
        }
    }
    void text(std::string_view piece) override {
        if (capturing_)
            text_.append(piece);
    }
    // Stays -1 when the part has no anchor rows, which is less than any 0-based row.
    int lowest = -1;

private:
    int inEnd_ = 0;
    bool capturing_ = false;
    std::string text_;
};

// The lowest `ref` (0-based row) of the elements named `element`.
class RefRows : public SpliceHandler {
public:
    // Keeps only a view of the name, so the text passed in must outlive the handler; the callers
    // here pass literals.
    explicit RefRows(std::string_view element)
        : element_(element) {}
    void start(const StartTag& t) override {
        if (t.name != element_)
            return;
        if (const char* ref = attributeOf(t.attributes, "ref"))
            if (auto rect = parseRect(ref))
                if (lowest < 0 || rect->lastRow > lowest) {
                    // The last row of the range decides: a ref of "A3:B7" counts as row 6,
                    // 0-based. The ref itself is kept for the error message.
                    lowest = rect->lastRow;
                    lowestRef = QString::fromUtf8(ref);
                }
    }
    void end(std::string_view, size_t, size_t) override {}
    int lowest = -1;
    QString lowestRef;

private:
    std::string_view element_;
};

// The legacy drawing of notes and form controls is VML, which need not be well-formed XML: its rows are
// read from the text (<x:Row> of a note, the top row of an <x:Anchor>).
int lowestVmlRow(const QByteArray& vml) {
    static const QRegularExpression row(QStringLiteral("<(?:\\w+:)?Row>\\s*(\\d+)\\s*<"));
    static const QRegularExpression anchor(QStringLiteral("<(?:\\w+:)?Anchor>\\s*([^<]*)<"));
    const QString text = QString::fromUtf8(vml);
    int lowest = -1;
    for (auto it = row.globalMatch(text); it.hasNext();)
        lowest = std::max(lowest, it.next().captured(1).toInt());
    for (auto it = anchor.globalMatch(text); it.hasNext();) {
        // An anchor is a comma-separated list whose third value is the top row: "1, 15, 3, 10, 4,
        // 5, 8, 2" gives 3. Shorter lists are passed over.
        const QStringList values = it.next().captured(1).split(u',');
        if (values.size() >= 3)
            lowest = std::max(lowest, values[2].trimmed().toInt());
    }
    return lowest;
}

// Collects the text of each <f> element and tests it against the sheet names at the end tag, when
// the formula is complete. `named` stays empty when no formula mentions any of them; after several
// matches it holds the last. The vector of names is held by reference and must outlive the
// handler.
class SeriesFormulas : public SpliceHandler {
public:
    explicit SeriesFormulas(const std::vector<QString>& sheets)
        : sheets_(sheets) {}
    void start(const StartTag& t) override {
        if (t.name == "f") {
            capturing_ = true;
            text_.clear();
        }
    }
    void end(std::string_view n, size_t, size_t) override {
        if (n != "f" || !capturing_)
            return;
        capturing_ = false;
        for (const QString& s : sheets_)
            if (mentionsSheet(text_, s))
                named = s;
    }
    void text(std::string_view piece) override {
        if (capturing_)
            text_.append(piece);
    }
    QString named;

private:
    const std::vector<QString>& sheets_;
    bool capturing_ = false;
    std::string text_;
};

// Takes the sheet and name attributes of a pivot cache's worksheetSource. `found` tells a cache
// without that element, which has some other kind of source, from one whose attributes are
// missing.
class PivotSource : public SpliceHandler {
public:
    void start(const StartTag& t) override {
        if (t.name != "worksheetSource")
            return;
        found = true;
        if (const char* s = attributeOf(t.attributes, "sheet"))
            sheet = QString::fromUtf8(s);
        if (const char* n = attributeOf(t.attributes, "name"))
            name = QString::fromUtf8(n);
    }
    void end(std::string_view, size_t, size_t) override {}
    bool found = false;
    QString sheet, name;
};

} // namespace

// Works on one sheet and throws at the first obstacle, in the order of the relationships. Rows
// above the first deleted one keep their numbers, so what lies wholly there is let through: if row
// 10 is the first to go (9, 0-based), a note at A9 passes (8) and one at A10 is refused (9).
void checkSheetRelations(const Package& package, const std::string& sheetPart, const QString& sheetName,
                         const book::RowMap& rows) {
    const int first = rows.firstDeleted();
    for (const Relationship& r : readRelationships(package, sheetPart)) {
        // Nothing can be read for a relationship without a part in this package.
        if (r.part.empty() || !package.contains(r.part))
            continue;
        const std::string_view type = r.type;
        // Compares the whole last segment of the type URI, whatever namespace comes before it. The
        // slash keeps a longer name that merely ends in the suffix from matching.
        const auto is = [&](std::string_view suffix) { return type.ends_with("/" + std::string(suffix)); };
        // Refused wherever the pivot table stands, without looking at its rows.
        if (is("pivotTable"))
            throw UnsafeEdit(QStringLiteral("the sheet \u201C%1\u201D has a pivot table; rows cannot be deleted "
                                            "from it")
                                 .arg(sheetName));
        if (is("comments") || is("threadedComment")) {
            RefRows notes(is("comments") ? "comment" : "threadedComment");
            scanXml(notes, package.read(r.part), package.path(), r.part);
            if (notes.lowest >= first)
                throw UnsafeEdit(QStringLiteral("the sheet \u201C%1\u201D has a note at %2, at or below the first "
                                                "deleted row; notes cannot be moved")
                                     .arg(sheetName, notes.lowestRef));
        } else if (is("vmlDrawing")) {
            // Searched as text rather than passed to scanXml(), since VML may not parse as XML.
            const int lowest = lowestVmlRow(package.read(r.part));
            if (lowest >= first)
                throw UnsafeEdit(QStringLiteral("the sheet \u201C%1\u201D has a note or control drawn at row %2, at "
                                                "or below the first deleted row; it cannot be moved")
                                     .arg(sheetName, QString::number(lowest + 1)));
        } else if (is("drawing")) {
            AnchorRows anchors;
            scanXml(anchors, package.read(r.part), package.path(), r.part);
            // The comparison is on 0-based rows; the message adds 1 to give the number the user
            // sees.
            if (anchors.lowest >= first)
                throw UnsafeEdit(QStringLiteral("the sheet \u201C%1\u201D has a picture, chart or shape reaching "
                                                "row %2, at or below the first deleted row; drawings cannot be "
                                                "moved")
                                     .arg(sheetName, QString::number(anchors.lowest + 1)));
        }
    }
}

// Row positions play no part here: a single reference to a sheet that loses rows is enough to
// refuse, even if the range it reads lies above them.
void checkReadersOfSheets(const Workbook& book, const std::vector<QString>& losingSheets) {
    const Package& package = book.package();
    // Sheet names are matched without regard to case, as "Data" and "data" name the same sheet.
    const auto losing = [&](const QString& name) {
        for (const QString& s : losingSheets)
            if (s.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Charts and pivot caches by their content types, under whatever names the package gives them.
    const ContentTypes types = ContentTypes::read(package);
    for (int64_t i = 0; i < package.entryCount(); ++i) {
        const std::string entry = package.entryName(i).toStdString();
        const std::string type = types.of(entry);
        const bool chart = type == ContentTypes::kChart || type == ContentTypes::kChartEx;
        const bool pivot = type == ContentTypes::kPivotCacheDefinition;
        if (chart) {
            SeriesFormulas series(losingSheets);
            scanXml(series, package.read(entry), package.path(), entry);
            if (!series.named.isEmpty())
                throw UnsafeEdit(QStringLiteral("a chart (%1) draws from the sheet \u201C%2\u201D; its series "
                                                "cannot be renumbered")
                                     .arg(partName(entry), series.named));
        } else if (pivot) {
            PivotSource source;
            scanXml(source, package.read(entry), package.path(), entry);
            // A cache without a worksheetSource does not read from a sheet by this route.
            if (!source.found)
                continue;
            // A sheet given in the source settles the question. The name is looked up only when
            // there is no sheet.
            bool reads = losing(source.sheet);
            if (source.sheet.isEmpty() && !source.name.isEmpty()) {
                // A named source: a defined name tells its sheet; anything else (a table) may be on any.
                reads = true;
                // Starts from a refusal and lifts it only when a defined name with a known area
                // leads to a sheet that loses no rows. A name without an area, or one not found,
                // stays refused.
                for (const auto& n : book.names())
                    if (n.name.compare(source.name, Qt::CaseInsensitive) == 0 && n.area)
                        reads = losing(book.sheetInfo(n.area->sheet).name);
            }
            if (reads)
                throw UnsafeEdit(QStringLiteral("a pivot table reads from %1, which loses rows; its source cannot "
                                                "be renumbered")
                                     .arg(source.sheet.isEmpty()
                                              ? QStringLiteral("\u201C%1\u201D").arg(source.name)
                                              : QStringLiteral("the sheet \u201C%1\u201D").arg(source.sheet)));
        }
    }
}

} // namespace xlsx::writer
