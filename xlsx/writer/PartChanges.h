#pragma once
// The parts of an Open XML package that one save changes. Every entry not named here is copied into the new
// package as it is, still compressed. A changed part is held in memory, or staged: deflated already into
// an entry of another archive (StagedParts.h), from which it is copied as it is.

#include <QByteArray>
#include <cstdint>
#include <map>
#include <set>
#include <string>

struct zip;

namespace xlsx {
class Package;
}

namespace xlsx::writer {

class PartChanges {
public:
    explicit PartChanges(const Package& original)
        : original_(original) {}

    // The part as this save has it so far: its new content when replaced, else the original's, inflated.
    // Throws book::Corrupt when the part is missing or was removed.
    QByteArray content(const std::string& part) const;
    bool contains(const std::string& part) const;
    void replace(const std::string& part, QByteArray content);
    // The part's new content is entry `index` of `archive`, which must stay open until the package is written.
    void replaceStaged(const std::string& part, zip* archive, uint64_t index);
    void remove(const std::string& part);

    struct StagedEntry {
        zip* archive;
        uint64_t index;
    };
    const std::map<std::string, QByteArray>& replaced() const { return replaced_; }
    const std::map<std::string, StagedEntry>& staged() const { return staged_; }
    const std::set<std::string>& removed() const { return removed_; }

    // Formula cells were overwritten or moved: the calculation chain goes, with its relationship and
    // content type, and the spreadsheet builds it anew.
    bool dropCalcChain = false;
    // References in formulas were renumbered: the workbook asks to be recalculated when it is opened, as
    // the cached results may no longer fit.
    bool fullCalcOnLoad = false;

private:
    const Package& original_;
    std::map<std::string, QByteArray> replaced_;
    std::map<std::string, StagedEntry> staged_;
    std::set<std::string> removed_;
};

} // namespace xlsx::writer
