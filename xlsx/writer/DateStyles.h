#pragma once
// Cell formats for dates written into cells whose format shows no date: the cell's own format copied with
// the short date number format (14), added once per format to the styles part's cellXfs and reused. A cell
// whose format already shows a date keeps it.

#include "xlsx/writer/ElementScan.h"

#include <QByteArray>
#include <functional>
#include <map>
#include <string>

namespace xlsx::writer {

class DateStyles {
public:
    // `isDate` tells whether a cell format shows a date. Throws book::Corrupt for malformed XML and
    // book::EditRefused when the part has no cell formats to add to.
    DateStyles(QByteArray xml, const QString& path, std::string part, std::function<bool(uint32_t)> isDate);

    const std::string& part() const { return part_; }
    uint32_t dateStyle(uint32_t style);
    bool changed() const { return !added_.empty(); }
    QByteArray write() const;

private:
    QByteArray xml_;
    QString path_;
    std::string part_;
    std::function<bool(uint32_t)> isDate_;
    Element cellXfs_;
    std::vector<Element> formats_; // the <xf> of cellXfs
    std::map<uint32_t, uint32_t> derived_;
    std::string added_;
    uint32_t addedCount_ = 0;
};

} // namespace xlsx::writer
