/*
 * Checks how ConnectionString::parse reads a connection string and how dataSourceValue writes a
 * file name into one. Accepted strings are compared field by field with the parsed result; refused
 * ones must throw std::invalid_argument with a message that contains a given fragment. The file
 * name test joins both halves, building a string and parsing it back. No workbook is opened, so
 * the paths need not exist.
 */
#include "provider/ConnectionString.h"

#include <gtest/gtest.h>

using provider::ConnectionString;

namespace {

// `header` has three states: nullopt means that the string has no HDR option, which is not the
// same as HDR=No.
struct Good {
    const char* text;
    const char* dataSource;
    std::optional<bool> header;
};

class ParsesConnectionStrings : public testing::TestWithParam<Good> {};

// Runs once for each row of the table below. An exception from parse is not caught here, so a
// refused string fails its row.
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
        Good{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/a b.xls;Extended Properties=\"Excel "
             "8.0;HDR=No;\"",
             "/data/a b.xls", false},
        // The transfer's form: unquoted, no header option, a bare file name.
        Good{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Week 1.xls;Extended Properties=Excel 8.0;",
             "Week 1.xls", std::nullopt},
        // Keys in another case, spaces kept in the file name (nothing is trimmed from it).
        Good{"provider=microsoft.jet.oledb.4.0;data source= x.xls ;extended properties=\"Excel 8.0;hdr=yes\"",
             " x.xls ", true}));

// Apart from the fault under test each string is well formed, so the fragment shows that the right
// check refused it. `expected` is only a part of the message, which leaves the rest of the wording
// free to change.
TEST(ConnectionString, RejectsWhatItCannotServeNamingTheFault) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Provider=SQLOLEDB.1;Data Source=a.xls;Extended Properties=Excel 8.0;", "SQLOLEDB.1"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=Excel 8.0;", "no Data Source"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Extended Properties=\"Excel 8.0;HDR=Maybe;\"",
         "HDR"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Extended Properties=\"Excel 8.0;",
         "closing quote"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Extended Properties=Text;", "unknown extended"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;", "Excel 8.0"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Colour=red;Extended Properties=Excel 8.0;",
         "Colour"},
    };
    for (const auto& c : cases) {
        try {
            ConnectionString::parse(QString::fromUtf8(c.text));
            // Records the failure without leaving the test, so the remaining cases still run. An
            // exception not derived from std::invalid_argument would escape the loop and end it.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// A file name is one value whatever it holds: built with dataSourceValue, read back whole, and never a
// key of its own (the name below once made the provider read a.xls).
TEST(ConnectionString, FileNamesCannotAddKeys) {
    // The names try to end the value early with either kind of quote, with both at once, or with a
    // bare semicolon. One that holds both kinds cannot be protected just by choosing the other
    // quote.
    const char* names[] = {
        "b.xls\";Data Source=\"a.xls",
        "b.xls';Data Source='a.xls",
        "b\"'.xls;Password=x",
        "\"quoted\".xls",
        "'single'.xls",
        "O'Brien.xls",
        " leading space.xls",
        "semi;colon.xls",
        "x.xls;Extended Properties=\"Excel 8.0;HDR=No;\"",
        "plain.xls",
    };
    for (const char* name : names) {
        const QString file = QString::fromUtf8(name);
        const QString text = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
                             provider::dataSourceValue(file) +
                             QStringLiteral(";Extended Properties=\"Excel 8.0;HDR=Yes;\"");
        try {
            const auto cs = ConnectionString::parse(text);
            EXPECT_EQ(cs.dataSource, file) << text.toStdString();
            // One of the names carries its own HDR=No, so a true value here shows that the option
            // came from the real Extended Properties. The password check does the same for the
            // name holding "Password=x".
            EXPECT_EQ(cs.headerRow, true) << text.toStdString();
            EXPECT_TRUE(cs.password.isEmpty()) << text.toStdString();
        } catch (const std::exception& e) {
            // Catches every standard exception, so a name that parse refuses is reported by name
            // and the others are still tried.
            ADD_FAILURE() << name << ": " << e.what();
        }
    }
    EXPECT_EQ(provider::dataSourceValue(QStringLiteral("C:\\Books\\Week1.xls")),
              QStringLiteral("C:\\Books\\Week1.xls"))
        << "an ordinary name goes in as it is";
}

// What a hostile or careless string gets: refused, naming the key or the part, never showing a value
// that may be a password.
TEST(ConnectionString, RefusesKeysGivenTwiceAndKeepsSecretsOutOfMessages) {
    // Keys are matched without regard to case, so "data source" and "DATA SOURCE" are one key
    // given twice. Parts count from 1: in the fourth string the unquoted semicolon splits
    // "Password sec;ret", and "Password sec" is part 2, reported by its number because its text
    // may hold the secret.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        // The injected form as a window would build it from the name b.xls";Data Source="a.xls unescaped.
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"b.xls\";Data Source=\"a.xls\";Extended "
         "Properties=Excel 8.0;",
         "the key “Data Source” is given twice"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;data source=a.xls;DATA SOURCE=b.xls;Extended Properties=Excel "
         "8.0;",
         "given twice"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Extended Properties=\"Excel "
         "8.0;HDR=Yes;HDR=No\"",
         "HDR is given twice"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Password sec;ret;Data Source=a.xls;Extended Properties=Excel 8.0;",
         "part 2 is not a key=value pair"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Password=\"sec;ret;Extended Properties=Excel "
         "8.0;",
         "the value of Password has no closing quote"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Password='sec'ret;Extended Properties=Excel "
         "8.0;",
         "text follows the quoted value of Password"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Extended Properties=\"Excel 8.0;Jet "
         "Password=secret\"",
         "unknown extended property “Jet Password”"},
    };
    for (const auto& c : cases) {
        try {
            ConnectionString::parse(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::invalid_argument& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            // Searching for "sec" also catches a secret shown only in part, such as the piece
            // before the semicolon in "sec;ret". It also means that the messages tested here
            // cannot use a word like "second".
            EXPECT_EQ(message.find("sec"), std::string::npos) << "shows the secret: " << message;
        }
    }
}

// Inside quotes a semicolon does not end the value and a doubled quote stands for one, so the
// quoted text p;w ""x"" is read as p;w "x". Extended Properties after it must still be found, or
// parse would throw.
TEST(ConnectionString, PasswordIsTakenQuotesAndAll) {
    const auto cs = ConnectionString::parse(
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Password=\"p;w \"\"x\"\"\";"
                       "Extended Properties=Excel 8.0;"));
    EXPECT_EQ(cs.password, QStringLiteral("p;w \"x\""));
}

} // namespace
