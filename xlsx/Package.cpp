/*
 * Opens a zip package from a file or from memory with libzip and hands out its parts, inflated
 * under limits. open and openMemory fill an Impl, read the central directory a second time by
 * themselves and let checkDirectory judge it before a Package exists. From then on read, stream
 * and streamAhead all go through pump, which has openEntry check the part's declared size and
 * ratio and then holds the inflated bytes to that declaration. Failed checks end in corrupt, which
 * throws with the workbook's path. The remaining methods answer from the directory without
 * inflating anything.
 */
#include "xlsx/Package.h"

#include "book/Error.h"
#include "book/WorkbookFile.h"
#include "xlsx/ZipDirectory.h"

#include <QCryptographicHash>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <zip.h>

namespace xlsx {

namespace {

QString zipErrorText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

QString partText(std::string_view name) {
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

} // namespace

struct Package::Impl {
    QString path;
    PackageLimits limits;
    QByteArray memory; // the bytes a memory package reads from; libzip does not copy them
    zip_t* zip = nullptr;

    // The body runs before the members are destroyed, so libzip has let go of `memory` by the time
    // its bytes are freed. zip_discard closes the archive without writing to it.
    ~Impl() {
        if (zip)
            zip_discard(zip);
    }

    [[noreturn]] void corrupt(const QString& sentence) const {
        throw book::Corrupt(path,
                            QStringLiteral("The workbook \u201C%1\u201D is damaged: %2").arg(path, sentence));
    }

    // Opens the entry after checking what its directory record declares.
    zip_file_t* openEntry(std::string_view name, uint64_t sizeLimit, zip_stat_t& st) const {
        // The copy into a std::string supplies the terminating null that a string_view need not
        // have. Case is ignored, as in find.
        const zip_int64_t index = zip_name_locate(zip, std::string(name).c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            corrupt(QStringLiteral("its part \u201C%1\u201D is missing.").arg(partText(name)));
        zip_stat_init(&st);
        // libzip can succeed and still leave fields unset, which `valid` tells. Both sizes are
        // needed by the checks below.
        if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            !(st.valid & ZIP_STAT_COMP_SIZE))
            corrupt(QStringLiteral("the zip directory entry of \u201C%1\u201D cannot be read.").arg(partText(name)));
        if (st.size > sizeLimit)
            corrupt(QStringLiteral("its part \u201C%1\u201D declares %2 bytes, more than the %3 this reader "
                                   "accepts.")
                        .arg(partText(name), QString::number(st.size), QString::number(sizeLimit)));
        checkRatio(name, st.size, st.comp_size);
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (!file)
            corrupt(QStringLiteral("its part \u201C%1\u201D cannot be opened (%2).")
                        .arg(partText(name), zipErrorText(zip_get_error(zip))));
        return file;
    }

