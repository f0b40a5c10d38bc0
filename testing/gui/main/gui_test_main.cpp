// The main of the GUI test programs: GoogleTest's, with the leak check run as soon as the
// tests have ended, while every thread of the GL driver and of SDL still waits idle. Left to
// the end of the process, the check ran while static destructors and the driver's exit
// handlers tore those threads and their libraries down, and its tracer could crash.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // Ends the process when it finds a leak; the end-of-process check does not run again.
    __lsan_do_leak_check();
#endif
    return result;
}
