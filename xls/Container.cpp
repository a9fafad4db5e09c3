/*
 * Gets the workbook stream out of an Excel 97-2003 compound file, or throws an exception that says
 * what the file is instead. Reading by path tries memory first and falls back to reading through
 * stdio; these routes and the in-memory entry meet in readFromInput, which checks the header, lets
 * libgsf parse the container, finds the stream and then points into the file's bytes or copies
 * them. A file refused as encrypted Open XML can be passed to readEncryptedPackage, which copies
 * its two streams. Each entry point initialises libgsf first, and parsing runs with its log
 * silenced.
 */
#include "xls/Container.h"

#include "book/Error.h"
#include "book/WorkbookFile.h"
#include "xls/HugePages.h"
#include "xls/StreamLayout.h"

#include <QFile>
#include <cstring>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace xls {
namespace {

// Drops one reference, so a GPtr stands for exactly the reference that the libgsf call returned to
// us.
template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Needs no null check, because unique_ptr does not call its deleter for a null pointer.
struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// libgsf reports damaged containers on the GLib log as well as through GError; our callers get the
// exception, so its warnings are swallowed while we are inside libgsf. Workbooks are read on several threads
// at once: the handlers go in when the first enters and out when the last leaves.
class QuietLibgsf {
public:
    // The count rises under the lock, so a second thread entering cannot go on before the first
    // has finished installing. With threads A and B overlapping, A takes it from 0 to 1 and
    // installs, B makes it 2, and whichever leaves last brings it back to 0 and removes.
    QuietLibgsf() {
        const std::lock_guard lock(mutex());
        State& state = shared();
        if (state.inside++ > 0)
            return;
        // The ids go into the shared state, not the object, since the object that removes the
        // handlers may be another one than installed them.
        for (size_t i = 0; i < std::size(kDomains); ++i)
            state.ids[i] = g_log_set_handler(
                kDomains[i], GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_RECURSION),
                [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    }
    ~QuietLibgsf() {
        const std::lock_guard lock(mutex());
        State& state = shared();
        if (--state.inside > 0)
            return;
        for (size_t i = 0; i < std::size(kDomains); ++i)
            g_log_remove_handler(kDomains[i], state.ids[i]);
    }
    QuietLibgsf(const QuietLibgsf&) = delete;
    QuietLibgsf& operator=(const QuietLibgsf&) = delete;

private:
    // libgsf logs under its own domains and, in places, under none.
    static constexpr const char* kDomains[] = {"libgsf", "libgsf:msole", nullptr};
    // Read and written under mutex() alone; ids are valid while inside is above 0.
    struct State {
        int inside = 0;
        guint ids[std::size(kDomains)] = {};
    };
    // A static local is created on first use, and the language makes that creation safe between
    // threads.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static State& shared() {
        static State state;
        return state;
    }
};

// Several threads may arrive here at once: one runs gsf_init and the others wait until it has
// returned.
void initLibgsf() {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

QString quoted(const QString& path) {
    return QStringLiteral("\u201C%1\u201D").arg(path);
}

// The caller makes sure that at + 1 lies within the array. The casts to uint8_t matter where char
// is signed, as a byte of 0x80 or more would otherwise set the upper bits. Bytes 09 08 give
// 0x0809.
uint16_t le16(const QByteArray& b, int at) {
    return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

// Recognises what a file that is not a compound file is, from its first bytes.
[[noreturn]] void refuseNonCompound(const QByteArray& head, const QString& path) {
    // Tests run from the definite to the vague, and each match throws. The last throw is
    // unconditional, so the function never returns and callers need no code for that.
    const QString file = quoted(path);
    if (head.isEmpty())
        throw book::NotAWorkbook(path,
                                 QStringLiteral("The file %1 is empty, not an Excel workbook.").arg(file));
    if (book::detectContainer(head) == book::Container::ZipPackage) {
        // A zip archive stores the names of its members uncompressed, so they can be searched for
        // in the raw bytes without unpacking anything.
        if (head.contains("xl/") || head.contains("[Content_Types].xml"))
            throw book::NotAWorkbook(
                path, QStringLiteral("The file %1 is an Excel 2007+ .xlsx workbook, not an Excel "
                                     "97-2003 workbook.")
                          .arg(file));
        throw book::NotAWorkbook(
            path, QStringLiteral("The file %1 is a zip archive, not an Excel 97-2003 workbook.").arg(file));
    }
    // A bare BIFF stream opens with a BOF record: 16 bits of type, 16 bits of body size, then the
    // body. The limits on the size keep other files that happen to start with the same two bytes
    // from being taken for one.
    if (head.size() >= 8) {
        const uint16_t type = le16(head, 0);
        const uint16_t size = le16(head, 2);
        const bool oldBof = type == 0x0009 || type == 0x0209 || type == 0x0409;
        if (oldBof && size >= 4 && size <= 16) {
            // Types 0x0009, 0x0209 and 0x0409 mark BIFF versions 2, 3 and 4.
            const int biff = type == 0x0009 ? 2 : type == 0x0209 ? 3 : 4;
            throw book::NotAWorkbook(
                path, QStringLiteral("The file %1 is an Excel %2 worksheet (BIFF%2), a format older "
                                     "than Excel 5.0; save it in Excel 97-2003 format first.")
                          .arg(file, QString::number(biff)));
        }
        if (type == 0x0809 && size >= 4 && size <= 20)
            throw book::NotAWorkbook(
                path, QStringLiteral("The file %1 is a bare BIFF stream without its compound-file "
                                     "container; save it in Excel 97-2003 format first.")
                          .arg(file));
    }
    // Leading white space and letter case are levelled out first. XML is tested before HTML, so a
    // web page that opens with an XML declaration is reported as XML.
    const QByteArray start = head.left(512).trimmed().toLower();
    if (start.startsWith("<?xml") || start.contains("<workbook"))
        throw book::NotAWorkbook(
            path, QStringLiteral("The file %1 is an XML document (perhaps an XML spreadsheet), "
                                 "not an Excel 97-2003 workbook.")
                      .arg(file));
    if (start.contains("<html") || start.contains("<table") || start.startsWith("<!doctype"))
        throw book::NotAWorkbook(
            path,
            QStringLiteral("The file %1 is a web page (HTML), not an Excel 97-2003 workbook.").arg(file));
    throw book::NotAWorkbook(
        path, QStringLiteral("The file %1 is not an Excel workbook (no compound-file signature).").arg(file));
}

QByteArray readHead(GsfInput* input, gsf_off_t wanted) {
    const gsf_off_t size = gsf_input_size(input);
    const gsf_off_t n = std::min(size, wanted);
    QByteArray head(int(n), Qt::Uninitialized);
    if (n > 0 && !gsf_input_read(input, size_t(n), reinterpret_cast<guint8*>(head.data())))
        head.clear();
    // The read has moved the position, and the input is handed on to the container parser
    // afterwards, so it goes back to the start.
    gsf_input_seek(input, 0, G_SEEK_SET);
    return head;
}

// A null name counts as no match. The comparison folds ASCII letters alone and does not depend on
// the locale.
bool sameNameIgnoringCase(const char* name, const char* wanted) {
    return name && g_ascii_strcasecmp(name, wanted) == 0;
}

// `whole`: the file's bytes that `input` reads, when it reads them from memory; a stream whose sectors follow
// one another is then taken where it lies. With `onlyInPlace`, nothing is copied: nullopt instead.
std::optional<WorkbookStream> readFromInput(GsfInput* input, const QString& path, const QByteArray* whole,
                                            bool onlyInPlace) {
    // Nullopt comes back solely when `onlyInPlace` is set; a caller that passes false may
    // dereference the result unchecked. Faults are thrown in either mode.
    const QString file = quoted(path);
    const QByteArray head = readHead(input, 64 * 1024);
    if (book::detectContainer(head) != book::Container::CompoundFile)
        refuseNonCompound(head, path);
    // libgsf accepts any byte-order mark, but compound files are little-endian only (0xFFFE at byte 28).
    if (head.size() < 512 || uint8_t(head[28]) != 0xFE || uint8_t(head[29]) != 0xFF)
        throw book::Corrupt(
            path, QStringLiteral("The workbook %1 cannot be read: its compound-file header is damaged "
                                 "(%2).")
                      .arg(file, head.size() < 512 ? QStringLiteral("the file is shorter than the header")
                                                   : QStringLiteral("wrong byte-order mark")));

    // Declared before the libgsf objects below and so destroyed after them: the log stays quiet
    // while they are released too.
    QuietLibgsf quiet;
    GError* rawError = nullptr;
    GPtr<GsfInfile> ole(gsf_infile_msole_new(input, &rawError));
    // Takes over the error at once, so it is freed on the throwing path as well.
    GErrorPtr error(rawError);
    if (!ole) {
        const QString reason = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown fault");
        throw book::Corrupt(
            path, QStringLiteral("The workbook %1 cannot be read: its compound-file container is damaged "
                                 "(%2).")
                      .arg(file, reason));
    }

    // Excel writes "Workbook" (BIFF8) or "Book" (BIFF5); other programs vary the letter case.
    int found = -1;
    const int children = gsf_infile_num_children(ole.get());
    // The names form the outer loop, so Workbook wins over Book wherever the two stand in the
    // directory. A file holding both is read as BIFF8.
    for (const char* wanted : {"Workbook", "Book"}) {
        for (int i = 0; i < children && found < 0; ++i)
            if (sameNameIgnoringCase(gsf_infile_name_by_index(ole.get(), i), wanted))
                found = i;
        if (found >= 0)
            break;
    }
    // Looked for just when neither name was found. The exception has a type of its own, so a
    // caller can tell this case from a file that is no workbook.
    if (found < 0) {
        // An Open XML workbook saved with a password is a compound file holding the encrypted package.
        for (int i = 0; i < children; ++i)
            if (sameNameIgnoringCase(gsf_infile_name_by_index(ole.get(), i), "EncryptionInfo"))
                throw EncryptedOpenXml(
                    path, QStringLiteral("The file %1 is an encrypted Open XML workbook, not an Excel "
                                         "97-2003 workbook.")
                              .arg(file));
    }
    if (found < 0)
        throw book::NotAWorkbook(
            path, QStringLiteral("The file %1 is a compound file without a Workbook or Book stream: "
                                 "it is not an Excel workbook, or its directory is damaged.")
                      .arg(file));

    WorkbookStream result;
    // The name is kept as the directory spells it, because the search for the stream's place in
    // memory below uses it.
    result.name = QString::fromUtf8(gsf_infile_name_by_index(ole.get(), found));
    GPtr<GsfInput> stream(gsf_infile_child_by_index(ole.get(), found));
    if (!stream)
        throw book::Corrupt(
            path, QStringLiteral("The workbook %1 cannot be read: the stream %2 of its compound file is "
                                 "damaged.")
                      .arg(file, result.name));
    const gsf_off_t size = gsf_input_size(stream.get());
    // A stream cannot hold more bytes than the whole file; a larger size comes from a damaged directory.
    if (size < 0 || size > gsf_input_size(input) || size > gsf_off_t(std::numeric_limits<int>::max() / 2))
        throw book::Corrupt(
            path, QStringLiteral("The workbook %1 cannot be read: the stream %2 claims %3 bytes, more "
                                 "than the file holds.")
                      .arg(file, result.name, QString::number(qint64(size))));
    if (whole) {
        if (const auto at = detail::contiguousStreamOffset(*whole, result.name.toUtf8(), uint64_t(size))) {
            // fromRawData refers to the file's bytes without copying or owning them. `storage`
            // shares the buffer of `whole` and so keeps it alive after the caller's array is gone;
            // the two members have to be kept together.
            result.bytes = QByteArray::fromRawData(whole->constData() + *at, qsizetype(size));
            result.storage = *whole;
            return result;
        }
    }
    // The stream's sectors were not found in one run, and the caller wants to choose another way
    // of reading rather than hold the data twice.
    if (onlyInPlace)
        return std::nullopt;
    // Left uninitialised because the loop below fills each byte or throws.
    result.bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
    adviseHugePages(result.bytes.data(), size_t(size));
    constexpr gsf_off_t kChunk = 1 << 20;
    // Reads at most 1 MiB at a time: a stream of 2.5 MiB takes steps of 1, 1 and 0.5. `done` is
    // also what the error message gives as the point where the stream breaks off. An empty stream
    // skips the loop.
    for (gsf_off_t done = 0; done < size;) {
        const gsf_off_t n = std::min(kChunk, size - done);
        if (!gsf_input_read(stream.get(), size_t(n), reinterpret_cast<guint8*>(result.bytes.data() + done)))
            throw book::Corrupt(
                path,
                QStringLiteral("The workbook %1 cannot be read: the stream %2 of its compound file "
                               "breaks off after %3 of %4 bytes.")
                    .arg(file, result.name, QString::number(qint64(done)), QString::number(qint64(size))));
        done += n;
    }
    return result;
}

// A whole stream of the compound file by its name (letter case ignored), or nullopt when there is none.
std::optional<QByteArray> readNamedStream(GsfInfile* ole, const char* wanted, const QString& path,
                                          gsf_off_t fileSize) {
    // A missing stream and a damaged one are kept apart: the first gives nullopt, the second
    // throws. If several names match, the first in the directory is used.
    const int children = gsf_infile_num_children(ole);
    for (int i = 0; i < children; ++i) {
        if (!sameNameIgnoringCase(gsf_infile_name_by_index(ole, i), wanted))
            continue;
        GPtr<GsfInput> stream(gsf_infile_child_by_index(ole, i));
        // A stream that cannot be opened gets size -1, so the check below covers it together with
        // impossible sizes.
        const gsf_off_t size = stream ? gsf_input_size(stream.get()) : -1;
        if (size < 0 || size > fileSize || size > gsf_off_t(std::numeric_limits<int>::max() / 2))
            throw book::Corrupt(path, QStringLiteral("The workbook %1 cannot be read: the stream %2 of its "
                                                     "compound file is damaged.")
                                          .arg(quoted(path), QString::fromLatin1(wanted)));
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        // An empty stream is a valid result, so nothing is read for it.
        if (size > 0 && !gsf_input_read(stream.get(), size_t(size), reinterpret_cast<guint8*>(bytes.data())))
            throw book::Corrupt(path, QStringLiteral("The workbook %1 cannot be read: the stream %2 of its "
                                                     "compound file breaks off.")
                                          .arg(quoted(path), QString::fromLatin1(wanted)));
        return bytes;
    }
    return std::nullopt;
}

} // namespace

EncryptedPackageStreams readEncryptedPackage(const QString& path) {
    initLibgsf();
    const QByteArray whole = book::WorkbookFile(path).readAll();
    // FALSE leaves the memory with `whole`. The input reads straight from that array, which is
    // declared first and therefore outlives it.
    GPtr<GsfInput> input(
        gsf_input_memory_new(reinterpret_cast<const guint8*>(whole.constData()), whole.size(), FALSE));
    if (!input)
        throw std::bad_alloc();
    QuietLibgsf quiet;
    GError* rawError = nullptr;
    GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &rawError));
    GErrorPtr error(rawError);
    if (!ole)
        throw book::Corrupt(path,
                            QStringLiteral("The workbook %1 cannot be read: its compound-file container "
                                           "is damaged (%2).")
                                .arg(quoted(path), error ? QString::fromUtf8(error->message)
                                                         : QStringLiteral("unknown fault")));
    EncryptedPackageStreams streams;
    // Pairs each name with the member it fills; both streams are required. They are copied, so the
    // result does not depend on `whole` after the return.
    for (auto [name, into] : {std::pair{"EncryptionInfo", &streams.encryptionInfo},
                              std::pair{"EncryptedPackage", &streams.encryptedPackage}}) {
        auto bytes = readNamedStream(ole.get(), name, path, whole.size());
        if (!bytes)
            throw book::Corrupt(path, QStringLiteral("The encrypted workbook %1 cannot be read: its stream "
                                                     "%2 is missing.")
                                          .arg(quoted(path), QString::fromLatin1(name)));
        *into = std::move(*bytes);
    }
    return streams;
}

