#include "tools/quillet-transfer/BatchHeap.h"

#include <cstdlib> // defines __GLIBC__

#if defined(__linux__) && defined(__GLIBC__)
#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

void prepareHeapForBatch() {
    constexpr int kStep = 64 << 20;
    mallopt(M_TOP_PAD, kStep);            // each growth of the heap adds this much beyond the request
    mallopt(M_TRIM_THRESHOLD, 4 * kStep); // nor is it given back to be faulted in again
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // blocks up to 32 MiB come from the heap too
    // Grow the heap now, so that the new part can be advised before it is touched.
    auto* const before = static_cast<char*>(sbrk(0));
    void* volatile probe = std::malloc(1 << 20);
    auto* const after = static_cast<char*>(sbrk(0));
    std::free(probe);
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(before) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(after) & ~(kHuge - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // a hint; ignored where unknown
}
#else
void prepareHeapForBatch() {}
#endif
