// The parts of a window that changed since its last frame, as a short list of rectangles that
// a frame drawn in part draws again one by one (a scissor each).
//
// add() takes a rectangle in window coordinates (y downwards, x and y any int32_t, width and
// height clamped so that the far edges stay within int32_t); one with no width or no height
// adds nothing. The list covers every pixel of every rectangle added since clear(), and its
// rectangles never overlap, so a frame draws no pixel twice: a rectangle that overlaps one in
// the list, or whose bounding box with it adds at most kCheapMergeArea pixels to the two,
// is merged with it into that box (and the box again with any it then meets). The list holds
// at most kMaxAreas rectangles: past that, the two whose box adds the fewest pixels are merged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Gui {

class ChangedAreas {
public:
    // A rectangle, edges exclusive; empty when x0 >= x1 or y0 >= y1.
    struct Area {
        int32_t x0 = 0;
        int32_t y0 = 0;
        int32_t x1 = 0;
        int32_t y1 = 0;
        bool empty() const { return x0 >= x1 || y0 >= y1; }
        bool operator==(const Area&) const = default;
    };

    // Each pass walks the tree and draws every object that does not keep to its clip
    // rectangle; with the software rasteriser that costs about as much as filling some
    // 100,000 pixels, so a box that adds fewer is drawn as one.
    static constexpr int64_t kCheapMergeArea = 256 * 256;
    // A frame in part is drawn in at most this many passes.
    static constexpr size_t kMaxAreas = 4;

    void add(int32_t x, int32_t y, int32_t width, int32_t height);
    void clear() { areas_.clear(); }
    bool empty() const { return areas_.empty(); }
    // In no particular order.
    const std::vector<Area>& areas() const { return areas_; }

private:
    void insert(Area area);

    std::vector<Area> areas_;
};

}  // namespace Gui