WorkbookStream readWorkbookStreamFromFile(const QString& path) {
    initLibgsf();
    book::WorkbookFile file(path);
    // The file is read whole in one system call, into memory faulted in at once, and the stream is taken
    // where it lies in it. A large file whose stream is fragmented is read again block by block instead, so
    // that it is never held twice; a small one is copied out of memory.
    constexpr qint64 kCopyWhole = 1 << 20;
    // Larger files, and those whose size changed, go straight to the stdio route below.
    if (file.size() < std::numeric_limits<int>::max() / 2) {
        QByteArray bytes;
        // Room for the extra byte is reserved up front, so the read need not move the buffer away
        // from the memory prefaulted next.
        bytes.reserve(qsizetype(file.size() + 1));
        prefault(bytes.data(), size_t(file.size()));
        // A byte more than the file held when opened tells whether it has changed size since; then it is
        // read block by block, as a fragmented one is.
        if (file.read(bytes, file.size() + 1) && bytes.size() == file.size()) {
            // Up to 1 MiB, a fragmented stream is simply copied out of memory. A 300 KB file ends
            // here; a 5 MB file goes on and is accepted from memory just when its stream lies in
            // one piece.
            if (bytes.size() <= kCopyWhole)
                return readWorkbookStreamFromMemory(bytes, path);
            GPtr<GsfInput> memory(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()),
                                                       bytes.size(), FALSE));
            if (memory)
                if (auto stream = readFromInput(memory.get(), path, &bytes, true))
                    return std::move(*stream);
        }
    }
    // The open file is handed over instead of being opened again by name. FALSE tells libgsf not
    // to keep it open, so it is closed together with the input.
    GPtr<GsfInput> input(
        gsf_input_stdio_new_FILE(QFile::encodeName(path).constData(), file.releaseAsStream(), FALSE));
    if (!input)
        throw book::Error(path, QStringLiteral("The file %1 cannot be read.").arg(quoted(path)));
    // Null for `whole` rules out taking the stream in place, and false for `onlyInPlace` means
    // there is always a value to dereference.
    return *readFromInput(input.get(), path, nullptr, false);
}

// The result may share the buffer of `data` instead of copying from it, which its `storage` member
// then keeps alive.
WorkbookStream readWorkbookStreamFromMemory(const QByteArray& data, const QString& path) {
    initLibgsf();
    GPtr<GsfInput> input(
        gsf_input_memory_new(reinterpret_cast<const guint8*>(data.constData()), data.size(), FALSE));
    // refuseNonCompound does not return, so `input` is set below this point.
    if (!input)
        refuseNonCompound(data.left(64 * 1024), path);
    return *readFromInput(input.get(), path, &data, false);
}

} // namespace xls
