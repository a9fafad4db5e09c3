#include "xlsx/writer/PartChanges.h"

#include "book/Error.h"
#include "xlsx/Package.h"

namespace xlsx::writer {

QByteArray PartChanges::content(const std::string& part) const {
    if (const auto it = replaced_.find(part); it != replaced_.end())
        return it->second;
    if (removed_.count(part))
        throw book::Corrupt(
            original_.path(),
            QStringLiteral("The part \u201C%1\u201D of \u201C%2\u201D was removed by this save.")
                .arg(QString::fromStdString(part), original_.path()));
    return original_.read(part);
}

bool PartChanges::contains(const std::string& part) const {
    return replaced_.count(part) || (!removed_.count(part) && original_.contains(part));
}

void PartChanges::replace(const std::string& part, QByteArray content) {
    removed_.erase(part);
    replaced_[part] = std::move(content);
}

void PartChanges::remove(const std::string& part) {
    replaced_.erase(part);
    removed_.insert(part);
}

} // namespace xlsx::writer
