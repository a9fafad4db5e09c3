/*
 * Turns the bytes of a compound document into an object held in memory, then decodes single
 * streams when asked. fromBytes copies the top-level streams into streams_, takes the class id and
 * calls readCompObj for the names; after that the gsf objects are gone and the other methods work
 * on streams_ alone. picture() and extentHimetric() both fetch the presentation stream through
 * stream(), so a missing one raises its OleObjectError. Field reads go through Reader, whose
 * overrun flag is tested after a group of reads rather than after each.
 */
#include "widgets/OleObject.h"

#include <QtEndian>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>
#include <memory>
#include <mutex>

namespace widgets {
namespace {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

constexpr uint32_t kCfDib = 8;
constexpr char kPresentation[] = "\002OlePres000";

// Reads little-endian fields with bounds checked; a read past the end sets `overrun` and gives 0.
struct Reader {
    const QByteArray& bytes;
    qsizetype at = 0;
    // Stays set once a read has failed, so one test after several reads covers them all.
    bool overrun = false;
    uint32_t u32() {
        if (at < 0 || at + 4 > bytes.size()) {
            overrun = true;
            return 0;
        }
        const uint32_t v = qFromLittleEndian<uint32_t>(bytes.constData() + at);
        at += 4;
        return v;
    }
    uint16_t u16() {
        if (at < 0 || at + 2 > bytes.size()) {
            overrun = true;
            return 0;
        }
        const uint16_t v = qFromLittleEndian<uint16_t>(bytes.constData() + at);
        at += 2;
        return v;
    }
    // A zero-terminated ANSI string with its length (terminator included) in front.
    QString ansi() {
        // With n = 5 and the bytes of "Word" plus a zero, this gives 4 characters and moves `at`
        // on by 5; n = 0 gives an empty string and consumes only the length.
        const uint32_t n = u32();
        if (overrun || n > uint32_t(bytes.size() - at)) {
            overrun = true;
            return {};
        }
        const QByteArray s = bytes.mid(at, n > 0 ? qsizetype(n) - 1 : 0);
        at += qsizetype(n);
        return QString::fromLatin1(s);
    }
};

} // namespace

OleObject OleObject::fromBytes(const QByteArray& data, const QString& name) {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
    OleObject object;
    object.name_ = name;
    GError* error = nullptr;
    // FALSE leaves the buffer with `data`, which gsf reads in place; the streams are copied out
    // below, so the object does not depend on `data` afterwards.
    GPtr<GsfInput> input(
        gsf_input_memory_new(reinterpret_cast<const guint8*>(data.constData()), data.size(), FALSE));
    GPtr<GsfInfile> ole(input ? gsf_infile_msole_new(input.get(), &error) : nullptr);
    if (!ole) {
        const QString why =
            error ? QString::fromUtf8(error->message) : QStringLiteral("no compound document");
        if (error)
            g_error_free(error);
        throw OleObjectError(
            QStringLiteral("The stored object %1 cannot be read: it is not an OLE compound document (%2).")
                .arg(name, why));
    }
    // The bytes 20 08 02 00 at the start give 0x00020820. When no class id can be had, classId_
    // stays the null QUuid.
    guint8 clsid[16];
    // The stored form keeps the first three fields little-endian.
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole.get()), clsid))
        object.classId_ = QUuid(qFromLittleEndian<uint32_t>(clsid), qFromLittleEndian<uint16_t>(clsid + 4),
                                qFromLittleEndian<uint16_t>(clsid + 6), clsid[8], clsid[9], clsid[10],
                                clsid[11], clsid[12], clsid[13], clsid[14], clsid[15]);
    const int children = gsf_infile_num_children(ole.get());
    for (int i = 0; i < children; ++i) {
        GPtr<GsfInput> child(gsf_infile_child_by_index(ole.get(), i));
        const char* childName = gsf_infile_name_by_index(ole.get(), i);
        // gsf reports -1 children for a stream and 0 or more for a storage, so an empty storage is
        // skipped as well.
        if (!child || !childName || gsf_infile_num_children(GSF_INFILE(child.get())) >= 0)
            continue; // storages are the object's own business
        QByteArray bytes(qsizetype(gsf_input_size(child.get())), '\0');
        if (!bytes.isEmpty() &&
            !gsf_input_read(child.get(), size_t(bytes.size()), reinterpret_cast<guint8*>(bytes.data())))
            throw OleObjectError(
                QStringLiteral("The stored object %1 cannot be read: its stream %2 is damaged.")
                    .arg(name, QString::fromLatin1(childName)));
        object.streams_.insert(QString::fromLatin1(childName), bytes);
    }
    object.readCompObj();
    return object;
}

// [MS-OLEDS] 2.3.8 CompObjStream: header (28 bytes), user type, clipboard format, program id.
void OleObject::readCompObj() {
    const auto it = streams_.constFind(QStringLiteral("\001CompObj"));
    if (it == streams_.constEnd())
        return;
    Reader in{*it, 28};
    userType_ = in.ansi();
    // This field is either a marker or the length of a format name. 0xFFFFFFFF and 0xFFFFFFFE
    // announce a number, so 8 becomes "#8"; 0 means no format and leaves the string empty.
    const uint32_t marker = in.u32();
    if (marker == 0xFFFFFFFF || marker == 0xFFFFFFFE)
        clipboardFormat_ = QStringLiteral("#%1").arg(in.u32()); // a standard format, by number
    else if (marker > 0) {
        in.at -= 4;
        clipboardFormat_ = in.ansi();
    }
    progId_ = in.ansi();
    // All or nothing: a stream cut short leaves the three strings empty instead of partly read.
    if (in.overrun)
        userType_.clear(), clipboardFormat_.clear(), progId_.clear();
}

