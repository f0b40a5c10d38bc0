// An X server of the test process's own, for tests that send real X input (xdotool).
//
// On a display shared with other test processes, every window they show takes the keyboard
// focus (without a window manager, SDL gives a shown window the focus), and with it the keys
// meant for another test's window. A test process that calls startPrivateDisplay before its
// first window works on an Xvfb server that nobody else uses.
#pragma once

#include <string>

namespace fixtures {

// Starts Xvfb (1920x1080, 24 bits) on a free display number and points DISPLAY at it; the
// server ends with this process. Call it on the main thread before the process's first
// window; later calls start nothing and give the first call's answer. Empty on success, else
// the reason.
std::string startPrivateDisplay();

// True when an executable of that name is on PATH.
bool onPath(const std::string& program);

// For tests that send real X input: checks that xdotool and Xvfb are installed and starts the
// private display the first time it is called in the process (call it before the process's
// first window). Empty when the tests can run, else why they skip.
std::string xInputSkipReason();

}  // namespace fixtures
