// A library loaded at run time by the sanitizer tests: one small thread-local block of its
// own, which each thread's first use makes the dynamic linker allocate, and a pointer kept
// only there.
#include <cstdint>
#include <cstdlib>

namespace {
struct Block {
    void* held;
    char bytes[40];
};
thread_local Block block;
}  // namespace

// The address of the calling thread's block; the first call of a thread allocates it and
// makes it hold a heap allocation of its own.
extern "C" std::uintptr_t ferruleTlsBlockAddress() {
    if (block.held == nullptr) block.held = std::malloc(64);
    return reinterpret_cast<std::uintptr_t>(&block);
}
