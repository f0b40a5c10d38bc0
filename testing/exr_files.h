// OpenEXR frame files for tests, written through the OpenEXR library: a small image (one
// HALF channel "Y", no compression, one scan line per chunk) whose header carries the typed
// attributes a test inserts.
//
//   fixtures::ExrFrameBuilder frame;
//   frame.text("reelName", "A001").timeCode("timeCode", 1, 2, 3, 4, true).floatValue("expTime", 0.02f);
//   frame.write(dir.file("A001C002_0000001.exr"));
//
// The image is 1 x 1 at (0, 0) unless dataWindow moves or grows it. Attributes are kept in
// the order they are added; the library stores them sorted by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

// The library header being built (defined where the library is included).
struct ExrHeaderAccess;

class ExrFrameBuilder {
public:
    ExrFrameBuilder& text(const std::string& name, const std::string& value);
    ExrFrameBuilder& timeCode(const std::string& name, int hours, int minutes, int seconds, int frame,
                              bool dropFrame);
    ExrFrameBuilder& rational(const std::string& name, int32_t numerator, uint32_t denominator);
    ExrFrameBuilder& vector(const std::string& name, float x, float y, float z);
    ExrFrameBuilder& box(const std::string& name, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY);
    ExrFrameBuilder& floatValue(const std::string& name, float value);
    // A float attribute with exactly these bits (all ones: "not set").
    ExrFrameBuilder& floatBits(const std::string& name, uint32_t bits);
    ExrFrameBuilder& intValue(const std::string& name, int32_t value);
    // A double attribute: a type the reader does not map.
    ExrFrameBuilder& doubleValue(const std::string& name, double value);
    // One attribute of each type the library writes besides the standard attributes' (a
    // channel list, a compression, a box, a line order, a float, a 2D vector), named
    // "type.<type name>" ("type.keycode", "type.m44d", ...); see everyLibraryType.
    ExrFrameBuilder& oneOfEveryType();
    // The image's data window (corners included); keep it small, every pixel is written.
    ExrFrameBuilder& dataWindow(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY);
    // Writes a multi-part file of `parts` parts that all carry the attributes (part names
    // "part0", "part1", ...); 1 writes a single-part file.
    ExrFrameBuilder& parts(int count);

    // The whole file.
    std::vector<uint8_t> bytes() const;
    void write(const std::string& path) const;

    // Where the header ends in bytes(): the line offset table starts there (single part).
    std::size_t headerSize() const;
    // The file as a recording that stopped inside its pixel data leaves it: the line offset
    // table still all zeros and the last pixel byte missing (single part).
    std::vector<uint8_t> unfinishedBytes() const;
    // The file with int attributes added at the end of its header in the order given, written
    // field by field (the library writes every header sorted by name, so only this way can
    // names arrive in another order); the line offsets move with them (single part).
    std::vector<uint8_t> bytesWithIntsAppended(const std::vector<std::pair<std::string, int32_t>>& ints) const;

private:
    std::vector<std::function<void(ExrHeaderAccess&)>> attributes_;
    int32_t minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    int parts_ = 1;
};

// The type names of the attributes of oneOfEveryType: every type the library knows but
// "chlist", which the header's "channels" carries.
const std::vector<std::string>& everyLibraryType();

// A frame with every attribute the OpenEXR reader maps, each with its type, and a data
// window whose minimum corner is not 0 (3 x 2 pixels at (10, 20)).
ExrFrameBuilder everyMappedExrAttribute();

}  // namespace fixtures
