#pragma once
// The shared strings part as one save extends it: new texts are appended as <si> elements and the counts
// follow; the strings already there are never rewritten, so every cell that refers to them keeps its text.
// A text already held as a plain string (no runs of formatting, no phonetic guide) reuses its index.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <string>

#include "xlsx/writer/XmlText.h"

namespace xlsx::writer {

class SharedStringTable {
public:
    // Throws book::Corrupt naming `path` and `part` for malformed XML.
    SharedStringTable(QByteArray xml, const QString& path, std::string part);

    const std::string& part() const { return part_; }
    // The index of `text`, appended when the table does not hold it yet; one more reference counted.
    uint32_t add(const QString& text);
    // Cells that referred to a shared string and no longer do.
    void dropReferences(int count) { references_ -= count; }
    bool changed() const { return !appended_.empty() || references_ != 0; }
    // The part with the appended strings and the counts brought up to date.
    QByteArray write() const;

private:
    QByteArray xml_;
    std::string part_;
    std::string qname_, prefix_;
    Attributes rootAttributes_;
    uint64_t rootStart_ = 0, rootTagEnd_ = 0, rootEndTag_ = 0, rootEnd_ = 0;
    bool rootEmpty_ = false;
    uint32_t count_ = 0; // <si> elements in the part
    QHash<QString, uint32_t> plain_;
    std::string appended_;
    uint32_t appendedCount_ = 0;
    int64_t references_ = 0;
};

} // namespace xlsx::writer
