// ferrule: the GUI program.
#include "app/program_main.h"
#include "platform/heap_settings.h"
#include "platform/process_signals.h"
#include "platform/sanitizer_build.h"

#if FERRULE_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char* argv[]) {
    platform::keepFreedHeapBlocks();
    platform::ignoreFileSizeLimitSignal();
    const int result = FXR::program_main(argc, argv);
#if FERRULE_ADDRESS_SANITIZER
    // The leak check runs before exit tears down the threads and libraries of the GL driver
    // and SDL.
    __lsan_do_leak_check();
#endif
    return result;
}
