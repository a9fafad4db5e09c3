/*
 * Decrypts an encrypted Open XML workbook in memory and returns the plain package bytes. The
 * version at the front of the EncryptionInfo stream selects the Standard or the Agile scheme. Both
 * hash the password many times over, test the result against a stored verifier, and only then
 * decrypt the package and cut it to its declared size. One object holds the streams, path and
 * password by reference for a single call, and its failure helpers throw, so code after a check
 * can rely on it. Nettle's descriptor structs let one hash wrapper and one AES wrapper serve all
 * the variants.
 */
#include "xlsx/Decryption.h"

#include "book/Error.h"
#include "xls/Container.h"
#include "xls/Encrypted.h"
#include "xlsx/XmlParser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <nettle/cbc.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/nettle-meta.h>
#include <optional>
#include <string>
#include <vector>

namespace xlsx {
namespace {

using Bytes = std::vector<uint8_t>;

// Excel encrypts workbooks that are only protected from changes with this password; they open without asking.
const QString kDefaultPassword = QStringLiteral("VelvetSweatshop");
// A multiple of the 16-byte AES block, so segments never split a block; only the last may be
// shorter.
constexpr size_t kAgileSegment = 4096;
// Fixed for Standard encryption; Agile encryption states its own count in the XML.
constexpr uint32_t kStandardSpinCount = 50000;
// The format bounds the spin count at ten million; a larger one only serves to stall whoever opens the file.
constexpr uint64_t kMaxSpinCount = 10'000'000;
// Compared as plain text to pick out the password's entry among the key encryptors.
const char* const kPasswordKeyEncryptor = "http://schemas.microsoft.com/office/2006/keyEncryptor/password";

// Block keys of the Agile key derivation: verifier input, verifier hash, secret key, HMAC key, HMAC value.
constexpr std::array<uint8_t, 8> kVerifierInputBlock = {0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79};
constexpr std::array<uint8_t, 8> kVerifierHashBlock = {0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E};
constexpr std::array<uint8_t, 8> kSecretKeyBlock = {0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6};
constexpr std::array<uint8_t, 8> kHmacKeyBlock = {0x5F, 0xB2, 0xAD, 0x01, 0x0C, 0xB9, 0xE1, 0xF6};
constexpr std::array<uint8_t, 8> kHmacValueBlock = {0xA0, 0x67, 0x7F, 0x02, 0xB2, 0x2C, 0x84, 0x33};

// Assembled byte by byte, so neither the host's byte order nor the alignment of `p` matters.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::array<uint8_t, 4> le32Bytes(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Low byte first, without a byte order mark or terminator, as the password is hashed: "A" becomes
// 41 00. Surrogate pairs stay two units.
Bytes utf16le(const QString& s) {
    Bytes b;
    b.reserve(size_t(s.size()) * 2);
    for (QChar c : s) {
        b.push_back(uint8_t(c.unicode() & 0xFF));
        b.push_back(uint8_t(c.unicode() >> 8));
    }
    return b;
}

// `bytes` cut or padded with 0x36 to `size`, as the format fits hashes to keys and salts to IVs.
Bytes fitted(Bytes bytes, size_t size) {
    bytes.resize(size, 0x36);
    return bytes;
}

// Runs whichever nettle hash it is given. The context is opaque memory whose size is known only at
// run time, hence a vector, with elements of the strictest alignment.
class Hash {
public:
    // Rounds the context size up to whole elements: 104 bytes in 16-byte elements take (104 + 15)
    // / 16 = 7.
    explicit Hash(const nettle_hash* hash)
        : hash_(hash)
        , context_((hash->context_size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)) {
        hash_->init(context_.data());
    }
    template <class Container>
    Hash& add(const Container& bytes) {
        hash_->update(context_.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
        return *this;
    }
    // The digest; the hash starts afresh.
    Bytes digest() {
        Bytes out(hash_->digest_size);
        hash_->digest(context_.data(), out.size(), out.data());
        return out;
    }

private:
    const nettle_hash* hash_;
    std::vector<std::max_align_t> context_;
};

// H(salt + password), then H(iterator + previous) `spinCount` times.
Bytes iteratedPasswordHash(const nettle_hash* hash, const Bytes& salt, const QString& password,
                           uint32_t spinCount) {
    // One object serves every round because digest() resets it; no context is allocated inside the
    // loop.
    Hash h(hash);
    Bytes current = h.add(salt).add(utf16le(password)).digest();
    // The counter goes in front of the previous digest, as four little-endian bytes; another order
    // would give another key. A count of 0 leaves the salted password hash as it is.
    for (uint32_t i = 0; i < spinCount; ++i)
        current = h.add(le32Bytes(i)).add(current).digest();
    return current;
}

// Holds a key schedule for decryption only. The key's length selects the cipher, and anything
// other than 16 or 24 bytes is taken as AES-256, so callers test the length with fits() first.
class Aes {
public:
    // `key` is 16, 24 or 32 bytes long.
    explicit Aes(const Bytes& key)
        : cipher_(key.size() == 16   ? &nettle_aes128
                  : key.size() == 24 ? &nettle_aes192
                                     : &nettle_aes256)
        , context_((cipher_->context_size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)) {
        // Gets no length: nettle reads as many bytes as the chosen cipher's key has, and would run
        // past the end of a shorter vector.
        cipher_->set_decrypt_key(context_.data(), key.data());
    }
    static bool fits(size_t keyBytes) { return keyBytes == 16 || keyBytes == 24 || keyBytes == 32; }

