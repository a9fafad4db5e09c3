/*
 * Renumbers a worksheet's XML for rows being deleted: row and cell references, formulas and ranges
 * move, and elements left without rows are removed. One scan drives a handler whose start
 * callbacks read positions in the old numbering and whose end callbacks settle what depends on an
 * element's text or end. Changes are collected as byte-range edits against the unaltered input and
 * applied together once the scan is over and the shared formulas are settled. A stack with one
 * entry per open element carries the decision to drop it from start to end. What cannot be
 * renumbered is refused by throwing UnsafeEdit, before there is a result.
 */
#include "xlsx/writer/SheetPartRenumber.h"

#include "xlsx/CellReference.h"
#include "xlsx/writer/XmlSplice.h"
#include "xlsx/writer/XmlText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

namespace xlsx::writer {

namespace {

using book::UnsafeEdit;

constexpr int kLastModelColumn = 255; // a row's format or a break spans the columns the model keeps

// A missing attribute arrives as null and counts as false.
bool isTrue(const char* value) {
    return value && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
}

// The whole string has to be one number that fits an int: "12" gives 12, while null, "", "12x", "
// 12" and an overflowing value give nullopt, so callers have one case for absent and unreadable.
std::optional<int> parseNumber(const char* value) {
    if (!value)
        return std::nullopt;
    int n = 0;
    const char* end = value + std::strlen(value);
    const auto [ptr, ec] = std::from_chars(value, end, n);
    return ec == std::errc() && ptr == end ? std::optional(n) : std::nullopt;
}

// The element's qualified name as written ("f", "x:f"), from its raw start tag.
std::string_view qualifiedName(std::string_view tag) {
    // Index 0 is the '<', so the name starts at 1 and runs to the first blank, '/' or '>'.
    size_t i = 1;
    while (i < tag.size() && tag[i] != ' ' && tag[i] != '\t' && tag[i] != '\n' && tag[i] != '\r' &&
           tag[i] != '/' && tag[i] != '>')
        ++i;
    return tag.substr(1, i - 1);
}

// A start tag made into a whole element holding `text`.
std::string elementWithText(std::string tag, std::string_view text) {
    // Copied before the erase below, since qualifiedName returns a view into the tag. The prefix
    // is kept so that the end tag matches: <x:f/> with text A1 becomes <x:f>A1</x:f>.
    const std::string name(qualifiedName(tag));
    if (tag.size() >= 2 && tag[tag.size() - 2] == '/')
        tag.erase(tag.size() - 2, 1);
    return tag + escapeText(text) + "</" + name + '>';
}

// Row and column are 0-based and in the old numbering. The tag is a copy because it is used after
// the scan, when the parser's data for the element is gone.
struct SharedMember {
    int row = 0, col = 0;
    size_t begin = 0, end = 0; // the whole <f> element
    std::string tag;           // its raw start tag
    bool deleted = false;
};

// Gathered by shared index during the scan and settled in writeOutShared. The master's text is
// kept even if its row is deleted, because the other members' formulas are derived from it.
struct SharedGroup {
    bool hasMaster = false;
    std::string text; // the master's
    SharedMember master;
    std::vector<SharedMember> members;
};

// A list of row-bearing children (merged areas, validations, links, breaks) whose count follows them.
struct Container {
    std::string name; // the parser's own name buffer lasts only as long as its callback
    size_t begin = 0;
    // The start tag as written, kept because its count can only be corrected once the last child
    // has been seen.
    std::string tag;
    size_t tagBegin = 0, tagEnd = 0;
    // Children seen, children that stay, and manual page breaks that stay. A difference between
    // total and kept tells closeContainer that the list has changed.
    int total = 0, kept = 0, manualKept = 0;
};

class SheetRenumberer : public SpliceHandler {
public:
    // The job and the part are held by reference, so both must outlive the handler.
    SheetRenumberer(const SheetPartJob& job, const QByteArray& xml)
        : job_(job)
        , xml_(xml)
        , ranges_(job.deletionRanges ? *job.deletionRanges : noRanges_) {}

