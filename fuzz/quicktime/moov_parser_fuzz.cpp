// Fuzz entry point of the movie atom parser: the input is a movie atom.
#include "quicktime/fuzz/exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    quicktime_fuzz::exerciseMoov({data, size}, true);
    return 0;
}
