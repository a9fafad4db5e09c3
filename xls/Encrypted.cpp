/*
 * Gives each encryption scheme its display name and builds the error that carries the scheme and
 * whether a password was given, so that a catcher can tell a missing password from a wrong one.
 */
#include "xls/Encrypted.h"

namespace xls {

QString encryptionSchemeName(EncryptionScheme scheme) {
    switch (scheme) {
    case EncryptionScheme::XorObfuscation:
        return QStringLiteral("XOR obfuscation");
    case EncryptionScheme::Rc4:
        return QStringLiteral("RC4");
    case EncryptionScheme::Rc4CryptoApi:
        return QStringLiteral("RC4 CryptoAPI");
    case EncryptionScheme::OpenXmlAgile:
        return QStringLiteral("Agile encryption, AES");
    case EncryptionScheme::OpenXmlStandard:
        return QStringLiteral("Standard encryption, AES");
    // Leaves the switch for the shared fallback; without a default label, compilers can warn about
    // an unnamed scheme.
    case EncryptionScheme::Unknown:
        break;
    }
    return QStringLiteral("an unknown scheme");
}

Encrypted::Encrypted(const QString& path, const QString& message, EncryptionScheme scheme,
                     bool passwordWasGiven)
    : book::Error(path, message)
    , scheme_(scheme)
    , passwordWasGiven_(passwordWasGiven) {}

} // namespace xls