    void start(const StartTag& t) override {
        // Pushed for each element before any early return, because end() pops one entry each time.
        // Start handlers can thus set drop on stack_.back() to mark the element they are handling.
        stack_.push_back({t.begin, false});
        const std::string_view n = t.name;
        // The depth includes this element: the worksheet is 1, its children 2, and a row inside
        // sheetData 3.
        const int depth = int(stack_.size());
        // Extensions are tested first, so nothing inside the sheet's own extension list reaches
        // the ordinary handlers below, even under a familiar name. Nested lists raise the counter,
        // and the matching end tags lower it.
        if (extDepth_ > 0 || (n == "extLst" && depth == 2)) {
            if (n == "extLst")
                ++extDepth_;
            startInExtension(n);
            return;
        }
        // Must come before the row test: a "row" inside a control's anchor holds a position as
        // text and is not a sheet row.
        if (anchorDepth_ > 0 || n == "controls" || n == "oleObjects") {
            startInControls(t);
            return;
        }
        if (t.foreign)
            return; // another vocabulary's element is no row, cell or range of this sheet, whatever its name
        // The state flags keep short names in context: "c" counts only within a row and "f" only
        // within a cell.
        if (n == "row" && depth == 3)
            startRow(t);
        else if (n == "c" && inRow_)
            startCell(t);
        else if (n == "f" && inCell_)
            startFormula(t);
        else if (n == "formula" || n == "formula1" || n == "formula2")
            startText(t);
        else if (n == "dimension")
            renumberAttribute(t, "ref", true);
        else if (n == "mergeCells" || n == "dataValidations" || n == "hyperlinks" || n == "rowBreaks" ||
                 n == "ignoredErrors" || n == "protectedRanges")
            openContainer(t);
        else if (n == "mergeCell")
            rangeChild(t, "ref", QStringLiteral("the merged area"), true);
        else if (n == "dataValidation")
            validation(t);
        else if (n == "hyperlink")
            rangeChild(t, "ref", QStringLiteral("the hyperlink at"), false);
        else if (n == "ignoredError" || n == "protectedRange")
            rangeChild(t, "sqref", {}, false);
        else if (n == "brk" && !containers_.empty() && containers_.back().name == "rowBreaks")
            rowBreak(t);
        else if (n == "conditionalFormatting")
            conditionalFormat(t);
        else if (n == "autoFilter" || n == "sortState" || n == "sortCondition")
            renumberOrDrop(t, "ref");
        else if (n == "cfvo")
            renumberValue(t);
    }

    // Appends, because the text of one element may come in several pieces. Whoever switches
    // capturing on clears text_ first.
    void text(std::string_view piece) override {
        if (capturing_)
            text_.append(piece);
    }

    // Mirrors the order of tests in start(), so that an element is closed by the same branch that
    // opened it.
    void end(std::string_view n, size_t begin, size_t end) override {
        const Open open = stack_.back();
        stack_.pop_back();
        if (extDepth_ > 0) {
            if (n == "f" || n == "sqref")
                endExtensionText();
            if (n == "extLst")
                --extDepth_;
            capturing_ = false;
            return;
        }
        if (anchorDepth_ > 0) {
            endInControls(n);
            return;
        }
        if (endsForeign())
            return; // its start was passed over
        if (n == "f" && inFormula_)
            endFormula(begin, end);
        else if (capturing_ && (n == "formula" || n == "formula1" || n == "formula2"))
            endText(begin);
        else if (n == "c" && inCell_)
            inCell_ = false;
        else if (n == "row" && inRow_)
            endRow(end);
        else if (!containers_.empty() && n == containers_.back().name)
            closeContainer(end);
        // Removal waits until here because the element's end offset is unknown at its start. Edits
        // may already be recorded inside the range, hence the enclosing form.
        if (open.drop)
            splice_.replaceEnclosing(open.begin, end, {});
    }

    SheetPartResult finish() {
        // Done after the scan because one moved, deleted or changed member decides for its whole
        // group. These edits therefore reach splice_ after edits that lie further on in the part.
        for (auto& [si, group] : shared_)
            writeOutShared(si, group);
        SheetPartResult result;
        result.hasFormulas = hasFormulas_;
        result.formulasChanged = formulasChanged_;
        // With no edits the result's xml is left unset, which tells the caller that the part stays
        // as it is. Applying moves splice_ away, so finish() can run once.
        if (!splice_.empty())
            result.xml = std::move(splice_).apply(xml_);
        return result;
    }

private:
    // One per open element. The flag is set at the start tag and acted on at the end tag;
    // dropping() reads it in between.
    struct Open {
        size_t begin;
        bool drop;
    };

