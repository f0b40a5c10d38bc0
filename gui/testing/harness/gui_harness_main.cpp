// gui_harness: the harness window as a program, for the recorded end-to-end GUI tests.
#include "gui/testing/harness/harness_window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    const int result = Gui::harness::harnessMain(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
    // As in the GUI test programs: the leak check runs before exit tears down the threads
    // and libraries of the GL driver and SDL.
    __lsan_do_leak_check();
#endif
    return result;
}
