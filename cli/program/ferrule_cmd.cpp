/*
 * Calls two platform setup routines first, then runs consoleMain with the program's arguments and
 * returns its exit code.
 */
#include "cli/console_main.h"
#include "platform/heap_settings.h"
#include "platform/process_signals.h"

int main(int argc, char* argv[]) {
    platform::keepFreedHeapBlocks();
    platform::ignoreFileSizeLimitSignal();
    return consoleMain(argc, argv);
}
