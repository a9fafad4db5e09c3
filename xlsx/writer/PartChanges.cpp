/*
 * Keeps one save's changes over the original package as three sets: replaced bytes, staged archive
 * entries and removed names. Each setter erases the name from the other two sets, so a part is in
 * at most one and the last call wins. Reads look at the changes first and fall back to the
 * original. Names are matched exactly as given.
 */
#include "xlsx/writer/PartChanges.h"

#include "book/Error.h"
#include "xlsx/Package.h"

#include <zip.h>

namespace xlsx::writer {

namespace {

QByteArray stagedContent(const QString& path, const std::string& part, const PartChanges::StagedEntry& entry) {
    zip_file_t* file = zip_fopen_index(entry.archive, entry.index, 0);
    QByteArray out;
    char buffer[64 * 1024];
    zip_int64_t n = 0;
    // zip_fread gives 0 at the end and a negative number on error, so `n` must be checked after
    // the loop to tell a full read from a broken one.
    while (file && (n = zip_fread(file, buffer, sizeof buffer)) > 0)
        out.append(buffer, qsizetype(n));
    if (file)
        zip_fclose(file);
    if (!file || n < 0)
        throw book::Corrupt(path, QStringLiteral("The part \u201C%1\u201D written for \u201C%2\u201D cannot be "
                                                 "read back.")
                                      .arg(QString::fromStdString(part), path));
    return out;
}

} // namespace

QByteArray PartChanges::content(const std::string& part) const {
    if (const auto it = replaced_.find(part); it != replaced_.end())
        return it->second;
    if (const auto it = staged_.find(part); it != staged_.end())
        return stagedContent(original_.path(), part, it->second);
    if (removed_.count(part))
        throw book::Corrupt(
            original_.path(),
            QStringLiteral("The part \u201C%1\u201D of \u201C%2\u201D was removed by this save.")
                .arg(QString::fromStdString(part), original_.path()));
    return original_.read(part);
}

bool PartChanges::contains(const std::string& part) const {
    // Answers in step with content(): a removed part counts as absent even though the original
    // still holds it.
    return replaced_.count(part) || staged_.count(part) || (!removed_.count(part) && original_.contains(part));
}

void PartChanges::replace(const std::string& part, QByteArray content) {
    removed_.erase(part);
    staged_.erase(part);
    replaced_[part] = std::move(content);
}

void PartChanges::replaceStaged(const std::string& part, zip* archive, uint64_t index) {
    removed_.erase(part);
    replaced_.erase(part);
    // Only the pointer and index are kept, so the archive must stay open while the part may still
    // be read or written.
    staged_[part] = {archive, index};
}

void PartChanges::remove(const std::string& part) {
    replaced_.erase(part);
    staged_.erase(part);
    removed_.insert(part);
}

} // namespace xlsx::writer
