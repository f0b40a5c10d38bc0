// Fuzz entry point of the camera raw frame file reader: the input is a whole frame file
// (".krf", ".krx", ".krfmd" or a legacy frame). Whatever the bytes, the reader returns a
// result or an error and attaches no look LUT but a whole one.
#include "rawheader/header_readers.h"
#include "testing/temp_dir.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto file = fixtures::openMemory({data, size});
    FrameMetadata record;
    readMetadataFromFile(record, file.get());
    if (record.lutData() != nullptr && record.attachedSize() != kLookLutSize) std::abort();
    return 0;
}
