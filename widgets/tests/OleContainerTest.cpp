// The OLE container under the offscreen platform: the stored invoice object shown as its own picture at
// its own size, and damaged objects shown as a placeholder with the reason, never a crash.

#include "widgets/OleContainer.h"

#include "testsupport/TestPaths.h"

#include <QFile>
#include <QTest>
#include <QtEndian>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>
#include <limits>

namespace {

using widgets::OleContainer;
using widgets::OleObject;

// Reads the sample object from the source tree that WB_SOURCE_DIR names. A failed open is reported
// by EXPECT_TRUE, which does not stop the function, so the caller then goes on with an empty
// array.
QByteArray storedObject() {
    QFile f(qEnvironmentVariable("WB_SOURCE_DIR") + QStringLiteral("/brannock/objects/InvoiceSheet.ole"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return f.readAll();
}

// A compound document of the worksheet class holding `streams` (name, bytes).
QByteArray compound(const std::vector<std::pair<QByteArray, QByteArray>>& streams) {
    gsf_init();
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    const guint8 clsid[16] = {0x20, 0x08, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole), clsid);
    for (const auto& [name, bytes] : streams) {
        // FALSE makes the child a stream rather than a storage. Its name ends at the first zero
        // byte, and a leading control byte such as \002 is kept as part of it.
        GsfOutput* child = gsf_outfile_new_child(ole, name.constData(), FALSE);
        gsf_output_write(child, size_t(bytes.size()), reinterpret_cast<const guint8*>(bytes.constData()));
        gsf_output_close(child);
        g_object_unref(child);
    }
    // Closing the outer file writes the directory and the allocation tables, so it has to follow
    // the closing of the children and come before the bytes are fetched.
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    // The sink owns the memory this points to. The array copies it while our own reference still
    // keeps the sink alive, so the copy must be taken before the unref below.
    const QByteArray out(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
                         qsizetype(gsf_output_size(sink)));
    g_object_unref(sink);
    return out;
}

TEST(OleContainer, ShowsTheStoredPictureAtTheObjectsOwnSize) {
    OleContainer container;
    container.resize(645, 413);
    container.loadFromBytes(storedObject(), QStringLiteral("InvoiceSheet.ole"));
    EXPECT_EQ(container.status(), QString());
    ASSERT_TRUE(container.hasPicture());

    // The same bytes are parsed a second time without a widget, which gives the expected values to
    // hold the container against.
    const OleObject object = OleObject::fromBytes(storedObject(), QStringLiteral("InvoiceSheet.ole"));
    EXPECT_EQ(object.progId(), QStringLiteral("Excel.Sheet.8"));
    EXPECT_EQ(object.userType(), QStringLiteral("Microsoft Office Excel Worksheet"));
    EXPECT_EQ(object.clipboardFormat(), QStringLiteral("Biff8"));
    const QImage picture = object.picture();
    // At 96 pixels an inch the extent is the picture's own size, which fits inside the container.
    const QRect where = container.pictureRect();
    // HIMETRIC counts hundredths of a millimetre, 2540 to the inch: an extent of 5080 at 96 pixels
    // an inch makes 192 pixels. The tolerance of 1 allows for rounding to whole pixels.
    EXPECT_NEAR(where.width(), object.extentHimetric().width() * container.logicalDpiX() / 2540.0, 1);
    EXPECT_NEAR(where.height(), object.extentHimetric().height() * container.logicalDpiY() / 2540.0, 1);
    // The checks from here on compare pixel for pixel and hold at this resolution alone, so
    // another one ends the test instead of failing each of them.
    ASSERT_EQ(container.logicalDpiX(), 96);
    EXPECT_EQ(where.size(), picture.size());
    EXPECT_TRUE(container.contentsRect().contains(where));

    // What the user sees: the picture's pixels, unscaled, and the container's background beyond it.
    const QImage shown = container.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Both images are brought to the same format first, because QImage compares formats as well as
    // pixels.
    EXPECT_TRUE(shown.copy(where) == picture.convertToFormat(QImage::Format_RGB32));
    // QRect::right() is the last column inside the rectangle, so this point lies 20 pixels outside
    // the picture both ways. It must still fall within the 645 by 413 container for pixel() to be
    // valid.
    const QPoint beyond(where.right() + 20, where.bottom() + 20);
    EXPECT_EQ(shown.pixel(beyond), container.palette().color(QPalette::Base).rgb());
    // The picture is not blank: the invoice's texts are drawn in it.
    int dark = 0;
    // The comparison adds 1 for each pixel whose grey value is below 100, so `dark` ends as a
    // count of dark pixels.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, y)) < 100;
    EXPECT_GT(dark, 500);
}

// Each case takes the streams of the intact object, spoils or leaves out one thing, and packs them
// into a new compound document. That way the reason reported can be traced to that one change.
TEST(OleContainer, DamagedObjectsShowAPlaceholderAndSayWhy) {
    const OleObject good = OleObject::fromBytes(storedObject(), QStringLiteral("good"));
    const QByteArray pres = good.stream(QStringLiteral("\002OlePres000"));
    const QByteArray workbook = good.stream(QStringLiteral("Workbook"));
    const QByteArray comp = good.stream(QStringLiteral("\001CompObj"));
    // The copies share the bytes of `pres` until the non-const data() detaches them, so a patch
    // stays within its own array.
    QByteArray emf = pres;
    qToLittleEndian<uint32_t>(14, emf.data() + 4); // CF_ENHMETAFILE
    // After the 40 bytes in front of the bitmap, 160 bytes of bitmap data remain.
    QByteArray cut = pres.left(200);
    QByteArray wide = pres;
    // The bitmap header starts at byte 40 of the stream. Within it the width is at 4, the height
    // at 8 and the compression at 16, which gives the offsets patched here and below.
    qToLittleEndian<int32_t>(1 << 20, wide.data() + 40 + 4);
    QByteArray lowest = pres; // top-down, and a height whose negation has no 32-bit value
    qToLittleEndian<int32_t>(std::numeric_limits<int32_t>::min(), lowest.data() + 40 + 8);
    QByteArray rle = pres;
    qToLittleEndian<uint32_t>(1, rle.data() + 40 + 16); // BI_RLE8
    QByteArray longer = pres;
    // Byte 36 holds the length of the bitmap data, which begins at byte 40. Giving the length of
    // the whole stream there claims 40 bytes more than follow.
    qToLittleEndian<uint32_t>(uint32_t(pres.size()), longer.data() + 36);

    struct Case {
        const char* what;
        QByteArray object;
        const char* reason;
        bool picture;
        // Tells whether DoVerb is expected to hand over the workbook. It is true by default
        // because damage to the picture leaves the workbook usable.
        bool workbook = true;
    };
    // The last two cases hold an intact picture and still expect none to be shown: an object whose
    // workbook is missing or unreadable gets the placeholder too.
    const Case cases[] = {
        {"not a compound document", QByteArray("just text, no object"), "not an OLE compound document", false,
         false},
        {"an empty file", QByteArray(), "not an OLE compound document", false, false},
        {"no picture", compound({{"\001CompObj", comp}, {"Workbook", workbook}}),
         "no stream \u201COlePres000\u201D", false},
        {"a metafile picture", compound({{"\002OlePres000", emf}, {"Workbook", workbook}}),
         "not a device-independent bitmap", false},
        {"a picture cut short", compound({{"\002OlePres000", cut}, {"Workbook", workbook}}), "cut short",
         false},
        {"a size past the stream", compound({{"\002OlePres000", longer}, {"Workbook", workbook}}),
         "cut short", false},
        {"a huge bitmap", compound({{"\002OlePres000", wide}, {"Workbook", workbook}}),
         "not one a picture can be", false},
        {"a height of -2^31", compound({{"\002OlePres000", lowest}, {"Workbook", workbook}}),
         "not one a picture can be", false},
        {"a compressed bitmap", compound({{"\002OlePres000", rle}, {"Workbook", workbook}}),
         "compression 1, is not one this container shows", false},
        {"no workbook", compound({{"\002OlePres000", pres}}), "no stream \u201CWorkbook\u201D", false, false},
        {"a damaged workbook", compound({{"\002OlePres000", pres}, {"Workbook", workbook.left(300)}}),
         "The workbook of the stored object broken.ole cannot be read", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OleContainer container;
        container.resize(645, 413);
        QString reported;
        // Connected before loading, so that the signal sent during the load is caught. The text it
        // carried is compared with status() below.
        QObject::connect(&container, &OleContainer::statusChanged, [&](const QString& s) { reported = s; });
        container.loadFromBytes(c.object, QStringLiteral("broken.ole"));
        // The reasons contain curly quotes, so they are decoded as UTF-8 before the search.
        EXPECT_TRUE(container.status().contains(QString::fromUtf8(c.reason)))
            << container.status().toStdString();
        EXPECT_TRUE(container.status().contains(QStringLiteral("broken.ole")));
        EXPECT_EQ(reported, container.status());
        EXPECT_EQ(container.hasPicture(), c.picture);
        EXPECT_FALSE(container.grab().isNull()); // the placeholder paints
        // Nothing to open: a message for the user, not a crash or an empty workbook. (A workbook behind a
        // damaged picture still opens.)
        bool asked = false;
        container.onOpen = [&](const QByteArray&) { asked = true; };
        // Without a readable workbook DoVerb has to throw before it reaches onOpen, which `asked`
        // staying false confirms.
        if (!c.workbook)
            EXPECT_THROW(container.DoVerb(), widgets::OleObjectError);
        else
            container.DoVerb();
        EXPECT_EQ(asked, c.workbook);
    }
}

// Sends real mouse events, so the path from the double click through the widget to onOpen is
// covered, not just DoVerb.
TEST(OleContainer, ADoubleClickHandsTheStoredWorkbookToItsOwner) {
    OleContainer container;
    container.resize(645, 413);
    container.loadFromBytes(storedObject(), QStringLiteral("InvoiceSheet.ole"));
    std::vector<QByteArray> opened;
    container.onOpen = [&](const QByteArray& workbook) { opened.push_back(workbook); };
    QTest::mouseDClick(&container, Qt::RightButton, {}, QPoint(120, 120));
    EXPECT_TRUE(opened.empty()) << "only the left button opens";
    QTest::mouseDClick(&container, Qt::LeftButton, {}, QPoint(120, 120));
    // One double click consists of several press and release events but must give one call. The
    // assertion also guards the access to opened[0] below.
    ASSERT_EQ(opened.size(), 1u);
    const OleObject object = OleObject::fromBytes(storedObject(), QStringLiteral("InvoiceSheet.ole"));
    EXPECT_EQ(opened[0], object.stream(QStringLiteral("Workbook")));
    // Rules out that the comparison above held merely because both sides were empty.
    EXPECT_FALSE(opened[0].isEmpty());
}

// A file that cannot be opened must not make loadFromFile throw; it shows in the status, with the
// full path.
TEST(OleContainer, AFileThatCannotBeReadIsReportedByName) {
    OleContainer container;
    container.loadFromFile(QStringLiteral("/nonexistent/InvoiceSheet.ole"));
    EXPECT_FALSE(container.hasPicture());
    EXPECT_TRUE(container.status().contains(QStringLiteral("/nonexistent/InvoiceSheet.ole")));
}

} // namespace
