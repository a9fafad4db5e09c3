/*
 * Scans SQL text by hand, without parsing it, for names and for a "*" that asks for every column.
 * Both scans step over comments and quoted text as units, and an unclosed quote or block comment
 * runs to the end of the text. One remembers only what came just before a star; the other gathers
 * identifiers, keywords and numbers included.
 */
#include "provider/TableMentions.h"

namespace provider {

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

bool mentionsEveryColumn(const QString& sql) {
    const qsizetype n = sql.size();
    QString lastWord; // upper case; empty after anything but a word
    QChar lastMark;   // the last character that is no space, outside words
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            // A doubled quote needs no special case: 'it''s' is read as two literals side by side
            // and ends at the same place.
            const qsizetype end = sql.indexOf(close, i + 1);
            i = end < 0 ? n : end + 1;
            // Stands for any quoted item; it matches no keyword, so the star in "a" * 2 counts as
            // a product.
            lastWord = QStringLiteral("\"");
            lastMark = QChar();
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(sql[i]))
                ++i;
            lastWord = sql.mid(start, i - start).toUpper();
            lastMark = QChar();
        } else if (c.isSpace()) {
            ++i;
        } else {
            if (c == u'*') {
                // "a, *" and "t.*" end here; in "COUNT(*)" the mark is "(", which matches neither
                // test.
                if (lastMark == u',' || lastMark == u'.')
                    return true;
                if (lastMark.isNull() &&
                    (lastWord == u"SELECT" || lastWord == u"DISTINCT" || lastWord == u"ALL"))
                    return true;
            }
            lastMark = c;
            lastWord.clear();
            ++i;
        }
    }
    return false;
}

QStringList tableMentions(const QString& sql) {
    QStringList names;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // The text up to `close`, where a doubled `close` stands for one.
    auto quoted = [&](QChar close) {
        // Starts with i on the opening quote and leaves it just past the closing one, or at n when
        // there is none.
        QString name;
        for (++i; i < n; ++i) {
            if (sql[i] == close) {
                // Brackets have no doubled form: the first "]" ends the name.
                if (close != u']' && i + 1 < n && sql[i + 1] == close) {
                    name += close;
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            name += sql[i];
        }
        return name;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'') {
            // Called only to move past the literal; its text is dropped.
            quoted(u'\'');
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'[') {
            names << quoted(u']');
        } else if (c == u'"' || c == u'`') {
            names << quoted(c);
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(sql[i]))
                ++i;
            names << sql.mid(start, i - start);
        } else {
            ++i;
        }
    }
    // Compares case-sensitively, so "Sheet1" and "SHEET1" both stay; statementColumns folds case
    // itself.
    names.removeDuplicates();
    return names;
}

} // namespace provider
