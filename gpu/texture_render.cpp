// Drawing a texture with the fixed pipeline, reading single texels back, scaled copies.
#include "gpu/frame_buffer.h"
#include "gpu/gl_error.h"
#include "gpu/gpu.h"
#include "gpu/scoped_guards.h"
#include "gpu/texture.h"

#include <GL/glew.h>

#include <cstdio>

namespace pylon {

namespace {

// Integer texture coordinates of one quad corner: texels for rectangle textures, 0 or 1 for the
// others.
struct TexCoord {
    int s;
    int t;
};

}  // namespace

// Binds on `unit` only when it is non-negative and unbinds the same way afterwards, so a caller
// that bound the texture itself keeps its binding; a bind, unbind or GL error ends up in the
// returned value.
ErrorValue Texture::render(int32_t unit, int32_t flip, int32_t x, int32_t y) {
    ErrorValue result;
    try {
        if (unit >= 0) {
            ErrorValue bound = bind(unit);
            if (bound.isError)
                throw bound;
        }
        const int32_t width = getWidth();
        const int32_t height = getHeight();
        // Rectangle textures are addressed in texels, the others in normalized coordinates: a 640
        // x 480 rectangle texture spans s 0..640 and t 0..480, a 2D one s 0..1 and t 0..1.
        const bool rectangle = getTarget() == GL_TEXTURE_RECTANGLE_ARB;
        const int sMax = rectangle ? width : 1;
        const int tMax = rectangle ? height : 1;
        const bool horizontal = flip == 1 || flip == 3;
        const bool vertical = flip == 2 || flip == 3;
        // A flip swaps the coordinate ends on its axis: with flip 1 the quad's right corners take
        // s 0 and its left ones sMax, mirroring the image.
        const int left = horizontal ? sMax : 0;
        const int right = horizontal ? 0 : sMax;
        const int top = vertical ? 0 : tMax;
        const int bottom = vertical ? tMax : 0;
        const TexCoord coords[4] = {{right, top}, {left, top}, {left, bottom}, {right, bottom}};
        // Corners pair with coords by index; the quad covers x..x+width and -y..height-y, and
        // unflipped its -y edge takes t = tMax.
        const int positions[4][2] = {{x + width, -y}, {x, -y}, {x, height - y}, {x + width, height - y}};
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; ++i) {
            glTexCoord2i(coords[i].s, coords[i].t);
            glVertex2i(positions[i][0], positions[i][1]);
        }
        glEnd();
        if (unit >= 0) {
            ErrorValue unbound = unbind();
            if (unbound.isError)
                throw unbound;
        }
        checkGlError();
    } catch (const ErrorValue& error) {
        result = error;
    }
    return result.append("Error rendering texture.");
}

// Draws with whatever texture the caller has bound, since unit -1 skips binding.
ErrorValue Texture::render(int32_t flip, int32_t x, int32_t y) {
    return render(-1, flip, x, y);
}

// sy counts from the top, so t = height - sy: with height 480, sy 10 and h 100 the quad samples t
// 470 down to 370 and is drawn from 0 to h below the translated origin. Coordinates are texels,
// and the guards undo the bind and the matrix on return.
ErrorValue Texture::renderRegion(int32_t unit, int32_t x, int32_t y, int32_t sx, int32_t sy,
                                 int32_t w, int32_t h) {
    const int32_t height = getHeight();
    scoped_bind bound(this, unit);
    scoped_matrix matrix;
    glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
    glBegin(GL_QUADS);
    glTexCoord2i(sx + w, height - sy);
    glVertex2i(w, 0);
    glTexCoord2i(sx, height - sy);
    glVertex2i(0, 0);
    glTexCoord2i(sx, height - sy - h);
    glVertex2i(0, h);
    glTexCoord2i(sx + w, height - sy - h);
    glVertex2i(w, h);
    glEnd();
    return ErrorValue();
}

ErrorValue Texture::renderStretched(int32_t unit, float width, float height, int32_t flip,
                                    int32_t x, int32_t y) {
    // Selected before the scoped matrix so that the scale lands on the modelview matrix.
    glMatrixMode(GL_MODELVIEW);
    ErrorValue result;
    {
        scoped_matrix matrix;
        // The ratio maps the texture's size onto the requested one: 640 texels drawn 320 wide
        // scale by 0.5. render's x and y are scaled too, so x 100 lands at 50.
        glScaled(static_cast<double>(width) / getWidth(), static_cast<double>(height) / getHeight(),
                 1.0);
        result = render(unit, flip, x, y);
    }
    return result.append("Error stretching image.");
}

ErrorValue Texture::renderPointGrid(int32_t unit, int32_t step) {
    ErrorValue result;
    try {
        // The point grid is drawn only for rectangle textures; other targets return this error
        // without drawing.
        if (getTarget() != GL_TEXTURE_RECTANGLE_ARB)
            throw ErrorValue("Only rectangle texures are currently supported.");
        scoped_bind bound(this, unit);
        // The grid's own result is not looked at: the texture is drawn as far as it went.
        getStorage()->pointGrid.render(getWidth(), getHeight(), step);
    } catch (const ErrorValue& error) {
        result = error;
    }
    return result.append("Error rendering texture point grid.");
}

