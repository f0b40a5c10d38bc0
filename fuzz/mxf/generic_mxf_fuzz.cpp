// Fuzz entry point of the generic MXF reader: the input is a whole clip file. Whatever its
// bytes, the static document read is no longer than its stated length, the frame scan ends,
// and the frames and headers stay equally long.
#include "mxf/mxf_scan.h"
#include "mxf/mxf_util.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    mxfscan::MemoryClipBytes clip({data, size});
    if (auto xml = mxfscan::findStaticXml(clip)) {
        if (xml->document.size() > xml->length) std::abort();
    }
    MxfUtil reader("", nullptr);
    reader.setLensDataEnabled(true);
    reader.setShowQuickTimeKeys(true);
    std::vector<MetaData> frames;
    std::vector<KelmrawHeader> headers;
    reader.extractFrames(clip, frames, headers, true);
    if (frames.size() != headers.size()) std::abort();
    const uint32_t count = reader.countFrames(clip);
    if (size < 128 && count != 0) std::abort();
    return 0;
}
