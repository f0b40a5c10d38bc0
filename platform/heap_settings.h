// Process set-up of the C library's allocator, called first thing by the programs' main
// functions (and by benchmarks that measure what the programs do), never by library code.
#pragma once

namespace platform {

// With glibc: blocks of up to 8 MiB come from the heap instead of their own mappings, and
// up to 64 MiB of free memory stay at the heap's top, so that the buffers a LUT bake
// allocates, fills and frees (a few MiB each at 65 mesh points) reuse pages already in the
// process at the next look change instead of faulting in fresh zeroed pages every time.
// Larger blocks are still mapped and unmapped on their own. Elsewhere it does nothing.
void keepFreedHeapBlocks();

}  // namespace platform
