#pragma once
// Decoding of 8-bit text (BIFF5 strings, BIFF8 names without the Unicode flag are Latin-1 instead)
// in the workbook's CODEPAGE, through glibc's iconv.

#include <QString>
#include <cstdint>
#include <span>

namespace xls {

class TextDecoder {
public:
    // An unknown code page decodes as Windows-1252, the code page Excel writes when it writes none.
    explicit TextDecoder(int codePage = 1252);
    ~TextDecoder();
    TextDecoder(TextDecoder&& other) noexcept;
    TextDecoder& operator=(TextDecoder&& other) noexcept;
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // Bytes that the code page does not map become U+FFFD.
    QString decode(std::span<const uint8_t> bytes) const;
    int codePage() const { return codePage_; }

private:
    int codePage_;
    void* iconv_ = nullptr; // iconv_t, or null when the code page is read as Latin-1 / UTF-16
    bool utf16_ = false;
};

// The iconv name of a Windows code page number, or an empty string when there is none.
const char* iconvNameForCodePage(int codePage);

} // namespace xls
