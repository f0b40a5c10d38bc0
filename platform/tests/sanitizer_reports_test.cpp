// In the test build every sanitizer report ends the process with SIGABRT. A report in a
// program that a test runs as a child (the console program) then cannot pass for one of the
// program's own exit codes. The leak check at the end of every test program must survive the
// thread-local blocks of libraries loaded at run time (GL drivers).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "platform/sanitizer_build.h"

#if FERRULE_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// The values pass through volatile objects so that the compiler cannot fold the faults away.
int addOne(int x) {
    volatile int v = x;
    return v + 1;
}
int toInt(float x) {
    volatile float v = x;
    return static_cast<int>(v);
}

TEST(SanitizerReports, EndTheProcessWithAbort) {
#if !FERRULE_ADDRESS_SANITIZER
    GTEST_SKIP() << "not a sanitizer build";
#endif
    // The options come from the test registration; a program started by hand has none.
    if (std::getenv("UBSAN_OPTIONS") == nullptr && std::getenv("ASAN_OPTIONS") == nullptr)
        GTEST_SKIP() << "sanitizer options are set when the tests run through ctest";
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    EXPECT_EXIT(std::exit(addOne(INT_MAX) == 0), testing::KilledBySignal(SIGABRT), "signed integer overflow");
    EXPECT_EXIT(std::exit(toInt(1e20f) == 0), testing::KilledBySignal(SIGABRT), "outside the range");
    EXPECT_EXIT(
        {
            volatile char* bytes = new char[4];
            bytes[4] = 1;
            std::exit(0);
        },
        testing::KilledBySignal(SIGABRT), "heap-buffer-overflow");
}

#if FERRULE_ADDRESS_SANITIZER
// Starts threads, one at a time, until one gets its thread-local block of the loaded library
// 16 bytes past a page boundary, the place where the runtime's interception of
// __tls_get_addr reads a wrong block size, and runs the leak check while that thread waits.
// Exits 0 when the check ran and found nothing: the pointer kept in the block is reachable.
[[noreturn]] void leakCheckWithThreadLocalBlockAtPageOffset16() {
    void* module = dlopen(FERRULE_TLS_BLOCK_MODULE, RTLD_NOW);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", FERRULE_TLS_BLOCK_MODULE, dlerror());
        std::exit(3);
    }
    auto blockAddress = reinterpret_cast<std::uintptr_t (*)()>(dlsym(module, "ferruleTlsBlockAddress"));
    std::mutex mutex;
    std::condition_variable changed;
    // Block addresses come from the allocator's 64-byte chunks, one in 64 at that offset.
    for (int attempt = 0; attempt < 4096; ++attempt) {
        std::uintptr_t address = 0;
        bool checked = false;
        std::thread thread([&] {
            std::unique_lock<std::mutex> lock(mutex);
            address = blockAddress();
            changed.notify_all();
            if (address % 4096 == 16) changed.wait(lock, [&] { return checked; });
        });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return address != 0; });
        if (address % 4096 == 16) {
            lock.unlock();
            const int leaks = __lsan_do_recoverable_leak_check();
            lock.lock();
            checked = true;
            changed.notify_all();
            lock.unlock();
            thread.join();
            std::fprintf(stderr, "leak check done, %s\n", leaks == 0 ? "no leak" : "leaks found");
            std::exit(leaks == 0 ? 0 : 1);
        }
        lock.unlock();
        thread.join();
    }
    std::fprintf(stderr, "no thread-local block at a page offset of 16 in 4096 threads\n");
    std::exit(4);
}
#endif

// A loaded library's thread-local block that starts 16 bytes past a page boundary once made
// the leak check's tracer crash (signal 11) after all tests had passed; the test options
// turn off the interception that misread it, and pointers kept in such blocks still count.
TEST(SanitizerReports, LeakCheckSurvivesThreadLocalBlocksOfLoadedLibraries) {
#if !FERRULE_ADDRESS_SANITIZER
    GTEST_SKIP() << "not a sanitizer build";
#else
    if (std::getenv("ASAN_OPTIONS") == nullptr)
        GTEST_SKIP() << "sanitizer options are set when the tests run through ctest";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(leakCheckWithThreadLocalBlockAtPageOffset16(), testing::ExitedWithCode(0), "leak check done, no leak");
#endif
}

}  // namespace
