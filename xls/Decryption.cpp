/*
 * Checks a password against the FILEPASS record and, when it fits, decrypts the record bodies that
 * follow in a copy of the workbook stream. tryPassword picks the reader for the scheme; that
 * reader derives a secret from the password, compares it with the stored verifier and returns a
 * StreamCipher, or a null one when the password is wrong. decryptWorkbookStream then walks the
 * records and hands each encrypted body to the cipher with its absolute stream offset. Both
 * ciphers take their position from that offset, so bytes left in clear, headers included, still
 * count.
 */
#include "xls/Decryption.h"

#include "xls/ByteReader.h"
#include "xls/RecordTypes.h"

#include <array>
#include <cstring>
#include <memory>
#include <nettle/arcfour.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>

namespace xls::detail {
namespace {

// Excel encrypts "write-protected" workbooks with this password; they open without asking.
const QString kDefaultPassword = QStringLiteral("VelvetSweatshop");
constexpr uint32_t kRc4BlockSize = 1024;

QByteArray utf16le(const QString& s) {
    QByteArray b;
    b.reserve(s.size() * 2);
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

// Records that stay in clear text in an encrypted stream.
bool isClearRecord(uint16_t type) {
    // These bodies are skipped, yet their length still moves the cipher position, since the next
    // record is decrypted at its own stream offset.
    switch (type) {
    case rt::Bof:
    case rt::FilePass:
    case 0x0194: // USREXCL
    case 0x0195: // FILELOCK
    case 0x00E1: // INTERFACEHDR
    case 0x0196: // RRDINFO
    case 0x0138: // RRDHEAD
        return true;
    default:
        return false;
    }
}

// Offsets count from the start of the workbook stream, not of the record. The record length is the
// whole body even when only a part is decrypted, because XorCipher derives its array position from
// it.
class StreamCipher {
public:
    virtual ~StreamCipher() = default;
    // Decrypts `n` bytes that sit at stream offset `offset` in a record body of `recordLength` bytes.
    virtual void decrypt(uint32_t offset, uint8_t* data, size_t n, uint32_t recordLength) = 0;
};

// RC4 keyed afresh for every 1024-byte block of the stream; the key of a block comes from `blockKey`.
class Rc4Cipher : public StreamCipher {
public:
    using KeyFunction = std::vector<uint8_t> (*)(const std::vector<uint8_t>& secret, uint32_t block,
                                                 size_t keySize);
    Rc4Cipher(std::vector<uint8_t> secret, size_t keySize, KeyFunction keyFor)
        : secret_(std::move(secret))
        , keySize_(keySize)
        , keyFor_(keyFor) {}

    // Cuts the range at block borders, as each block has its own key. With offset 1000 and 100
    // bytes, the first step takes 24 bytes under block 0 and the second takes 76 under block 1.
    void decrypt(uint32_t offset, uint8_t* data, size_t n, uint32_t) override {
        for (size_t i = 0; i < n;) {
            const uint32_t at = offset + uint32_t(i);
            seek(at);
            const size_t step = std::min<size_t>(n - i, kRc4BlockSize - at % kRc4BlockSize);
            arcfour_crypt(&ctx_, step, data + i, data + i);
            position_ += uint32_t(step);
            i += step;
        }
    }

    // Decrypts bytes with the key of `block` from the start of the keystream (for the verifier).
    static void cryptFromStart(const std::vector<uint8_t>& key, uint8_t* data, size_t n) {
        // A context of its own, so that checking a password touches no stream position.
        arcfour_ctx ctx;
        arcfour_set_key(&ctx, key.size(), key.data());
        arcfour_crypt(&ctx, n, data, data);
    }

private:
    // Brings the keystream to `at`. RC4 can't run backwards, so an earlier position means keying
    // again from the start of the block; a later one in the same block only discards bytes. For at
    // = 2060 in a new block, block 2 is keyed at 2048 and 12 keystream bytes are thrown away.
    void seek(uint32_t at) {
        const uint32_t block = at / kRc4BlockSize;
        if (!keyed_ || block != block_ || at < position_) {
            const std::vector<uint8_t> key = keyFor_(secret_, block, keySize_);
            arcfour_set_key(&ctx_, key.size(), key.data());
            block_ = block;
            position_ = block * kRc4BlockSize;
            keyed_ = true;
        }
        // The keystream runs on over bytes left in clear text.
        std::array<uint8_t, 256> discard{};
        while (position_ < at) {
            const size_t step = std::min<size_t>(discard.size(), at - position_);
            arcfour_crypt(&ctx_, step, discard.data(), discard.data());
            position_ += uint32_t(step);
        }
    }

    std::vector<uint8_t> secret_;
    size_t keySize_;
    KeyFunction keyFor_;
    arcfour_ctx ctx_{};
    uint32_t block_ = 0;
    // Stream offset that the next keystream byte belongs to; it has a meaning only once keyed_ is
    // set. After a step that ends a block it equals the start of the next one while block_ is
    // still the old one, which makes seek key again.
    uint32_t position_ = 0;
    bool keyed_ = false;
};

// Office 97/2000 RC4: MD5 of the password, salted, then MD5 of that and the block number.
std::vector<uint8_t> md5Rc4Secret(const QString& password, const uint8_t* salt) {
    const QByteArray pw = utf16le(password);
    uint8_t h0[MD5_DIGEST_SIZE];
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, size_t(pw.size()), reinterpret_cast<const uint8_t*>(pw.constData()));
    md5_digest(&md5, MD5_DIGEST_SIZE, h0);
    md5_init(&md5);
    // One digest runs over sixteen repeats of the first 5 hash bytes and the 16 salt bytes, 336
    // bytes in all.
    for (int i = 0; i < 16; ++i) {
        md5_update(&md5, 5, h0);
        md5_update(&md5, 16, salt);
    }
    uint8_t h1[MD5_DIGEST_SIZE];
    md5_digest(&md5, MD5_DIGEST_SIZE, h1);
    // Only 5 bytes of the digest go into the block keys, so the secret is 40 bits long.
    return std::vector<uint8_t>(h1, h1 + 5);
}

// The unnamed key size is there to match KeyFunction; the whole 16-byte digest is the key. The
// block number is hashed as four bytes, lowest first.
std::vector<uint8_t> md5Rc4Key(const std::vector<uint8_t>& secret, uint32_t block, size_t) {
    const uint8_t blockBytes[4] = {uint8_t(block), uint8_t(block >> 8), uint8_t(block >> 16),
                                   uint8_t(block >> 24)};
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, secret.size(), secret.data());
    md5_update(&md5, 4, blockBytes);
    std::vector<uint8_t> key(MD5_DIGEST_SIZE);
    md5_digest(&md5, MD5_DIGEST_SIZE, key.data());
    return key;
}

// RC4 CryptoAPI: SHA-1 of salt and password, then SHA-1 of that and the block number.
std::vector<uint8_t> sha1Rc4Secret(const QString& password, const uint8_t* salt) {
    const QByteArray pw = utf16le(password);
    sha1_ctx sha;
    sha1_init(&sha);
    // The salt goes in before the password; the other order would give another hash and no
    // password would fit.
    sha1_update(&sha, 16, salt);
    sha1_update(&sha, size_t(pw.size()), reinterpret_cast<const uint8_t*>(pw.constData()));
    std::vector<uint8_t> h0(SHA1_DIGEST_SIZE);
    sha1_digest(&sha, SHA1_DIGEST_SIZE, h0.data());
    return h0;
}

std::vector<uint8_t> sha1Rc4Key(const std::vector<uint8_t>& secret, uint32_t block, size_t keySize) {
    const uint8_t blockBytes[4] = {uint8_t(block), uint8_t(block >> 8), uint8_t(block >> 16),
                                   uint8_t(block >> 24)};
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, secret.size(), secret.data());
    sha1_update(&sha, 4, blockBytes);
    uint8_t hfinal[SHA1_DIGEST_SIZE];
    sha1_digest(&sha, SHA1_DIGEST_SIZE, hfinal);
    // A 40-bit key is used as 128 bits: five hash bytes and eleven zero bytes.
    std::vector<uint8_t> key(keySize == 5 ? 16 : keySize, 0);
    // Copies the leading hash bytes only: 16 of the 20 for a 128-bit key, 5 for a 40-bit one,
    // where the rest of the 16-byte key stays zero.
    std::memcpy(key.data(), hfinal, std::min<size_t>(keySize, SHA1_DIGEST_SIZE));
    return key;
}

