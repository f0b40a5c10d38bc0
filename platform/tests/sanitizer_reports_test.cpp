// In the test build every sanitizer report ends the process with SIGABRT. A report in a
// program that a test runs as a child (the console program) then cannot pass for one of the
// program's own exit codes.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>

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
#if !defined(__SANITIZE_ADDRESS__)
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

}  // namespace
