// A root object on a test GPU, so that images and fonts (objects of the tree) can be made
// without an application or window.
#pragma once

#include "gui/core/object.h"

namespace fixtures {

class GpuRoot : public Gui::Object {
public:
    explicit GpuRoot(pylon::Gpu* gpu) : Object(static_cast<Gui::Application*>(nullptr)) { gpu_ = gpu; }
};

}  // namespace fixtures