// XOR obfuscation (method 1): a 16-byte array derived from the password and its 16-bit key.
constexpr uint8_t kPadArray[15] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                   0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};
// Start value of the key, chosen by password length: entry 0 is for one character, entry 14 for
// fifteen.
constexpr uint16_t kInitialCode[15] = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
                                       0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};
// Seven entries for each of up to 15 characters, one per bit; xorKey reads them from the end.
constexpr uint16_t kXorMatrix[105] = {
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7,
    0x9DCF, 0x2BBF, 0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4,
    0x1BA8, 0x3750, 0x6EA0, 0xDD40, 0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45,
    0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A, 0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC,
    0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0, 0xB861, 0x60E3, 0xC1C6, 0x93AD,
    0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10, 0xAA51, 0x4483,
    0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C,
    0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373,
    0x06E6, 0x0DCC, 0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4};

// The password as the 8-bit characters method 1 works on: the low byte, or the high one when it is 0.
std::vector<uint8_t> xorPasswordBytes(const QString& password) {
    std::vector<uint8_t> bytes;
    // The cut to 15 characters keeps the length within kInitialCode, kXorMatrix and the 16-byte
    // array of xorArray.
    for (QChar c : password.left(15)) {
        const uint16_t u = c.unicode();
        bytes.push_back(uint8_t((u & 0xFF) ? (u & 0xFF) : (u >> 8)));
    }
    return bytes;
}

