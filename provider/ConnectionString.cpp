#include "provider/ConnectionString.h"

#include <QStringList>
#include <stdexcept>

namespace provider {
namespace {

struct Pair {
    QString key;
    QString value;
};

[[noreturn]] void fail(const QString& why) {
    throw std::invalid_argument(QStringLiteral("Invalid connection string: %1").arg(why).toStdString());
}

// Splits at ";" outside double quotes; a quoted value loses its quotes.
std::vector<Pair> splitPairs(const QString& text) {
    std::vector<Pair> pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype eq = text.indexOf(u'=', i);
        const qsizetype semi = text.indexOf(u';', i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            const QString rest = text.mid(i, semi < 0 ? -1 : semi - i).trimmed();
            if (!rest.isEmpty())
                fail(QStringLiteral("\"%1\" has no value").arg(rest));
            i = semi < 0 ? n : semi + 1;
            continue;
        }
        Pair pair{text.mid(i, eq - i).trimmed(), {}};
        // Spaces before a quoted value are dropped; an unquoted value keeps them (file names are not
        // trimmed).
        qsizetype j = eq + 1;
        while (j < n && text[j] == u' ')
            ++j;
        if (j >= n || text[j] != u'"')
            j = eq + 1;
        if (j < n && text[j] == u'"') {
            const qsizetype close = text.indexOf(u'"', j + 1);
            if (close < 0)
                fail(QStringLiteral("the value of %1 has no closing quote").arg(pair.key));
            pair.value = text.mid(j + 1, close - j - 1);
            j = close + 1;
            const qsizetype next = text.indexOf(u';', j);
            if (!text.mid(j, next < 0 ? -1 : next - j).trimmed().isEmpty())
                fail(QStringLiteral("text follows the quoted value of %1").arg(pair.key));
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype next = text.indexOf(u';', j);
            pair.value = text.mid(j, next < 0 ? -1 : next - j);
            i = next < 0 ? n : next + 1;
        }
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

// Extended Properties: "Excel 8.0" then options such as HDR=Yes, separated by ";".
void readExtendedProperties(ConnectionString& cs) {
    const QStringList parts = cs.extendedProperties.split(u';', Qt::SkipEmptyParts);
    bool sawFormat = false;
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.compare(u"Excel 8.0", Qt::CaseInsensitive) == 0 ||
            part.compare(u"Excel 5.0", Qt::CaseInsensitive) == 0 ||
            part.compare(u"Excel 97", Qt::CaseInsensitive) == 0) {
            sawFormat = true;
            continue;
        }
        const qsizetype eq = part.indexOf(u'=');
        const QString key = part.left(eq).trimmed();
        const QString value = eq < 0 ? QString() : part.mid(eq + 1).trimmed();
        if (key.compare(u"HDR", Qt::CaseInsensitive) == 0) {
            if (value.compare(u"Yes", Qt::CaseInsensitive) == 0)
                cs.headerRow = true;
            else if (value.compare(u"No", Qt::CaseInsensitive) == 0)
                cs.headerRow = false;
            else
                fail(QStringLiteral("HDR must be Yes or No, not \"%1\"").arg(value));
        } else if (key.compare(u"IMEX", Qt::CaseInsensitive) == 0 ||
                   key.compare(u"MaxScanRows", Qt::CaseInsensitive) == 0) {
            // Type-guessing options of other providers; types here always come from every row.
        } else {
            fail(QStringLiteral("unknown extended property \"%1\"").arg(part));
        }
    }
    if (!sawFormat)
        fail(QStringLiteral("Extended Properties must name the format \"Excel 8.0\""));
}

} // namespace

ConnectionString ConnectionString::parse(const QString& text) {
    ConnectionString cs;
    bool haveSource = false;
    for (const Pair& pair : splitPairs(text)) {
        if (pair.key.compare(u"Provider", Qt::CaseInsensitive) == 0)
            cs.provider = pair.value.trimmed();
        else if (pair.key.compare(u"Data Source", Qt::CaseInsensitive) == 0) {
            cs.dataSource = pair.value;
            haveSource = true;
        } else if (pair.key.compare(u"Extended Properties", Qt::CaseInsensitive) == 0)
            cs.extendedProperties = pair.value;
        else if (pair.key.compare(u"User ID", Qt::CaseInsensitive) == 0 ||
                 pair.key.compare(u"Password", Qt::CaseInsensitive) == 0 ||
                 pair.key.compare(u"Mode", Qt::CaseInsensitive) == 0 ||
                 pair.key.compare(u"Persist Security Info", Qt::CaseInsensitive) == 0)
            continue; // accepted and not needed by this provider
        else
            fail(QStringLiteral("unknown key \"%1\"").arg(pair.key));
    }
    if (cs.provider.compare(QStringView(kProviderName), Qt::CaseInsensitive) != 0)
        fail(cs.provider.isEmpty() ? QStringLiteral("no Provider given")
                                   : QStringLiteral("provider \"%1\" is not supported").arg(cs.provider));
    if (!haveSource || cs.dataSource.isEmpty())
        fail(QStringLiteral("no Data Source given"));
    readExtendedProperties(cs);
    return cs;
}

QString dataSourceValue(const QString& file) {
    const bool plain = !file.contains(u';') && !file.startsWith(u'"') && !file.startsWith(u' ');
    return plain ? file : u'"' + file + u'"';
}

} // namespace provider