    // The tag's exact bytes, so that editing one attribute leaves the others as they were written.
    // Offsets index the whole part in memory.
    std::string raw(const StartTag& t) const {
        return std::string(xml_.constData() + t.begin, t.end - t.begin);
    }

    QString here(int row, int col) const { return cellName(row, col); }

    // Renumbers one formula and records whether its text changed. It does not depend on this sheet
    // losing rows, since a formula may refer to another sheet that does. A refusal is thrown again
    // with the place and sheet name added, as the inner function knows neither.
    std::string renumber(std::string_view formula, const QString& where) {
        try {
            std::string out = renumberFormula(formula, job_.sheet, *job_.maps);
            if (out != formula)
                formulasChanged_ = true;
            return out;
        } catch (const UnsafeEdit& e) {
            throw UnsafeEdit(QStringLiteral("the formula of %1 on sheet \u201C%2\u201D cannot be renumbered (%3)")
                                 .arg(where, job_.sheetName, e.why()));
        }
    }

    std::string renumberedRanges(std::string_view ranges) const { return renumberRanges(ranges, job_.rows); }

    // --- rows and cells

    void startRow(const StartTag& t) {
        const auto r = parseNumber(attributeOf(t.attributes, "r"));
        // A row without a readable number follows the one before it: after r="5" (row_ 4) it gets
        // row_ 5. row_ starts at -1, so a first row without a number is row 0.
        row_ = r ? *r - 1 : row_ + 1;
        // Makes a first cell without a reference fall in column 0.
        col_ = -1;
        inRow_ = true;
        // A negative result means that the row is deleted.
        const int moved = job_.rows.row(row_);
        rowDeleted_ = moved < 0;
        rowBegin_ = t.begin;
        const char* style = attributeOf(t.attributes, "s");
        // Only a row with a height, format, style or hidden state of its own is checked here.
        // These apply across the row, so the check covers its full width and not just the cells
        // present.
        if (isTrue(attributeOf(t.attributes, "customHeight")) || isTrue(attributeOf(t.attributes, "customFormat")) ||
            isTrue(attributeOf(t.attributes, "hidden")) || (style && std::strcmp(style, "0") != 0))
            book::checkNothingOutsideMoves(job_.rows, ranges_, {row_, 0, row_, kLastModelColumn},
                                           job_.sheetName, QStringLiteral("the height or format of"),
                                           QStringLiteral("row %1").arg(row_ + 1));
        // A row without a number gets one even if it stays put, so its place no longer depends on
        // counting from rows that may be removed. For example, row_ 6 moving to 4 is written as
        // r="5". A deleted row needs no edit, as endRow removes it whole.
        if (!rowDeleted_ && job_.rows.active() && (moved != row_ || !r))
            splice_.replace(t.begin, t.end, withAttribute(raw(t), "r", std::to_string(moved + 1)));
    }

    void endRow(size_t end) {
        // Takes the cells and their formulas along; the cell handlers record no edits of their own
        // while rowDeleted_ is set.
        if (rowDeleted_)
            splice_.replaceEnclosing(rowBegin_, end, {});
        inRow_ = rowDeleted_ = false;
    }

    void startCell(const StartTag& t) {
        inCell_ = true;
        const char* r = attributeOf(t.attributes, "r");
        const auto at = r ? parseCellReference(r) : std::nullopt;
        // A cell without a readable reference stands one column after the previous one.
        col_ = at ? at->col : col_ + 1;
        book::checkNothingOutsideMoves(job_.rows, ranges_, {row_, col_, row_, col_}, job_.sheetName,
                                       QStringLiteral("the cell"));
        // The row comes from the enclosing row element, not from the cell's reference: B7 in a row
        // moving from index 6 to 4 becomes B5. A cell without a reference is left alone, since its
        // place follows from its row.
        const int moved = job_.rows.row(row_);
        if (at && !rowDeleted_ && moved != row_)
            splice_.replace(t.begin, t.end, withAttribute(raw(t), "r", cellName(moved, col_).toStdString()));
    }

    // --- cell formulas

