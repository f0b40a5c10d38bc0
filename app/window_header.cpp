/*
 * Draws the header image in three pieces: headerPieces places fixed left and right ends around a
 * stretched middle, and drawEvent blends each piece into place. The image is fetched once at
 * construction; without it the header has zero height and draws nothing.
 */
#include "app/window_header.h"

#include "gpu/scoped_guards.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"

#include <GL/glew.h>

#include <algorithm>

namespace FXR {

// For width 1000, the middle spans x 300 to 850 (width 550) and the right end starts at 850, so
// the pieces meet exactly.
std::array<HeaderPiece, 3> headerPieces(int32_t imageWidth, int32_t imageHeight, int32_t width, int32_t height) {
    return {{
        {0, 0, 300, height, 0, 0, 300, height},
        {300, 0, 100, imageHeight, 300, 0, std::max(0, width - 450), height},
        {imageWidth - 150, 0, 150, height, width - 150, 0, 150, height},
    }};
}

WindowHeader::WindowHeader(Gui::Object* parent) : Gui::Object(parent) {
    name_ = "FXR Window Header";
    Gui::Window* w = window();
    if (auto* registry = w != nullptr ? dynamic_cast<Gui::KelmResource*>(w->resources()) : nullptr)
        image_ = registry->image("WindowHeaderFXR");
    setSize(100, image_ != nullptr ? image_->height() : 0);
}

void WindowHeader::drawEvent() {
    if (image_ == nullptr) return;
    Gui::BlendedDraw blended;
    // Alpha follows the window's drawing opacity, or is full when there is no window.
    glColor4f(1.0f, 1.0f, 1.0f, window() != nullptr ? window()->drawingOpacity() : 1.0f);
    for (const HeaderPiece& piece : headerPieces(image_->width(), image_->height(), width(), height())) {
        if (piece.width <= 0) continue;
        // The translation stays inside the scoped matrix, so it is undone before the next piece.
        pylon::scoped_matrix matrix;
        glTranslatef(static_cast<float>(piece.x), static_cast<float>(piece.y), 0.0f);
        image_->drawRegionScaled(piece.width, piece.height, piece.sourceX, piece.sourceY, piece.sourceWidth,
                                 piece.sourceHeight);
    }
}

}  // namespace FXR
