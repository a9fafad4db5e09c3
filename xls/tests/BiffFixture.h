#pragma once
// Builds small BIFF workbook streams record by record and wraps them in a compound file with libgsf,
// for tests of faults the corpus does not show.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace xls::test {

// Little-endian byte assembly.
class Bytes {
public:
    Bytes& u8(unsigned v);
    Bytes& u16(unsigned v);
    Bytes& u32(uint32_t v);
    Bytes& f64(double v);
    Bytes& latin1(const char* s); // characters only, no count
    Bytes& utf16(const QString& s);
    Bytes& raw(const QByteArray& b);
    const QByteArray& data() const { return data_; }
    int size() const { return int(data_.size()); }

private:
    QByteArray data_;
};

class BiffBuilder {
public:
    // Appends one record; returns its stream offset.
    uint32_t record(uint16_t type, const Bytes& body);
    uint32_t record(uint16_t type, const QByteArray& body);
    uint32_t offset() const { return uint32_t(stream_.size()); }
    // Overwrites 4 bytes at `at` (e.g. a BOUNDSHEET's sheet offset once it is known).
    void patch32(uint32_t at, uint32_t value);
    QByteArray& stream() { return stream_; }

    // Common records.
    uint32_t bof(uint16_t kind, bool biff8 = true);
    uint32_t eof();
    // Returns the offset of the record; its sheet position is at offset + 4.
    uint32_t boundSheet(const QString& name, uint8_t state = 0, uint8_t type = 0, bool biff8 = true);

private:
    QByteArray stream_;
};

// A compound file holding `stream` under `streamName`, as bytes.
QByteArray compoundFile(const QByteArray& stream, const char* streamName = "Workbook");

// A minimal BIFF8 workbook: globals with the given extra records (between BOUNDSHEETs and EOF), one
// worksheet "Sheet1" whose substream holds `sheetRecords` (a sequence of whole records).
QByteArray minimalWorkbook(const QByteArray& globalsRecords, const QByteArray& sheetRecords);

// A BIFF8 workbook encrypted with RC4 CryptoAPI (128-bit key) under `password`, as Excel writes it: record
// headers, BOF and FILEPASS in clear, a BOUNDSHEET's sheet position in clear, every other body encrypted.
// One sheet "Data": header "Name", "Amount", then 120 rows of "Ann" and row * 1.5, past several 1024-byte
// blocks of the keystream.
QByteArray rc4CryptoApiWorkbook(const QString& password);

// One record as bytes (header and body).
QByteArray recordBytes(uint16_t type, const QByteArray& body);

// HLINK: a hyperlink to `url` over rows r1..r2, columns c1..c2 (0-based), as a whole record.
QByteArray hyperlinkRecord(int r1, int r2, int c1, int c2, const QString& url);

// Where records go in the first sheet of a workbook stream: right after its BOF, right after the cell
// record of (row, col), or right before its EOF.
struct SheetSpot {
    enum Kind { AfterBof, AfterCell, BeforeEof } kind = BeforeEof;
    int row = 0, col = 0;
};

// The workbook stream with `records` (whole records) put into its first sheet at `spot`; the stream
// positions that BOUNDSHEET, INDEX and DBCELL records hold move with what follows. An empty result when
// the spot is not found.
QByteArray spliceIntoSheet(const QByteArray& stream, SheetSpot spot, const QByteArray& records);

} // namespace xls::test
