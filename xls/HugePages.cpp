/*
 * Gives the kernel hints about a memory block: back it with 2 MiB pages, and map it before first
 * use. Results of the calls are ignored, as a refusal leaves the contents unchanged.
 */
#include "xls/HugePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace xls {

void adviseHugePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounds inwards to whole huge pages: a block from 3 to 7 MiB yields 4 to 6.
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + size) & ~(kHuge - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void prefault(void* data, std::size_t size) {
    // Comes first, so that populating can already use huge pages.
    adviseHugePages(data, size);
#if defined(__linux__)
    constexpr int kPopulateWrite = 23; // MADV_POPULATE_WRITE, Linux 5.14; older kernels refuse it
    constexpr std::uintptr_t kPage = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = (begin + size) & ~(kPage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, kPopulateWrite);
#endif
}

} // namespace xls
