#pragma once
// The parts of an Open XML package that one save changes. Every entry not named here is copied into the new
// package as it is, still compressed.

#include <QByteArray>
#include <map>
#include <set>
#include <string>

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
    void remove(const std::string& part);

    const std::map<std::string, QByteArray>& replaced() const { return replaced_; }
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
    std::set<std::string> removed_;
};

} // namespace xlsx::writer