// Goes from the last character to the first and, in each, from bit 6 down to bit 0, mixing in a
// matrix entry for each set bit. For the single byte 0x41 it starts at 0xE1F0, applies entries 104
// (0x48C4) and 98 (0x1021) and returns 0xB915. Needs at most 15 bytes.
uint16_t xorKey(const std::vector<uint8_t>& pw) {
    if (pw.empty())
        return 0;
    uint16_t key = kInitialCode[pw.size() - 1];
    int element = 0x68;
    for (auto it = pw.rbegin(); it != pw.rend(); ++it) {
        uint8_t ch = *it;
        for (int bit = 0; bit < 7; ++bit) {
            if (ch & 0x40)
                key ^= kXorMatrix[element];
            ch = uint8_t(ch << 1);
            --element;
        }
    }
    return key;
}

// Rotates left within 15 bits before mixing in each byte, last byte first; the length byte stands
// in front and so comes last. The single byte 0x41 gives 0x41, then 0x82 ^ 0x01 = 0x83, and 0xCEC8
// after the final XOR.
uint16_t xorVerifier(const std::vector<uint8_t>& pw) {
    std::vector<uint8_t> all{uint8_t(pw.size())};
    all.insert(all.end(), pw.begin(), pw.end());
    uint16_t verifier = 0;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const uint16_t high = (verifier & 0x4000) ? 1 : 0;
        verifier = uint16_t((((verifier << 1) & 0x7FFF) | high) ^ *it);
    }
    return verifier ^ 0xCE4B;
}

// XORs the bytes and rotates the result right by one bit: 0x03 and 0x00 give 0x81.
uint8_t xorRor(uint8_t a, uint8_t b) {
    const uint8_t v = a ^ b;
    return uint8_t((v >> 1) | (v << 7));
}

// Password bytes come first and pad bytes fill the rest; even positions use the low key byte, odd
// ones the high. The password must have 1 to 15 bytes: an empty one would start the pad index at
// 15, past the end of kPadArray.
std::array<uint8_t, 16> xorArray(const std::vector<uint8_t>& pw, uint16_t key) {
    std::array<uint8_t, 16> out{};
    const uint8_t high = uint8_t(key >> 8);
    const uint8_t low = uint8_t(key & 0xFF);
    size_t index = pw.size();
    // An odd length leaves half a pair, so the first pad byte completes it: with 3 characters,
    // out[3] comes from kPadArray[0] and out[2] from the last character.
    if (index % 2 == 1) {
        out[index] = xorRor(kPadArray[0], high);
        --index;
        out[index] = xorRor(pw.back(), low);
    }
    while (index > 0) {
        --index;
        out[index] = xorRor(pw[index], high);
        --index;
        out[index] = xorRor(pw[index], low);
    }
    // Signed: the pad index steps by two and may pass below zero.
    int outIndex = 15;
    // With 3 characters the pad bytes 12 down to 1 fill out[15] to out[4]; with 4, bytes 11 down
    // to 0 fill the same places and the index ends at -1.
    int padIndex = 15 - int(pw.size());
    while (padIndex > 0) {
        out[size_t(outIndex--)] = xorRor(kPadArray[padIndex--], high);
        out[size_t(outIndex--)] = xorRor(kPadArray[padIndex--], low);
    }
    return out;
}

