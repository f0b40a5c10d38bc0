#include "platform/heap_settings.h"

// Any C library header defines __GLIBC__ under glibc; the compiler alone does not.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

#if defined(__GLIBC__)
namespace {

// Free memory kept at the heap's top: set as glibc's trim threshold and kept by an explicit
// trim alike (the reason is in keepFreedHeapBlocks).
constexpr int kTrimThreshold = 64 * 1024 * 1024;

}  // namespace
#endif

void keepFreedHeapBlocks() {
#if defined(__GLIBC__)
    // A 65-point LUT bake allocates, fills and frees float buffers of several MiB and leaves
    // more than 32 MiB free at the heap's top; with glibc's defaults each buffer is mapped
    // and unmapped on its own or the top is trimmed, and every look change pays the kernel's
    // page faults and zeroing again (more than half of its time at 65 points). Measured on
    // a 65-point look change: an 8 MiB threshold with 16 MiB trimmed still faulted (about
    // 150 ms), 4 MiB with 64 MiB kept still mapped some buffers (about 120 ms), 8 MiB with
    // 64 MiB kept about 70 ms, no better with 32 MiB. A fixed threshold also stops glibc's
    // own from drifting up to 32 MiB with the sizes freed; larger blocks are still mapped
    // on their own and given back when freed.
    constexpr int kMmapThreshold = 8 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
#endif
}

void returnFreedHeapPages() {
#if defined(__GLIBC__)
    malloc_trim(kTrimThreshold);
#endif
}

}  // namespace platform
