// The names a statement may use as tables, guessed before SQLite reads it: every way of writing an
// identifier counts, literals and comments do not.

#include "provider/TableMentions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TableMentions, FindsIdentifiersButNotLiteralsOrComments) {
    const struct {
        const char16_t* sql;
        QStringList names;
    } cases[] = {
        {u"SELECT SUM(F01) FROM [Sheet1$] UNION ALL SELECT 1 FROM [Sheet 2$]",
         {u"SELECT"_s, u"SUM"_s, u"F01"_s, u"FROM"_s, u"Sheet1$"_s, u"UNION"_s, u"ALL"_s, u"1"_s,
          u"Sheet 2$"_s}},
        {u"select * from \"Sa\"\"les\" join `Q1` on x", {u"select"_s, u"from"_s, u"Sa\"les"_s, u"join"_s,
                                                          u"Q1"_s, u"on"_s, u"x"_s}},
        {u"SELECT 'Sheet1$ [Sheet2$]' -- FROM [Sheet3$]\n/* [Sheet4$] */ FROM Ümsatz",
         {u"SELECT"_s, u"FROM"_s, u"Ümsatz"_s}},
        {u"SELECT [unclosed", {u"SELECT"_s, u"unclosed"_s}},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        EXPECT_EQ(provider::tableMentions(sql), c.names) << sql.toStdString();
    }
}

// A "*" that stands for a table's columns, not a count or a product, nor one in a text or comment.
TEST(TableMentions, TellsAStarForEveryColumn) {
    const struct {
        const char16_t* sql;
        bool every;
    } cases[] = {
        {u"SELECT * FROM [Sheet1$]", true},
        {u"select distinct * from t", true},
        {u"SELECT t.* FROM t", true},
        {u"SELECT [a b].*, x FROM [a b]", true},
        {u"SELECT x, * FROM t", true},
        {u"SELECT COUNT(*) FROM t", false},
        {u"SELECT F01 * 2, 1.5*F02 FROM t", false},
        {u"SELECT 'SELECT *' -- SELECT *\n/* , * */ FROM t", false},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        EXPECT_EQ(provider::mentionsEveryColumn(sql), c.every) << sql.toStdString();
    }
}

} // namespace