    // What the zip directory as a whole claims, before any part is inflated: no two entries under one name
    // (readers would disagree on which is the part) or over the same bytes (many records reading one local
    // entry inflate it many times, each passing every check of its own), and no more inflated bytes in all
    // than the file's size allows.
    void checkDirectory(const std::optional<std::vector<ZipRecord>>& records, uint64_t fileSize) const {
        // The checks below look at `records`, but inflating goes through libzip. If the two
        // disagree on the number of entries, the checks would not describe what is later read.
        if (!records || int64_t(records->size()) != zip_get_num_entries(zip, 0))
            corrupt(QStringLiteral("its zip directory cannot be read."));
        std::unordered_set<std::string> names;
        uint64_t total = 0;
        for (const ZipRecord& r : *records) {
            // Folders count towards the total and take part in the overlap check further down;
            // only the name check leaves them out.
            total += r.size;
            if (r.name.ends_with('/'))
                continue; // a folder, no part
            std::string folded = r.name;
            // Only A to Z are folded, independent of the locale. Lookups ignore case, so
            // "xl/Workbook.xml" and "xl/workbook.xml" would compete for the same request and count
            // as a duplicate.
            std::transform(folded.begin(), folded.end(), folded.begin(),
                           [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
            if (!names.insert(std::move(folded)).second)
                corrupt(QStringLiteral("it holds the part \u201C%1\u201D twice; a package names each part once.")
                            .arg(partText(r.name)));
        }
        std::vector<const ZipRecord*> byOffset;
        byOffset.reserve(records->size());
        for (const ZipRecord& r : *records)
            byOffset.push_back(&r);
        std::stable_sort(byOffset.begin(), byOffset.end(),
                         [](const ZipRecord* a, const ZipRecord* b) { return a->localOffset < b->localOffset; });
        // Comparing neighbours is enough once the records are sorted: if each ends no later than
        // the next begins, it cannot reach any further one either. With one entry ending at 500, a
        // next one at 500 passes and one at 400 is refused.
        for (size_t i = 1; i < byOffset.size(); ++i)
            if (dataEnd(*byOffset[i - 1]) > byOffset[i]->localOffset)
                corrupt(QStringLiteral("its entries \u201C%1\u201D and \u201C%2\u201D share their data; the file "
                                       "is refused as a zip bomb.")
                            .arg(partText(byOffset[i - 1]->name), partText(byOffset[i]->name)));
        // The floor keeps small files from being refused for compressing well. With a ratio of 100
        // and a floor of 1,000,000 bytes, a file of 2,000 bytes may still hold 1,000,000, and one
        // of 50,000 bytes may hold 5,000,000.
        const uint64_t allowed = std::max(limits.packageFloorBytes, limits.maxRatio * fileSize);
        if (total > allowed)
            corrupt(QStringLiteral("its parts would inflate to %1 bytes in all from a file of %2 bytes, more than "
                                   "%3 times; the file is refused as a zip bomb.")
                        .arg(QString::number(total), QString::number(fileSize), QString::number(limits.maxRatio)));
    }

    void checkRatio(std::string_view name, uint64_t inflated, uint64_t compressed) const {
        // An empty compressed size counts as 1 to avoid dividing by zero. The division rounds
        // down, so with a maximum of 100 a part growing from 10 to 1,009 bytes passes and one
        // growing to 1,010 is refused. Parts up to ratioFloorBytes are not measured.
        if (inflated > limits.ratioFloorBytes && inflated / std::max<uint64_t>(compressed, 1) > limits.maxRatio)
            corrupt(QStringLiteral("its part \u201C%1\u201D would inflate %2 bytes to %3, more than %4 times; "
                                   "the file is refused as a zip bomb.")
                        .arg(partText(name), QString::number(compressed), QString::number(inflated),
                             QString::number(limits.maxRatio)));
    }

    // Calls `sink` with one piece after another. The pointer is good only during the call, since
    // the next piece overwrites the same buffer. The final size check comes after the last piece,
    // so a sink may have consumed data by the time this throws.
    void pump(std::string_view name, uint64_t sizeLimit, const std::function<void(const char*, size_t)>& sink) const {
        zip_stat_t st;
        zip_file_t* file = openEntry(name, sizeLimit, st);
        // Closes the entry on every way out, including exceptions thrown by corrupt or by the
        // sink.
        struct Closer {
            zip_file_t* f;
            ~Closer() { zip_fclose(f); }
        } closer{file};
        std::vector<char> buffer(256 * 1024);
        uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0)
                corrupt(QStringLiteral("its part \u201C%1\u201D cannot be inflated (%2).")
                            .arg(partText(name), zipErrorText(zip_file_get_error(file))));
            if (n == 0)
                break;
            total += uint64_t(n);
            // libzip stops at the declared size; a stream that claims less than it holds is caught by its CRC.
            if (total > st.size)
                corrupt(QStringLiteral("its part \u201C%1\u201D inflates to more than the %2 bytes it declares.")
                            .arg(partText(name), QString::number(st.size)));
            sink(buffer.data(), size_t(n));
        }
        if (total != st.size)
            corrupt(QStringLiteral("its part \u201C%1\u201D inflates to %2 bytes, not the %3 it declares.")
                        .arg(partText(name), QString::number(total), QString::number(st.size)));
    }
};

namespace {

// Codes that mean the bytes are no usable zip give NotAWorkbook; any other failure gives Corrupt
// with libzip's own wording.
[[noreturn]] void throwOpenError(const QString& path, int code) {
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
        throw book::NotAWorkbook(path,
                                 QStringLiteral("\u201C%1\u201D is not an Open XML workbook: it is not a "
                                                "readable zip package.")
                                     .arg(path));
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text is copied into a QString before zip_error_fini, which may free the string it came
    // from.
    const QString text = zipErrorText(&error);
    zip_error_fini(&error);
    throw book::Corrupt(
        path,
        QStringLiteral("The workbook \u201C%1\u201D cannot be opened as a zip package: %2.").arg(path, text));
}

} // namespace

Package::Package(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}
// Defaulted here and not in the header because unique_ptr needs the complete Impl to destroy it. A
// package that was moved from has no Impl and must not be used except to be assigned to or
// destroyed.
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;
Package::~Package() = default;

Package Package::open(const QString& path, const PackageLimits& limits) {
    // Only regular files: a named pipe or a device under a workbook's name is refused, never waited on.
    book::WorkbookFile file(path);
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->limits = limits;
    zip_error_t error;
    zip_error_init(&error);
    FILE* stream = file.releaseAsStream();
    const int descriptor = fileno(stream);
    struct stat status {};
    const uint64_t fileSize = fstat(descriptor, &status) == 0 ? uint64_t(status.st_size) : 0;
    // Reads through pread, which leaves the position of the shared descriptor alone, so the stream
    // libzip gets next still stands where it was.
    const auto records = readCentralDirectory(
        [descriptor](uint64_t offset, size_t length) {
            std::string bytes(length, '\0');
            size_t got = 0;
            while (got < length) {
                // pread may return fewer bytes than asked for, hence the loop. At the end of the
                // file or on an error the caller gets a string shorter than `length`.
                const ssize_t n = pread(descriptor, bytes.data() + got, length - got, off_t(offset + got));
                if (n <= 0)
                    break;
                got += size_t(n);
            }
            bytes.resize(got);
            return bytes;
        },
        fileSize);
    zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error); // owns the stream from here
    if (!source) {
        std::fclose(stream);
        zip_error_fini(&error);
        throw std::bad_alloc();
    }
    impl->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!impl->zip) {
        // A failed open does not take over the source, so it is freed here, and the stream with
        // it. After a successful open the archive owns both.
        zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        throwOpenError(path, code);
    }
    zip_error_fini(&error);
    // Judged only after libzip has accepted the file, so that something that is no zip at all is
    // reported as NotAWorkbook and not as a damaged directory.
    impl->checkDirectory(records, fileSize);
    return Package(std::move(impl));
}