    void startFormula(const StartTag& t) {
        // Only remembers the formula; endFormula decides, once the text is complete. Attribute
        // values are copied into strings here, and later code reads just the offsets and the empty
        // flag from formula_.
        inFormula_ = true;
        hasFormulas_ = true;
        capturing_ = true;
        text_.clear();
        formula_ = t;
        formulaTag_ = raw(t);
        const char* type = attributeOf(t.attributes, "t");
        formulaType_ = type ? type : "normal";
        const char* si = attributeOf(t.attributes, "si");
        // -1 stands for an index that is absent or unreadable.
        formulaSi_ = si ? parseNumber(si).value_or(-1) : -1;
        const char* ref = attributeOf(t.attributes, "ref");
        formulaRef_ = ref ? ref : "";
        const char* r1 = attributeOf(t.attributes, "r1");
        const char* r2 = attributeOf(t.attributes, "r2");
        formulaInputs_.clear();
        for (const char* input : {r1, r2})
            if (input)
                formulaInputs_.push_back(input);
    }

    // Shared formulas are set aside for finish(), data tables are accepted or refused but not
    // edited, and the rest are renumbered in place.
    void endFormula(size_t endBegin, size_t endEnd) {
        inFormula_ = capturing_ = false;
        const QString where = QStringLiteral("cell %1").arg(here(row_, col_));
        if (formulaType_ == "shared") {
            SharedGroup& group = shared_[formulaSi_];
            SharedMember m{row_, col_, formula_.begin, endEnd, formulaTag_, rowDeleted_};
            // The first formula with a ref is the master. A further one with a ref in the same
            // group joins as an ordinary member.
            if (!formulaRef_.empty() && !group.hasMaster) {
                group.hasMaster = true;
                group.text = text_;
                group.master = m;
            } else {
                group.members.push_back(m);
            }
            return;
        }
        if (formulaType_ == "dataTable") {
            // The greatest row index that the table, its own cell or its input cells reach. With a
            // table down to row 9 and an input in row 20 it is 20: a deletion starting at 15 is
            // refused, one starting at 21 touches nothing of the table.
            int lowest = row_;
            if (auto r = parseRect(formulaRef_))
                lowest = std::max(lowest, r->lastRow);
            for (const std::string& input : formulaInputs_)
                if (auto r = parseRect(input))
                    lowest = std::max(lowest, r->lastRow);
            if (job_.rows.active() && job_.rows.firstDeleted() <= lowest)
                throw UnsafeEdit(QStringLiteral("the data table at %1 on sheet \u201C%2\u201D cannot be renumbered")
                                     .arg(here(row_, col_), job_.sheetName));
            return;
        }
        const auto array = formulaType_ == "array" ? parseRect(formulaRef_) : std::nullopt;
        if (array && job_.rows.active()) {
            // An array must survive whole or go whole. Over rows 3 to 6, keeping 4 or 0 rows
            // passes and keeping 2 is refused.
            const int kept = job_.rows.kept(array->firstRow, array->lastRow);
            if (kept > 0 && kept < array->lastRow - array->firstRow + 1)
                throw UnsafeEdit(
                    QStringLiteral("the array formula over %1 on sheet \u201C%2\u201D would lose some of its rows")
                        .arg(rectName(*array), job_.sheetName));
        }
        // Must follow the array check: an array whose first row is deleted while others stay has
        // to be refused, not silently lost with that row.
        if (rowDeleted_)
            return;
        // Edits the start tag only; the text edit below begins where the tag ends, so the two
        // ranges do not overlap.
        if (array && job_.rows.moves(array->firstRow, array->lastRow))
            splice_.replace(formula_.begin, formula_.end,
                            withAttribute(formulaTag_, "ref", renumberedRanges(formulaRef_)));
        if (formula_.empty)
            return;
        const std::string renumbered = renumber(text_, where);
        // Replaces what lies between the start and end tags. The captured text is unescaped, so it
        // is escaped again on the way out.
        if (renumbered != text_)
            splice_.replace(formula_.end, endBegin, escapeText(renumbered));
    }

