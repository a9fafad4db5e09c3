#pragma once
// What kind of container a workbook file is, from its first bytes: both workbook formats are told apart by
// their container alone, never by the file's name.

#include <QByteArrayView>

namespace book {

enum class Container {
    CompoundFile, // OLE2 compound file: an Excel 97-2003 or 5.0/95 workbook, or an encrypted Open XML package
    ZipPackage,   // an Open XML package (or another zip archive)
    Other,
};

// How many first bytes detectContainer() looks at.
inline constexpr qsizetype kSignatureLength = 8;

inline Container detectContainer(QByteArrayView head) {
    if (head.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return Container::CompoundFile;
    if (head.startsWith(QByteArrayView("PK\x03\x04", 4)))
        return Container::ZipPackage;
    return Container::Other;
}

} // namespace book
