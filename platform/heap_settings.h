// The C library's allocator: its process set-up, called first thing by the programs' main
// functions (and by benchmarks that measure what the programs do), never by library code;
// and the return of freed pages, which code that frees much at once may call.
#pragma once

namespace platform {

// With glibc: blocks of up to 8 MiB come from the heap instead of their own mappings, and
// up to 64 MiB of free memory stay at the heap's top, so that the buffers a LUT bake
// allocates, fills and frees (a few MiB each at 65 mesh points) reuse pages already in the
// process at the next look change instead of faulting in fresh zeroed pages every time.
// Larger blocks are still mapped and unmapped on their own. Elsewhere it does nothing.
void keepFreedHeapBlocks();

// Gives freed pages inside the heap back to the system, keeping the top that
// keepFreedHeapBlocks keeps (64 MiB with glibc). For code that has just freed many small
// blocks, which stay in the heap otherwise. Elsewhere it does nothing.
void returnFreedHeapPages();

}  // namespace platform
