#pragma once
// Parts too large to hold in memory (the sheets a save writes into), made before the package that holds
// them: each streams from its producer, deflated as it comes, into a temporary zip archive in an unnamed
// file (nothing is left behind, whatever ends the process). What a producer learns on the way (a formula
// written over, shared strings dropped) is then known before the package is written, and the package
// copies each staged part still compressed.

#include "xlsx/writer/ZipSources.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct zip;

namespace xlsx::writer {

class StagedParts {
public:
    // `path` is the workbook's, for messages.
    explicit StagedParts(QString path);
    ~StagedParts();
    StagedParts(const StagedParts&) = delete;
    StagedParts& operator=(const StagedParts&) = delete;

    void add(const std::string& part, PartProducer producer);
    bool empty() const { return parts_.empty(); }

    // Runs the producers one after the other. Throws what a producer throws, or book::WriteFailed.
    void make();

    // After make(): the archive that holds the parts, and a part's entry in it.
    zip* archive() const { return archive_; }
    uint64_t index(const std::string& part) const;

private:
    struct Part {
        std::string name;
        std::unique_ptr<ProducedPart> producer;
    };
    QString path_;
    std::vector<Part> parts_;
    FILE* file_ = nullptr;
    zip* archive_ = nullptr;
};

} // namespace xlsx::writer
