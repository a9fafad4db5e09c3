#pragma once
// Conversions between Qt's and UNO's UTF-16 strings.

#include <QString>
#include <rtl/ustring.hxx>

namespace calc {

inline rtl::OUString toOUString(const QString& s) {
    return rtl::OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), static_cast<sal_Int32>(s.size()));
}

inline QString toQString(const rtl::OUString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

} // namespace calc
