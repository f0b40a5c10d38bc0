// What the frame entries and the look export share of the look LUT block a frame file holds:
// the key in front of the video parameters in keyed design data, the block's fixed-width
// texts, and reads at an absolute position of the frame file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace look_block {

// A design block that holds the video parameter block starts with this key in 64 bytes.
inline constexpr std::string_view kVideoParamKey = "com.kelm.kct.video_param";
inline constexpr std::size_t kDesignKeySize = 64;

// Reads `size` bytes at an absolute position of the file under the stream, leaving the
// stream as it is; false when they cannot all be read.
bool readAt(std::FILE* file, uint64_t position, uint8_t* bytes, std::size_t size);

// A text of at most `width` bytes that ends at its first zero byte.
std::string zeroEndedText(const uint8_t* bytes, std::size_t width);

}  // namespace look_block
