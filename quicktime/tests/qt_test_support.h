// Helpers of the QuickTime reader tests: an owner that records the log, and byte patches
// of builder clips.
#pragma once

#include "extraction/metadata_interface.h"
#include "foundation/error_value.h"
#include "platform/byte_order.h"
#include "quicktime/quicktime_util.h"
#include "testing/memory_file_accessor.h"
#include "testing/quicktime_clip_builder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qt_test {

// Keeps each logged line with its level, in call order, so tests can check what the reader logged.
class RecordingOwner : public MetaDataInterface {
public:
    void log(int32_t level, const std::string& text) override { lines.emplace_back(level, text); }
    // Every logged text of that level, joined.
    std::string at(int32_t level) const {
        std::string out;
        for (const auto& [l, t] : lines)
            if (l == level) out += t;
        return out;
    }
    // Joins every line as level, colon and text, with no separator between lines.
    std::string all() const {
        std::string out;
        for (const auto& [l, t] : lines) out += std::to_string(l) + ":" + t;
        return out;
    }
    // Counts lines whose text equals the given one exactly, at any level.
    std::size_t count(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& line : lines) n += line.second == text;
        return n;
    }
    std::vector<std::pair<int32_t, std::string>> lines;
};

// The owner receives the reader's log; the last argument is passed empty.
inline std::unique_ptr<QuicktimeUtil> openClip(const std::vector<uint8_t>& bytes, MetaDataInterface* owner,
                                               const std::string& path = "/clips/take_0042.mov") {
    return std::make_unique<QuicktimeUtil>(std::make_unique<fixtures::MemoryFileAccessor>(bytes), path, owner, "");
}

// at() on the last byte throws std::out_of_range before anything is stored when the write would
// run past the end.
inline void putBE32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) { platform::storeBE32(&bytes.at(at + 3) - 3, value); }
inline void putBE64(std::vector<uint8_t>& bytes, uint64_t at, uint64_t value) { platform::storeBE64(&bytes.at(at + 7) - 7, value); }

// The movie atom of a clip alone.
inline std::vector<uint8_t> moovOf(const fixtures::QtClip& clip) {
    // Copies from the movie atom's offset to the end of the clip, so anything after the movie atom
    // is kept.
    return std::vector<uint8_t>(clip.bytes.begin() + static_cast<std::ptrdiff_t>(clip.moovOffset), clip.bytes.end());
}

inline const std::string kStbl = "moov/trak0/mdia/minf/stbl";

}  // namespace qt_test