    // Members of a shared formula keep pointing where they point from; when the sheet's rows move or some
    // member's references change, each is written out as its own formula.
    void writeOutShared(int si, SharedGroup& group) {
        if (!group.hasMaster) {
            if (group.members.empty())
                return;
            throw UnsafeEdit(QStringLiteral("the shared formula %1 on sheet \u201C%2\u201D has no first cell")
                                 .arg(QString::number(si), job_.sheetName));
        }
        // The pointer refers into the group, which stays in shared_ for as long as this list
        // lives.
        struct Out {
            const SharedMember* member;
            std::string text;
        };
        std::vector<Out> out;
        bool writeOut = false;
        // Works out each member's formula without recording an edit, so that a group in which
        // nothing changes can stay shared. A deleted member forces the writing out but gets no
        // entry, because its element goes with its row.
        const auto add = [&](const SharedMember& m) {
            if (m.deleted) {
                writeOut = true;
                return;
            }
            std::string translated;
            try {
                // Offsets are taken between old positions, and renumbering comes after: a member
                // three rows below a master holding B3 first gets B6, and only then is B6 adjusted
                // for the deleted rows. The address comparison works because add takes its
                // argument by reference.
                translated = &m == &group.master
                                 ? group.text
                                 : translateFormula(group.text, m.row - group.master.row, m.col - group.master.col);
            } catch (const UnsafeEdit& e) {
                throw UnsafeEdit(QStringLiteral("the shared formula of cell %1 on sheet \u201C%2\u201D cannot be "
                                                "written out (%3)")
                                     .arg(here(m.row, m.col), job_.sheetName, e.why()));
            }
            std::string renumbered = renumber(translated, QStringLiteral("cell %1").arg(here(m.row, m.col)));
            if (renumbered != translated || job_.rows.row(m.row) != m.row)
                writeOut = true;
            out.push_back({&m, std::move(renumbered)});
        };
        add(group.master);
        for (const SharedMember& m : group.members)
            add(m);
        if (!writeOut)
            return;
        for (const Out& o : out) {
            // Without these three attributes the element is an ordinary formula. It is replaced
            // whole, since a member may be an empty element with nowhere to put the text.
            std::string tag = withoutAttribute(withoutAttribute(withoutAttribute(o.member->tag, "t"), "si"), "ref");
            splice_.replace(o.member->begin, o.member->end, elementWithText(std::move(tag), o.text));
        }
    }

    // --- formulas of conditional formats and validations

    void startText(const StartTag& t) {
        // Reuses formula_ and text_ of the cell formulas; inFormula_ stays false, which is how
        // end() tells the two apart.
        capturing_ = true;
        text_.clear();
        formula_ = t;
    }

    void endText(size_t endBegin) {
        capturing_ = false;
        // A formula inside an element being dropped is removed with it, so it must not cause a
        // refusal either.
        if (formula_.empty || dropping())
            return;
        std::string text = text_;
        if (anchorMove_.rows || anchorMove_.cols) {
            try {
                text = translateFormula(text, anchorMove_.rows, anchorMove_.cols);
            } catch (const UnsafeEdit& e) {
                throw UnsafeEdit(QStringLiteral("a conditional format or validation on sheet \u201C%1\u201D "
                                                "cannot be moved (%2)")
                                     .arg(job_.sheetName, e.why()));
            }
        }
        const std::string renumbered = renumber(text, QStringLiteral("a conditional format or validation"));
        // Compares with the text as read, not the shifted one, so a formula changed only by the
        // anchor move is written too. renumber() does not see that change, hence the flag is set
        // here as well.
        if (renumbered != text_) {
            formulasChanged_ = true;
            splice_.replace(formula_.end, endBegin, escapeText(renumbered));
        }
    }

    // --- ranges

    bool dropping() const {
        // Looks at all open elements, because the mark may sit on an ancestor: a threshold lies
        // several levels below its conditional format.
        return std::any_of(stack_.begin(), stack_.end(), [](const Open& o) { return o.drop; });
    }

    void renumberAttribute(const StartTag& t, const char* name, bool keepOne) {
        const char* value = attributeOf(t.attributes, name);
        if (!value || !job_.rows.active())
            return;
        std::string renumbered = renumberedRanges(value);
        // The element stays even when its whole range is gone, and so needs some valid reference.
        if (renumbered.empty() && keepOne)
            renumbered = "A1";
        if (renumbered != value)
            splice_.replace(t.begin, t.end, withAttribute(raw(t), name, renumbered));
    }

