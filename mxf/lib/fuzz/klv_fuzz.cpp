// Fuzz entry point of the MXF library's KLV layer: every search, the primer pack lookups and
// the two synchronisations over arbitrary bytes.
#include "testing/mxf/klv_exercise.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fixtures::exerciseKlvSearches(data, size);
    return 0;
}
