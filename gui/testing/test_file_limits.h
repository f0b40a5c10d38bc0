// Limits on a GUI test file, which is outside input: a file chosen by the user, read whole
// before TinyXML parses it.
#pragma once

#include <cstddef>

namespace Gui::test_file_limits {

// A recording holds a few hundred events and a few screenshots of a few MiB each; 256 MiB
// keeps a wrong file (a clip, a disk image) from being read into memory whole.
inline constexpr std::size_t kMaxFileBytes = 256u * 1024u * 1024u;

// TinyXML recurses once per nesting level. A test file nests three levels (guiTest, event,
// parameter); 8 leaves room and stays far inside every thread's stack.
inline constexpr int kMaxDepth = 8;

// Window sizes a recording can name: 16384 is beyond every display and keeps the replay's
// window arithmetic far from overflow.
inline constexpr int kMinWindowSize = 1;
inline constexpr int kMaxWindowSize = 16384;

}  // namespace Gui::test_file_limits