    // In place; `n` is a multiple of 16.
    void decryptEcb(uint8_t* data, size_t n) const { cipher_->decrypt(context_.data(), n, data, data); }
    // cbc_decrypt overwrites the IV it is given with the last encrypted block, so it works on a
    // copy. decryptAgile depends on that, using the same salt as IV for three values.
    void decryptCbc(const Bytes& iv, uint8_t* data, size_t n) const {
        Bytes chain = fitted(iv, 16);
        cbc_decrypt(context_.data(), cipher_->decrypt, 16, chain.data(), n, data, data);
    }
    // Works on its own copy and returns whole blocks, padding included; callers cut the result to
    // the length they need.
    Bytes decryptCbc(const Bytes& iv, Bytes data) const {
        decryptCbc(iv, data.data(), data.size());
        return data;
    }

private:
    const nettle_cipher* cipher_;
    mutable std::vector<std::max_align_t> context_;
};

// Holds references to the caller's streams, path and password, so it must not outlive them.
class Decryptor {
public:
    Decryptor(const xls::EncryptedPackageStreams& streams, const QString& path, const QString& password)
        : info_(streams.encryptionInfo)
        , package_(streams.encryptedPackage)
        , path_(path)
        , password_(password) {}

    QByteArray decrypt() {
        // Both schemes have 8 bytes ahead of their own data, and the version below is read without
        // further checks.
        if (info_.size() < 8)
            corrupt(QStringLiteral("its EncryptionInfo stream is cut short."));
        const auto* p = reinterpret_cast<const uint8_t*>(info_.constData());
        // Two little-endian words: the bytes 03 00 02 00 give version 3.2, Standard; 04 00 04 00
        // give 4.4, Agile.
        const uint16_t major = uint16_t(p[0] | p[1] << 8);
        const uint16_t minor = uint16_t(p[2] | p[3] << 8);
        if (major == 4 && minor == 4) {
            // Set before decrypting because wrongPassword names the scheme.
            scheme_ = xls::EncryptionScheme::OpenXmlAgile;
            return decryptAgile();
        }
        if (minor == 2 && major >= 2 && major <= 4) {
            scheme_ = xls::EncryptionScheme::OpenXmlStandard;
            return decryptStandard();
        }
        unsupported(minor == 3 ? QStringLiteral("extensible encryption")
                               : QStringLiteral("encryption version %1.%2")
                                     .arg(QString::number(major), QString::number(minor)));
    }

private:
    // --- Standard encryption: a binary header, AES-ECB, SHA-1.
    QByteArray decryptStandard() {
        const uint32_t flags = u32(4);
        const uint32_t headerSize = u32(8);
        // The header starts at offset 12 and the fields read below end 20 bytes into it, within
        // the minimum of 32. The sum is made in 64 bits, so a huge size cannot wrap and pass.
        if (headerSize < 32 || uint64_t(headerSize) + 12 > uint64_t(info_.size()))
            corrupt(QStringLiteral("its EncryptionInfo stream declares a header of %1 bytes.")
                        .arg(QString::number(headerSize)));
        const uint32_t algorithm = u32(12 + 8);
        const uint32_t hashAlgorithm = u32(12 + 12);
        uint32_t keyBits = u32(12 + 16);
        constexpr uint32_t kAesFlag = 0x20, kAes128 = 0x660E, kAes192 = 0x660F, kAes256 = 0x6610,
                           kSha1 = 0x8004;
        // An algorithm of 0 leaves the choice to the flags. The id is not matched against the key
        // size; keyBits alone selects the AES variant.
        if (!(flags & kAesFlag) ||
            (algorithm != 0 && algorithm != kAes128 && algorithm != kAes192 && algorithm != kAes256))
            unsupported(QStringLiteral("a cipher other than AES"));
        if (hashAlgorithm != 0 && hashAlgorithm != kSha1)
            unsupported(QStringLiteral("a hash other than SHA-1"));
        if (keyBits == 0)
            keyBits = 128;
        // Both tests are needed: 130 / 8 rounds down to 16, which fits, and only the remainder
        // shows that 130 bits is no valid key size.
        if (!Aes::fits(keyBits / 8) || keyBits % 8)
            corrupt(QStringLiteral("its EncryptionInfo stream declares a key of %1 bits.").arg(keyBits));

        // The verifier: salt, a random block encrypted, and its SHA-1 encrypted.
        const uint32_t v = 12 + headerSize;
        const uint32_t saltSize = u32(v);
        // The offsets that follow are fixed and hold only for a 16-byte salt.
        if (saltSize != 16)
            corrupt(QStringLiteral("its EncryptionInfo stream declares a salt of %1 bytes.").arg(saltSize));
        const Bytes salt = bytes(v + 4, 16);
        const Bytes verifier = bytes(v + 20, 16);
        // 32 bytes for a 20-byte SHA-1, because it is encrypted in whole AES blocks.
        const Bytes verifierHash = bytes(v + 40, 32);

        // An empty password tries the default one.
        const QString password = password_.isEmpty() ? kDefaultPassword : password_;
        const Bytes key = standardKey(salt, password, keyBits / 8);
        const Aes aes(key);
        Bytes clearVerifier = verifier;
        Bytes clearHash = verifierHash;
        aes.decryptEcb(clearVerifier.data(), clearVerifier.size());
        aes.decryptEcb(clearHash.data(), clearHash.size());
        // The key is right if hashing the decrypted verifier gives the decrypted hash. Only the 20
        // digest bytes are compared; the 12 after them are padding.
        const Bytes expected = Hash(&nettle_sha1).add(clearVerifier).digest();
        if (!memeql_sec(expected.data(), clearHash.data(), expected.size()))
            wrongPassword();
        // Reached only with a proven key, so a wrong password is reported as such and does not
        // produce a garbled package.
        const uint64_t size = packageSize();
        const uint64_t encrypted = wholeBlocks(size);
        // Skips the 8-byte size field. For a declared size of 1000, 1008 bytes are taken and
        // decrypted, and the last 8 are cut off again.
        QByteArray out = package_.mid(8, qsizetype(encrypted));
        aes.decryptEcb(reinterpret_cast<uint8_t*>(out.data()), size_t(encrypted));
        out.truncate(qsizetype(size));
        return out;
    }

