/*
 * Quotes table names and scans SQL text without parsing it. topLevelWords() steps over quoted
 * text, comments and parenthesised parts, so that SqlEngine can judge the outer statement and
 * insert text at a word's position. A quote or comment that is not closed runs to the end of the
 * text.
 */
#include "provider/SqlText.h"

namespace provider {

QString quoteIdentifier(const QString& name) {
    QString text = name;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QString selectAllFrom(const QString& tableName) {
    if (tableName.contains(u']'))
        return QStringLiteral("SELECT * FROM ") + quoteIdentifier(tableName);
    return QStringLiteral("SELECT * FROM [") + tableName + u']';
}

std::vector<SqlWord> topLevelWords(const QString& sql) {
    std::vector<SqlWord> words;
    const qsizetype n = sql.size();
    int depth = 0;
    auto skipTo = [&](qsizetype from, QChar close) {
        // Quoted text ends at `close`; a doubled closing quote stays inside (not for "]").
        qsizetype i = from;
        while (i < n) {
            if (sql[i] == close) {
                // In 'it''s' the two inner quotes are skipped as a pair, and the string ends at
                // the last one.
                if (close != u']' && i + 1 < n && sql[i + 1] == close) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return n;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'`')
            i = skipTo(i + 1, c);
        else if (c == u'[')
            i = skipTo(i + 1, u']');
        else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'(') {
            ++depth;
            ++i;
        } else if (c == u')') {
            // A stray ")" must not take the depth below 0, or the words after it would be lost.
            depth = std::max(0, depth - 1);
            ++i;
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = i;
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'_' || sql[i] == u'$'))
                ++i;
            // The position counts from the start of the whole text: FROM in "SELECT a FROM T" is
            // at 9.
            if (depth == 0)
                words.push_back(SqlWord{sql.mid(start, i - start).toUpper(), start});
        } else {
            ++i;
        }
    }
    return words;
}

} // namespace provider
