// A regular grid of GL points over a texel area, one point every `step` texels, each with
// its position as texture coordinate, so that a bound rectangle texture is sampled at those
// texels. The grid is compiled into a display list and replayed while the area and the step
// stay the same.
#pragma once

#include "foundation/error_value.h"
#include "gpu/gpu_property.h"

#include <cstdint>

namespace pylon {

class PointGridStorage : public pylonManagedStorage {
public:
    PointGridStorage() = default;
    // The display list lives as long as the GL context; it is not deleted here.
    ~PointGridStorage() override = default;

    uint32_t displayList = 0;
    bool built = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t step = 0;
};

class PointGrid : public GpuProperty, public pylonStorageProperty<PointGridStorage> {
public:
    explicit PointGrid(Gpu* gpu);
    PointGrid(const PointGrid&) = default;
    PointGrid& operator=(const PointGrid&) = default;
    ~PointGrid() override = default;

    // Draws the grid over width x height texels: rows in increasing y, points within a row
    // in increasing x. A step below 1 is refused. Errors come behind "Error rendering
    // texture point grid.".
    ErrorValue render(int32_t width, int32_t height, int32_t step);
};

}  // namespace pylon
