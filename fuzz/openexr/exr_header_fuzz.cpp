// Fuzz entry point of the OpenEXR header reader: the input is a whole frame file. Whatever
// the bytes, the reader gives its eleven themes or throws OpenExrError and adds nothing.
#include "openexr/openexr_util.h"
#include "testing/temp_dir.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const fixtures::TempDir dir;
    const std::string path = dir.file("input.exr");
    fixtures::writeFile(path, {data, size});
    MetaData themes;
    try {
        OpenExrUtil(path, nullptr).readMetadata(themes);
        if (themes.size() != 11) std::abort();
    } catch (const OpenExrError&) {
        if (!themes.empty()) std::abort();
    }
    return 0;
}
