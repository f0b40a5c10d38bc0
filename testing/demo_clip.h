// A small camera raw frame sequence with a filled header: slate, camera, image size, white
// balance, exposure index, REC-709 target colour space and a running master timecode, for
// end-to-end runs and the demo command.
//
//   std::vector<std::string> files = fixtures::writeDemoClip(dir.path(), 5);
#pragma once

#include "rawheader/kelmraw_header.h"

#include <string>
#include <vector>

namespace fixtures {

inline constexpr const char* kDemoClipBaseName = "A001C003_240315_R2KF";

// The header of frame `index` of the demo clip (the master timecode counts from
// 10:00:00:00 at 24 frames per second).
KelmrawHeader demoFrameHeader(int index);

// Writes frames 0 to frameCount-1 as "<directory>/A001C003_240315_R2KF.0000000.krf" and so
// on; returns their paths. Throws std::runtime_error when a file cannot be written.
std::vector<std::string> writeDemoClip(const std::string& directory, int frameCount);

}  // namespace fixtures