    // SHA-1 iterated 50,000 times, then stretched to the key's length as CryptoAPI derives keys.
    static Bytes standardKey(const Bytes& salt, const QString& password, size_t keyBytes) {
        const Bytes iterated = iteratedPasswordHash(&nettle_sha1, salt, password, kStandardSpinCount);
        // The zero is a block number; Standard encryption uses the key of block 0 for the whole
        // package.
        const Bytes last = Hash(&nettle_sha1).add(iterated).add(le32Bytes(0)).digest();
        Bytes stretched;
        for (uint8_t pad : {uint8_t(0x36), uint8_t(0x5C)}) {
            // The 20 digest bytes are XORed into the start of 64 pad bytes, and the other 44 keep
            // the pad value. Each pad yields 20 bytes, 40 in all, enough to cut a 16, 24 or
            // 32-byte key from; the first half alone would not do for the longer two.
            Bytes block(64, pad);
            for (size_t i = 0; i < last.size(); ++i)
                block[i] ^= last[i];
            const Bytes half = Hash(&nettle_sha1).add(block).digest();
            stretched.insert(stretched.end(), half.begin(), half.end());
        }
        stretched.resize(keyBytes);
        return stretched;
    }

    // --- Agile encryption: an XML description, AES-CBC, any of the SHA hashes.
    struct KeyParameters {
        // For the password's key this is the hash salt and also the IV of its encrypted values;
        // for the package it is hashed with a block key or segment number to make the IVs.
        Bytes salt;
        size_t blockSize = 0;
        size_t keyBits = 0;
        size_t hashSize = 0;
        std::string cipher, chaining, hashAlgorithm;
        uint64_t spinCount = 0;
        Bytes verifierInput, verifierValue, keyValue; // the password's key encryptor only
        Bytes hmacKey, hmacValue;                     // the data integrity, encrypted
        // Tells a missing element from one whose attributes are empty.
        bool present = false;
    };

