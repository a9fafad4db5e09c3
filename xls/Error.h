#pragma once
// Exceptions thrown by the .xls reader. Messages are complete sentences in UTF-8 that name the file and,
// where there is one, the sheet, record and stream offset, so that they can be shown to a user as they are.

#include <QString>
#include <stdexcept>

namespace xls {

class Error : public std::runtime_error {
public:
    Error(const QString& path, const QString& message);
    // The file the error is about, as the caller named it.
    const QString& path() const { return path_; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString path_;
};

// The file is not an Excel 97-2003 (or 5.0/95) workbook at all: another format, or a format too old.
class NotAWorkbook : public Error {
public:
    using Error::Error;
};

// The file is a workbook but its container or its records are damaged.
class Corrupt : public Error {
public:
    using Error::Error;
};

enum class EncryptionScheme { XorObfuscation, Rc4, Rc4CryptoApi, Unknown };

// Display name of a scheme, e.g. "RC4 CryptoAPI".
QString encryptionSchemeName(EncryptionScheme scheme);

// The workbook is encrypted and could not be decrypted (no password, a wrong one, or an unsupported scheme).
class Encrypted : public Error {
public:
    Encrypted(const QString& path, const QString& message, EncryptionScheme scheme, bool passwordWasGiven);
    EncryptionScheme scheme() const { return scheme_; }
    bool passwordWasGiven() const { return passwordWasGiven_; }

private:
    EncryptionScheme scheme_;
    bool passwordWasGiven_;
};

} // namespace xls