Package Package::openMemory(const QByteArray& bytes, const QString& path, const PackageLimits& limits) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->limits = limits;
    // libzip is given a pointer into this copy, not into the caller's array, so the bytes live as
    // long as the Impl. Moving the Package moves only the pointer to the Impl and leaves the
    // address valid.
    impl->memory = bytes;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which belongs to `memory`.
    zip_source_t* source = zip_source_buffer_create(impl->memory.constData(), zip_uint64_t(impl->memory.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw std::bad_alloc();
    }
    impl->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!impl->zip) {
        zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        throwOpenError(path, code);
    }
    zip_error_fini(&error);
    const QByteArray& memory = impl->memory;
    impl->checkDirectory(readCentralDirectory(
                             [&memory](uint64_t offset, size_t length) {
                                 // Tested first so that the subtraction below cannot wrap. With
                                 // 100 bytes in memory, a request for 20 at offset 90 gives 10
                                 // bytes, and one at offset 100 gives none.
                                 if (offset >= uint64_t(memory.size()))
                                     return std::string();
                                 return std::string(memory.constData() + offset,
                                                    std::min<uint64_t>(length, uint64_t(memory.size()) - offset));
                             },
                             uint64_t(memory.size())),
                         uint64_t(memory.size()));
    return Package(std::move(impl));
}

const QString& Package::path() const {
    return impl_->path;
}