    void renumberOrDrop(const StartTag& t, const char* name) {
        const char* value = attributeOf(t.attributes, name);
        if (!value || !job_.rows.active())
            return;
        const std::string renumbered = renumberedRanges(value);
        // Marks the element just started; end() removes it together with its children.
        if (renumbered.empty())
            stack_.back().drop = true;
        else if (renumbered != value)
            splice_.replace(t.begin, t.end, withAttribute(raw(t), name, renumbered));
    }

    void checkRanges(std::string_view list, const QString& what) {
        // An empty description means that the caller wants no check, as for ignored errors and
        // protected ranges.
        if (what.isEmpty())
            return;
        for (const CellRect& r : parseRects(list))
            book::checkNothingOutsideMoves(job_.rows, ranges_, r, job_.sheetName, what);
    }

    void openContainer(const StartTag& t) {
        containers_.push_back({std::string(t.name), t.begin, raw(t), t.begin, t.end, 0, 0, 0});
    }

    // A child of a container that goes when it loses every row (a merged area also when one cell is left).
    void rangeChild(const StartTag& t, const char* name, const QString& what, bool needsTwoCells) {
        if (containers_.empty())
            return;
        Container& c = containers_.back();
        // Counted before any decision, and kept only after the drop test, so that closeContainer
        // can tell whether a child went.
        ++c.total;
        const char* value = attributeOf(t.attributes, name);
        if (value)
            checkRanges(value, what);
        // Range and link target may both change, so the edits gather in one copy and the tag is
        // replaced once.
        std::string tag = raw(t);
        if (value && job_.rows.active()) {
            const std::string renumbered = renumberedRanges(value);
            const auto single = parseRect(renumbered);
            // A merged area needs two cells: A3:A4 losing row 4 shrinks to A3 and is dropped,
            // whereas a validation reduced to A3 stays.
            if (renumbered.empty() || (needsTwoCells && single && single->firstRow == single->lastRow &&
                                       single->firstCol == single->lastCol)) {
                stack_.back().drop = true;
                return;
            }
            if (renumbered != value)
                tag = withAttribute(tag, name, renumbered);
        }
        ++c.kept;
        // A link into the workbook names its target as a reference, which moves like a formula's.
        if (const char* location = t.name == "hyperlink" ? attributeOf(t.attributes, "location") : nullptr) {
            // Runs whether or not this sheet loses rows, as the target may lie on one that does.
            const std::string moved = renumber(location, QStringLiteral("the hyperlink target"));
            if (moved != location)
                tag = withAttribute(tag, "location", moved);
        }
        // Records an edit only if the bytes differ. The lengths are compared first, so the second
        // test reads exactly the original tag.
        if (tag.size() != t.end - t.begin || tag.compare(0, tag.size(), xml_.constData() + t.begin, tag.size()) != 0)
            splice_.replace(t.begin, t.end, std::move(tag));
    }

    void rowBreak(const StartTag& t) {
        Container& c = containers_.back();
        ++c.total;
        const auto id = parseNumber(attributeOf(t.attributes, "id"));
        const bool manual = isTrue(attributeOf(t.attributes, "man"));
        // A break without a usable row number is kept as written, and still counted so that the
        // totals stay right.
        if (!id || *id < 1) {
            ++c.kept;
            c.manualKept += manual;
            return;
        }
        // The id is the 1-based number of the row above the break. With id 10, above is 9; if that
        // row moves to 7, the id becomes 8. If the row is deleted, the break goes with it.
        const int above = *id - 1; // the break lies below this row
        book::checkNothingOutsideMoves(job_.rows, ranges_, {above, 0, above, kLastModelColumn},
                                       job_.sheetName, QStringLiteral("the page break"),
                                       QStringLiteral("below row %1").arg(*id));
        const int moved = job_.rows.row(above);
        if (moved < 0) {
            stack_.back().drop = true;
            return;
        }
        ++c.kept;
        c.manualKept += manual;
        if (moved != above)
            splice_.replace(t.begin, t.end, withAttribute(raw(t), "id", std::to_string(moved + 1)));
    }

