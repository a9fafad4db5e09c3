#pragma once
// Open XML workbooks saved with a password to open: the zip package is encrypted whole and kept, with how it
// was encrypted, in a compound file (xls::EncryptedPackageStreams). Both kinds of ECMA-376 password
// encryption are read: Agile (an XML description; AES-CBC in segments of 4096 bytes, keys from a hash of the
// password repeated as often as the file says, SHA-512 100,000 times as current applications write it, and
// an HMAC of the whole encrypted stream) and Standard (AES-ECB, keys from SHA-1 repeated 50,000 times).
// The package is decrypted in memory; nothing decrypted is ever written to disk.

#include <QByteArray>
#include <QString>

namespace xls {
struct EncryptedPackageStreams;
}

namespace xlsx {

// The zip package, decrypted with `password` (empty: the default password of a workbook that is only
// protected from changes). Throws xls::Encrypted naming `path` when the password does not open it, none was
// given, or the file uses an encryption not read here; book::Corrupt when the streams are damaged or the
// package fails its integrity check.
QByteArray decryptPackage(const xls::EncryptedPackageStreams& streams, const QString& path,
                          const QString& password);

} // namespace xlsx
