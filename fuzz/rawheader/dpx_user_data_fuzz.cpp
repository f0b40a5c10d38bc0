// Fuzz entry point of the DPX user data reader: the input is a whole DPX file. Whatever the
// bytes, the reader returns a result or an error, attaches no look LUT but a whole one and
// reads no more render settings text than the file holds.
#include "rawheader/dpx_readers.h"
#include "testing/temp_dir.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto file = fixtures::openMemory({data, size});
    FrameMetadata record;
    bool renderSettingsFound = false;
    RawConverterMetaData renderSettings;
    std::string renderText;
    readMetadataFromDpxFile(record, renderSettingsFound, renderSettings, renderText, file.get());
    if (record.lutData() != nullptr && record.attachedSize() != kLookLutSize) std::abort();
    if (renderText.size() > size) std::abort();
    return 0;
}
