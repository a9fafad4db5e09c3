/*
 * Builds a temporary zip archive from producers and reopens it for reading. add only records a
 * part; make creates the file, registers a source per part, lets zip_close pull the data through
 * them and then opens the finished archive. index throws until that has happened. File and archive
 * stay open until destruction, so this object must outlive whatever copies entries out of it.
 */
#include "xlsx/writer/StagedParts.h"

#include "book/WriteErrors.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <zip.h>

namespace xlsx::writer {

namespace {

// A file in the temporary folder that has no name: it goes when it is closed.
int unnamedFile() {
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These errors can mean that O_TMPFILE is not supported, so a named file is tried; for others
    // the caller gets the failed descriptor and reads errno.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    QByteArray pattern = folder + "/.wb-stage-XXXXXX"; // a file system without O_TMPFILE
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    // Once unlinked, the file lives only through its descriptor, and closing that frees the space.
    if (named >= 0)
        ::unlink(pattern.constData());
    return named;
}

} // namespace

StagedParts::StagedParts(QString path)
    : path_(std::move(path)) {}

StagedParts::~StagedParts() {
    if (archive_)
        zip_discard(archive_);
    if (file_)
        std::fclose(file_);
}

void StagedParts::add(const std::string& part, PartProducer producer) {
    parts_.push_back({part, std::make_unique<ProducedPart>(std::move(producer))});
}

void StagedParts::make() {
    // This does not return, so the steps after a call to it need no check of their own.
    auto failed = [this](const QString& why) {
        throw book::WriteFailed(path_, QStringLiteral("The workbook \u201C%1\u201D could not be saved: %2. The "
                                                      "file on disk is unchanged.")
                                           .arg(path_, why));
    };
    const int fd = unnamedFile();
    if (fd < 0)
        failed(QStringLiteral("no temporary file could be made in %1 (%2)")
                   .arg(QDir::tempPath(), QString::fromLocal8Bit(std::strerror(errno))));
    file_ = ::fdopen(fd, "w+b");
    if (!file_) {
        ::close(fd);
        throw std::bad_alloc();
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = fileTarget(file_);
    zip_t* out = target ? zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    if (!out) {
        if (target)
            zip_source_free(target);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        failed(QStringLiteral("the temporary package cannot be made (%1)").arg(why));
    }
    zip_error_fini(&error);
    for (Part& part : parts_) {
        zip_source_t* source = part.producer->source(out);
        const zip_int64_t added = source ? zip_file_add(out, part.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        // libzip takes a source over only when the call succeeds, so a refused one is freed here.
        // The message is copied before zip_discard frees the archive it belongs to.
        if (added < 0) {
            if (source)
                zip_source_free(source);
            const QString why = QString::fromUtf8(zip_strerror(out));
            zip_discard(out);
            failed(QStringLiteral("the part \u201C%1\u201D cannot be staged (%2)")
                       .arg(QString::fromStdString(part.name), why));
        }
        // zlib's usual level, as for every part this writer deflates.
        zip_set_file_compression(out, zip_uint64_t(added), ZIP_CM_DEFLATE, 6);
    }
    // The producers run inside this call, because libzip reads added sources only when it writes
    // the archive. A failed close leaves the archive open, hence the discard. A producer's own
    // exception goes before libzip's message, as it is closer to the cause.
    if (zip_close(out) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(out));
        zip_discard(out);
        for (const Part& part : parts_)
            if (const std::exception_ptr e = part.producer->error())
                std::rethrow_exception(e);
        failed(QStringLiteral("the changed parts cannot be written (%1)").arg(why));
    }
    for (const Part& part : parts_)
        if (const std::exception_ptr e = part.producer->error())
            std::rethrow_exception(e); // libzip finished regardless: a producer's failure still counts

    // Read back from a stream of its own, which the reading source owns.
    const int readFd = ::dup(::fileno(file_));
    FILE* in = readFd >= 0 ? ::fdopen(readFd, "rb") : nullptr;
    if (!in) {
        if (readFd >= 0)
            ::close(readFd);
        failed(QStringLiteral("the temporary package cannot be read back"));
    }
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(in, 0, -1, &error);
    archive_ = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    // Freeing the source also closes the stream it took over; without a source, the stream is
    // still ours to close.
    if (!archive_) {
        if (source)
            zip_source_free(source);
        else
            std::fclose(in);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        failed(QStringLiteral("the temporary package cannot be read back (%1)").arg(why));
    }
    zip_error_fini(&error);
}

uint64_t StagedParts::index(const std::string& part) const {
    // Flags of 0 ask for an exact match of the whole name, letter case included.
    const zip_int64_t i = archive_ ? zip_name_locate(archive_, part.c_str(), 0) : -1;
    if (i < 0)
        throw std::logic_error("a part that was not staged");
    return uint64_t(i);
}

} // namespace xlsx::writer
