// Starting the desktop's helper programs (xdg-open, zenity) without a shell: the program
// is looked up on PATH and gets its arguments as a vector, so no argument is ever parsed
// by a shell.
#pragma once

#include <string>
#include <vector>

namespace platform::gui {

// Starts argv[0] with the arguments and returns at once; a background thread reaps the
// child. False with the reason in error when it cannot be started (a missing program).
bool startDetached(const std::vector<std::string>& argv, std::string& error);

// Runs argv[0] with the arguments, waits for it and collects its standard output. False
// with the reason in error when it cannot be started; exitStatus is the program's exit
// code (-1 when it did not exit normally).
bool runAndCapture(const std::vector<std::string>& argv, std::string& output, int& exitStatus, std::string& error);

}  // namespace platform::gui
