// The names a statement may use as tables, guessed before SQLite reads it: every way of writing an
// identifier counts, literals and comments do not.

#include "provider/TableMentions.h"

#include <gtest/gtest.h>

namespace {

TEST(TableMentions, FindsIdentifiersButNotLiteralsOrComments) {
    const struct {
        const char16_t* sql;
        QStringList names;
    } cases[] = {
        {u"SELECT SUM(F01) FROM [Sheet1$] UNION ALL SELECT 1 FROM [Sheet 2$]",
         {u"SELECT"_qs, u"SUM"_qs, u"F01"_qs, u"FROM"_qs, u"Sheet1$"_qs, u"UNION"_qs, u"ALL"_qs, u"1"_qs,
          u"Sheet 2$"_qs}},
        {u"select * from \"Sa\"\"les\" join `Q1` on x", {u"select"_qs, u"from"_qs, u"Sa\"les"_qs, u"join"_qs,
                                                          u"Q1"_qs, u"on"_qs, u"x"_qs}},
        {u"SELECT 'Sheet1$ [Sheet2$]' -- FROM [Sheet3$]\n/* [Sheet4$] */ FROM Ümsatz",
         {u"SELECT"_qs, u"FROM"_qs, u"Ümsatz"_qs}},
        {u"SELECT [unclosed", {u"SELECT"_qs, u"unclosed"_qs}},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        EXPECT_EQ(provider::tableMentions(sql), c.names) << sql.toStdString();
    }
}

} // namespace