    void closeContainer(size_t end) {
        // A copy, because pop_back destroys the entry.
        const Container c = containers_.back();
        containers_.pop_back();
        // Nothing was dropped, so the count as written is left alone.
        if (c.kept == c.total)
            return;
        if (c.kept == 0) {
            // Removes the list itself rather than leaving it empty. The range encloses the
            // removals already recorded for its children.
            splice_.replaceEnclosing(c.begin, end, {});
            return;
        }
        // Page breaks carry two counts, and both must match the children left. The list kinds not
        // named here get no count written.
        if (c.name == "rowBreaks")
            splice_.replace(c.tagBegin, c.tagEnd,
                            withAttribute(withAttribute(c.tag, "count", std::to_string(c.kept)), "manualBreakCount",
                                          std::to_string(c.manualKept)));
        else if (c.name == "mergeCells" || c.name == "dataValidations")
            splice_.replace(c.tagBegin, c.tagEnd, withAttribute(c.tag, "count", std::to_string(c.kept)));
    }

    // The formulas of a conditional format or validation are written for the first cell of its ranges, and
    // relative references are offsets from it. When that cell's row goes, the first cell left takes its place
    // and the formulas are moved to it before they are renumbered.
    void anchorFormulas(const char* sqref) {
        // Cleared first, so that the move of an earlier element cannot leak into the formulas of
        // this one.
        anchorMove_ = {};
        if (!sqref || !job_.rows.active())
            return;
        const std::vector<CellRect> rects = parseRects(sqref);
        if (rects.empty())
            return;
        // Ranges are tried in the order written, and the move is measured in old positions from
        // the first cell of the first range. For "A5:A6 C8:C9" losing rows 5 and 6, C8 is the
        // first cell left and the move is 3 rows and 2 columns. At most 65536 rows of each range
        // are tried, which bounds the search on very tall ones.
        for (const CellRect& r : rects)
            for (int row = r.firstRow; row <= r.lastRow && row < r.firstRow + 65536; ++row)
                if (job_.rows.row(row) >= 0) {
                    anchorMove_ = {row - rects.front().firstRow, r.firstCol - rects.front().firstCol};
                    return;
                }
    }

    void validation(const StartTag& t) {
        // Sets the move before the child formulas are read, as endText applies it to them.
        anchorFormulas(attributeOf(t.attributes, "sqref"));
        rangeChild(t, "sqref", QStringLiteral("the validation of"), false);
    }

    // A threshold of a colour scale, data bar or icon set: a number, or a formula naming cells.
    void renumberValue(const StartTag& t) {
        const char* value = attributeOf(t.attributes, "val");
        if (!value || dropping())
            return;
        // Plain numbers take the same path as formulas; an unchanged value leaves the tag
        // untouched.
        const std::string renumbered = renumber(value, QStringLiteral("a conditional format"));
        if (renumbered != value)
            splice_.replace(t.begin, t.end, withAttribute(raw(t), "val", renumbered));
    }

    void conditionalFormat(const StartTag& t) {
        const char* sqref = attributeOf(t.attributes, "sqref");
        // Called before the null test so that a missing sqref still clears the previous move.
        anchorFormulas(sqref);
        if (!sqref)
            return;
        checkRanges(sqref, QStringLiteral("the conditional format of"));
        if (!job_.rows.active())
            return;
        const std::string renumbered = renumberedRanges(sqref);
        if (renumbered.empty())
            stack_.back().drop = true;
        else if (renumbered != sqref)
            splice_.replace(t.begin, t.end, withAttribute(raw(t), "sqref", renumbered));
    }

    // --- what this writer does not renumber

    void startInExtension(std::string_view n) {
        // These hold ranges of this sheet, so they matter only when its own rows move. References
        // to other sheets are tested separately, when the text ends.
        if (job_.rows.active() && (n == "conditionalFormattings" || n == "dataValidations" ||
                                   n == "sparklineGroups" || n == "ignoredErrors" || n == "protectedRanges"))
            throw UnsafeEdit(QStringLiteral("the sheet \u201C%1\u201D has conditional formats, validations or "
                                            "sparklines in an extension list, which cannot be renumbered")
                                 .arg(job_.sheetName));
        if (n == "f" || n == "sqref") {
            capturing_ = true;
            text_.clear();
        }
    }

    void endExtensionText() {
        // Applies even if this sheet keeps all its rows: a formula here that names a sheet losing
        // rows would be left pointing at the wrong cells.
        for (const QString& name : job_.losingSheets)
            if (mentionsSheet(text_, name))
                throw UnsafeEdit(QStringLiteral("the sheet \u201C%1\u201D has a conditional format or validation "
                                                "in an extension list that refers to the sheet \u201C%2\u201D, "
                                                "which cannot be renumbered")
                                     .arg(job_.sheetName, name));
    }

