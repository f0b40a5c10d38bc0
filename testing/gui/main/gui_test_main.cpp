// The main of the GUI test programs: GoogleTest's, with the leak check run as soon as the
// tests have ended, while every thread of the GL driver and of SDL still waits idle. Left to
// the end of the process, the check ran while static destructors and the driver's exit
// handlers tore those threads and their libraries down, and its tracer could crash.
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
#include "testing/gui/private_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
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
#if defined(__SANITIZE_ADDRESS__)
    // Ends the process when it finds a leak; the end-of-process check does not run again.
    __lsan_do_leak_check();
#endif
    return result;
}
