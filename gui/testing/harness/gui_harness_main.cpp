// gui_harness: the harness window as a program, for the recorded end-to-end GUI tests.
#include "gui/testing/harness/harness_window.h"

int main(int argc, char** argv) { return Gui::harness::harnessMain(argc, argv); }
