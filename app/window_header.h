// FXR::WindowHeader: the decorative title strip below the menu bar, drawn from the image
// "WindowHeaderFXR" of the window's resource registry: the image's left 300 columns as they
// are, its columns 300-399 stretched over the middle, its last 150 columns at the right end.
// Made 100 pixels wide and as high as the image; the main window gives it the window's
// width. Without the image it draws nothing.
#pragma once

#include "gui/core/object.h"

#include <array>
#include <cstdint>

namespace Gui {
class Png;
}

namespace FXR {

// One region draw: the source rectangle of the image and where (and how large) it lands,
// relative to the header.
struct HeaderPiece {
    int32_t sourceX;
    int32_t sourceY;
    int32_t sourceWidth;
    int32_t sourceHeight;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;

    bool operator==(const HeaderPiece&) const = default;
};

// The three pieces for an image of imageWidth x imageHeight on a header of width x height.
// A header narrower than its two fixed ends gets a middle piece of width 0.
std::array<HeaderPiece, 3> headerPieces(int32_t imageWidth, int32_t imageHeight, int32_t width, int32_t height);

class WindowHeader : public Gui::Object {
public:
    explicit WindowHeader(Gui::Object* parent);

    void drawEvent() override;
    Gui::Png* image() const { return image_; }

private:
    Gui::Png* image_ = nullptr;  // the registry's
};

}  // namespace FXR
