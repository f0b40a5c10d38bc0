// The main of the GUI test programs: GoogleTest's, with the leak check run as soon as the
// tests have ended, while every thread of the GL driver and of SDL still waits idle, rather
// than among the static destructors and the driver's exit handlers that tear those threads
// and their libraries down. (The tracer crash once seen at the end of these programs came
// from the runtime's reading of thread-local blocks; the test options turn that off, see
// FERRULE_TEST_ENVIRONMENT in cmake/Ferrule.cmake.)
//
// Every GUI test process works on an X server of its own, started before its first window:
// on a display shared with the other test processes, their windows, focus changes and
// pointer warps sent this process's windows events of their own, and replays and event
// counts then failed now and then under load. Without Xvfb the tests stay on the given
// display; without a display they fail as they always did, saying that they need one.
//
// Replays here, and those of the programs the tests start, wait up to 20 s for an event's
// handling instead of the player's second: on a loaded machine a screenshot can take longer,
// and the player would then replay the next event before it.
//
// GoogleTest passes a run whose filter matches no test. The CTest entry of a suite of its own
// (OWN_ENTRIES) sets FERRULE_ENTRY_NEEDS_TESTS=1: such a run fails here and names the filter,
// so that a misspelt suite name cannot make an entry that passes having run nothing.
#include "testing/gui/private_display.h"
#include "platform/sanitizer_build.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#if FERRULE_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("FERRULE_GUI_TEST_EVENT_WAIT_MS", "20000", 0);
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0' && fixtures::onPath("Xvfb")) {
        const std::string failure = fixtures::startPrivateDisplay();
        if (!failure.empty()) std::fprintf(stderr, "no private X server (%s): on the given display\n", failure.c_str());
    }
    const int result = RUN_ALL_TESTS();
#if FERRULE_ADDRESS_SANITIZER
    // Ends the process when it finds a leak; the end-of-process check does not run again.
    __lsan_do_leak_check();
#endif
    const char* needsTests = std::getenv("FERRULE_ENTRY_NEEDS_TESTS");
    if (needsTests != nullptr && std::string(needsTests) == "1" &&
        testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "No test matches the entry's filter '%s'.\n", GTEST_FLAG_GET(filter).c_str());
        return 1;
    }
    return result;
}
