#include "BiffFixture.h"

#include <cstring>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

namespace xls::test {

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
Bytes& Bytes::utf16(const QString& s) {
    for (QChar c : s)
        u16(c.unicode());
    return *this;
}
Bytes& Bytes::raw(const QByteArray& b) {
    data_.append(b);
    return *this;
}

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

void BiffBuilder::patch32(uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        stream_[qsizetype(at) + i] = char((value >> (8 * i)) & 0xFF);
}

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
    gsf_output_close(child);
    g_object_unref(child);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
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
    w.patch32(sheetRecord + 4, w.offset());
    w.bof(0x0010);
    w.stream().append(sheetRecords);
    w.eof();
    return compoundFile(w.stream());
}

} // namespace xls::test