// The guards below are declared after `temporary`, so they unbind before it goes away with its
// frame buffer. Each corner of the 1 x 1 quad samples texel (x, y), so the single pixel takes that
// texel's colour; out must hold four values of the requested type, in BGRA order.
void Texture::readThroughTemporary(int32_t x, int32_t y, bool asFloat, void* out) {
    Texture temporary(getGpu());
    ErrorValue made = temporary.create(1, 1, 4, GL_TEXTURE_RECTANGLE_ARB, GL_LINEAR, GL_NEAREST,
                                       GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    if (made.isError)
        throw made;
    scoped_bind frame(temporary.getFrameBuffer(false));
    scoped_bind texture(this, 0);
    glBegin(GL_QUADS);
    glTexCoord2i(x, y);
    glVertex2i(1, 0);
    glTexCoord2i(x, y);
    glVertex2i(0, 0);
    glTexCoord2i(x, y);
    glVertex2i(0, 1);
    glTexCoord2i(x, y);
    glVertex2i(1, 1);
    glEnd();
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glReadPixels(0, 0, 1, 1, GL_BGRA, asFloat ? GL_FLOAT : GL_UNSIGNED_SHORT, out);
}

std::array<int32_t, 4> Texture::getPixel(int32_t x, int32_t y) {
    std::array<int32_t, 4> rgba{0, 0, 0, 0};
    scoped_attrib attributes(GL_PIXEL_MODE_BIT);
    try {
        // 32-bit float textures are read straight from their own frame buffer, each value
        // truncated toward zero by the cast to int32_t; others go through a 16-bit temporary and
        // come back as 0..65535.
        if (getInternalFormat().getFormat() == GL_RGBA32F_ARB) {
            // Always read as floats: four of them fit the buffer, whatever the texture's
            // external type is.
            float bgra[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            {
                scoped_bind frame(getFrameBuffer(false));
                glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
                glReadPixels(x, y, 1, 1, GL_BGRA, GL_FLOAT, bgra);
            }
            rgba = {static_cast<int32_t>(bgra[2]), static_cast<int32_t>(bgra[1]),
                    static_cast<int32_t>(bgra[0]), static_cast<int32_t>(bgra[3])};
        } else {
            uint16_t bgra[4] = {0, 0, 0, 0};
            readThroughTemporary(x, y, false, bgra);
            rgba = {bgra[2], bgra[1], bgra[0], bgra[3]};
        }
        // One-plane textures copy red into green, blue and alpha.
        if (getPlanes() == 1)
            rgba[1] = rgba[2] = rgba[3] = rgba[0];
        checkGlError();
    } catch (const ErrorValue& error) {
        // rgba keeps what was assigned before the throw, zeros when nothing was.
        std::printf("[pylon::Gpu] Error in getPixel: %s\n", error.message.c_str());
    }
    return rgba;
}

std::array<float, 4> Texture::getPixelFloatingPoint(int32_t x, int32_t y) {
    std::array<float, 4> rgba{0.0f, 0.0f, 0.0f, 0.0f};
    scoped_attrib attributes(GL_PIXEL_MODE_BIT);
    try {
        const uint32_t format = getInternalFormat().getFormat();
        if (format == GL_RGBA32F_ARB) {
            float bgra[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            {
                scoped_bind frame(getFrameBuffer(false));
                glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
                glReadPixels(x, y, 1, 1, GL_BGRA, GL_FLOAT, bgra);
            }
            rgba = {bgra[2], bgra[1], bgra[0], bgra[3]};
        } else if (format == GL_RGB16F_ARB || format == GL_RGBA16F_ARB) {
            // Always read as half floats, so that the four values fit the buffer.
            uint16_t bgra[4] = {0, 0, 0, 0};
            {
                scoped_bind frame(getFrameBuffer(false));
                glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
                glReadPixels(x, y, 1, 1, GL_BGRA, GL_HALF_FLOAT, bgra);
            }
            // halfToFloat widens each 16-bit half; formats other than these three go through the
            // temporary, read back as floats.
            rgba = {halfToFloat(bgra[2]), halfToFloat(bgra[1]), halfToFloat(bgra[0]),
                    halfToFloat(bgra[3])};
        } else {
            float bgra[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            readThroughTemporary(x, y, true, bgra);
            rgba = {bgra[2], bgra[1], bgra[0], bgra[3]};
        }
        if (getPlanes() == 1)
            rgba[1] = rgba[2] = rgba[3] = rgba[0];
        checkGlError();
    } catch (const ErrorValue& error) {
        std::printf("[pylon::Gpu] Error in getPixelFloatingPoint: %s\n", error.message.c_str());
    }
    return rgba;
}

// The new texture takes this one's formats through createLike and gets this texture drawn into its
// frame buffer on unit 0, unflipped at the origin, stretched to width x height.
Texture Texture::scaleTo(int32_t width, int32_t height) {
    Texture scaled(getGpu());
    scaled.createLike(width, height, *this);
    {
        scoped_bind frame(scaled.getFrameBuffer(false));
        renderStretched(0, static_cast<float>(width), static_cast<float>(height), 0, 0, 0);
    }
    return scaled;
}

// A same-size scaleTo, so the copy is made by drawing rather than by copying bytes.
Texture Texture::deepCopy() {
    return scaleTo(getWidth(), getHeight());
}

}  // namespace pylon
