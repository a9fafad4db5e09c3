#pragma once
// The error of an encrypted workbook that could not be decrypted, with the scheme it uses.

#include "book/Error.h"

#include <QString>

namespace xls {

// The last two are those of Open XML workbooks saved with a password (the package encrypted whole).
enum class EncryptionScheme { XorObfuscation, Rc4, Rc4CryptoApi, Unknown, OpenXmlAgile, OpenXmlStandard };

// Display name of a scheme, e.g. "RC4 CryptoAPI".
QString encryptionSchemeName(EncryptionScheme scheme);

// The workbook is encrypted and could not be decrypted (no password, a wrong one, or an unsupported scheme).
class Encrypted : public book::Error {
public:
    Encrypted(const QString& path, const QString& message, EncryptionScheme scheme, bool passwordWasGiven);
    EncryptionScheme scheme() const { return scheme_; }
    bool passwordWasGiven() const { return passwordWasGiven_; }

private:
    EncryptionScheme scheme_;
    bool passwordWasGiven_;
};

} // namespace xls
