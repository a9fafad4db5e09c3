/*
 * Converts runs of bytes in a workbook's code page to QString. The constructor settles how to read
 * them, through an iconv handle, as plain UTF-16LE or, failing both, as Latin-1, and decode
 * follows that choice. The handle belongs to one decoder: moves hand it over and the destructor
 * closes it. Although decode is const, it changes the handle's conversion state, so calls on one
 * decoder must not overlap.
 */
#include "xls/CodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <utility>
#include <vector>

namespace xls {

// An unlisted number gives an empty string rather than null, so the constructor can test the first
// character without a null check.
const char* iconvNameForCodePage(int codePage) {
    switch (codePage) {
    case 367:
        return "ASCII";
    case 437:
        return "CP437";
    case 720:
        return "CP720";
    case 737:
        return "CP737";
    case 775:
        return "CP775";
    case 850:
        return "CP850";
    case 852:
        return "CP852";
    case 855:
        return "CP855";
    case 857:
        return "CP857";
    case 858:
        return "CP858";
    case 860:
        return "CP860";
    case 861:
        return "CP861";
    case 862:
        return "CP862";
    case 863:
        return "CP863";
    case 864:
        return "CP864";
    case 865:
        return "CP865";
    case 866:
        return "CP866";
    case 869:
        return "CP869";
    case 874:
        return "CP874";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1250:
        return "CP1250";
    case 1251:
        return "CP1251";
    case 1252:
        return "CP1252";
    case 1253:
        return "CP1253";
    case 1254:
        return "CP1254";
    case 1255:
        return "CP1255";
    case 1256:
        return "CP1256";
    case 1257:
        return "CP1257";
    case 1258:
        return "CP1258";
    case 1361:
        return "JOHAB";
    case 10000:
        return "MACINTOSH";
    case 10004:
        return "MACARABIC";
    case 10005:
        return "MACHEBREW";
    case 10006:
        return "MACGREEK";
    case 10007:
        return "MACCYRILLIC";
    case 10029:
        return "MACCENTRALEUROPE";
    case 10079:
        return "MACICELAND";
    case 10081:
        return "MACTURKISH";
    case 32768:
        return "MACINTOSH"; // Apple Roman as BIFF writes it
    case 32769:
        return "CP1252"; // "Windows CP-1252" in old BIFF
    default:
        return "";
    }
}

TextDecoder::TextDecoder(int codePage)
    : codePage_(codePage) {
    if (codePage == 1200) {
        utf16_ = true;
        return;
    }
    const char* name = iconvNameForCodePage(codePage);
    // The fallback changes the converter but not codePage_: codePage() still reports the number
    // asked for.
    if (!*name)
        name = "CP1252";
    iconv_t handle = iconv_open("UTF-16LE", name);
    // iconv_open reports failure as -1, not null. iconv_ then stays null, which sends decode down
    // its Latin-1 path.
    if (handle != iconv_t(-1))
        iconv_ = handle;
}

TextDecoder::~TextDecoder() {
    if (iconv_)
        iconv_close(iconv_t(iconv_));
}

// Leaves the source without a handle, so that two destructors do not close the same one.
TextDecoder::TextDecoder(TextDecoder&& other) noexcept
    : codePage_(other.codePage_)
    , iconv_(std::exchange(other.iconv_, nullptr))
    , utf16_(other.utf16_) {}

TextDecoder& TextDecoder::operator=(TextDecoder&& other) noexcept {
    // Without this test a self-move would close the handle and then keep it.
    if (this != &other) {
        if (iconv_)
            iconv_close(iconv_t(iconv_));
        codePage_ = other.codePage_;
        iconv_ = std::exchange(other.iconv_, nullptr);
        utf16_ = other.utf16_;
    }
    return *this;
}

QString TextDecoder::decode(std::span<const uint8_t> bytes) const {
    if (bytes.empty())
        return {};
    if (utf16_) {
        // Half the byte count, rounded down: five bytes make two characters, and the odd last byte
        // is dropped.
        QString out(qsizetype(bytes.size() / 2), Qt::Uninitialized);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            out[qsizetype(i / 2)] = QChar(char16_t(bytes[i] | (bytes[i + 1] << 8)));
        return out;
    }
    bool ascii = true;
    for (uint8_t b : bytes)
        ascii = ascii && b < 0x80;
    if (ascii || !iconv_)
        return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));

    iconv_t handle = iconv_t(iconv_);
    // Clears conversion state that an earlier call may have left in the handle.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    // No code page needs more than two UTF-16 units per byte.
    std::vector<char16_t> out(bytes.size() * 2 + 2);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    size_t inLeft = bytes.size();
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size() * sizeof(char16_t);
    while (inLeft > 0) {
        // When iconv fails it has already moved the pointers and counts past what it converted, so
        // `in` stands at the offending byte.
        if (iconv(handle, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG || outLeft < sizeof(char16_t))
            break;
        // An unmapped or truncated sequence: mark it and go on with the next byte.
        const char16_t replacement = 0xFFFD;
        std::memcpy(outPtr, &replacement, sizeof replacement);
        outPtr += sizeof replacement;
        outLeft -= sizeof replacement;
        // One byte is given up, not a whole sequence: the second byte of a bad pair is tried again
        // by itself.
        ++in;
        --inLeft;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    // Pointer distance is in bytes; halving it leaves out the buffer's unfilled tail.
    const size_t units = size_t(outPtr - reinterpret_cast<char*>(out.data())) / sizeof(char16_t);
    return QString(reinterpret_cast<const QChar*>(out.data()), qsizetype(units));
}

} // namespace xls
