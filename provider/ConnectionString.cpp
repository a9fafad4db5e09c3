/*
 * Reads a workbook connection string into its fields and refuses what it does not know. parse
 * sorts the key=value pairs first, then checks the provider and the data source, and last hands
 * the collected Extended Properties to readExtendedProperties, which splits them again and sets
 * headerRow. Errors are raised through invalidConnectionString, so a ConnectionString is returned
 * only when all checks have passed.
 */
#include "provider/ConnectionString.h"

#include "dataset/ConnectionStringSyntax.h"

#include <QSet>
#include <QStringList>
#include <stdexcept>

namespace provider {

using dataset::invalidConnectionString;

namespace {

// Extended Properties: "Excel 8.0" then options such as HDR=Yes, separated by ";".
void readExtendedProperties(ConnectionString& cs) {
    // Empty parts are skipped, so the closing ";" in "Excel 8.0;HDR=Yes;" does no harm.
    const QStringList parts = cs.extendedProperties.split(u';', Qt::SkipEmptyParts);
    bool sawFormat = false;
    QSet<QString> keys;
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.compare(u"Excel 8.0", Qt::CaseInsensitive) == 0 ||
            part.compare(u"Excel 5.0", Qt::CaseInsensitive) == 0 ||
            part.compare(u"Excel 97", Qt::CaseInsensitive) == 0) {
            sawFormat = true;
            continue;
        }
        const qsizetype eq = part.indexOf(u'=');
        // Without a "=" eq is -1 and left returns the whole part, so a bare "HDR" becomes a key
        // with an empty value and is refused below.
        const QString key = part.left(eq).trimmed();
        const QString value = eq < 0 ? QString() : part.mid(eq + 1).trimmed();
        // Keys are compared case-folded, so "HDR=Yes;hdr=No" is refused instead of letting the
        // last one win. The format names never get here and may be repeated.
        if (keys.contains(key.toCaseFolded()))
            invalidConnectionString(QStringLiteral("the extended property %1 is given twice").arg(key));
        keys.insert(key.toCaseFolded());
        if (key.compare(u"HDR", Qt::CaseInsensitive) == 0) {
            if (value.compare(u"Yes", Qt::CaseInsensitive) == 0)
                cs.headerRow = true;
            else if (value.compare(u"No", Qt::CaseInsensitive) == 0)
                cs.headerRow = false;
            else
                invalidConnectionString(QStringLiteral("HDR must be Yes or No, not \u201C%1\u201D").arg(value));
        } else if (key.compare(u"IMEX", Qt::CaseInsensitive) == 0 ||
                   key.compare(u"MaxScanRows", Qt::CaseInsensitive) == 0) {
            // Type-guessing options of other providers; types here always come from every row.
        } else {
            // Only the key: the value of an unknown property may be a password.
            invalidConnectionString(QStringLiteral("unknown extended property \u201C%1\u201D").arg(key));
        }
    }
    // This also makes Extended Properties mandatory: when the key is absent or empty, there are no
    // parts and no format was seen.
    if (!sawFormat)
        invalidConnectionString(QStringLiteral("Extended Properties must name the format \u201CExcel 8.0\u201D"));
}

} // namespace

ConnectionString ConnectionString::parse(const QString& text) {
    ConnectionString cs;
    bool haveSource = false;
    for (const dataset::ConnectionStringPair& pair : dataset::splitConnectionString(text)) {
        if (pair.key.compare(u"Provider", Qt::CaseInsensitive) == 0)
            cs.provider = pair.value.trimmed();
        else if (pair.key.compare(u"Data Source", Qt::CaseInsensitive) == 0) {
            // Not trimmed, unlike the provider, because a quoted file name may begin with a space
            // that belongs to it.
            cs.dataSource = pair.value;
            haveSource = true;
        } else if (pair.key.compare(u"Extended Properties", Qt::CaseInsensitive) == 0)
            cs.extendedProperties = pair.value;
        else if (pair.key.compare(u"Password", Qt::CaseInsensitive) == 0)
            cs.password = pair.value;
        else if (pair.key.compare(u"User ID", Qt::CaseInsensitive) == 0 ||
                 pair.key.compare(u"Mode", Qt::CaseInsensitive) == 0 ||
                 pair.key.compare(u"Persist Security Info", Qt::CaseInsensitive) == 0)
            continue; // accepted and not needed by this provider
        else
            invalidConnectionString(QStringLiteral("unknown key \u201C%1\u201D").arg(pair.key));
    }
    // A missing Provider leaves the field empty and fails the same comparison; only the message
    // tells the two cases apart.
    if (cs.provider.compare(QStringView(kProviderName), Qt::CaseInsensitive) != 0)
        invalidConnectionString(cs.provider.isEmpty()
                                    ? QStringLiteral("no Provider given")
                                    : QStringLiteral("provider \u201C%1\u201D is not supported").arg(cs.provider));
    if (!haveSource || cs.dataSource.isEmpty())
        invalidConnectionString(QStringLiteral("no Data Source given"));
    // Runs after the loop, so the order of the keys in the string does not matter, and a bad
    // provider or data source is reported before a bad option.
    readExtendedProperties(cs);
    return cs;
}

// Quoting is left to the dataset syntax code, the same module whose splitConnectionString parse
// uses.
QString dataSourceValue(const QString& file) {
    return dataset::connectionStringValue(file);
}

} // namespace provider