class XorCipher : public StreamCipher {
public:
    explicit XorCipher(const std::array<uint8_t, 16>& array)
        : array_(array) {}
    void decrypt(uint32_t offset, uint8_t* data, size_t n, uint32_t recordLength) override {
        // The array position runs with the stream offset, shifted by the length of the record.
        for (size_t i = 0; i < n; ++i) {
            // Offset 32 in a body of 5 bytes starts at array entry 37 % 16 = 5. The rotation left
            // by three bits comes after the XOR; swapped, the result would differ.
            const uint8_t v = data[i] ^ array_[(offset + i + recordLength) % 16];
            data[i] = uint8_t((v >> 5) | (v << 3));
        }
    }

private:
    std::array<uint8_t, 16> array_;
};

struct Attempt {
    std::unique_ptr<StreamCipher> cipher; // null when the password does not fit
};

// Expects the reader just past the major version, which tryPassword has consumed.
Attempt tryRc4(ByteReader& in, const QString& password) {
    in.u16(); // minor version
    const auto salt = in.bytes(16);
    const auto encryptedVerifier = in.bytes(16);
    const auto encryptedHash = in.bytes(16);
    std::vector<uint8_t> secret = md5Rc4Secret(password, salt.data());
    uint8_t check[32];
    std::memcpy(check, encryptedVerifier.data(), 16);
    std::memcpy(check + 16, encryptedHash.data(), 16);
    // Verifier and hash are one run of keystream under the key of block 0, so they are decrypted
    // together; the hash starts at keystream byte 16.
    Rc4Cipher::cryptFromStart(md5Rc4Key(secret, 0, 16), check, 32);
    uint8_t hash[MD5_DIGEST_SIZE];
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, 16, check);
    md5_digest(&md5, MD5_DIGEST_SIZE, hash);
    if (std::memcmp(hash, check + 16, 16) != 0)
        return {};
    return {std::make_unique<Rc4Cipher>(std::move(secret), 16, md5Rc4Key)};
}

Attempt tryRc4CryptoApi(ByteReader& in, const QString& password) {
    in.u16(); // minor version
    in.u32(); // flags
    const uint32_t headerSize = in.u32();
    // The eight 32-bit fields at the front of the header take 32 bytes; the upper bound keeps the
    // skip below inside the record.
    if (headerSize < 32 || headerSize > in.remaining())
        in.fail(QStringLiteral("its encryption header size %1 does not fit").arg(headerSize));
    // A separate reader for the header fields, so that `in` can jump over the whole header,
    // whatever follows its fixed part, and land on the salt size.
    ByteReader header = in;
    in.skip(headerSize);
    header.u32(); // flags
    header.u32(); // size of extra data
    header.u32(); // cipher: RC4
    header.u32(); // hash: SHA-1
    uint32_t keyBits = header.u32();
    // A stored size of zero stands for 40 bits.
    if (keyBits == 0)
        keyBits = 40;
    // Whole bytes only, as the size is divided by 8 below: 40 bits become 5 bytes, 128 become 16.
    if (keyBits < 40 || keyBits > 128 || keyBits % 8 != 0)
        in.fail(QStringLiteral("its key size of %1 bits is not one RC4 uses").arg(keyBits));
    const uint32_t saltSize = in.u32();
    if (saltSize != 16)
        in.fail(QStringLiteral("its salt is %1 bytes instead of 16").arg(saltSize));
    const auto salt = in.bytes(16);
    const auto encryptedVerifier = in.bytes(16);
    const uint32_t hashSize = in.u32();
    if (hashSize != SHA1_DIGEST_SIZE)
        in.fail(QStringLiteral("its verifier hash is %1 bytes instead of 20").arg(hashSize));
    const auto encryptedHash = in.bytes(SHA1_DIGEST_SIZE);
    std::vector<uint8_t> secret = sha1Rc4Secret(password, salt.data());
    uint8_t check[16 + SHA1_DIGEST_SIZE];
    std::memcpy(check, encryptedVerifier.data(), 16);
    std::memcpy(check + 16, encryptedHash.data(), SHA1_DIGEST_SIZE);
    Rc4Cipher::cryptFromStart(sha1Rc4Key(secret, 0, keyBits / 8), check, sizeof check);
    uint8_t hash[SHA1_DIGEST_SIZE];
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, 16, check);
    sha1_digest(&sha, SHA1_DIGEST_SIZE, hash);
    if (std::memcmp(hash, check + 16, SHA1_DIGEST_SIZE) != 0)
        return {};
    return {std::make_unique<Rc4Cipher>(std::move(secret), keyBits / 8, sha1Rc4Key)};
}

