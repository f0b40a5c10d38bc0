// Fuzz entry point of the binary look file reader: the input is a whole look file, read into
// a no-camera core and, when it is taken, written back.
#include "colorscience/cic_signal.h"
#include "colorscience/no_cam_image_core.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    CameraImageCore::setErrorCallback(nullptr);
    CameraImageCore::NoCamImageCore core(1, 3);
    if (core.setLookFile(data, static_cast<uint32_t>(size)) == 0) {
        uint32_t written = 0;
        if (core.getLookFileSize(false, written) == 0) {
            std::vector<uint8_t> file(written);
            core.getLookFile(file.data(), false);
        }
    }
    return 0;
}