    // Collects the two key descriptions from the XML. An encryptedKey counts only inside the
    // password's keyEncryptor, since a document may list other encryptors with elements of the
    // same name. Values are decoded through the owner, whose errors carry the workbook's path.
    class AgileInfoHandler : public XmlHandler {
    public:
        AgileInfoHandler(Decryptor& owner)
            : owner_(owner) {}
        KeyParameters keyData, passwordKey;

        void startElement(std::string_view name, const char** attributes) override {
            if (name == "keyData")
                read(keyData, attributes);
            else if (name == "dataIntegrity") {
                // Kept with the package's key, which these values are encrypted with. read()
                // leaves both fields alone, so the order of the elements does not matter.
                keyData.hmacKey = owner_.base64(attributes, "encryptedHmacKey");
                keyData.hmacValue = owner_.base64(attributes, "encryptedHmacValue");
            } else if (name == "keyEncryptor") {
                const char* uri = attribute(attributes, "uri");
                inPasswordEncryptor_ = uri && std::string_view(uri) == kPasswordKeyEncryptor;
            } else if (name == "encryptedKey" && inPasswordEncryptor_) {
                read(passwordKey, attributes);
                passwordKey.spinCount = owner_.number(attributes, "spinCount");
                passwordKey.verifierInput = owner_.base64(attributes, "encryptedVerifierHashInput");
                passwordKey.verifierValue = owner_.base64(attributes, "encryptedVerifierHashValue");
                passwordKey.keyValue = owner_.base64(attributes, "encryptedKeyValue");
            }
        }
        void endElement(std::string_view name) override {
            if (name == "keyEncryptor")
                inPasswordEncryptor_ = false;
        }

    private:
        // A missing number is reported as damage at once. Missing text or salt is stored empty and
        // left for check() to reject.
        void read(KeyParameters& into, const char** attributes) {
            into.present = true;
            into.salt = owner_.base64(attributes, "saltValue");
            into.blockSize = size_t(owner_.number(attributes, "blockSize"));
            into.keyBits = size_t(owner_.number(attributes, "keyBits"));
            into.hashSize = size_t(owner_.number(attributes, "hashSize"));
            const auto text = [&](const char* key) {
                const char* value = attribute(attributes, key);
                return std::string(value ? value : "");
            };
            into.cipher = text("cipherAlgorithm");
            into.chaining = text("cipherChaining");
            into.hashAlgorithm = text("hashAlgorithm");
        }

        Decryptor& owner_;
        bool inPasswordEncryptor_ = false;
    };