    void startInControls(const StartTag& t) {
        // Counts each open element, the outer one included, so the counter returns to 0 exactly
        // when that one closes.
        ++anchorDepth_;
        if (t.name == "row") {
            capturing_ = true;
            text_.clear();
        }
    }

    void endInControls(std::string_view n) {
        --anchorDepth_;
        if (n == "row" && capturing_) {
            capturing_ = false;
            const auto row = parseNumber(text_.c_str());
            // The anchor's row is 0-based. With the first deleted row at 9, text "9" is refused
            // and reported as row 10, while "8" lies above the deletion and passes.
            if (row && *row >= job_.rows.firstDeleted())
                throw UnsafeEdit(QStringLiteral("the sheet \u201C%1\u201D has a control or embedded object at or "
                                                "below row %2, which cannot be moved")
                                     .arg(job_.sheetName, QString::number(*row + 1)));
        }
    }

    const SheetPartJob& job_;
    const QByteArray& xml_;
    const std::vector<book::Area> noRanges_;
    const std::vector<book::Area>& ranges_;
    PartEdits splice_;
    std::vector<Open> stack_;
    std::vector<Container> containers_;
    int extDepth_ = 0, anchorDepth_ = 0;

    // Current position, 0-based and in the old numbering; messages and shared members rely on
    // that.
    int row_ = -1, col_ = -1;
    bool inRow_ = false, rowDeleted_ = false, inCell_ = false;
    size_t rowBegin_ = 0;

    // inFormula_ covers cell formulas alone, while capturing_ is on for any element whose text is
    // wanted. Both share text_, so one capture runs at a time.
    bool inFormula_ = false, capturing_ = false;
    std::string text_;
    StartTag formula_{};
    std::string formulaTag_, formulaType_, formulaRef_;
    std::vector<std::string> formulaInputs_;
    int formulaSi_ = -1;
    struct {
        int rows = 0, cols = 0;
    } anchorMove_; // of the conditional format or validation being read
    std::map<int, SharedGroup> shared_;

    bool hasFormulas_ = false, formulasChanged_ = false;
};

// Compares byte by byte, ignoring the case of ASCII letters; the lengths in bytes must be equal.
bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return QChar::toCaseFolded(char32_t(uchar(x))) == QChar::toCaseFolded(char32_t(uchar(y)));
           });
}

// Bytes from 0x80 up belong to UTF-8 letters and count as part of a name. The uchar cast is also
// needed because isalnum is undefined for negative values.
bool isNameChar(char c) {
    return uchar(c) >= 0x80 || std::isalnum(uchar(c)) || c == '_' || c == '.' || c == '\\';
}

} // namespace

// The edits are offsets into xml, so it has to be the whole part and stay unchanged until finish()
// returns. An UnsafeEdit from the handler passes through to the caller.
SheetPartResult renumberSheetPart(const SheetPartJob& job, const QByteArray& xml) {
    SheetRenumberer handler(job, xml);
    scanXml(handler, xml, job.path, job.part);
    return handler.finish();
}

bool mentionsSheet(std::string_view formula, const QString& name) {
    // As the name stands in a reference: doubled quotes inside quotes, and a quoted name may be either end
    // of a 3-D span ('Data:Other'!A1), so quotes and colons bound it as well as "!".
    const QByteArray escaped = name.toUtf8().replace("'", "''");
    const std::string_view needle(escaped.constData(), size_t(escaped.size()));
    // An empty name would match at each position.
    if (needle.empty())
        return false;
    for (size_t at = 0; at + needle.size() <= formula.size(); ++at) {
        if (!sameLetters(formula.substr(at, needle.size()), needle))
            continue;
        const size_t after = at + needle.size();
        // What follows must end a sheet name: Data is not found in Database!A1.
        const bool endsRight =
            after < formula.size() && (formula[after] == '!' || formula[after] == ':' || formula[after] == '\'');
        // What comes before must not extend the name: Data is found in SUM(Data!A1) but not in
        // MyData!A1. After a failed match the search goes on from the next byte.
        if (endsRight && (at == 0 || !isNameChar(formula[at - 1])))
            return true;
    }
    return false;
}

} // namespace xlsx::writer
