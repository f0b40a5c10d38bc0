// Fuzz entry point of the MELDA metadata chunk reader: the input is a whole DPX file.
// Whatever the bytes, the reader returns a result or an error.
#include "rawheader/dpx_readers.h"
#include "testing/temp_dir.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto file = fixtures::openMemory({data, size});
    bool found = false;
    MeldaMetaData record;
    readMeldaMetadataChunk(found, record, file.get());
    return 0;
}
