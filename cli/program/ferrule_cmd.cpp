#include "cli/console_main.h"
#include "platform/heap_settings.h"

int main(int argc, char* argv[]) {
    platform::keepFreedHeapBlocks();
    return consoleMain(argc, argv);
}
