/*
 * Maps number formats to a style, either by built-in number or by reading the format text. Numbers
 * are looked up in fixed tables and ranges. Text goes through a process-wide cache guarded by a
 * mutex, and on a miss through a scanner that first collects date letters and flags, then settles
 * whether each run of m's means months or minutes. When a text shows several traits, date and time
 * win over currency, and currency over percent.
 */
#include "book/NumberFormat.h"

#include <QHash>
#include <array>
#include <mutex>

namespace book {
namespace {

// Tests one UTF-16 unit, so currencies written in letters, such as "CHF", are not found here; they
// count as money only inside a [$...] block.
bool isCurrencySymbol(QChar c) {
    switch (c.unicode()) {
    case u'$':
    case u'\u00A2':
    case u'\u00A3':
    case u'\u00A4':
    case u'\u00A5':
    case u'\u058F':
    case u'\u060B':
    case u'\u09F3':
    case u'\u0E3F':
    case u'\u17DB':
    case u'\u20A1':
    case u'\u20A3':
    case u'\u20A4':
    case u'\u20A6':
    case u'\u20A8':
    case u'\u20A9':
    case u'\u20AA':
    case u'\u20AB':
    case u'\u20AC':
    case u'\u20AD':
    case u'\u20AE':
    case u'\u20B1':
    case u'\u20B2':
    case u'\u20B4':
    case u'\u20B5':
    case u'\u20B8':
    case u'\u20B9':
    case u'\u20BA':
    case u'\u20BC':
    case u'\u20BD':
    case u'\u20BE':
    case u'\uFFE5':
    case u'\uFFE1':
    case u'\uFFE0':
        return true;
    default:
        return false;
    }
}

bool startsWithIgnoringCase(const QString& s, qsizetype at, QStringView word) {
    return QStringView(s).mid(at).startsWith(word,
                                             Qt::CaseInsensitive); // no copy: called for every character
}

} // namespace

// The array index is the format number, so entries must keep their places. Numbers 23 to 36 hold
// nullptr and give an empty string, as do numbers from 50 up.
QString builtInFormatString(uint16_t formatId) {
    static const std::array<const char16_t*, 50> formats = {
        u"General",
        u"0",
        u"0.00",
        u"#,##0",
        u"#,##0.00",
        u"\"$\"#,##0_);(\"$\"#,##0)",
        u"\"$\"#,##0_);[Red](\"$\"#,##0)",
        u"\"$\"#,##0.00_);(\"$\"#,##0.00)",
        u"\"$\"#,##0.00_);[Red](\"$\"#,##0.00)",
        u"0%",
        u"0.00%",
        u"0.00E+00",
        u"# ?/?",
        u"# ?\?/??",
        u"m/d/yyyy",
        u"d-mmm-yy",
        u"d-mmm",
        u"mmm-yy",
        u"h:mm AM/PM",
        u"h:mm:ss AM/PM",
        u"h:mm",
        u"h:mm:ss",
        u"m/d/yyyy h:mm",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        u"#,##0_);(#,##0)",
        u"#,##0_);[Red](#,##0)",
        u"#,##0.00_);(#,##0.00)",
        u"#,##0.00_);[Red](#,##0.00)",
        u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
        u"_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)",
        u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",
        u"_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)",
        u"mm:ss",
        u"[h]:mm:ss",
        u"mm:ss.0",
        u"##0.0E+0",
        u"@"};
    if (formatId < formats.size() && formats[formatId])
        return QString::fromUtf16(formats[formatId]);
    return {};
}

// Ask by number where there is one: 27 to 36 and 50 to 58 are dates here but have no text in
// builtInFormatString(), and classifying that empty text would give General. Numbers 41 and 43 are
// laid out like 42 and 44 but carry no currency symbol, so they fall to Other.
NumberStyle builtInNumberStyle(uint16_t formatId) {
    if (formatId == 0)
        return NumberStyle::General;
    if ((formatId >= 14 && formatId <= 17) || (formatId >= 27 && formatId <= 36) ||
        (formatId >= 50 && formatId <= 58))
        return NumberStyle::Date;
    if ((formatId >= 18 && formatId <= 21) || (formatId >= 45 && formatId <= 47))
        return NumberStyle::Time;
    if (formatId == 22)
        return NumberStyle::DateTime;
    if ((formatId >= 5 && formatId <= 8) || formatId == 42 || formatId == 44)
        return NumberStyle::Currency;
    if (formatId == 9 || formatId == 10)
        return NumberStyle::Percent;
    return NumberStyle::Other;
}

namespace {

NumberStyle classifyFormatText(const QString& format);

} // namespace

// Callable from several threads. The lock is not held while a text is classified, so two threads
// may work out the same format at once; both get the same result, and the second insert changes
// nothing.
NumberStyle classifyFormatString(const QString& format) {
    // Every workbook of a folder tends to carry the same few formats: each is worked out once a process.
    static std::mutex mutex;
    static QHash<QString, NumberStyle> known;
    {
        const std::lock_guard lock(mutex);
        if (const auto it = known.constFind(format); it != known.constEnd())
            return *it;
    }
    const NumberStyle style = classifyFormatText(format);
    const std::lock_guard lock(mutex);
    // Dropping the whole cache costs only repeated work, since a style depends on nothing but its
    // text.
    if (known.size() >= 4096) // a bound for workbooks that make up formats by the thousand
        known.clear();
    known.insert(format, style);
    return style;
}

namespace {

// For example, "m/d/yyyy h:mm" collects the letters "mdyyyyhmm". The first m is followed by d and
// means months, the last two follow h and mean minutes, so the result is DateTime.
NumberStyle classifyFormatText(const QString& format) {
    if (format.compare(QStringLiteral("General"), Qt::CaseInsensitive) == 0 || format.isEmpty())
        return NumberStyle::General;
    bool date = false;
    bool time = false;
    bool currency = false;
    bool percent = false;
    // Date letters in reading order; an 'm' next to an hour or a second is minutes, else months.
    QString letters;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c == u'"') {
            // Quoted text is skipped so that its letters are not taken for date codes, but a
            // symbol in it still counts: "$" in quotes before #,##0 is money. Without a closing
            // quote the rest of the format is treated as quoted.
            const qsizetype close = format.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? n : close;
            for (qsizetype k = i + 1; k < end; ++k)
                currency = currency || isCurrencySymbol(format[k]);
            i = end;
            continue;
        }
        // Each of these takes the next character as its argument, so that character must not be
        // read as a code. Only a backslash shows it as it stands, hence only there can it be a
        // currency symbol.
        if (c == u'\\' || c == u'_' || c == u'*') {
            if (i + 1 < n && c == u'\\')
                currency = currency || isCurrencySymbol(format[i + 1]);
            ++i;
            continue;
        }
        if (c == u'[') {
            const qsizetype close = format.indexOf(u']', i + 1);
            const qsizetype end = close < 0 ? n : close;
            const QString inside = format.mid(i + 1, end - i - 1).toLower();
            // True when the block is one letter repeated, as in [h] or [mm]. Colours and
            // conditions such as [Red] fail this test and are skipped without effect.
            if (!inside.isEmpty() && (inside.count(inside[0]) == inside.size()) &&
                (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's')) {
                time = true; // elapsed time: [h], [mm], [ss]
                // The capital M marks minutes already settled, so the second pass neither takes
                // them for months nor joins them to a following run of m's.
                letters.append(inside[0] == u'm' ? u'M' : inside[0]);
            } else if (inside.startsWith(u'$')) {
                const qsizetype dash = inside.indexOf(u'-');
                // The symbol lies between the dollar sign and the dash: [$€-407] yields "€", while
                // [$-409] names only a locale, yields nothing and is not money.
                const QString symbol = inside.mid(1, (dash < 0 ? inside.size() : dash) - 1);
                currency = currency || !symbol.isEmpty();
            }
            i = end;
            continue;
        }
        if (startsWithIgnoringCase(format, i, u"am/pm")) {
            time = true;
            // Together with the loop's own step this passes all five characters, so the m's of
            // AM/PM never reach the date letters.
            i += 4;
            continue;
        }
        if (startsWithIgnoringCase(format, i, u"a/p")) {
            time = true;
            i += 2;
            continue;
        }
        if (startsWithIgnoringCase(format, i, u"general")) {
            i += 6;
            continue;
        }
        const QChar lower = c.toLower();
        if (lower == u'y' || lower == u'd' || lower == u'h' || lower == u's' || lower == u'm')
            letters.append(lower);
        else if (c == u'%')
            percent = true;
        else if (isCurrencySymbol(c))
            currency = true;
    }
    // Second pass, needed because an m can depend on a letter that comes after it.
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const QChar c = letters[i];
        if (c == u'y' || c == u'd') {
            date = true;
        } else if (c == u'h' || c == u's' || c == u'M') {
            time = true;
        } else if (c == u'm') {
            // A run of m's is one code, decided once (a format of 65,000 m's is one run, not 65,000 scans).
            qsizetype after = i + 1;
            while (after < letters.size() && letters[after] == u'm')
                ++after;
            // Separators were never collected, so neighbours here are neighbouring codes: in
            // "mm:ss" the run is followed by s and means minutes, in "d-mmm" it has no hour or
            // second beside it and means months.
            const bool minutes = (i > 0 && (letters[i - 1] == u'h' || letters[i - 1] == u'M')) ||
                                 (after < letters.size() && letters[after] == u's');
            (minutes ? time : date) = true;
            i = after - 1;
        }
    }
    // Tested first, so a format with date or time codes stays a date or time even if it also holds
    // a currency symbol or a percent sign.
    if (date && time)
        return NumberStyle::DateTime;
    if (date)
        return NumberStyle::Date;
    if (time)
        return NumberStyle::Time;
    if (currency)
        return NumberStyle::Currency;
    if (percent)
        return NumberStyle::Percent;
    return NumberStyle::Other;
}

} // namespace
} // namespace book
