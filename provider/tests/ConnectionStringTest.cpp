#include "provider/ConnectionString.h"

#include <gtest/gtest.h>

using provider::ConnectionString;

namespace {

struct Good {
    const char* text;
    const char* dataSource;
    std::optional<bool> header;
};

class ParsesConnectionStrings : public testing::TestWithParam<Good> {};

TEST_P(ParsesConnectionStrings, TakesSourceAndHeaderOption) {
    const Good& c = GetParam();
    const auto cs = ConnectionString::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(cs.dataSource, QString::fromUtf8(c.dataSource));
    EXPECT_EQ(cs.headerRow, c.header);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParsesConnectionStrings,
    testing::Values(
        // Page 1 with the box checked, and page 2: quoted properties with the header option.
        Good{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Books\\Week1.xls;Extended Properties=\"Excel "
             "8.0;HDR=Yes;\"",
             "C:\\Books\\Week1.xls", true},
        Good{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/a b.xls;Extended Properties=\"Excel 8.0;HDR=No;\"",
             "/data/a b.xls", false},
        // The transfer's form: unquoted, no header option, a bare file name.
        Good{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Week 1.xls;Extended Properties=Excel 8.0;",
             "Week 1.xls", std::nullopt},
        // Keys in another case, spaces kept in the file name (nothing is trimmed from it).
        Good{"provider=microsoft.jet.oledb.4.0;data source= x.xls ;extended properties=\"Excel 8.0;hdr=yes\"",
             " x.xls ", true}));

TEST(ConnectionString, RejectsWhatItCannotServeNamingTheFault) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Provider=SQLOLEDB.1;Data Source=a.xls;Extended Properties=Excel 8.0;", "SQLOLEDB.1"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=Excel 8.0;", "no Data Source"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Extended Properties=\"Excel 8.0;HDR=Maybe;\"",
         "HDR"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Extended Properties=\"Excel 8.0;", "closing quote"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Extended Properties=Text;", "unknown extended"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;", "Excel 8.0"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Colour=red;Extended Properties=Excel 8.0;",
         "Colour"},
    };
    for (const auto& c : cases) {
        try {
            ConnectionString::parse(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

} // namespace
