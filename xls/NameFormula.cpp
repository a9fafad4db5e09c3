/*
 * Tells whether the formula tokens of a defined name are nothing more than one 3-D cell or area
 * reference into this workbook. parseNameFormula() normalises the first token, sorts out the error
 * forms, and then requires the exact byte length of a lone reference before it reads the fields.
 * BIFF8 sheets are looked up through biff8Sheet(), while BIFF5 sheets come from the token itself.
 * A formula that fails a test yields a target with neither area nor error flag.
 */
#include "xls/NameFormula.h"

#include <algorithm>

namespace xls::detail {
namespace {

// Does no range check; callers compare the size of `b` first.
uint16_t le16(std::span<const uint8_t> b, size_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}

// The base token of ptgRef3d / ptgArea3d and their error forms, whatever their value class.
uint8_t baseToken(uint8_t ptg) {
    // The class bits collapse into one form: 0x5A and 0x7A both become 0x3A. Tokens below 0x20
    // have no class and pass unchanged.
    return (ptg & 0x40) || (ptg & 0x20) ? uint8_t((ptg & 0x1F) | 0x20) : ptg;
}

constexpr uint8_t kRef3d = 0x3A;
constexpr uint8_t kArea3d = 0x3B;
constexpr uint8_t kRefErr3d = 0x3C;
constexpr uint8_t kAreaErr3d = 0x3D;
constexpr uint8_t kRefErr = 0x2A;
constexpr uint8_t kAreaErr = 0x2B;
constexpr uint8_t kErr = 0x1C;

std::optional<int> biff8Sheet(uint16_t ixti, const std::vector<ExternSheetEntry>& externSheets,
                              const std::vector<bool>& selfSupBooks, int sheetCount) {
    if (ixti >= externSheets.size())
        return std::nullopt;
    const ExternSheetEntry& e = externSheets[ixti];
    if (e.supBook >= selfSupBooks.size() || !selfSupBooks[e.supBook])
        return std::nullopt;
    // A span of several sheets, such as 1 to 2, gives no result.
    if (e.firstSheet != e.lastSheet || e.firstSheet < 0 || e.firstSheet >= sheetCount)
        return std::nullopt;
    return e.firstSheet;
}

} // namespace

NameTarget parseNameFormula(std::span<const uint8_t> rgce, int biffVersion,
                            const std::vector<ExternSheetEntry>& externSheets,
                            const std::vector<bool>& selfSupBooks, int sheetCount) {
    NameTarget target;
    if (rgce.empty())
        return target;
    const uint8_t ptg = baseToken(rgce[0]);
    if (ptg == kRefErr3d || ptg == kAreaErr3d || ptg == kRefErr || ptg == kAreaErr ||
        (rgce[0] == kErr && rgce.size() == 2 && rgce[1] == 0x17)) {
        target.refError = true;
        return target;
    }
    book::Area area;
    if (biffVersion >= 8) {
        // One token byte, then two each for EXTERNSHEET index, row and column make 7; the area
        // form has two rows and two columns, so 11. A longer formula holds further tokens and is
        // no plain reference.
        if (ptg == kRef3d && rgce.size() == 7) {
            const auto sheet = biff8Sheet(le16(rgce, 1), externSheets, selfSupBooks, sheetCount);
            if (!sheet)
                return target;
            area.sheet = *sheet;
            area.firstRow = area.lastRow = le16(rgce, 3);
            // The top two bits of the column word mark relative references: 0xC002 is column 2.
            area.firstCol = area.lastCol = le16(rgce, 5) & 0x3FFF;
        } else if (ptg == kArea3d && rgce.size() == 11) {
            const auto sheet = biff8Sheet(le16(rgce, 1), externSheets, selfSupBooks, sheetCount);
            if (!sheet)
                return target;
            area.sheet = *sheet;
            area.firstRow = le16(rgce, 3);
            area.lastRow = le16(rgce, 5);
            area.firstCol = le16(rgce, 7) & 0x3FFF;
            area.lastCol = le16(rgce, 9) & 0x3FFF;
        } else {
            return target;
        }
    } else {
        // BIFF5: a negative EXTERNSHEET index means this workbook; the sheet numbers follow 8 reserved bytes.
        const bool ref = ptg == kRef3d && rgce.size() == 18;
        const bool areaToken = ptg == kArea3d && rgce.size() == 21;
        if (!ref && !areaToken)
            return target;
        const auto ixals = int16_t(le16(rgce, 1));
        const auto first = int16_t(le16(rgce, 11));
        const auto last = int16_t(le16(rgce, 13));
        if (ixals >= 0 || first != last || first < 0 || first >= sheetCount)
            return target;
        area.sheet = first;
        if (ref) {
            // BIFF5 keeps the relative flags in the row word, which leaves 14 bits for the row and
            // a plain byte for the column.
            area.firstRow = area.lastRow = le16(rgce, 15) & 0x3FFF;
            area.firstCol = area.lastCol = rgce[17];
        } else {
            area.firstRow = le16(rgce, 15) & 0x3FFF;
            area.lastRow = le16(rgce, 17) & 0x3FFF;
            area.firstCol = rgce[19];
            area.lastCol = rgce[20];
        }
    }
    // A column past the sheet's last (the token has room for 16,384) means its last column.
    area.firstCol = std::min(area.firstCol, 0xFF);
    area.lastCol = std::min(area.lastCol, 0xFF);
    // Callers get first and last in ascending order: rows 9 to 4 become 4 to 9.
    if (area.firstRow > area.lastRow)
        std::swap(area.firstRow, area.lastRow);
    if (area.firstCol > area.lastCol)
        std::swap(area.firstCol, area.lastCol);
    target.area = area;
    return target;
}

} // namespace xls::detail