// The index is the entry's position in the directory, counted from 0, so a result of 0 is a hit
// and the optional itself has to be tested.
std::optional<int64_t> Package::find(std::string_view partName) const {
    const zip_int64_t index = zip_name_locate(impl_->zip, std::string(partName).c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        return std::nullopt;
    return int64_t(index);
}

// Holds the whole part in memory and so applies wholePartBytes, not the limit for streamed parts.
// A missing part throws; an empty one gives an empty array.
QByteArray Package::read(std::string_view partName) const {
    QByteArray out;
    impl_->pump(partName, impl_->limits.wholePartBytes, [&](const char* data, size_t n) {
        if (out.isEmpty())
            out.reserve(qsizetype(n)); // grows with the part; the declared size is not trusted for a reserve
        out.append(data, qsizetype(n));
    });
    return out;
}

void Package::stream(std::string_view partName, const std::function<void(const char*, size_t)>& sink) const {
    impl_->pump(partName, impl_->limits.streamedPartBytes, sink);
}

// Inflates on a second thread while `sink` runs on the caller's, in order, with a bounded queue
// between them. At most 8 pieces of up to 256 KiB wait, about 2 MiB. Nothing else may use this
// package until it returns, because a libzip archive is not made for use by two threads at once.
void Package::streamAhead(std::string_view partName, const std::function<void(const char*, size_t)>& sink) const {
    constexpr size_t kPiecesAhead = 8;
    // Guards pieces, done and stop, which both threads use; every change to them is announced
    // through `changed`. The two error pointers are read only after the join.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<char>> pieces;
    bool done = false, stop = false;
    std::exception_ptr inflateError;

    std::thread inflater([&] {
        try {
            impl_->pump(partName, impl_->limits.streamedPartBytes, [&](const char* data, size_t n) {
                std::unique_lock lock(mutex);
                // Waiting for `stop` as well lets a full queue be abandoned; otherwise the
                // inflater would sleep on after the consumer has given up.
                changed.wait(lock, [&] { return pieces.size() < kPiecesAhead || stop; });
                if (stop)
                    throw std::exception(); // the parser gave up: end the inflating quietly
                // Copied because pump reuses its buffer for the next piece.
                pieces.emplace_back(data, data + n);
                changed.notify_all();
            });
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!stop)
                inflateError = std::current_exception();
        }
        std::lock_guard lock(mutex);
        // Set after a failure too, or the consumer would wait forever for another piece.
        done = true;
        changed.notify_all();
    });

    std::exception_ptr parseError;
    try {
        for (;;) {
            std::vector<char> piece;
            {
                std::unique_lock lock(mutex);
                // The queue is looked at before `done` counts: pieces already inflated are still
                // delivered after the inflater has finished or failed.
                changed.wait(lock, [&] { return !pieces.empty() || done; });
                if (pieces.empty())
                    break;
                piece = std::move(pieces.front());
                pieces.pop_front();
                changed.notify_all();
            }
            // Called without the lock, so inflating goes on while the piece is parsed.
            sink(piece.data(), piece.size());
        }
    } catch (...) {
        parseError = std::current_exception();
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
    // Has to come before either rethrow: the thread works on locals of this function, and
    // destroying a std::thread that is still joinable ends the program.
    inflater.join();
    // A damaged zip stream explains a parse error it caused, so it is reported first.
    if (inflateError)
        std::rethrow_exception(inflateError);
    if (parseError)
        std::rethrow_exception(parseError);
}

// Taken from the directory, not measured. 0 stands for a missing part or an unknown size as well
// as for an empty part.
uint64_t Package::declaredSize(std::string_view partName) const {
    const auto index = find(partName);
    zip_stat_t st;
    zip_stat_init(&st);
    if (!index || zip_stat_index(impl_->zip, zip_uint64_t(*index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return st.size;
}

// Gives a second, independent archive handle with the same limits, and all directory checks run
// again. A file package is opened by its path anew; a memory package shares its bytes through
// QByteArray.
Package Package::reopen() const {
    if (impl_->memory.isNull())
        return open(impl_->path, impl_->limits);
    return openMemory(impl_->memory, impl_->path, impl_->limits);
}

// Compares both sizes and the CRC from the two directories, so nothing is inflated. A part missing
// on either side, or lacking one of these fields, counts as different.
bool Package::sameEntry(const Package& other, std::string_view partName) const {
    auto stat = [partName](const Package& p, zip_stat_t& st) {
        const auto index = p.find(partName);
        zip_stat_init(&st);
        return index && zip_stat_index(p.impl_->zip, zip_uint64_t(*index), 0, &st) == 0 &&
               (st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE) && (st.valid & ZIP_STAT_CRC);
    };
    zip_stat_t mine, theirs;
    return stat(*this, mine) && stat(other, theirs) && mine.size == theirs.size &&
           mine.comp_size == theirs.comp_size && mine.crc == theirs.crc;
}

int64_t Package::entryCount() const {
    return zip_get_num_entries(impl_->zip, 0);
}

// The name comes back as the raw bytes stored in the zip, without conversion of its character set.
// An index out of range gives an empty array.
QByteArray Package::entryName(int64_t index) const {
    const char* name = zip_get_name(impl_->zip, zip_uint64_t(index), ZIP_FL_ENC_RAW);
    return name ? QByteArray(name) : QByteArray();
}

} // namespace xlsx

namespace xlsx {

// Hashes what the directory says of each entry, in directory order, so reordering entries changes
// the digest. Contents enter only through their CRC and sizes, and modification times are left
// out.
QByteArray Package::directoryDigest() const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const zip_int64_t count = zip_get_num_entries(impl_->zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(impl_->zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0)
            impl_->corrupt(QStringLiteral("the zip directory entry %1 cannot be read.").arg(QString::number(i)));
        const QByteArray name(st.name ? st.name : "");
        // The name's length goes in ahead of the name, so bytes cannot shift between neighbouring
        // entries unnoticed. The five numbers are hashed as 40 bytes in the machine's own byte
        // order; digests compare only between machines that share it.
        const uint64_t fields[] = {uint64_t(name.size()), st.comp_method, st.size, st.comp_size, st.crc};
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
        hash.addData(name);
    }
    return hash.result();
}

// The package keeps ownership: the caller must not close the handle or use it after the package is
// gone.
struct zip* Package::archive() const {
    return impl_->zip;
}

} // namespace xlsx
