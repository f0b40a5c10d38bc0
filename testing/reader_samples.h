// Valid frame files of every layout the frame readers take (raw frame with look LUT, legacy
// frame, DPX with one header and render settings, DPX chunk lists in both byte orders with
// every chunk kind), for the damage sweeps and as the seeds of the readers' fuzz entry
// points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct ReaderSample {
    std::string name;                     // a plain file name, "raw_frame_with_look_lut"
    std::vector<uint8_t> bytes;
    std::vector<std::size_t> boundaries;  // starts of the structures the readers interpret
};

std::vector<ReaderSample> readerSamples();

}  // namespace fixtures
