#include "provider/FieldNames.h"

#include <QHash>
#include <QSet>

namespace provider {
namespace {

// The first `length` units of a name, never ending between the two halves of a surrogate pair.
QString cut(const QString& name, qsizetype length) {
    if (name.size() <= length)
        return name;
    if (length > 0 && name.at(length - 1).isHighSurrogate())
        --length;
    return name.left(length);
}

} // namespace

QString positionalFieldName(int index) {
    return QStringLiteral("F%1").arg(index + 1);
}

QStringList uniqueFieldNames(const QStringList& wanted) {
    QStringList names, folded;
    names.reserve(wanted.size());
    folded.reserve(wanted.size());
    for (const QString& name : wanted) {
        names << cut(name, kMaxFieldNameLength);
        folded << names.back().toCaseFolded();
    }
    const QSet<QString> taken(folded.cbegin(), folded.cend());
    if (taken.size() == names.size())
        return names; // the common case: no two names alike
    QSet<QString> used;
    // The next suffix to try for each name: the ones below it are taken for good (both sets only grow),
    // so n equal names cost n tries, not n*n/2.
    QHash<QString, int> nextSuffix;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString chosenFolded = folded[i];
        if (used.contains(chosenFolded)) {
            int& suffix = nextSuffix[folded[i]];
            for (;;) {
                ++suffix;
                const QString tail = u'_' + QString::number(suffix);
                const QString chosen = cut(names[i], kMaxFieldNameLength - tail.size()) + tail;
                chosenFolded = chosen.toCaseFolded();
                if (!taken.contains(chosenFolded) && !used.contains(chosenFolded)) {
                    names[i] = chosen;
                    break;
                }
            }
        }
        used.insert(chosenFolded);
    }
    return names;
}

} // namespace provider
