/*
 * Builds the new zip by walking the original's entries in order and choosing a source for each:
 * skipped if removed, else replaced bytes, a staged entry or the original entry. libzip only
 * registers these sources in the loop and reads them in zip_close, which does the real writing.
 * The original archive, the staged archives and the replaced byte arrays must therefore stay alive
 * and unchanged until that call returns. Failures become book::WriteFailed, and two guards release
 * the libzip objects while it propagates.
 */
#include "xlsx/writer/PackageWriter.h"

#include "book/WriteErrors.h"
#include "xlsx/Package.h"
#include "xlsx/writer/ZipSources.h"

#include <memory>
#include <vector>
#include <zip.h>

namespace xlsx::writer {

namespace {

// The message is built before unwinding starts, so `error` may belong to an archive that a guard
// is about to discard.
[[noreturn]] void failed(const QString& path, const QString& what, zip_error_t* error) {
    throw book::WriteFailed(
        path, QStringLiteral("The workbook \u201C%1\u201D could not be saved: %2 (%3). The file "
                             "on disk is unchanged.")
                  .arg(path, what, QString::fromUtf8(zip_error_strerror(error))));
}

// Frees the source unless an archive has taken it over, which the owner signals by setting the
// pointer to null.
struct SourceGuard {
    zip_source_t* source;
    ~SourceGuard() {
        if (source)
            zip_source_free(source);
    }
};

// Discards the archive without writing it; the pointer is cleared once zip_close has succeeded.
struct ArchiveGuard {
    zip_t* archive;
    ~ArchiveGuard() {
        if (archive)
            zip_discard(archive);
    }
};

// Finds a replaced part by the entry's name, letter case ignored as the package's lookups do.
const QByteArray* replacedContent(const PartChanges& changes, const std::string& name) {
    // The result points into `changes` itself, not at a copy, which matters because libzip reads
    // the bytes later.
    for (const auto& [part, content] : changes.replaced())
        if (QString::fromStdString(part).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return &content;
    return nullptr;
}

const PartChanges::StagedEntry* stagedEntry(const PartChanges& changes, const std::string& name) {
    for (const auto& [part, entry] : changes.staged())
        if (QString::fromStdString(part).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

bool isRemoved(const PartChanges& changes, const std::string& name) {
    for (const std::string& part : changes.removed())
        if (QString::fromStdString(part).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

void writePackage(const Package& original, const PartChanges& changes, FILE* file) {
    const QString& path = original.path();
    zip_t* in = original.archive();
    zip_error_t error;
    zip_error_init(&error);
    // Declared before the archive guard. libzip takes the source only if opening succeeds, so
    // until then this guard must free it.
    SourceGuard target{fileTarget(file)};
    if (!target.source)
        failed(path, QStringLiteral("no memory for the new package"), &error);
    ArchiveGuard out{zip_open_from_source(target.source, ZIP_CREATE | ZIP_TRUNCATE, &error)};
    if (!out.archive)
        failed(path, QStringLiteral("the new package cannot be made"), &error);
    // Without this the source would be freed twice, here and by the archive.
    target.source = nullptr; // the archive's now

    const zip_int64_t count = zip_get_num_entries(in, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(in, zip_uint64_t(i), 0);
        if (!raw)
            failed(path, QStringLiteral("entry %1 of the package has no name").arg(QString::number(i)),
                   zip_get_error(in));
        const std::string name(raw);
        if (isRemoved(changes, name))
            continue;
        const QByteArray* content = replacedContent(changes, name);
        const PartChanges::StagedEntry* staged = content ? nullptr : stagedEntry(changes, name);
        // The final 0 of zip_source_buffer leaves ownership of the bytes with `changes`. For the
        // other two, start 0 and length -1 mean the whole entry, which lets libzip pass the
        // compressed data through.
        zip_source_t* source =
            content ? zip_source_buffer(out.archive, content->constData(), zip_uint64_t(content->size()), 0)
            : staged ? zip_source_zip(out.archive, staged->archive, staged->index, 0, 0, -1) // deflated already
                     : zip_source_zip(out.archive, in, zip_uint64_t(i), 0, 0, -1);          // still compressed
        if (!source)
            failed(path, QStringLiteral("the part \u201C%1\u201D cannot be copied").arg(QString::fromStdString(name)),
                   zip_get_error(out.archive));
        const zip_int64_t added = zip_file_add(out.archive, raw, source, ZIP_FL_ENC_UTF_8);
        if (added < 0) {
            // zip_file_add takes the source only on success, so a failed add leaves it to be freed
            // here.
            zip_source_free(source);
            failed(path, QStringLiteral("the part \u201C%1\u201D cannot be added").arg(QString::fromStdString(name)),
                   zip_get_error(out.archive));
        }
        zip_stat_t st;
        zip_stat_init(&st);
        // libzip fills only the fields flagged in `valid`. A changed part also keeps the time of
        // the entry it replaces.
        if (zip_stat_index(in, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
            zip_file_set_mtime(out.archive, zip_uint64_t(added), st.mtime, 0);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Carries over the host system and file attributes; an entry whose attributes cannot be
        // read is still copied.
        if (zip_file_get_external_attributes(in, zip_uint64_t(i), 0, &system, &attributes) == 0)
            zip_file_set_external_attributes(out.archive, zip_uint64_t(added), 0, system, attributes);
        // zlib's usual level: libzip's own default (9) takes three to four times as long for a large sheet
        // and saves little.
        if (content)
            zip_set_file_compression(out.archive, zip_uint64_t(added), ZIP_CM_DEFLATE, 6);
    }
    // On failure zip_close leaves the archive open, so its error can still be read and the guard
    // then discards it. On success the archive is already freed, hence the null below.
    if (zip_close(out.archive) != 0)
        failed(path, QStringLiteral("the new package cannot be written"), zip_get_error(out.archive));
    out.archive = nullptr;
    zip_error_fini(&error);
}

} // namespace xlsx::writer
