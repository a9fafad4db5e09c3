/*
 * Splits a connection string into keys and values, and writes single values back in the same
 * syntax. splitConnectionString goes through the text from left to right, one part per turn, and
 * throws at the first part it cannot read, so a caller gets the whole list or none.
 * connectionStringValue adds the quotes that this walk takes off again.
 */
#include "dataset/ConnectionStringSyntax.h"

#include <QSet>
#include <stdexcept>

namespace dataset {

void invalidConnectionString(const QString& why) {
    throw std::invalid_argument(QStringLiteral("Invalid connection string: %1").arg(why).toStdString());
}

std::vector<ConnectionStringPair> splitConnectionString(const QString& text) {
    std::vector<ConnectionStringPair> pairs;
    QSet<QString> keys;
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (int part = 1; i < n; ++part) {
        const qsizetype semi = text.indexOf(u';', i);
        const qsizetype eq = text.indexOf(u'=', i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // Not shown: "Password secret" is a pair that lost its "=".
            if (!QStringView(text).mid(i, (semi < 0 ? n : semi) - i).trimmed().isEmpty())
                invalidConnectionString(
                    QStringLiteral("part %1 is not a key=value pair (its text is not shown, as it may hold a "
                                   "password)")
                        .arg(part));
            // An empty part is skipped but still counted: in "a=1;;=2" the missing key is reported
            // for part 3.
            i = semi < 0 ? n : semi + 1;
            continue;
        }
        ConnectionStringPair pair{text.mid(i, eq - i).trimmed(), {}};
        if (pair.key.isEmpty())
            invalidConnectionString(QStringLiteral("part %1 has no key before \u201C=\u201D").arg(part));
        // Keys are compared without regard to case, so "Password" and "password" count as the same
        // key.
        const QString folded = pair.key.toCaseFolded();
        if (keys.contains(folded))
            invalidConnectionString(QStringLiteral("the key \u201C%1\u201D is given twice").arg(pair.key));
        keys.insert(folded);
        qsizetype j = eq + 1;
        while (j < n && text[j] == u' ')
            ++j;
        if (j < n && (text[j] == u'"' || text[j] == u'\'')) {
            // Spaces before a quoted value are dropped; the quote counts twice for one inside it.
            const QChar quote = text[j];
            // k walks the quoted text: "a""b" in double quotes yields a"b, as the pair in the
            // middle adds one quote and the last one closes.
            qsizetype k = j + 1;
            bool closed = false;
            while (k < n) {
                if (text[k] != quote) {
                    pair.value += text[k++];
                } else if (k + 1 < n && text[k + 1] == quote) {
                    pair.value += quote;
                    k += 2;
                } else {
                    closed = true;
                    ++k;
                    break;
                }
            }
            if (!closed)
                invalidConnectionString(QStringLiteral("the value of %1 has no closing quote").arg(pair.key));
            // Searched again from behind the closing quote, because semi may be a semicolon inside
            // the quoted value.
            const qsizetype next = text.indexOf(u';', k);
            if (!QStringView(text).mid(k, (next < 0 ? n : next) - k).trimmed().isEmpty())
                invalidConnectionString(QStringLiteral("text follows the quoted value of %1").arg(pair.key));
            i = next < 0 ? n : next + 1;
        } else {
            // An unquoted value keeps its spaces: file names are not trimmed.
            pair.value = text.mid(eq + 1, (semi < 0 ? n : semi) - eq - 1);
            i = semi < 0 ? n : semi + 1;
        }
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

QString connectionStringValue(const QString& value) {
    const bool plain =
        !value.contains(u';') && !value.contains(u'"') && !value.contains(u'\'') && !value.startsWith(u' ');
    if (plain)
        return value;
    // Single quotes save the doubling when only double quotes occur: a"b becomes 'a"b'. A value
    // with both kinds, a"b'c, becomes "a""b'c".
    QChar quote = u'"';
    if (value.contains(u'"') && !value.contains(u'\''))
        quote = u'\'';
    QString quoted = value;
    quoted.replace(quote, QString(2, quote));
    return quote + quoted + quote;
}

} // namespace dataset
