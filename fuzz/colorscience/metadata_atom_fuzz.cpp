// Fuzz entry point of the metadata-atom readers: the first byte of the input chooses the key
// (its index in the core's key table, modulo the table), the rest is the atom. An atom that
// is taken is written back under the same key.
#include "colorscience/cic_signal.h"
#include "colorscience/no_cam_image_core.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    using CameraImageCore::Kelm2ImageCore;
    CameraImageCore::setErrorCallback(nullptr);
    CameraImageCore::NoCamImageCore core(1, 3);
    const char* key = Kelm2ImageCore::kAtomKeys[data[0] % Kelm2ImageCore::kAtomKeys.size()].key;
    if (core.setMetaDataAtom(key, data + 1, static_cast<uint32_t>(size - 1)) == 0) {
        uint32_t written = 0;
        if (core.getMetaDataAtomSize(key, written) == 0 && written > 0) {
            std::vector<uint8_t> atom(written);
            core.getMetaDataAtom(key, atom.data());
        }
    }
    return 0;
}
