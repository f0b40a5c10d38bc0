// Fuzz entry point of the generic MXF reader: the input is a whole clip file. Whatever its
// bytes, the static document read is no longer than its stated length, the frame scan ends,
// and it hands the frames over one at a time, numbered in order from 0.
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
    std::size_t handed = 0;
    reader.extractFramesStreamed(clip, true, [&handed](MxfUtil::FrameOut& frame) {
        if (frame.position != handed) std::abort();
        ++handed;
    });
    const uint32_t count = reader.countFrames(clip);
    if (size < 128 && count != 0) std::abort();
    return 0;
}
