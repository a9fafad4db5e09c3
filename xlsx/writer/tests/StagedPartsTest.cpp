// Parts made by producers on their own threads and staged into a temporary archive: what comes back is what
// was produced, however it was cut, and a producer's failure is the one thrown. No child process, so that it
// also runs under ThreadSanitizer.

#include "xlsx/writer/StagedParts.h"

#include "book/Error.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <zip.h>

namespace {

using namespace Qt::StringLiterals;

std::string stagedContent(const xlsx::writer::StagedParts& staged, const std::string& part) {
    zip_stat_t st;
    zip_stat_init(&st);
    EXPECT_EQ(zip_stat_index(staged.archive(), staged.index(part), 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    zip_file_t* file = zip_fopen_index(staged.archive(), staged.index(part), 0);
    std::string out;
    char buffer[65536];
    zip_int64_t n = 0;
    while (file && (n = zip_fread(file, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    if (file)
        zip_fclose(file);
    return out;
}

TEST(StagedParts, GivesBackWhatEachProducerMade) {
    // Many times the queue between the threads, in pieces of every size from one byte up.
    std::string large;
    for (int i = 0; large.size() < (6u << 20); ++i)
        large += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i * 7) + "</v></c></row>";
    xlsx::writer::StagedParts staged(u"Book.xlsx"_s);
    staged.add("xl/worksheets/sheet1.xml", [&large](const xlsx::writer::ByteSink& sink) {
        size_t size = 1;
        for (size_t at = 0; at < large.size(); at += size, size = size * 3 % 70001 + 1)
            sink(large.data() + at, std::min(size, large.size() - at));
    });
    staged.add("xl/worksheets/sheet2.xml", [](const xlsx::writer::ByteSink&) {});
    staged.make();
    EXPECT_TRUE(stagedContent(staged, "xl/worksheets/sheet1.xml") == large);
    EXPECT_EQ(stagedContent(staged, "xl/worksheets/sheet2.xml"), "");
}

TEST(StagedParts, ThrowsWhatAProducerThrew) {
    xlsx::writer::StagedParts staged(u"Book.xlsx"_s);
    staged.add("xl/worksheets/sheet1.xml", [](const xlsx::writer::ByteSink& sink) {
        const std::string piece(4096, 'x');
        for (int i = 0; i < 1024; ++i) // past what the queue holds, so the failure meets a waiting reader
            sink(piece.data(), piece.size());
        throw book::Corrupt(u"Book.xlsx"_s, u"The workbook \u201CBook.xlsx\u201D is damaged: in sheet \u201CS\u201D."_s);
    });
    try {
        staged.make();
        FAIL() << "staged";
    } catch (const book::Corrupt& e) {
        EXPECT_EQ(e.message(), u"The workbook \u201CBook.xlsx\u201D is damaged: in sheet \u201CS\u201D."_s);
    }
}

} // namespace