Attempt tryXor(ByteReader& in, const QString& password) {
    const uint16_t key = in.u16();
    const uint16_t verifier = in.u16();
    const std::vector<uint8_t> pw = xorPasswordBytes(password);
    // Key and verifier must both match. The test for an empty password comes first because
    // xorArray can't take one.
    if (pw.empty() || xorKey(pw) != key || xorVerifier(pw) != verifier)
        return {};
    return {std::make_unique<XorCipher>(xorArray(pw, key))};
}

Attempt tryPassword(const FilePassInfo& filePass, int biffVersion, const QString& password,
                    const Where& where) {
    ByteReader in(filePass.record, where);
    // Before BIFF8 the record has no type field and starts with the XOR key itself.
    if (biffVersion >= 8)
        in.u16(); // encryption type, known already
    switch (filePass.scheme) {
    case EncryptionScheme::XorObfuscation:
        return tryXor(in, password);
    case EncryptionScheme::Rc4:
        in.u16(); // major version
        return tryRc4(in, password);
    case EncryptionScheme::Rc4CryptoApi:
        in.u16();
        return tryRc4CryptoApi(in, password);
    case EncryptionScheme::Unknown:
    case EncryptionScheme::OpenXmlAgile:
    case EncryptionScheme::OpenXmlStandard:
        break;
    }
    // A null cipher, which the caller reports as a password that does not fit.
    return {};
}

} // namespace

QByteArray decryptWorkbookStream(const RecordStream& stream, const FilePassInfo& filePass, int biffVersion,
                                 const QString& password) {
    const QString& path = stream.path();
    const QString scheme = encryptionSchemeName(filePass.scheme);
    const Where where{&path, nullptr};
    // Refused before any attempt, because tryPassword can't tell an unsupported scheme from a
    // wrong password.
    if (filePass.scheme == EncryptionScheme::Unknown)
        throw Encrypted(
            path,
            QStringLiteral("The workbook \u201C%1\u201D is encrypted with a scheme that cannot be "
                           "decrypted here.")
                .arg(path),
            filePass.scheme, !password.isEmpty());

    Attempt attempt =
        tryPassword(filePass, biffVersion, password.isEmpty() ? kDefaultPassword : password, where);
    if (!attempt.cipher) {
        // Here the default password has failed, so the message asks for one instead of calling the
        // given one wrong.
        if (password.isEmpty())
            throw Encrypted(path,
                            QStringLiteral("The workbook \u201C%1\u201D is encrypted (%2); open it with its "
                                           "password.")
                                .arg(path, scheme),
                            filePass.scheme, false);
        throw Encrypted(path,
                        QStringLiteral("The workbook \u201C%1\u201D is encrypted (%2) and the password given "
                                       "does not open it.")
                            .arg(path, scheme),
                        filePass.scheme, true);
    }

    QByteArray plain = stream.bytes();
    // The non-const data() detaches the array if its buffer is shared, so the stream's own bytes
    // stay encrypted.
    auto* data = reinterpret_cast<uint8_t*>(plain.data());
    const uint32_t size = uint32_t(plain.size());
    // Starts behind FILEPASS, as the records up to it are not encrypted.
    for (uint32_t offset = filePass.record.end(); offset < size;) {
        if (size - offset < 4)
            break; // a torn header is reported when the records are read
        const uint16_t type = uint16_t(data[offset] | (data[offset + 1] << 8));
        // A length reaching past the end is cut to the bytes present, so a torn last record can't
        // lead to access outside the buffer.
        const uint32_t length =
            std::min<uint32_t>(uint32_t(data[offset + 2] | (data[offset + 3] << 8)), size - offset - 4);
        const uint32_t body = offset + 4;
        const uint32_t end = body + length;
        if (type == rt::BoundSheet) {
            // The sheet's stream position stays in clear text.
            if (length > 4)
                attempt.cipher->decrypt(body + 4, data + body + 4, length - 4, length);
        } else if (!isClearRecord(type) && length > 0) {
            attempt.cipher->decrypt(body, data + body, length, length);
        }
        offset = end;
    }
    return plain;
}

} // namespace xls::detail
