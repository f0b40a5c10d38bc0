// Limits on the settings file, which is outside input: it is read whole before parsing.
#pragma once

#include <cstddef>

namespace settings_limits {

// The GUI stores a few dozen short keys (well under 4 KiB); the limit keeps a wrong file put
// in its place (a clip, a log) from being read into memory whole.
inline constexpr std::size_t kMaxSettingsFileBytes = 1024u * 1024u;

// The XML parser recurses once per element nesting level. The keys in use nest two levels;
// 16 leaves room for any later key and stays far inside every thread's stack.
inline constexpr int kMaxSettingsDepth = 16;

}  // namespace settings_limits
