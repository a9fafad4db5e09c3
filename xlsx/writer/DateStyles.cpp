/*
 * Splices extra cell formats into the styles part as text, leaving the bytes outside cellXfs as
 * they were. The constructor records the byte ranges of cellXfs and its xf elements, dateStyle()
 * answers with a format index and queues the text of a new xf when one is needed, and write() puts
 * the queued text just before the end tag of cellXfs.
 */
#include "xlsx/writer/DateStyles.h"

#include "book/WriteErrors.h"

namespace xlsx::writer {

DateStyles::DateStyles(QByteArray xml, const QString& path, std::string part, std::function<bool(uint32_t)> isDate)
    : xml_(std::move(xml))
    , path_(path)
    , part_(std::move(part))
    , isDate_(std::move(isDate)) {
    bool found = false;
    for (Element& e : scanElements(xml_, path, part_, 3)) {
        if (e.depth == 2 && e.name == "cellXfs") {
            cellXfs_ = e;
            found = true;
        } else if (e.depth == 3 && e.name == "xf" && found && e.start < cellXfs_.end) {
            // Only the xf inside cellXfs count: cellStyleXfs holds xf elements too, and one of
            // those would shift the indexes.
            formats_.push_back(std::move(e));
        }
    }
    if (!found || formats_.empty())
        throw book::EditRefused(path,
                                QStringLiteral("The workbook \u201C%1\u201D was not changed: its styles part "
                                               "\u201C%2\u201D has no cell formats, so a date cannot be "
                                               "shown as a date.")
                                    .arg(path, QString::fromStdString(part_)));
}

uint32_t DateStyles::dateStyle(uint32_t style) {
    if (style < formats_.size() && isDate_(style))
        return style;
    // Keyed by the style asked for, so later cells of that style share one copy.
    if (const auto it = derived_.find(style); it != derived_.end())
        return it->second;
    // A style past the last format is copied from format 0.
    const Element& base = formats_[style < formats_.size() ? style : 0];
    Attributes attributes = base.attributes;
    setAttribute(attributes, "numFmtId", "14");
    setAttribute(attributes, "applyNumberFormat", "1");
    added_ += startTag(base.qname, attributes, base.empty);
    if (!base.empty)
        added_.append(xml_.constData() + base.tagEnd, base.end - base.tagEnd);
    // Copies are numbered after the existing formats: with 5 formats the first copy is 5, the next
    // 6. formats_ must keep its size for this to hold.
    const uint32_t index = uint32_t(formats_.size()) + addedCount_++;
    derived_[style] = index;
    return index;
}

QByteArray DateStyles::write() const {
    Attributes attributes = cellXfs_.attributes;
    setAttribute(attributes, "count", std::to_string(formats_.size() + addedCount_));
    QByteArray out = xml_.left(qsizetype(cellXfs_.start));
    out.append(startTag(cellXfs_.qname, attributes, false).c_str());
    out.append(xml_.constData() + cellXfs_.tagEnd, qsizetype(cellXfs_.endTag - cellXfs_.tagEnd));
    out.append(added_.data(), qsizetype(added_.size()));
    out.append(("</" + cellXfs_.qname + ">").c_str());
    out.append(xml_.constData() + cellXfs_.end, xml_.size() - qsizetype(cellXfs_.end));
    return out;
}

} // namespace xlsx::writer
