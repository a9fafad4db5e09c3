/*
 * Keeps a workbook's globals as handed over by a format's reader and fills one slot per sheet when
 * its cells are first asked for. The public calls come down to readSheet(), which the derived
 * format supplies, and store its result in read_. A sheet read again is assigned into the existing
 * Sheet object, so its address outlives the change while its cells do not. Number styles are
 * worked out once, in the constructor, and afterwards only looked up.
 */
#include "book/WorkbookContents.h"

#include <algorithm>

namespace book {

// read_ is sized from sheets_, not from globals.sheets, which has been moved from by then; this
// relies on sheets_ being declared before read_.
WorkbookContents::WorkbookContents(WorkbookGlobals globals)
    : path_(std::move(globals.path))
    , date1904_(globals.date1904)
    , sheets_(std::move(globals.sheets))
    , names_(std::move(globals.names))
    , styles_(std::move(globals.styles))
    , read_(sheets_.size()) {
    // With 3 cell formats the table gets 4 entries; numberStyle(9) is clamped to index 3, the
    // extra one.
    numberStyles_.reserve(styles_.formatIds.size() + 1);
    for (const uint16_t id : styles_.formatIds)
        numberStyles_.push_back(styleOfFormat(id));
    numberStyles_.push_back(styleOfFormat(0)); // of the cell formats beyond the list
}

NumberStyle WorkbookContents::styleOfFormat(uint16_t id) const {
    // The workbook's own format string wins over a built-in format with the same id.
    const auto own = styles_.ownFormats.find(id);
    return own != styles_.ownFormats.end() ? classifyFormatString(own->second) : builtInNumberStyle(id);
}

WorkbookContents::WorkbookContents(WorkbookContents&&) noexcept = default;
WorkbookContents& WorkbookContents::operator=(WorkbookContents&&) noexcept = default;
WorkbookContents::~WorkbookContents() = default;

int WorkbookContents::sheetIndex(const QString& name) const {
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].name == name)
            return int(i);
    return -1;
}

const Sheet& WorkbookContents::sheet(int index) const {
    // Gives the slot's Sheet, reading it only if the slot is empty. If the second reading below
    // throws, the assignment never happens and the narrower sheet stays.
    const Sheet& sheet = this->sheet(index, ColumnChoice::every());
    if (!sheet.keepsAllColumns())
        *read_[size_t(index)] = readSheet(index, ColumnChoice::every());
    return sheet;
}

const Sheet& WorkbookContents::sheet(int index, const ColumnChoice& columns) const {
    std::unique_ptr<Sheet>& slot = read_.at(size_t(index));
    if (!slot)
        slot = std::make_unique<Sheet>(readSheet(index, columns));
    return *slot;
}

// Into the same Sheet, so that references to it stay good.
void WorkbookContents::keepColumns(int index, const std::vector<int>& columns) const {
    const std::unique_ptr<Sheet>& slot = read_.at(size_t(index));
    if (!slot) {
        sheet(index, ColumnChoice::only(columns));
        return;
    }
    // An empty result means that nothing has to be read again.
    std::vector<int> kept = widenedColumns(*slot, columns);
    if (!kept.empty())
        *slot = readSheet(index, ColumnChoice::only(std::move(kept)));
}

void WorkbookContents::keepRead(int index, Sheet sheet) const {
    // A sheet already in the slot wins and the one passed in is dropped, so references handed out
    // earlier stay good.
    std::unique_ptr<Sheet>& slot = read_.at(size_t(index));
    if (!slot)
        slot = std::make_unique<Sheet>(std::move(sheet));
}

uint16_t WorkbookContents::formatId(uint16_t xfIndex) const {
    return xfIndex < styles_.formatIds.size() ? styles_.formatIds[xfIndex] : 0;
}

QString WorkbookContents::formatString(uint16_t xfIndex) const {
    const uint16_t id = formatId(xfIndex);
    const auto own = styles_.ownFormats.find(id);
    return own != styles_.ownFormats.end() ? own->second : builtInFormatString(id);
}

NumberStyle WorkbookContents::numberStyle(uint16_t xfIndex) const {
    return numberStyles_[std::min<size_t>(xfIndex, numberStyles_.size() - 1)];
}

int WorkbookContents::fontWeight(uint16_t xfIndex) const {
    return xfIndex < styles_.fontWeights.size() ? styles_.fontWeights[xfIndex] : 400;
}

} // namespace book
