#include "cli/console_main.h"

int main(int argc, char* argv[]) { return consoleMain(argc, argv); }
