// The invoice worksheet object stored with Brannock: its generator writes the same bytes again, other
// programs find the class, user type, clipboard format and picture where OLE keeps them, and its
// "Workbook" stream is the invoice with its formulas.

#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xls/Workbook.h"

#include <QFile>
#include <QtEndian>
#include <gsf/gsf-doc-meta-data.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-meta-names.h>
#include <gsf/gsf-msole-utils.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>

namespace {

// The path hangs on WB_SOURCE_DIR in the environment; with the variable unset it would begin at
// /brannock and the tests that open the object would fail.
QString storedObject() {
    return qEnvironmentVariable("WB_SOURCE_DIR") + QStringLiteral("/brannock/objects/InvoiceSheet.ole");
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller must rule
// out emptiness before it takes equal results for equal files.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(WorksheetObject, GeneratorReproducesTheStoredObject) {
    testsupport::ScratchDir dir;
    const QString out = dir.file(QStringLiteral("again.ole"));
    const auto run = testsupport::runTool(QStringLiteral(OLE_OBJECT_PATH), {out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QByteArray stored = fileBytes(storedObject());
    // Two unreadable files would compare equal, so the stored bytes must be there before the
    // comparison means anything.
    ASSERT_FALSE(stored.isEmpty()) << storedObject().toStdString();
    EXPECT_TRUE(fileBytes(out) == stored)
        << "brannock/objects/InvoiceSheet.ole is not what the generator writes: run "
           "cmake --build build --target brannock_object";
}

// Without an argument the tool's list holds just its own name, so main prints the usage and
// returns 2 before it makes a scratch folder. Status 1 is kept for a run that started and failed.
TEST(WorksheetObject, GeneratorRefusesAMissingOutputArgument) {
    const auto run = testsupport::runTool(QStringLiteral(OLE_OBJECT_PATH), {});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Usage: ole-object OUTPUT")));
}

// Gives back the reference that libgsf hands its caller, also when a failed ASSERT leaves the test
// early.
struct Unref {
    void operator()(gpointer p) const {
        if (p)
            g_object_unref(p);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref>;

// A missing stream, a failed read and an empty stream all come back empty, so callers check the
// size before they read at fixed offsets.
QByteArray streamOf(GsfInfile* ole, const char* name) {
    GPtr<GsfInput> in(gsf_infile_child_by_name(ole, name));
    if (!in)
        return {};
    // The buffer has its full size first because gsf_input_read copies into the memory it is
    // given; a null result means the read failed.
    QByteArray bytes(qsizetype(gsf_input_size(in.get())), '\0');
    if (!gsf_input_read(in.get(), size_t(bytes.size()), reinterpret_cast<guint8*>(bytes.data())))
        return {};
    return bytes;
}

// Needs four bytes from `at` on; the offset is not checked here.
uint32_t u32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<uint32_t>(b.constData() + at);
}

// A zero-terminated ANSI string with a 32-bit length in front; moves `at` past it.
QByteArray ansi(const QByteArray& b, qsizetype& at) {
    // The stored length counts the final zero: "Biff8" has length 6, so five characters are
    // returned and `at` moves by 4 + 6 = 10. A length of 0 gives an empty text and moves `at` by
    // 4.
    const uint32_t n = u32(b, at);
    const QByteArray s = b.mid(at + 4, n > 0 ? n - 1 : 0);
    at += 4 + n;
    return s;
}

TEST(WorksheetObject, StreamsAndClassInformationReadBackThroughLibgsf) {
    gsf_init();
    // One error pointer serves both opening calls: the ASSERT after the first ends the test on
    // failure, so it is still null for the second, as GError requires.
    GError* error = nullptr;
    GPtr<GsfInput> file(gsf_input_stdio_new(QFile::encodeName(storedObject()).constData(), &error));
    ASSERT_TRUE(file) << (error ? error->message : "");
    GPtr<GsfInfile> ole(gsf_infile_msole_new(file.get(), &error));
    ASSERT_TRUE(ole) << (error ? error->message : "");

    guint8 clsid[16];
    ASSERT_TRUE(gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole.get()), clsid));
    // {00020820-0000-0000-C000-000000000046}, the first three fields little-endian.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(clsid), 16).toHex(),
              QByteArray("2008020000000000c000000000000046"));

    const QByteArray comp = streamOf(ole.get(), "\001CompObj");
    // The class id fills bytes 12 to 27, so 28 bytes must exist before the strings begin.
    ASSERT_GE(comp.size(), 28);
    EXPECT_EQ(comp.mid(12, 16), QByteArray(reinterpret_cast<const char*>(clsid), 16));
    // Each ansi call moves this offset, so the three strings must be read in stored order: 28 + 37
    // = 65, then 65 + 10 = 75, then 75 + 18 = 93, where the last number is read.
    qsizetype at = 28;
    EXPECT_EQ(ansi(comp, at), "Microsoft Office Excel Worksheet");
    EXPECT_EQ(ansi(comp, at), "Biff8");
    EXPECT_EQ(ansi(comp, at), "Excel.Sheet.8");
    EXPECT_EQ(u32(comp, at), 0x71B239F4u);

    const QByteArray ole1 = streamOf(ole.get(), "\001Ole");
    ASSERT_EQ(ole1.size(), 20);
    EXPECT_EQ(u32(ole1, 0), 0x02000001u);
    EXPECT_EQ(u32(ole1, 4), 0u) << "an embedded object, not a link";

    // The cached picture: a DIB of the content aspect whose extent matches its pixels at 96 an inch.
    const QByteArray pres = streamOf(ole.get(), "\002OlePres000");
    // 40 bytes come before the bitmap and 40 more are its own header, so a larger stream has
    // something after both.
    ASSERT_GT(pres.size(), 40 + 40);
    EXPECT_EQ(u32(pres, 0), 0xFFFFFFFFu);
    EXPECT_EQ(u32(pres, 4), 8u);  // CF_DIB
    EXPECT_EQ(u32(pres, 12), 1u); // DVASPECT_CONTENT
    const uint32_t dibSize = u32(pres, 36);
    // The recorded size must reach exactly to the end of the stream, with nothing cut off or
    // trailing.
    EXPECT_EQ(qsizetype(dibSize), pres.size() - 40);
    const qsizetype dib = 40;
    // Width and height are signed in a bitmap header. A negative height would mean rows stored
    // from the top down, and the check below accepts only a positive one.
    const int32_t width = int32_t(u32(pres, dib + 4)), height = int32_t(u32(pres, dib + 8));
    EXPECT_GT(width, 400);
    EXPECT_GT(height, 300);
    // Extents are in hundredths of a millimetre, 2540 to the inch: 480 pixels at 96 an inch make
    // 12700. The tolerance of 1 allows for rounding to a whole number.
    EXPECT_NEAR(u32(pres, 28), width * 2540.0 / 96, 1);
    EXPECT_NEAR(u32(pres, 32), height * 2540.0 / 96, 1);

    GPtr<GsfInput> summary(gsf_infile_child_by_name(ole.get(), "\005SummaryInformation"));
    ASSERT_TRUE(summary);
    GPtr<GsfDocMetaData> meta(gsf_doc_meta_data_new());
    // This call returns its error instead of filling one in; null means the properties were read.
    GError* metaError = gsf_doc_meta_data_read_from_msole(meta.get(), summary.get());
    ASSERT_EQ(metaError, nullptr);
    // The property still belongs to `meta`, so it is not wrapped in a GPtr.
    GsfDocProp* title = gsf_doc_meta_data_lookup(meta.get(), GSF_META_NAME_TITLE);
    ASSERT_TRUE(title);
    EXPECT_STREQ(g_value_get_string(gsf_doc_prop_get_val(title)), "Sales Invoice");
    EXPECT_TRUE(GPtr<GsfInput>(gsf_infile_child_by_name(ole.get(), "\005DocumentSummaryInformation")));
    EXPECT_GT(streamOf(ole.get(), "Workbook").size(), 1000);
}

TEST(WorksheetObject, ItsWorkbookIsTheInvoiceWithItsFormulas) {
    // The stored object is a compound file with a "Workbook" stream: our reader opens it as it is.
    const auto wb = xls::Workbook::open(storedObject());
    // The sheet indexes below rely on this count, so a wrong one ends the test here.
    ASSERT_EQ(wb.sheetCount(), 3);
    EXPECT_EQ(wb.sheetInfo(0).name, QStringLiteral("Sheet1"));
    EXPECT_EQ(wb.sheetInfo(1).name, QStringLiteral("Sheet2"));
    EXPECT_EQ(wb.sheetInfo(2).name, QStringLiteral("Sheet3"));
    EXPECT_EQ(wb.sheet(1).cellCount(), 0u);
    EXPECT_EQ(wb.sheet(2).cellCount(), 0u);
    const book::Sheet& s = wb.sheet(0);
    // Turns a cell name into zero-based indexes: "B17" gives column 1 and row 16. It handles
    // columns of one letter only.
    const auto text = [&](const char* a1) {
        const int col = a1[0] - 'A', row = QByteArray(a1 + 1).toInt() - 1;
        return s.cell(row, col).text();
    };
    EXPECT_FALSE(text("B1").isEmpty());
    EXPECT_EQ(text("B3"), QStringLiteral("Invoice No"));
    EXPECT_EQ(text("D3"), QStringLiteral("Invoice Date"));
    EXPECT_EQ(text("B5"), QStringLiteral("Item Details"));
    EXPECT_EQ(text("C5"), QStringLiteral("Qty"));
    EXPECT_EQ(text("D5"), QStringLiteral("Cost Each"));
    EXPECT_EQ(text("E5"), QStringLiteral("Line Total"));
    EXPECT_EQ(text("B17"), QStringLiteral("Item Totals"));
    EXPECT_EQ(text("D18"), QStringLiteral("VAT @ 17.5%"));
    EXPECT_EQ(text("D20"), QStringLiteral("Total inc VAT"));
    // C3 and E3: no value, a format of their own.
    EXPECT_TRUE(s.cell(2, 2).isEmpty());
    EXPECT_TRUE(s.cell(2, 4).isEmpty());
    // Rows 5 to 15 are E6 to E16, the invoice lines. With no item entered, each formula's stored
    // result must be an empty text and not the number 0.
    for (int row = 5; row <= 15; ++row) {
        const book::Cell line = s.cell(row, 4);
        EXPECT_TRUE(line.isFormula()) << "E" << row + 1;
        EXPECT_EQ(line.kind(), book::CellKind::Text) << "E" << row + 1;
        EXPECT_EQ(line.text(), QString());
    }
    // These are E17, E18 and E20. Unlike the lines above them, they hold a number even on an empty
    // invoice: 0, in the format with two decimals.
    for (int row : {16, 17, 19}) {
        const book::Cell total = s.cell(row, 4);
        EXPECT_TRUE(total.isFormula()) << "E" << row + 1;
        EXPECT_EQ(total.kind(), book::CellKind::Number) << "E" << row + 1;
        EXPECT_EQ(total.number(), 0);
        EXPECT_EQ(wb.formatString(total.xfIndex()), QStringLiteral("#,##0.00"));
    }
}

} // namespace
