#pragma once
// Where a stream of a compound file lies in the file's bytes. Writers lay a stream written in one go out in
// consecutive sectors; such a stream can be read where it lies instead of being copied out sector by sector.

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace xls::detail {

// The offset in `file` of the stream named `name` (ASCII, matched without regard to case) of `size` bytes,
// when exactly one stream has that name and size and its sectors follow one another in the file, in order,
// up to its end. nullopt otherwise: a fragmented stream, one in the mini stream, or any damage (the caller
// then reads it through the container library, which reports what is wrong).
std::optional<qsizetype> contiguousStreamOffset(const QByteArray& file, const QByteArray& name,
                                                uint64_t size);

} // namespace xls::detail
