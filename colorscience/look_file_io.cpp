// Reading and writing whole look files. Until the file format is in place, both refuse with
// code 18, so that no caller takes an unwritten buffer for a look file.
#include "colorscience/cic_signal.h"
#include "colorscience/look_file.h"

namespace CameraImageCore {

void Kelm2LookFile::read(const uint8_t*, uint32_t) {
    throw CicSignal(kCicIllegalCall, CIC_LOCATION, "Reading look files is not available!");
}

void Kelm2LookFile::write(uint8_t*, bool) {
    throw CicSignal(kCicIllegalCall, CIC_LOCATION, "Writing look files is not available!");
}

}  // namespace CameraImageCore
