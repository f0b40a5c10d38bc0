// Gui::Png: an image of the GUI, a PNG file decoded with libpng into a rectangle texture of
// 8-bit RGBA (rows stored bottom-up unless the decoder is told to keep the file's order),
// drawn whole, in regions, rotated or as a nine-slice frame.
//
// Coordinates are GUI pixels with y growing downwards from the current model-view origin;
// source rectangles are image pixels with (0, 0) at the image's top-left corner. Every
// operation runs with the GL context of the image's GPU current. Drawing reports nothing:
// an empty image draws nothing visible and render errors are dropped.
//
// Decoding refuses, with an ErrorValue:
//   "Error creating png internals.", "Allocating memory failed.";
//   "Error reading file content." for every libpng error: a wrong signature, damaged data,
//     data ending early (the memory reader never reads past the bytes it was given), images
//     wider or taller than the texture limit (checked before any row is allocated);
//   "Unsupported color format." for anything but RGB and RGBA after expansion (greyscale);
//   the pixel-format errors, "Creating texture for png failed." in front of the texture's
//   own message, and pending GL errors ("GL_ERROR: ...").
#pragma once

#include "gui/core/object.h"

#include "gpu/texture.h"

#include <cstdint>
#include <string>

namespace Gui {

// An image is an invisible member of the object tree (it draws nothing by itself): it joins
// its parent's child list, takes the GPU from it and leaves the list when destroyed.
class Png : public Object {
public:
    // Largest width or height accepted: the texture limit of the GPUs the GUI runs on.
    static constexpr uint32_t maxSide = 16384;
    // Largest file load() reads.
    static constexpr int64_t maxFileSize = int64_t{256} * 1024 * 1024;

    // An empty image under parent (not null); its texture lives on the parent's GPU.
    explicit Png(Object* parent);
    Png(const Png&) = delete;
    // Shares the other image's texture (same GL texture); keeps this image's file name.
    Png& operator=(const Png& other);
    ~Png() override;

    bool isValid() const;
    int32_t width() const;
    int32_t height() const;
    // A second reference to the image's texture.
    pylon::Texture texture() const;
    std::string fileName() const;
    void setFileName(std::string name);

    // Reads the whole file and decodes it; does not set the file name. Failures:
    // "Could not load Png '%s': %s" (cannot open, larger than maxFileSize, short or empty
    // read) and "Could not stat Png '%s': %s", or the decoder's error unchanged.
    void load(const std::string& path, bool keepTopDown);
    // Decodes a complete PNG file held in memory into a new texture. A failure before the
    // texture is replaced leaves the previous one in place.
    void loadFromMemory(const uint8_t* data, int32_t size, bool keepTopDown);

    void draw();
    void drawAt(int32_t x, int32_t y);
    void drawRotated(int32_t x, int32_t y, float angle);
    void drawRegionScaled(int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
    void drawRegion(int32_t sx, int32_t sy, int32_t w, int32_t h);
    void drawRegionAt(int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h);
    // The source rectangle as a w x h frame at (x, y) whose borders keep their size: the
    // corners unscaled, the edges stretched along one axis, the centre along both.
    void drawNineSlice(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                       int32_t sw, int32_t sh, int32_t left, int32_t right, int32_t top,
                       int32_t bottom);

private:
    pylon::Texture image;
    std::string fileName_;
};

}  // namespace Gui
