// Fuzz entry point of the per-frame atom reader: the input is a whole clip file, read as
// the engine's scan and run read it (movie atom, frame index, both atoms of each frame).
#include "fuzz/quicktime/exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    quicktime_fuzz::exerciseClip({data, size}, false, true);
    return 0;
}
