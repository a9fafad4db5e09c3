/*
 * Turns typed values into little-endian bytes, frames them as type, length and body, and appends
 * the records to one growing stream. A sheet's position is unknown while the globals are written,
 * so BOUNDSHEET goes out with a zero that is patched once the sheet's BOF is about to be appended.
 * The finished stream becomes a child of an OLE compound file written to memory. Two further paths
 * rework a plain stream: one inserts records and moves the stored positions behind them, the other
 * inserts a FILEPASS, moves the sheet position and then encrypts the bodies in place. In both,
 * positions must be settled against the final layout.
 */
#include "BiffFixture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <nettle/arcfour.h>
#include <nettle/sha1.h>

namespace xls::test {

// Keeps the low 8 bits only; u16 and u32 rely on that when they pass whole values down, so 0x1234
// in u16 becomes 34 12.
Bytes& Bytes::u8(unsigned v) {
    data_.append(char(v & 0xFF));
    return *this;
}
Bytes& Bytes::u16(unsigned v) {
    return u8(v).u8(v >> 8);
}
Bytes& Bytes::u32(uint32_t v) {
    return u16(v & 0xFFFF).u16(v >> 16);
}
// Copies the host's representation as it stands, unlike the integer methods, which order the bytes
// by shifting.
Bytes& Bytes::f64(double v) {
    char b[8];
    std::memcpy(b, &v, 8);
    data_.append(b, 8);
    return *this;
}
Bytes& Bytes::latin1(const char* s) {
    data_.append(s);
    return *this;
}
// Writes UTF-16 code units without a count or terminator, so a character outside the BMP takes two
// units and callers add any length themselves.
Bytes& Bytes::utf16(const QString& s) {
    for (QChar c : s)
        u16(c.unicode());
    return *this;
}
Bytes& Bytes::raw(const QByteArray& b) {
    data_.append(b);
    return *this;
}

// The length field has 16 bits, so a body must stay below 65536 bytes; nothing here splits a
// longer one into continuation records.
QByteArray recordBytes(uint16_t type, const QByteArray& body) {
    Bytes b;
    b.u16(type).u16(unsigned(body.size())).raw(body);
    return b.data();
}

uint32_t BiffBuilder::record(uint16_t type, const QByteArray& body) {
    const uint32_t at = offset();
    stream_.append(recordBytes(type, body));
    return at;
}
uint32_t BiffBuilder::record(uint16_t type, const Bytes& body) {
    return record(type, body.data());
}

// The four bytes must already be in the stream, since this overwrites and does not extend it.
void BiffBuilder::patch32(uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        stream_[qsizetype(at) + i] = char((value >> (8 * i)) & 0xFF);
}

// The BIFF8 body is 16 bytes and the older one 8, so a BIFF8 BOF takes 20 bytes with its header.
// That puts the record after the globals' BOF at offset 20.
uint32_t BiffBuilder::bof(uint16_t kind, bool biff8) {
    Bytes b;
    b.u16(biff8 ? 0x0600 : 0x0500).u16(kind).u16(0x0DBB).u16(0x07CC);
    if (biff8)
        b.u32(0).u32(0x0206);
    return record(0x0809, b);
}

uint32_t BiffBuilder::eof() {
    return record(0x000A, QByteArray());
}

// The leading zero holds the place of the sheet's position until patch32 fills it. The count is
// one byte and counts characters, so a name may have at most 255; in BIFF8 a flag byte of 1 then
// marks 16-bit characters.
uint32_t BiffBuilder::boundSheet(const QString& name, uint8_t state, uint8_t type, bool biff8) {
    Bytes b;
    b.u32(0).u8(state).u8(type).u8(unsigned(name.size()));
    if (biff8)
        b.u8(1).utf16(name);
    else
        b.raw(name.toLatin1());
    return record(0x0085, b);
}

QByteArray compoundFile(const QByteArray& stream, const char* streamName) {
    gsf_init();
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    GsfOutput* child = gsf_outfile_new_child(ole, streamName, FALSE);
    gsf_output_write(child, size_t(stream.size()), reinterpret_cast<const guint8*>(stream.constData()));
    // The child has to be closed before its container, because closing the container writes the
    // directory that describes it.
    gsf_output_close(child);
    g_object_unref(child);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    // The bytes belong to the memory output, so they are copied into the result before the last
    // reference goes.
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
    QByteArray result(reinterpret_cast<const char*>(bytes), qsizetype(gsf_output_size(memory)));
    g_object_unref(memory); // closed with the compound file

    return result;
}

QByteArray minimalWorkbook(const QByteArray& globalsRecords, const QByteArray& sheetRecords) {
    BiffBuilder w;
    w.bof(0x0005);
    const uint32_t sheetRecord = w.boundSheet(QStringLiteral("Sheet1"));
    w.stream().append(globalsRecords);
    w.eof();
    // The stream now ends where the sheet's BOF will start. Without extra globals that is 20 (BOF)
    // + 24 (BOUNDSHEET "Sheet1") + 4 (EOF) = 48, written at offset 24.
    w.patch32(sheetRecord + 4, w.offset());
    w.bof(0x0010);
    w.stream().append(sheetRecords);
    w.eof();
    return compoundFile(w.stream());
}

namespace {

// The casts to uint8_t stop a byte of 0x80 or more from being sign-extended into the high half.
// The caller keeps both bytes within the array.
uint16_t get16At(const QByteArray& b, qsizetype at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t get32At(const QByteArray& b, qsizetype at) {
    return get16At(b, at) | uint32_t(get16At(b, at + 2)) << 16;
}
void set32At(QByteArray& b, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
// The listed records start their body with a 16-bit row and a 16-bit column, which the AfterCell
// search reads at body offsets 0 and 2. A cell stored in a record type outside this list is not
// found.
bool isCellRecord(uint16_t t) {
    switch (t) {
    case 0x0006: // FORMULA
    case 0x0201: // BLANK
    case 0x0203: // NUMBER
    case 0x0204: // LABEL
    case 0x0205: // BOOLERR
    case 0x027E: // RK
    case 0x00FD: // LABELSST
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray hyperlinkRecord(int r1, int r2, int c1, int c2, const QString& url) {
    // The two class ids differ in their first byte: the link, then its URL moniker.
    auto guid = [](Bytes& b, unsigned first) {
        for (unsigned v : {first, 0xC9u, 0xEAu, 0x79u, 0xF9u, 0xBAu, 0xCEu, 0x11u, 0x8Cu, 0x82u, 0x00u, 0xAAu,
                           0x00u, 0x4Bu, 0xA9u, 0x0Bu})
            b.u8(v);
    };
    Bytes b;
    b.u16(unsigned(r1)).u16(unsigned(r2)).u16(unsigned(c1)).u16(unsigned(c2));
    guid(b, 0xD0);
    b.u32(2).u32(0x03); // stream version; a moniker, absolute
    guid(b, 0xE0);
    // The length counts bytes and includes the terminating zero: a URL of 10 characters gives 22.
    b.u32(uint32_t(2 * (url.size() + 1))).utf16(url).u16(0);
    return recordBytes(0x01B8, b.data());
}

QByteArray spliceIntoSheet(const QByteArray& stream, SheetSpot spot, const QByteArray& records) {
    // The first sheet's BOF, from the first BOUNDSHEET of the globals.
    qsizetype sheet = -1;
    for (qsizetype pos = 0; pos + 4 <= stream.size() && sheet < 0;) {
        if (get16At(stream, pos) == 0x0085)
            sheet = get32At(stream, pos + 4);
        if (get16At(stream, pos) == 0x000A)
            break;
        pos += 4 + get16At(stream, pos + 2);
    }
    if (sheet < 0)
        return {};
    // Walks on from the sheet's BOF to the first matching record. "After" spots take the end of
    // that record, BeforeEof its start, so the insertion falls on a record boundary.
    qsizetype at = -1;
    for (qsizetype pos = sheet; pos + 4 <= stream.size() && at < 0;) {
        const uint16_t type = get16At(stream, pos);
        const qsizetype end = pos + 4 + get16At(stream, pos + 2);
        if (spot.kind == SheetSpot::AfterBof && pos == sheet)
            at = end;
        else if (spot.kind == SheetSpot::AfterCell && isCellRecord(type) &&
                 get16At(stream, pos + 4) == spot.row && get16At(stream, pos + 6) == spot.col)
            at = end;
        else if (spot.kind == SheetSpot::BeforeEof && type == 0x000A)
            at = pos;
        pos = end;
    }
    if (at < 0)
        return {};
    const uint32_t n = uint32_t(records.size());
    // Positions are read from the untouched input and written to the copy. Both have the same
    // offsets until the insertion at the very end, which is why that comes last.
    QByteArray out = stream;
    bool dbCellSeen = false;
    for (qsizetype pos = 0; pos + 4 <= stream.size();) {
        const uint16_t type = get16At(stream, pos);
        const qsizetype size = get16At(stream, pos + 2);
        // A sheet starting before the insertion point keeps its position, the first sheet among
        // them; later ones move by n.
        if (type == 0x0085 && get32At(stream, pos + 4) >= uint32_t(at)) // BOUNDSHEET
            set32At(out, pos + 4, get32At(stream, pos + 4) + n);
        if (type == 0x020B) // INDEX: the DEFCOLWIDTH and DBCELL positions
            for (qsizetype i = 12; i + 4 <= size; i += 4)
                if (get32At(stream, pos + 4 + i) >= uint32_t(at))
                    set32At(out, pos + 4 + i, get32At(stream, pos + 4 + i) + n);
        // DBCELL holds a distance back to its first ROW record, not a stream position. With at =
        // 500, a DBCELL at 900 and a distance of 600, the ROW at 300 stays while the DBCELL moves,
        // so 40 new bytes make it 640. Later blocks move as a whole and keep their distances.
        if (type == 0x00D7 && pos >= at && !dbCellSeen) { // the DBCELL of the block the records went into
            dbCellSeen = true;
            if (pos - qsizetype(get32At(stream, pos + 4)) < at)
                set32At(out, pos + 4, get32At(stream, pos + 4) + n);
        }
        pos += 4 + size;
    }
    out.insert(at, records);
    return out;
}

namespace {

constexpr uint16_t kBof = 0x0809, kFilePass = 0x002F, kBoundSheet = 0x0085, kSst = 0x00FC;
constexpr uint32_t kBlock = 1024;

// Hashes the secret followed by the block number in little-endian order and keeps the first 16 of
// the 20 digest bytes.
std::array<uint8_t, 16> blockKey(const uint8_t* secret, uint32_t block) {
    const uint8_t blockBytes[4] = {uint8_t(block), uint8_t(block >> 8), uint8_t(block >> 16),
                                   uint8_t(block >> 24)};
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, SHA1_DIGEST_SIZE, secret);
    sha1_update(&sha, 4, blockBytes);
    uint8_t hash[SHA1_DIGEST_SIZE];
    sha1_digest(&sha, SHA1_DIGEST_SIZE, hash);
    std::array<uint8_t, 16> key{}; // 128-bit key
    std::memcpy(key.data(), hash, key.size());
    return key;
}

// The keystream byte for every stream offset: RC4 keyed afresh at each 1024-byte block.
QByteArray keystream(const uint8_t* secret, uint32_t size) {
    QByteArray stream(qsizetype(size), '\0');
    for (uint32_t block = 0; block * kBlock < size; ++block) {
        const auto key = blockKey(secret, block);
        arcfour_ctx ctx;
        arcfour_set_key(&ctx, key.size(), key.data());
        // The last block may be short: 2500 bytes give runs of 1024, 1024 and 452.
        const uint32_t n = std::min(kBlock, size - block * kBlock);
        auto* at = reinterpret_cast<uint8_t*>(stream.data()) + block * kBlock;
        // RC4 XORs its output into the data, so encrypting zeros in place leaves the bare
        // keystream.
        arcfour_crypt(&ctx, n, at, at);
    }
    return stream;
}

// A BIFF8 workbook stream, "Data" with a header and rows of text and numbers (more than one 1024-byte
// block), its FILEPASS left for the caller to fill.
QByteArray plainStream(uint32_t& filePassAt) {
    BiffBuilder w;
    w.bof(0x0005);
    filePassAt = w.offset();
    w.record(kFilePass, QByteArray()); // replaced
    const uint32_t sheet = w.boundSheet(QStringLiteral("Data"));
    Bytes sst;
    // Total and unique string counts, then per string a 16-bit length, a flag byte of 0 for 8-bit
    // characters, and the text. The LABELSST records below refer to these strings by index.
    sst.u32(3).u32(3);
    for (const char* text : {"Name", "Amount", "Ann"})
        sst.u16(unsigned(std::strlen(text))).u8(0).latin1(text);
    w.record(kSst, sst);
    w.eof();
    w.patch32(sheet + 4, w.offset());
    w.bof(0x0010);
    auto labelSst = [&w](unsigned row, unsigned col, uint32_t index) {
        w.record(0x00FD, Bytes().u16(row).u16(col).u16(0).u32(index));
    };
    labelSst(0, 0, 0);
    labelSst(0, 1, 1);
    // A row takes 14 + 18 = 32 bytes, so 120 rows fill 3840 bytes and cross several block
    // boundaries.
    for (unsigned row = 1; row <= 120; ++row) {
        labelSst(row, 0, 2);
        w.record(0x0203, Bytes().u16(row).u16(1).u16(0).f64(row * 1.5));
    }
    w.eof();
    return w.stream();
}

} // namespace

QByteArray rc4CryptoApiWorkbook(const QString& password) {
    uint32_t filePassAt = 0;
    QByteArray plain = plainStream(filePassAt);

    const uint8_t salt[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                              0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // The password is hashed as UTF-16 code units with neither count nor terminator, after the
    // salt.
    const QByteArray pw = Bytes().utf16(password).data();
    uint8_t secret[SHA1_DIGEST_SIZE];
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, sizeof salt, salt);
    sha1_update(&sha, size_t(pw.size()), reinterpret_cast<const uint8_t*>(pw.constData()));
    sha1_digest(&sha, SHA1_DIGEST_SIZE, secret);

    // Verifier and its SHA-1, encrypted as one run from the start of block 0's keystream.
    uint8_t check[16 + SHA1_DIGEST_SIZE];
    for (int i = 0; i < 16; ++i)
        check[i] = uint8_t(0xA5 ^ i);
    sha1_init(&sha);
    sha1_update(&sha, 16, check);
    // The digest is taken of the plain verifier, so it must be computed before the encryption
    // below overwrites both in place.
    sha1_digest(&sha, SHA1_DIGEST_SIZE, check + 16);
    const auto key0 = blockKey(secret, 0);
    arcfour_ctx ctx;
    arcfour_set_key(&ctx, key0.size(), key0.data());
    arcfour_crypt(&ctx, sizeof check, check, check);

    const QString csp = QStringLiteral("Microsoft Enhanced Cryptographic Provider v1.0");
    Bytes header;
    header.u32(0x04).u32(0).u32(0x6801 /* RC4 */).u32(0x8004 /* SHA-1 */).u32(128).u32(1).u32(0).u32(0);
    header.utf16(csp).u16(0);
    Bytes filePass;
    filePass.u16(1).u16(2).u16(2).u32(0x04).u32(uint32_t(header.size())).raw(header.data());
    filePass.u32(16).raw(QByteArray(reinterpret_cast<const char*>(salt), 16));
    filePass.raw(QByteArray(reinterpret_cast<const char*>(check), 16)).u32(SHA1_DIGEST_SIZE);
    filePass.raw(QByteArray(reinterpret_cast<const char*>(check + 16), SHA1_DIGEST_SIZE));

    // Put the real FILEPASS in; the sheet's position moves by its size.
    const QByteArray filePassRecord = recordBytes(kFilePass, filePass.data());
    // The placeholder is a bare 4-byte header. The real record has a 200-byte body, so what
    // follows moves by 200: the BOUNDSHEET from 24 to 224, and the sheet position it holds from 82
    // to 282.
    plain.replace(filePassAt, 4, filePassRecord);
    const uint32_t shift = uint32_t(filePassRecord.size() - 4);
    const uint32_t sheetRecord = filePassAt + uint32_t(filePassRecord.size());
    auto* bytes = reinterpret_cast<uint8_t*>(plain.data());
    uint32_t sheetAt = 0;
    std::memcpy(&sheetAt, bytes + sheetRecord + 4, 4);
    sheetAt += shift;
    std::memcpy(bytes + sheetRecord + 4, &sheetAt, 4);

    // The keystream is indexed by absolute stream offset, so it is made only after FILEPASS has
    // its final size. Bytes left in clear, such as record headers, still use up their place in it.
    const QByteArray stream = keystream(secret, uint32_t(plain.size()));
    const auto* ks = reinterpret_cast<const uint8_t*>(stream.constData());
    // Starting behind FILEPASS, the walk can read type and length from the stream it is
    // encrypting, because headers stay in clear.
    for (uint32_t at = sheetRecord; at + 4 <= uint32_t(plain.size());) {
        const uint16_t type = uint16_t(bytes[at] | (bytes[at + 1] << 8));
        const uint32_t length = uint32_t(bytes[at + 2] | (bytes[at + 3] << 8));
        const uint32_t body = at + 4;
        // Skips the 4-byte sheet position, which stays readable without the key.
        const uint32_t from = type == kBoundSheet ? body + 4 : body;
        if (type != kBof && type != kFilePass)
            for (uint32_t i = from; i < body + length; ++i)
                bytes[i] ^= ks[i];
        at = body + length;
    }
    return compoundFile(plain);
}

} // namespace xls::test
