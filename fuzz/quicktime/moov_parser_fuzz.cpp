// Fuzz entry point of the movie atom parser: the input is a movie atom.
#include "fuzz/quicktime/exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    quicktime_fuzz::exerciseMoov({data, size}, true);
    return 0;
}
