/*
 * Builds an OLE2 container in an already open FILE: a fresh workbook stream goes in first, then a
 * recursive walk over the old container copies its other entries together with their class ids. A
 * failing libgsf call ends in one WriteFailed exception, and smart pointers release the libgsf
 * objects as it passes. Each child output is closed before its container, and the container before
 * its sink, because data can still be pending until a close succeeds.
 */
#include "xls/writer/CompoundWriter.h"

#include "book/WriteErrors.h"

#include <QFile>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>
#include <memory>
#include <mutex>
#include <vector>

namespace xls::writer {
namespace {

// Drops the one reference a libgsf constructor hands to its caller, so a GPtr must not be given a
// borrowed object.
struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// The message promises that the workbook on disk is untouched, so `file` has to be a temporary
// file and not the workbook itself.
[[noreturn]] void fail(const QString& path, const QString& what) {
    throw book::WriteFailed(
        path, QStringLiteral("The workbook \u201C%1\u201D could not be saved: %2. The file on disk is "
                             "unchanged.")
                  .arg(path, what));
}

void writeBytes(GsfOutput* out, const uint8_t* data, size_t size, const QString& path) {
    constexpr size_t kChunk = size_t(1) << 20;
    while (size > 0) {
        const size_t n = std::min(size, kChunk);
        if (!gsf_output_write(out, n, data))
            fail(path, QStringLiteral("writing the compound file failed"));
        data += n;
        size -= n;
    }
}

void closeOutput(GsfOutput* out, const QString& path) {
    if (!gsf_output_close(out))
        fail(path, QStringLiteral("finishing the compound file failed"));
}

// Copies from the input's current position to its end through a 64 KiB buffer: 150,000 bytes go
// over as 65,536, 65,536 and 18,928. An empty stream writes nothing here, yet copyStorage still
// creates and closes its entry.
void copyStream(GsfInput* in, GsfOutput* out, const QString& path) {
    std::vector<uint8_t> buffer(size_t(1) << 16);
    gsf_off_t left = gsf_input_remaining(in);
    while (left > 0) {
        const size_t n = size_t(std::min<gsf_off_t>(left, gsf_off_t(buffer.size())));
        if (!gsf_input_read(in, n, buffer.data()))
            fail(path, QStringLiteral("a stream of the original file could not be read back"));
        writeBytes(out, buffer.data(), n, path);
        left -= gsf_off_t(n);
    }
}

void copyStorage(GsfInfile* in, GsfOutfile* out, const char* skip, const QString& path, int depth) {
    // The root is depth 0. The limit keeps a damaged or contrived file from exhausting the stack
    // through recursion.
    if (depth > 64)
        fail(path, QStringLiteral("the storages of the original file are nested too deeply"));
    const int children = gsf_infile_num_children(in);
    for (int i = 0; i < children; ++i) {
        const char* name = gsf_infile_name_by_index(in, i);
        if (!name || (skip && std::strcmp(name, skip) == 0))
            continue;
        GPtr<GsfInput> child(gsf_infile_child_by_index(in, i));
        if (!child)
            fail(path, QStringLiteral("the entry \u201C%1\u201D of the original file could not be read")
                           .arg(QString::fromUtf8(name)));
        // The type alone does not settle it, since libgsf can present a stream as a GsfInfile too.
        // A stream reports a negative child count, an empty storage reports 0, so ">= 0" keeps
        // empty storages.
        const bool isStorage =
            GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
        GPtr<GsfOutput> target(gsf_outfile_new_child(out, name, isStorage));
        if (!target)
            fail(
                path,
                QStringLiteral("the entry \u201C%1\u201D could not be created").arg(QString::fromUtf8(name)));
        if (isStorage) {
            guint8 clsid[16];
            if (GSF_IS_INFILE_MSOLE(child.get()) &&
                gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.get()), clsid))
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(target.get()), clsid);
            // Only the top level leaves out the workbook stream; an embedded object with a stream
            // of the same name keeps it.
            copyStorage(GSF_INFILE(child.get()), GSF_OUTFILE(target.get()), nullptr, path, depth + 1);
        } else {
            copyStream(child.get(), target.get(), path);
        }
        closeOutput(target.get(), path);
    }
}

} // namespace

void writeCompoundFile(FILE* file, const QString& path, const QString& streamName,
                       const StreamPieces& workbook, const QByteArray* original) {
    static std::once_flag once;
    // Several threads may save at once, but libgsf is set up a single time per process.
    std::call_once(once, [] { gsf_init(); });

    GError* error = nullptr;
    // TRUE leaves the FILE open when the sink closes, so closing it remains the caller's job.
    GPtr<GsfOutput> sink(gsf_output_stdio_new_FILE(QFile::encodeName(path).constData(), file, TRUE));
    if (!sink)
        fail(path, QStringLiteral("the temporary file could not be opened for writing"));
    // Big blocks of 512 bytes: the layout every program that reads .xls files accepts.
    GPtr<GsfOutfile> ole(gsf_outfile_msole_new_full(sink.get(), 512, 64));
    if (!ole)
        fail(path, QStringLiteral("the compound file could not be started"));

    const QByteArray name = streamName.toUtf8();
    GPtr<GsfInput> source;
    GPtr<GsfInfile> sourceOle;
    if (original) {
        // FALSE makes the input borrow the bytes, so `original` must stay alive and unchanged
        // until copyStorage has finished.
        source.reset(gsf_input_memory_new(reinterpret_cast<const guint8*>(original->constData()),
                                          original->size(), FALSE));
        if (source)
            sourceOle.reset(gsf_infile_msole_new(source.get(), &error));
        // The libgsf error is only released; failure is recognised by the null `sourceOle`, which
        // also covers a `source` that could not be made.
        if (error)
            g_error_free(error);
        if (!sourceOle)
            fail(path, QStringLiteral("the compound file of the original could not be read back"));
        guint8 clsid[16];
        if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(sourceOle.get()), clsid))
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole.get()), clsid);
    }

    {
        GPtr<GsfOutput> stream(gsf_outfile_new_child(ole.get(), name.constData(), FALSE));
        if (!stream)
            fail(path, QStringLiteral("the workbook stream could not be created"));
        for (const auto& piece : workbook.pieces())
            writeBytes(stream.get(), piece.data, piece.size, path);
        closeOutput(stream.get(), path);
    }
    // The old stream of this name is skipped because the new one already took its place; copying
    // it too would give the container two entries with one name.
    if (sourceOle)
        copyStorage(sourceOle.get(), ole.get(), name.constData(), path, 0);
    closeOutput(GSF_OUTPUT(ole.get()), path); // closes the sink as well
    // Asks first, so that a sink already closed along with the container is not closed twice.
    if (!gsf_output_is_closed(sink.get()))
        closeOutput(sink.get(), path);
}

} // namespace xls::writer
