#pragma once
// Large buffers (a workbook stream, a sheet's cells) are filled once and then read over and over: asking the
// kernel for huge pages before they are first touched saves most of the page faults and TLB misses of filling
// and reading them (a 25 MB workbook opens about twice as fast).

#include <cstddef>

namespace xls {

// Advises huge pages for the 2 MiB-aligned part of [data, data + size); a hint, silently ignored where the
// kernel does not take it.
void adviseHugePages(void* data, std::size_t size);

// Advises huge pages and has the kernel fault the whole buffer in with one call, instead of one fault a page
// as it is first written; a hint, like the advice.
void prefault(void* data, std::size_t size);

} // namespace xls
