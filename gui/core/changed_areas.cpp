#include "gui/core/changed_areas.h"

#include <algorithm>
#include <limits>

namespace Gui {

namespace {

using Area = ChangedAreas::Area;

static_assert(ChangedAreas::kMaxAreas >= 2, "the bound is kept by merging two areas");

bool overlap(const Area& a, const Area& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

Area boundingBox(const Area& a, const Area& b) {
    return Area{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// In double: a side may span 2^32 - 1 pixels, and a product of two such overflows int64_t.
double pixels(const Area& a) {
    if (a.empty()) return 0.0;
    return (static_cast<double>(a.x1) - a.x0) * (static_cast<double>(a.y1) - a.y0);
}

// The pixels the bounding box of the two holds beyond the two.
double addedByMerging(const Area& a, const Area& b) {
    const Area common{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return pixels(boundingBox(a, b)) - pixels(a) - pixels(b) + pixels(common);
}

}  // namespace

void ChangedAreas::add(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    insert(Area{x, y, static_cast<int32_t>(std::min<int64_t>(int64_t{x} + width, kMax)),
                static_cast<int32_t>(std::min<int64_t>(int64_t{y} + height, kMax))});
}

void ChangedAreas::insert(Area area) {
    // The area takes in every area it overlaps or costs little to merge with; the larger box
    // may then meet one already passed, so the walk starts again.
    for (size_t i = 0; i < areas_.size();) {
        if (overlap(areas_[i], area) || addedByMerging(areas_[i], area) <= static_cast<double>(kCheapMergeArea)) {
            area = boundingBox(areas_[i], area);
            areas_.erase(areas_.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    areas_.push_back(area);
    if (areas_.size() <= kMaxAreas) return;
    // One too many: the pair whose box adds the fewest pixels becomes that box, inserted again
    // (it may overlap others), into a list one shorter than the bound.
    size_t first = 0;
    size_t second = 1;
    double least = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < areas_.size(); ++i)
        for (size_t j = i + 1; j < areas_.size(); ++j) {
            const double added = addedByMerging(areas_[i], areas_[j]);
            if (added < least) {
                least = added;
                first = i;
                second = j;
            }
        }
    const Area merged = boundingBox(areas_[first], areas_[second]);
    areas_.erase(areas_.begin() + static_cast<std::ptrdiff_t>(second));
    areas_.erase(areas_.begin() + static_cast<std::ptrdiff_t>(first));
    insert(merged);
}

}  // namespace Gui
