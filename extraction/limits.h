// Limits on outside input read by the extraction engine.
#pragma once

#include <cstddef>

namespace extraction_limits {

// A selection file lists a few hundred names (about 25 KB for every known item); the
// limit keeps a wrong path (a clip, a device) from being read into memory whole.
inline constexpr std::size_t kMaxSelectionXmlBytes = 16u * 1024u * 1024u;

// The XML parser recurses once per element nesting level, and a document cannot nest
// deeper than it has '<' characters. A selection naming every known item needs about 800;
// 8192 levels stay far inside any thread's stack.
inline constexpr std::size_t kMaxSelectionXmlTags = 8192;

}  // namespace extraction_limits
