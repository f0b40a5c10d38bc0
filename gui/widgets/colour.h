// The bytes of a widget colour packed as 0xRRGGBBAA.
#pragma once

#include <cstdint>

namespace Gui {

inline uint8_t redOf(int32_t rgba) { return static_cast<uint8_t>(static_cast<uint32_t>(rgba) >> 24); }
inline uint8_t greenOf(int32_t rgba) { return static_cast<uint8_t>(static_cast<uint32_t>(rgba) >> 16); }
inline uint8_t blueOf(int32_t rgba) { return static_cast<uint8_t>(static_cast<uint32_t>(rgba) >> 8); }

}  // namespace Gui