    // The password never yields the package key directly. Its iterated hash gives three keys: two
    // decrypt the verifier and its hash to test the password, and the third decrypts the random
    // key the package is encrypted with.
    QByteArray decryptAgile() {
        AgileInfoHandler handler(*this);
        // The XML starts after the version and the four bytes behind it.
        parseXml(handler, info_.mid(8), path_, "EncryptionInfo");
        if (!handler.keyData.present)
            corrupt(QStringLiteral("its EncryptionInfo stream has no key data."));
        if (!handler.passwordKey.present)
            unsupported(QStringLiteral("a certificate rather than a password"));
        const KeyParameters& data = handler.keyData;
        const KeyParameters& key = handler.passwordKey;
        // The package and the password's key each name their own hash, and the two may differ;
        // each must be used with its own values.
        const nettle_hash* dataHash = check(data);
        const nettle_hash* keyHash = check(key);
        // Must precede the narrowing to 32 bits below, which loses nothing for a count of ten
        // million or less.
        if (key.spinCount > kMaxSpinCount)
            corrupt(QStringLiteral("its key is derived %1 times, more than the %2 the format allows.")
                        .arg(QString::number(key.spinCount), QString::number(kMaxSpinCount)));

        // An empty password tries the default one.
        const QString password = password_.isEmpty() ? kDefaultPassword : password_;
        const Bytes iterated = iteratedPasswordHash(keyHash, key.salt, password, uint32_t(key.spinCount));
        // Turns the costly iterated hash into a separate key per purpose with one more hash. The
        // digest is fitted to the key: for 256 bits, the 64 bytes of SHA-512 are cut to 32, while
        // the 20 of SHA-1 are padded to 32.
        const auto keyFor = [&](const std::array<uint8_t, 8>& block) {
            return Aes(fitted(Hash(keyHash).add(iterated).add(block).digest(), key.keyBits / 8));
        };
        // The verifier input is as long as the salt; padding from the block cipher has to go
        // before hashing. A 20-byte salt means 32 decrypted bytes cut to 20.
        const Bytes input = fitted(
            keyFor(kVerifierInputBlock).decryptCbc(key.salt, blocks(key.verifierInput)), key.salt.size());
        const Bytes expected = Hash(keyHash).add(input).digest();
        const Bytes stored = keyFor(kVerifierHashBlock).decryptCbc(key.salt, blocks(key.verifierValue));
        // The stored hash may be longer than the digest because of block padding, never shorter.
        // memeql_sec takes the same time wherever the bytes differ.
        if (stored.size() < expected.size() || !memeql_sec(stored.data(), expected.data(), expected.size()))
            wrongPassword();
        Bytes secret = keyFor(kSecretKeyBlock).decryptCbc(key.salt, blocks(key.keyValue));
        // Without this test the resize below would fill a short key with zeros and go on with a
        // wrong one.
        if (secret.size() < data.keyBits / 8)
            corrupt(QStringLiteral("its encrypted key is too short."));
        secret.resize(data.keyBits / 8);
        const Aes aes(secret);
        // Entered if either value is there; a lone one then fails in blocks(), which refuses empty
        // input.
        if (!data.hmacKey.empty() || !data.hmacValue.empty())
            checkIntegrity(aes, data, dataHash);
        return decryptSegments(aes, data, dataHash);
    }

    // The hash of a key description, after checking the cipher is one read here.
    const nettle_hash* check(const KeyParameters& p) const {
        // Names of other ciphers, modes or hashes count as unsupported, whereas sizes that
        // contradict the named ones count as damage.
        if (p.cipher != "AES" || p.chaining != "ChainingModeCBC")
            unsupported(QStringLiteral("the cipher %1 (%2)")
                            .arg(QString::fromStdString(p.cipher), QString::fromStdString(p.chaining)));
        const nettle_hash* hash = p.hashAlgorithm == "SHA512"   ? &nettle_sha512
                                  : p.hashAlgorithm == "SHA384" ? &nettle_sha384
                                  : p.hashAlgorithm == "SHA256" ? &nettle_sha256
                                  : p.hashAlgorithm == "SHA1"   ? &nettle_sha1
                                                                : nullptr;
        if (!hash)
            unsupported(QStringLiteral("the hash %1").arg(QString::fromStdString(p.hashAlgorithm)));
        // Later code leans on these: hashSize is used as the length of the HMAC and its key,
        // blockSize as the IV length, and keyBits / 8 as a key size AES accepts.
        if (p.blockSize != 16 || p.keyBits % 8 || !Aes::fits(p.keyBits / 8) ||
            p.hashSize != hash->digest_size || p.salt.empty())
            corrupt(
                QStringLiteral("its EncryptionInfo stream describes a key that does not fit its cipher."));
        return hash;
    }

