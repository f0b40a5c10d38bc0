// Byte files for the generic MXF reader: an optional junk prefix, the static XML document
// as one KLV item (16-byte key, 0x83 and three length bytes, the document with or without a
// final NUL), and per-frame metadata items at chosen offsets. A frame item is
//   the 16-byte frame set key, 0x83 and three length bytes (295),
//   the 27-byte item pattern, 12 bytes, the 256-byte dynamic metadata record,
// 315 bytes in all: the pattern begins 20 bytes and the record 59 bytes after the key.
// Gaps are filled with 0x00; the file ends after its last item unless `size` is larger, and
// `cutLastItem` cuts that many bytes off the end of the last item's record.
//
//   fixtures::GenericMxfLayout clip;
//   clip.xml = fixtures::staticXmlDocument({{"com.kelm.camera.ReelName", "A001"}});
//   clip.frames = {{4096, record}, {8192, record}};
//   std::vector<uint8_t> bytes = fixtures::buildGenericMxfFile(clip);
//
// The byte values are written here from the documented layout, independently of the
// reader's own constants.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

inline constexpr std::size_t kGenericMxfItemSize = 315;
inline constexpr std::size_t kGenericMxfPatternAt = 20;  // pattern offset in an item
inline constexpr std::size_t kGenericMxfRecordAt = 59;   // record offset in an item
inline constexpr std::size_t kGenericMxfRecordSize = 256;

using GenericMxfRecord = std::array<uint8_t, kGenericMxfRecordSize>;

// A record of all ones with the given big-endian words at record byte offsets.
GenericMxfRecord genericMxfRecord(const std::vector<std::pair<std::size_t, uint32_t>>& words = {});

struct GenericMxfFrame {
    uint64_t offset;  // where the frame set key begins
    GenericMxfRecord record;
};

struct GenericMxfLayout {
    std::size_t junkPrefix = 0;            // leading bytes of a repeating non-key pattern
    std::optional<std::string> xml;        // the document; none: no XML item
    bool xmlFinalNul = true;               // the stated length includes a final NUL
    std::optional<uint64_t> xmlOffset;     // where the XML key begins (default: after the junk)
    std::optional<uint32_t> xmlStatedLength;  // overrides the length field
    std::vector<GenericMxfFrame> frames;   // in increasing offset order, not overlapping
    uint64_t size = 0;                     // minimum file size
    std::size_t cutLastItem = 0;           // bytes cut off the end of the file (last item)
};

std::vector<uint8_t> buildGenericMxfFile(const GenericMxfLayout& layout);

// A large clip for benchmarks: `chunks` pieces of `chunkSize` bytes of essence-like filler (a
// fixed pseudo-random sequence), each piece that `withItem(index)` picks starting with one
// frame item. Throws std::runtime_error when the file cannot be written.
void writeGenericMxfFillerFile(const std::string& path, std::size_t chunkSize, std::size_t chunks,
                               const std::function<bool(std::size_t)>& withItem);

// <?xml ...?><StaticMetadata> with one <key value="..."/> per pair, in order, and after them
// `nestedLevels` elements <a>, each inside the one before (on one line).
std::string staticXmlDocument(const std::vector<std::pair<std::string, std::string>>& keys,
                              std::size_t nestedLevels = 0);

// Frames every `spacing` bytes from `first`, `count` of them, each record carrying its index
// in record word 20.
std::vector<GenericMxfFrame> evenlySpacedFrames(uint64_t first, uint64_t spacing, std::size_t count);

}  // namespace fixtures