// The lookup needs the full name, but the message drops a leading character 1, 2 or 5, so
// "\001CompObj" is reported as CompObj.
QByteArray OleObject::stream(const QString& streamName) const {
    const auto it = streams_.constFind(streamName);
    if (it == streams_.constEnd())
        throw OleObjectError(QStringLiteral("The stored object %1 has no stream \u201C%2\u201D.")
                                 .arg(name_, streamName.startsWith(QChar(1)) ||
                                                     streamName.startsWith(QChar(2)) ||
                                                     streamName.startsWith(QChar(5))
                                                 ? streamName.mid(1)
                                                 : streamName));
    return *it;
}

QSize OleObject::extentHimetric() const {
    const QByteArray pres = stream(QString::fromLatin1(kPresentation));
    Reader in{pres, 28};
    const uint32_t width = in.u32(), height = in.u32();
    // The upper bound, 100 metres in these units, also keeps the casts to int in range.
    if (in.overrun || width == 0 || height == 0 || width > 10000000 || height > 10000000)
        throw OleObjectError(QStringLiteral("The stored object %1 gives its picture no size.").arg(name_));
    return QSize(int(width), int(height));
}

// [MS-OLEDS] 2.3.4 OLEPresentationStream, holding a DIB: BITMAPINFOHEADER, palette, rows.
QImage OleObject::picture() const {
    const QByteArray pres = stream(QString::fromLatin1(kPresentation));
    const auto bad = [&](const QString& why) {
        return OleObjectError(
            QStringLiteral("The picture of the stored object %1 cannot be shown: %2.").arg(name_, why));
    };
    Reader in{pres, 0};
    const uint32_t marker = in.u32(), format = in.u32();
    if (in.overrun || marker != 0xFFFFFFFF || format != kCfDib)
        throw bad(QStringLiteral("it is not a device-independent bitmap (clipboard format %1)").arg(format));
    const uint32_t deviceSize = in.u32();
    if (deviceSize < 4 || deviceSize > uint32_t(pres.size()))
        throw bad(QStringLiteral("its target device is damaged"));
    // deviceSize counts its own four bytes: 4 means no device data and skips nothing, 20 skips 16.
    in.at += qsizetype(deviceSize) - 4;
    // These jumps are not checked themselves; if they pass the end, the next u32() sets overrun.
    in.at += 4 * 4; // aspect, lindex, advise flags, reserved
    in.at += 2 * 4; // extent
    const uint32_t size = in.u32();
    // overrun comes first: only when it is clear is in.at within the stream and the difference not
    // negative.
    if (in.overrun || size > uint32_t(pres.size() - in.at))
        throw bad(QStringLiteral("it is cut short"));
    const QByteArray dib = pres.mid(in.at, qsizetype(size));

    Reader h{dib, 0};
    const uint32_t headerSize = h.u32();
    const int32_t width = int32_t(h.u32()), rawHeight = int32_t(h.u32());
    const uint16_t planes = h.u16(), bits = h.u16();
    const uint32_t compression = h.u32();
    h.at += 3 * 4; // image size, resolution
    uint32_t colours = h.u32();
    if (h.overrun || headerSize < 40 || headerSize > uint32_t(dib.size()) || planes != 1)
        throw bad(QStringLiteral("its bitmap header is damaged"));
    if (compression != 0 || (bits != 8 && bits != 24 && bits != 32))
        throw bad(
            QStringLiteral("its bitmap of %1 bits a pixel, compression %2, is not one this container shows")
                .arg(bits)
                .arg(compression));
    // A negative height means top-down rows; negated in 64 bits, since -INT32_MIN has no 32-bit value.
    const qint64 rowCount = rawHeight < 0 ? -qint64(rawHeight) : qint64(rawHeight);
    // With both sides at most 16384, and 4 bytes a pixel at most, the rows take no more than 1
    // GiB.
    if (width <= 0 || rowCount <= 0 || width > 16384 || rowCount > 16384)
        throw bad(QStringLiteral("its bitmap of %1 by %2 pixels is not one a picture can be")
                      .arg(width)
                      .arg(rawHeight));
    // A count of 0 stands for the full 256 entries; a larger count is cut to 256, as many as a
    // byte can index.
    if (bits == 8 && (colours == 0 || colours > 256))
        colours = 256;
    if (bits != 8)
        colours = 0;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    const qsizetype stride = ((qsizetype(width) * bits + 31) / 32) * 4;
    const int height = int(rowCount);
    const qsizetype pixels = qsizetype(headerSize) + 4 * qsizetype(colours);
    if (pixels + stride * height > dib.size())
        throw bad(QStringLiteral("its bitmap is cut short"));

    QImage image(width, height, QImage::Format_RGB32);
    std::vector<QRgb> palette(colours);
    for (uint32_t i = 0; i < colours; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(dib.constData()) + headerSize + 4 * i;
        palette[i] = qRgb(p[2], p[1], p[0]);
    }
    const auto* base = reinterpret_cast<const uchar*>(dib.constData()) + pixels;
    for (int y = 0; y < height; ++y) {
        // With 3 bottom-up rows, y = 0 reads stored row 2 and y = 2 reads row 0.
        const uchar* row = base + stride * (rawHeight > 0 ? height - 1 - y : y); // bottom-up unless negative
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // An index past a short palette is drawn black instead of reading beyond the vector.
            if (bits == 8)
                out[x] = row[x] < colours ? palette[row[x]] : qRgb(0, 0, 0);
            else {
                const uchar* p = row + x * (bits / 8);
                out[x] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    return image;
}

} // namespace widgets