    // An HMAC of the whole encrypted stream, keyed by a key stored encrypted with the package's own key.
    void checkIntegrity(const Aes& aes, const KeyParameters& data, const nettle_hash* hash) const {
        // Hashing the salt with a block key gives the HMAC key and the HMAC value different IVs,
        // though both are encrypted with the same key.
        const auto ivFor = [&](const std::array<uint8_t, 8>& block) {
            return fitted(Hash(hash).add(data.salt).add(block).digest(), data.blockSize);
        };
        const Bytes hmacKey = aes.decryptCbc(ivFor(kHmacKeyBlock), blocks(data.hmacKey));
        const Bytes stored = aes.decryptCbc(ivFor(kHmacValueBlock), blocks(data.hmacValue));
        // hmac_set_key and the comparison below each read hashSize bytes from these buffers.
        if (hmacKey.size() < data.hashSize || stored.size() < data.hashSize)
            corrupt(QStringLiteral("its data integrity values are too short."));
        const size_t contextWords =
            (hash->context_size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        // nettle's HMAC keeps two keyed contexts and a running one, all of the hash's own context
        // size; the update touches only the running one.
        std::vector<std::max_align_t> outer(contextWords), inner(contextWords), state(contextWords);
        hmac_set_key(outer.data(), inner.data(), state.data(), hash, data.hashSize, hmacKey.data());
        // Covers the stream from its first byte, still encrypted, so the declared size in front is
        // included. This runs before any segment is decrypted.
        hmac_update(state.data(), hash, size_t(package_.size()),
                    reinterpret_cast<const uint8_t*>(package_.constData()));
        Bytes actual(data.hashSize);
        hmac_digest(outer.data(), inner.data(), state.data(), hash, actual.size(), actual.data());
        if (!memeql_sec(actual.data(), stored.data(), actual.size()))
            corrupt(
                QStringLiteral("its encrypted package fails its integrity check: it was changed or damaged "
                               "after it was saved."));
    }

    // Segments of 4096 bytes, each in CBC with an IV of its own: the hash of the salt and the segment's
    // number.
    QByteArray decryptSegments(const Aes& aes, const KeyParameters& data, const nettle_hash* hash) const {
        const uint64_t size = packageSize();
        const uint64_t encrypted = wholeBlocks(size);
        QByteArray out = package_.mid(8, qsizetype(encrypted));
        auto* bytes = reinterpret_cast<uint8_t*>(out.data());
        // A declared size of 10,001 takes 10,016 encrypted bytes: segments 0 and 1 of 4096 and
        // segment 2 of 1824. The chain starts anew in each, so the IV must come from the segment's
        // number, not from the block before.
        for (uint64_t at = 0, segment = 0; at < encrypted; at += kAgileSegment, ++segment) {
            const Bytes iv = Hash(hash).add(data.salt).add(le32Bytes(uint32_t(segment))).digest();
            aes.decryptCbc(fitted(iv, data.blockSize), bytes + at,
                           size_t(std::min<uint64_t>(kAgileSegment, encrypted - at)));
        }
        // Drops the padding of the last block: 10,016 bytes become 10,001 again.
        out.truncate(qsizetype(size));
        return out;
    }

    // --- What both kinds share.
    uint64_t packageSize() const {
        // wholeBlocks subtracts these 8 bytes without a check of its own, so packageSize has to be
        // called first.
        if (package_.size() < 8)
            corrupt(QStringLiteral("its EncryptedPackage stream is cut short."));
        const auto* p = reinterpret_cast<const uint8_t*>(package_.constData());
        return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
    }

    // The bytes `size` takes in whole cipher blocks, after checking the stream holds them.
    uint64_t wholeBlocks(uint64_t size) const {
        const uint64_t available = uint64_t(package_.size() - 8);
        // Rounds up to 16: 1000 becomes 1008, and 1008 stays.
        const uint64_t encrypted = size / 16 * 16 + (size % 16 ? 16 : 0);
        // Both tests count. A declared size close to 2^64 makes the rounding wrap to 0, which the
        // first test catches; a size that fits while its last block does not is caught by the
        // second.
        if (size > available || encrypted > available)
            corrupt(QStringLiteral("its encrypted package is shorter than the %1 bytes it declares.")
                        .arg(QString::number(size)));
        return encrypted;
    }

    uint32_t u32(uint32_t at) const {
        // Widened to 64 bits so that an offset near the 32-bit limit cannot wrap and pass.
        if (uint64_t(at) + 4 > uint64_t(info_.size()))
            corrupt(QStringLiteral("its EncryptionInfo stream is cut short."));
        return le32(reinterpret_cast<const uint8_t*>(info_.constData()) + at);
    }
    Bytes bytes(uint32_t at, uint32_t n) const {
        if (uint64_t(at) + n > uint64_t(info_.size()))
            corrupt(QStringLiteral("its EncryptionInfo stream is cut short."));
        const auto* p = reinterpret_cast<const uint8_t*>(info_.constData()) + at;
        return Bytes(p, p + n);
    }
    // Encrypted values are whole cipher blocks.
    Bytes blocks(const Bytes& encrypted) const {
        // Missing attributes arrive here as empty values and are refused with the partial blocks.
        if (encrypted.empty() || encrypted.size() % 16)
            corrupt(QStringLiteral("an encrypted value of its EncryptionInfo stream is not whole blocks."));
        return encrypted;
    }
    Bytes base64(const char** attributes, const char* name) const {
        const char* value = attribute(attributes, name);
        if (!value)
            return {};
        // Without this option Qt skips invalid characters, and a damaged value would decode to
        // wrong bytes unnoticed.
        const auto decoded =
            QByteArray::fromBase64Encoding(QByteArray(value), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            corrupt(
                QStringLiteral("its EncryptionInfo value %1 is not base64.").arg(QString::fromLatin1(name)));
        return Bytes(decoded.decoded.begin(), decoded.decoded.end());
    }
    uint64_t number(const char** attributes, const char* name) const {
        const char* value = attribute(attributes, name);
        bool ok = false;
        // A missing attribute leaves `ok` false and ends in the same error as text that is no
        // number.
        const qulonglong n = value ? QByteArray(value).toULongLong(&ok) : 0;
        if (!ok)
            corrupt(QStringLiteral("its EncryptionInfo value %1 is missing or not a number.")
                        .arg(QString::fromLatin1(name)));
        return n;
    }

    // Does not return, so callers need no return value or else branch after it; the same holds for
    // the two helpers below.
    [[noreturn]] void corrupt(const QString& sentence) const {
        throw book::Corrupt(
            path_,
            QStringLiteral("The encrypted workbook \u201C%1\u201D is damaged: %2").arg(path_, sentence));
    }
    // Reports the scheme as Unknown even if scheme_ is already set. The last argument tells the
    // caller whether a password had been given.
    [[noreturn]] void unsupported(const QString& what) const {
        throw xls::Encrypted(
            path_,
            QStringLiteral("The workbook \u201C%1\u201D is encrypted with %2, which cannot be "
                           "decrypted here.")
                .arg(path_, what),
            xls::EncryptionScheme::Unknown, !password_.isEmpty());
    }
    // With an empty password the default one has been tried and failed, so the message asks for a
    // password; otherwise it says the given one is wrong. The final flag lets a caller tell the
    // two apart.
    [[noreturn]] void wrongPassword() const {
        const QString scheme = xls::encryptionSchemeName(scheme_);
        if (password_.isEmpty())
            throw xls::Encrypted(
                path_,
                QStringLiteral("The workbook \u201C%1\u201D is encrypted (%2); open it with its "
                               "password.")
                    .arg(path_, scheme),
                scheme_, false);
        throw xls::Encrypted(path_,
                             QStringLiteral("The workbook \u201C%1\u201D is encrypted (%2) and the password "
                                            "given does not open it.")
                                 .arg(path_, scheme),
                             scheme_, true);
    }

    const QByteArray& info_;
    const QByteArray& package_;
    const QString& path_;
    const QString& password_;
    xls::EncryptionScheme scheme_ = xls::EncryptionScheme::Unknown;
};

} // namespace

QByteArray decryptPackage(const xls::EncryptedPackageStreams& streams, const QString& path,
                          const QString& password) {
    // The Decryptor lasts only for this expression, so its references stay valid throughout; the
    // returned array is separate from the streams.
    return Decryptor(streams, path, password).decrypt();
}

} // namespace xlsx
