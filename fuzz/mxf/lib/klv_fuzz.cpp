// Fuzz entry point of the MXF library's KLV layer: every search, the primer pack lookups and
// the two synchronisations over arbitrary bytes.
#include "mxf/lib/kelmmxf.h"
#include "testing/mxf/klv_exercise.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The library's refusals of damaged input are expected here; keep them off the output.
    kelmmxf_set_logging(0, [](const char*, uint32_t) {});
    fixtures::exerciseKlvSearches(data, size);
    return 0;
}
