// gui_harness: the harness window as a program, for the recorded end-to-end GUI tests.
#include "gui/testing/harness/harness_window.h"
#include "platform/sanitizer_build.h"

#if FERRULE_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    const int result = Gui::harness::harnessMain(argc, argv);
#if FERRULE_ADDRESS_SANITIZER
    // As in the GUI test programs: the leak check runs before exit tears down the threads
    // and libraries of the GL driver and SDL.
    __lsan_do_leak_check();
#endif
    return result;
}
