#pragma once
// The workbook stream split into BIFF records. Every record keeps its stream offset, type and body bytes,
// so a writer can copy unchanged records byte for byte. Lengths are checked against the bytes that remain.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>

namespace xls {

struct Record {
    uint16_t type = 0;
    uint32_t offset = 0;           // of the 4-byte header in the stream
    std::span<const uint8_t> body; // the bytes after the header

    uint32_t end() const { return offset + 4 + uint32_t(body.size()); }
};

class RecordStream {
public:
    RecordStream() = default;
    // `storage` keeps the memory that `bytes` views, when it is a view (QByteArray::fromRawData).
    RecordStream(QByteArray bytes, QString path, QByteArray storage = {});

    // The record whose header starts at `offset`; throws Corrupt when header or body overrun the stream.
    // Inline: called for every record of every sheet.
    Record at(uint32_t offset) const {
        const uint32_t total = size();
        const auto* data = reinterpret_cast<const uint8_t*>(bytes_.constData());
        if (offset > total || total - offset < 4) [[unlikely]]
            headerOverrun(offset);
        Record r;
        r.offset = offset;
        r.type = uint16_t(data[offset] | (data[offset + 1] << 8));
        const uint32_t length = uint32_t(data[offset + 2] | (data[offset + 3] << 8));
        if (total - offset - 4 < length) [[unlikely]]
            bodyOverrun(r.type, offset, length);
        r.body = std::span<const uint8_t>(data + offset + 4, length);
        return r;
    }
    bool atEnd(uint32_t offset) const { return offset >= size(); }
    uint32_t size() const { return uint32_t(bytes_.size()); }
    // May view memory that this stream keeps: valid as long as the stream.
    const QByteArray& bytes() const { return bytes_; }
    const QString& path() const { return path_; }

private:
    [[noreturn]] void headerOverrun(uint32_t offset) const;
    [[noreturn]] void bodyOverrun(uint16_t type, uint32_t offset, uint32_t length) const;

    QByteArray bytes_;
    QString path_;
    QByteArray storage_;
};

// Walks records forward from an offset.
class RecordCursor {
public:
    RecordCursor(const RecordStream& stream, uint32_t offset);
    bool atEnd() const { return stream_->atEnd(offset_); }
    const Record& current() const { return current_; }
    void advance() {
        offset_ = current_.end();
        if (!atEnd())
            current_ = stream_->at(offset_);
    }
    // Whether the record after the current one has the given type (false at the end of the stream).
    bool nextIs(uint16_t type) const;

private:
    const RecordStream* stream_;
    uint32_t offset_;
    Record current_;
};

} // namespace xls
