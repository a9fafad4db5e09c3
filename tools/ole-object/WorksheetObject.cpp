/*
 * Writes a worksheet as an OLE compound file and reads the workbook stream out of an existing one.
 * For writing, the small descriptive streams and the picture are first built in memory, then the
 * streams are put one after another under a root storage that carries the worksheet's class id.
 * The root is closed last, which completes the file. A failed step throws, on writing with the
 * target path in the error. Objects from libgsf are held in smart pointers that drop their
 * reference on every way out.
 */
#include "tools/ole-object/WorksheetObject.h"

#include "book/WriteErrors.h"
#include "xls/writer/AtomicFile.h"
#include "xls/writer/ByteBuffer.h"

#include <QFile>
#include <gsf/gsf-doc-meta-data.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-meta-names.h>
#include <gsf/gsf-msole-utils.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <memory>
#include <stdexcept>

namespace oleobject {
namespace {

using xls::writer::ByteBuffer;

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// {00020820-0000-0000-C000-000000000046} as a CLSID is stored: the first three fields little-endian.
constexpr uint8_t kExcelSheet8[16] = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kCfDib = 8;
constexpr uint32_t kAspectContent = 1;

// For "Biff8" the length written is 6: five characters and the zero, which is copied along with
// the text.
void ansiString(ByteBuffer& out, const char* text) { // length with the terminating zero
    const uint32_t n = uint32_t(std::strlen(text) + 1);
    out.u32(n);
    out.append(reinterpret_cast<const uint8_t*>(text), n);
}

// The count is in UTF-16 units, not bytes: "Biff8" gives 6, followed by 12 bytes.
void unicodeString(ByteBuffer& out, const QString& text) {
    out.u32(uint32_t(text.size() + 1));
    for (QChar c : text)
        out.u16(c.unicode());
    out.u16(0);
}

// [MS-OLEDS] 2.3.8 CompObjStream.
ByteBuffer compObj() {
    ByteBuffer out;
    out.u32(0xFFFE0001);
    out.u32(0x00000A03);
    out.u32(0xFFFFFFFF);
    out.append(kExcelSheet8, 16);
    ansiString(out, "Microsoft Office Excel Worksheet");
    ansiString(out, "Biff8"); // a registered clipboard format, by name
    ansiString(out, "Excel.Sheet.8");
    out.u32(0x71B239F4); // the Unicode forms follow
    unicodeString(out, QStringLiteral("Microsoft Office Excel Worksheet"));
    unicodeString(out, QStringLiteral("Biff8"));
    unicodeString(out, QStringLiteral("Excel.Sheet.8"));
    return out;
}

// [MS-OLEDS] 2.3.3 OLEStream: an embedded object, no moniker.
ByteBuffer oleStream() {
    ByteBuffer out;
    out.u32(0x02000001);
    out.u32(0); // embedded
    out.u32(0); // link update option
    out.u32(0);
    out.u32(0); // no reserved moniker
    return out;
}

// [MS-OLEDS] 2.3.4 OLEPresentationStream holding a DIB: BITMAPINFOHEADER, a palette of 256 greys (the
// sheet is drawn in greys only) and bottom-up rows of one byte a pixel.
ByteBuffer presentation(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const uint32_t width = uint32_t(grey.width()), height = uint32_t(grey.height());
    // Rows of a DIB are padded to a multiple of four bytes: a width of 141 gives a stride of 144,
    // so three zero bytes follow each row.
    const uint32_t stride = (width + 3) & ~3u;
    ByteBuffer dib;
    dib.u32(40);
    dib.u32(width);
    dib.u32(height); // positive: the last row first
    dib.u16(1);
    dib.u16(8);
    dib.u32(0); // BI_RGB
    dib.u32(stride * height);
    dib.u32(3780); // 96 pixels an inch
    dib.u32(3780);
    // The number of palette entries; it must match the loop below, because the pixels start right
    // after the palette.
    dib.u32(256);
    dib.u32(0);
    for (uint32_t i = 0; i < 256; ++i)
        dib.u32(i * 0x010101u); // blue, green, red, 0
    for (int y = int(height) - 1; y >= 0; --y) {
        // Copies just the width's bytes and pads separately, so the result does not depend on how
        // QImage aligns its own lines.
        dib.append(grey.constScanLine(y), width);
        dib.zeros(stride - width);
    }
    ByteBuffer out;
    out.u32(0xFFFFFFFF); // a standard clipboard format follows
    out.u32(kCfDib);
    out.u32(4); // no target device
    out.u32(kAspectContent);
    out.u32(0xFFFFFFFF); // lindex
    out.u32(0);          // advise flags
    out.u32(0);
    // The size is given for 96 pixels an inch, in line with the resolution in the header: 140
    // pixels make 140 * 2540 / 96 = 3704.
    out.u32(uint32_t(std::lround(width * 2540.0 / 96))); // HIMETRIC: hundredths of a millimetre
    out.u32(uint32_t(std::lround(height * 2540.0 / 96)));
    out.u32(uint32_t(dib.size()));
    out.append(dib.data(), dib.size());
    return out;
}

[[noreturn]] void fail(const QString& path, const QString& what) {
    throw book::WriteFailed(
        path,
        QStringLiteral("The worksheet object \u201C%1\u201D could not be written: %2.").arg(path, what));
}

// Writes one complete stream. It is closed explicitly because a failing close has to be reported,
// and releasing the pointer would not tell.
void stream(GsfOutfile* ole, const char* name, const uint8_t* data, size_t size, const QString& path) {
    GPtr<GsfOutput> out(gsf_outfile_new_child(ole, name, FALSE));
    if (!out || !gsf_output_write(out.get(), size, data) || !gsf_output_close(out.get()))
        fail(path, QStringLiteral("the stream %1 could not be written")
                       .arg(QString::fromUtf8(name + (name[0] < 32))));
}

void properties(GsfOutfile* ole, const char* name, GsfDocMetaData* meta, bool documentSummary,
                const QString& path) {
    GPtr<GsfOutput> out(gsf_outfile_new_child(ole, name, FALSE));
    if (!out || !gsf_doc_meta_data_write_to_msole(meta, out.get(), documentSummary) ||
        !gsf_output_close(out.get()))
        fail(path,
             QStringLiteral("the %1 properties could not be written")
                 .arg(documentSummary ? QStringLiteral("document summary") : QStringLiteral("summary")));
}

} // namespace

QByteArray readWorkbookStream(const QString& xlsPath) {
    gsf_init();
    GError* error = nullptr;
    GPtr<GsfInput> file(gsf_input_stdio_new(QFile::encodeName(xlsPath).constData(), &error));
    // Declared after the file, so it is released before the input it reads from; the stream below
    // is released before both.
    GPtr<GsfInfile> ole(file ? gsf_infile_msole_new(file.get(), &error) : nullptr);
    // The library's own error text is dropped; a file that cannot be opened or is no compound file
    // ends in the exception below.
    if (error)
        g_error_free(error);
    GPtr<GsfInput> workbook(ole ? gsf_infile_child_by_name(ole.get(), "Workbook") : nullptr);
    QByteArray bytes;
    if (workbook) {
        bytes.resize(qsizetype(gsf_input_size(workbook.get())));
        if (!gsf_input_read(workbook.get(), size_t(bytes.size()), reinterpret_cast<guint8*>(bytes.data())))
            bytes.clear();
    }
    // A missing stream, a failed read and a stream of length zero all arrive here as an empty
    // array, so the caller never gets an empty result.
    if (bytes.isEmpty())
        throw std::runtime_error(
            QStringLiteral("%1 holds no readable \u201CWorkbook\u201D stream.").arg(xlsPath).toStdString());
    return bytes;
}

void writeWorksheetObject(const QString& path, const WorksheetObject& object) {
    gsf_init();
    // Built before the target is touched, so the callback below has nothing left to do but write.
    const ByteBuffer comp = compObj(), ole1 = oleStream(), pres = presentation(object.picture);

    GPtr<GsfDocMetaData> summary(gsf_doc_meta_data_new());
    // The properties take ownership of the names and values given to them.
    const auto text = [&](const char* name, const QByteArray& value) {
        // Name and value are allocated on the heap because they are handed over. The string itself
        // is copied into the value, so the temporary byte arrays passed in may end with the call.
        GValue* v = g_new0(GValue, 1);
        g_value_init(v, G_TYPE_STRING);
        g_value_set_string(v, value.constData());
        gsf_doc_meta_data_insert(summary.get(), g_strdup(name), v);
    };
    text(GSF_META_NAME_TITLE, object.title.toUtf8());
    text(GSF_META_NAME_GENERATOR, QByteArrayLiteral("Brannock"));

    xls::writer::replaceFileAtomically(path, [&](FILE* file) {
        // TRUE leaves the FILE open when the sink goes, since it belongs to replaceFileAtomically.
        // The sink is declared before the root so that it outlives it.
        GPtr<GsfOutput> sink(gsf_output_stdio_new_FILE(QFile::encodeName(path).constData(), file, TRUE));
        GPtr<GsfOutfile> root(sink ? gsf_outfile_msole_new_full(sink.get(), 512, 64) : nullptr);
        if (!root)
            fail(path, QStringLiteral("the compound file could not be started"));
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root.get()), kExcelSheet8);
        stream(root.get(), "\001CompObj", comp.data(), comp.size(), path);
        stream(root.get(), "\001Ole", ole1.data(), ole1.size(), path);
        stream(root.get(), "\002OlePres000", pres.data(), pres.size(), path);
        // The same properties are passed twice; the flag picks which part of them goes into which
        // of the two streams.
        properties(root.get(), "\005SummaryInformation", summary.get(), false, path);
        properties(root.get(), "\005DocumentSummaryInformation", summary.get(), true, path);
        stream(root.get(), "Workbook", reinterpret_cast<const uint8_t*>(object.workbookStream.constData()),
               size_t(object.workbookStream.size()), path);
        // Must come after the streams are closed: closing the root writes the tables and the
        // directory that make the file readable.
        if (!gsf_output_close(GSF_OUTPUT(root.get())))
            fail(path, QStringLiteral("finishing the compound file failed"));
    });
}

} // namespace oleobject
