#include "gui/core/changed_areas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {
namespace changed_areas_test {

using Area = Gui::ChangedAreas::Area;

// x, y, width, height as changedWithin names them.
struct Named {
    int32_t x, y, width, height;
};

bool contains(const Area& outer, const Area& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

bool overlap(const Area& a, const Area& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// What every list keeps: within the bound, no two areas overlapping, none empty, and each
// rectangle named so far lying wholly inside one area (areas only grow into boxes around
// what they take in).
void expectSound(const Gui::ChangedAreas& list, const std::vector<Named>& named) {
    const std::vector<Area>& areas = list.areas();
    EXPECT_LE(areas.size(), Gui::ChangedAreas::kMaxAreas);
    for (size_t i = 0; i < areas.size(); ++i) {
        EXPECT_FALSE(areas[i].empty()) << i;
        for (size_t j = i + 1; j < areas.size(); ++j) EXPECT_FALSE(overlap(areas[i], areas[j])) << i << " " << j;
    }
    for (const Named& n : named) {
        if (n.width <= 0 || n.height <= 0) continue;
        const int64_t x1 = std::min<int64_t>(int64_t{n.x} + n.width, std::numeric_limits<int32_t>::max());
        const int64_t y1 = std::min<int64_t>(int64_t{n.y} + n.height, std::numeric_limits<int32_t>::max());
        const Area area{n.x, n.y, static_cast<int32_t>(x1), static_cast<int32_t>(y1)};
        EXPECT_TRUE(std::any_of(areas.begin(), areas.end(), [&](const Area& a) { return contains(a, area); }))
            << n.x << "," << n.y << " " << n.width << "x" << n.height;
    }
}

std::vector<Area> sorted(std::vector<Area> areas) {
    std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) {
        return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
    });
    return areas;
}

TEST(ChangedAreasTest, KeepsSeparatePartsApartAndMergesThoseThatMeetOrLieClose) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* name;
        std::vector<Named> named;
        std::vector<Area> expected;
    };
    const std::vector<Case> cases = {
        {"nothing named", {}, {}},
        {"no width, no height, negative sizes", {{0, 0, 0, 10}, {0, 0, 10, 0}, {5, 5, -3, 4}, {5, 5, 4, -3}}, {}},
        {"one", {{10, 20, 30, 40}}, {{10, 20, 40, 60}}},
        // The run's progress bar and message rows: far apart, drawn apart.
        {"two far apart", {{0, 814, 1600, 100}, {0, 240, 1600, 60}}, {{0, 240, 1600, 300}, {0, 814, 1600, 914}}},
        {"the same twice", {{10, 10, 50, 50}, {10, 10, 50, 50}}, {{10, 10, 60, 60}}},
        {"overlapping", {{0, 0, 100, 100}, {50, 50, 100, 100}}, {{0, 0, 150, 150}}},
        {"one inside the other", {{0, 0, 100, 100}, {10, 10, 5, 5}}, {{0, 0, 100, 100}}},
        {"touching along a whole edge", {{0, 0, 100, 20}, {0, 20, 100, 20}}, {{0, 0, 100, 40}}},
        // The box adds two squares of 50 x 50 pixels: cheaper than a pass of its own.
        {"touching at a corner", {{0, 0, 50, 50}, {50, 50, 50, 50}}, {{0, 0, 100, 100}}},
        {"a gap whose box adds 256 x 256 pixels", {{0, 0, 100, 256}, {356, 0, 100, 256}}, {{0, 0, 456, 256}}},
        {"a gap whose box adds a row more",
         {{0, 0, 100, 257}, {356, 0, 100, 257}},
         {{0, 0, 100, 257}, {356, 0, 456, 257}}},
        // The third overlaps the first; their box then overlaps the second.
        {"a chain", {{0, 0, 200, 200}, {0, 600, 200, 200}, {100, 100, 300, 550}}, {{0, 0, 400, 800}}},
        // The bound: the fifth lies 700 pixels from the fourth, the nearest pair.
        {"five apart",
         {{0, 0, 100, 100}, {1000, 0, 100, 100}, {2000, 0, 100, 100}, {3000, 0, 100, 100}, {3800, 0, 100, 100}},
         {{0, 0, 100, 100}, {1000, 0, 1100, 100}, {2000, 0, 2100, 100}, {3000, 0, 3900, 100}}},
        // Far edges past int32_t stop at its end; boxes of such spans are sized without overflow.
        {"the ends of int32_t",
         {{kMin, kMin, kMax, kMax}, {kMax - 10, kMax - 10, kMax, kMax}, {0, 0, 10, 10}},
         {{kMin, kMin, -1, -1}, {0, 0, 10, 10}, {kMax - 10, kMax - 10, kMax, kMax}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gui::ChangedAreas list;
        for (const Named& n : c.named) list.add(n.x, n.y, n.width, n.height);
        EXPECT_EQ(sorted(list.areas()), sorted(c.expected));
        EXPECT_EQ(list.empty(), c.expected.empty());
        expectSound(list, c.named);
        list.clear();
        EXPECT_TRUE(list.empty());
    }
}

// Many rectangles anywhere, of any size (a window's worth and beyond): the list stays sound
// after every one.
TEST(ChangedAreasTest, StaysWithinItsBoundWithoutOverlapsAndCoversAllThatWasNamed) {
    std::mt19937 random(61);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const int32_t extent = round % 2 == 0 ? 2000 : 200000;
        std::uniform_int_distribution<int32_t> position(-50, extent);
        std::uniform_int_distribution<int32_t> size(-5, extent / 8);
        Gui::ChangedAreas list;
        std::vector<Named> named;
        for (int i = 0; i < 40; ++i) {
            named.push_back({position(random), position(random), size(random), size(random)});
            list.add(named.back().x, named.back().y, named.back().width, named.back().height);
            expectSound(list, named);
            if (testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace changed_areas_test
}  // namespace
