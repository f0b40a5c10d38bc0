// The start of the GUI program: prepares the process (the user's locale, UTF-8 paths),
// creates the application "FXR" and the main window, builds and shows it, applies the
// command line (command_line.h), runs the main loop until the window closes, prints "Exit"
// and returns 0. An ErrorValue or another exception that escapes (a second application in
// the process: "Only one instance allowed!") destroys what was built, prints its message on
// standard output and returns 1. The calling thread is the GUI thread.
#pragma once

#include <string>

namespace FXR {

// The program file's absolute path, set first thing by program_main (the first argument
// where the system cannot tell it); the custom selection browser finds its samples beside it.
extern std::string programPath;

// The program file's absolute path: /proc/self/exe resolved, else the first argument.
std::string findProgramPath(const char* firstArgument);

// Makes the user's default locale global (also for Boost.Filesystem's conversions), with
// numbers kept in the classic form; a locale the environment names but the system lacks
// gives "C". Returns the name used: "" for the user's default, or "C".
std::string applyUserLocale();

int program_main(int argc, char** argv);

}  // namespace FXR
