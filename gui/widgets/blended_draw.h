// Gui::BlendedDraw: the drawing state of one widget's drawEvent. It saves the current colour
// and the colour-buffer state (restored when it goes) and turns on blending by source alpha,
// so images and glyphs blend whatever an earlier draw left behind.
#pragma once

#include "gpu/scoped_guards.h"

#include <GL/glew.h>

namespace Gui {

class BlendedDraw {
public:
    BlendedDraw() : saved_(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    BlendedDraw(const BlendedDraw&) = delete;
    BlendedDraw& operator=(const BlendedDraw&) = delete;

private:
    pylon::scoped_attrib saved_;
};

}  // namespace Gui
