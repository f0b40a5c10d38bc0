// pylon::Texture: a handle to a shared OpenGL texture (size, planes, GL name, target and
// the two pixel formats) with bind counting. Copies share the GL texture; the last copy to
// go deletes it, together with the texture's own frame and pixel buffers. Textures are made,
// drawn and released on threads whose current contexts share the texture's GL objects.
//
// Texture units 0 to 14 (GL_TEXTURE0 to GL_TEXTURE14) are accepted; any other unit is
// refused when binding.
#pragma once

#include "foundation/error_value.h"
#include "gpu/gpu_property.h"
#include "gpu/pixel_format.h"
#include "gpu/point_grid.h"

#include <array>
#include <cstdint>
#include <string>

namespace pylon {

class FrameBuffer;
class PixelBuffer;

// The number of texture units a texture can be bound on.
constexpr int32_t textureUnitCount = 15;

class TextureStorage : public pylonManagedStorage {
public:
    explicit TextureStorage(Gpu* gpu) : pointGrid(gpu) {}
    // Deletes the texture's frame and pixel buffers, then the GL texture when owned.
    ~TextureStorage() override;

    bool created = false;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t planes = 0;
    uint32_t glName = 0;
    uint32_t target = 0;
    pylonTextureInternalFormat internalFormat;
    pylonTextureExternalFormat externalFormat;
    FrameBuffer* frameBuffer = nullptr;
    PixelBuffer* writePixelBuffer = nullptr;
    PixelBuffer* readPixelBuffer = nullptr;
    PointGrid pointGrid;
};

class Texture : public GpuProperty,
                public BindableProperty,
                public pylonStorageProperty<TextureStorage> {
public:
    explicit Texture(Gpu* gpu);
    Texture(const Texture&) = default;
    Texture& operator=(const Texture&) = default;
    ~Texture() override = default;

    using pylonStorageProperty<TextureStorage>::getStorage;

    // Creation: every failure comes back as an ErrorValue; a valid texture is never
    // replaced ("Texture has already been created.").
    virtual ErrorValue createLike(int32_t width, int32_t height, const Texture& other);
    virtual ErrorValue create(int32_t width, int32_t height,
                              const pylonTextureInternalFormat& internalFormat,
                              const pylonTextureExternalFormat& externalFormat, int32_t target,
                              int32_t minFilter, int32_t magFilter, int32_t wrapS, int32_t wrapT);
    // 16 bits per colour for 1, 3 or 4 planes.
    virtual ErrorValue create(int32_t width, int32_t height, int32_t planes, int32_t target,
                              int32_t minFilter, int32_t magFilter, int32_t wrapS, int32_t wrapT);
    // Adopts a GL texture made elsewhere (as a rectangle texture); it is deleted with the
    // storage unless given back with detachId.
    virtual ErrorValue mapExisting(uint32_t glName, int32_t width, int32_t height, int32_t planes,
                                   const pylonTextureInternalFormat& internalFormat,
                                   const pylonTextureExternalFormat& externalFormat);
    virtual ErrorValue mapExisting(uint32_t glName, int32_t width, int32_t height, int32_t planes);

    bool isValid() const;
    // Gives the GL texture to the caller: the storage no longer deletes it.
    uint32_t detachId();
    int32_t getWidth() const { return getStorage()->width; }
    int32_t getHeight() const { return getStorage()->height; }
    int32_t getPlanes() const { return static_cast<int32_t>(getStorage()->planes); }
    uint32_t getId() const { return getStorage()->glName; }
    int32_t getTarget() const { return static_cast<int32_t>(getStorage()->target); }
    std::string getTargetName() const;
    pylonTextureInternalFormat& getInternalFormat() { return getStorage()->internalFormat; }
    const pylonTextureInternalFormat& getInternalFormat() const { return getStorage()->internalFormat; }
    pylonTextureExternalFormat& getExternalFormat() { return getStorage()->externalFormat; }
    const pylonTextureExternalFormat& getExternalFormat() const { return getStorage()->externalFormat; }
    // Bytes of client memory for the whole texture (a 3D texture is a cube of side width).
    uint32_t getByteSize() const;
    int32_t getStorageSerial() const { return getStorage()->getSerialId(); }
    std::string getSamplerName() const;  // "uTex<GL name>"
    // Beside, not instead of, the storages' describe(text) lines of both bases.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    std::string describe() const;        // "640 x 480 Int: RGBA 8-Bit int Ext: RGBA unsigned byte"
#pragma GCC diagnostic pop

    // The texture's own buffers, made on first use; failures are thrown as ErrorValues.
    FrameBuffer* getFrameBuffer(bool withDepth);
    PixelBuffer* getWritePixelBuffer();
    PixelBuffer* getReadPixelBuffer();

    // Transfers of the whole texture between client memory and OpenGL, rows tightly packed.
    ErrorValue copyFromMemory(const void* pixels);
    ErrorValue copyToMemory(void* pixels);

    // Drawing with the fixed pipeline. unit < 0: the caller has bound the texture. Flip
    // modes: 0 none, 1 horizontal, 2 vertical, 3 both (anything else: none).
    ErrorValue render(int32_t unit, int32_t flip, int32_t x, int32_t y);
    ErrorValue render(int32_t flip, int32_t x, int32_t y);
    // Draws w x h texels from (sx, sy), counted from the top row, at (x, y). Throws a bind
    // failure; otherwise succeeds.
    ErrorValue renderRegion(int32_t unit, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w,
                            int32_t h);
    ErrorValue renderStretched(int32_t unit, float width, float height, int32_t flip, int32_t x,
                               int32_t y);
    ErrorValue renderPointGrid(int32_t unit, int32_t step);

    // One texel, red, green, blue, alpha. Never fail: an error is printed and the values
    // read so far (zeros) are returned.
    std::array<int32_t, 4> getPixel(int32_t x, int32_t y);
    std::array<float, 4> getPixelFloatingPoint(int32_t x, int32_t y);

    // A new texture of the given size with this one drawn stretched into it. Throws when
    // the new texture's frame buffer cannot be made.
    Texture scaleTo(int32_t width, int32_t height);
    Texture deepCopy();

protected:
    ErrorValue doBind(int32_t unit) override;
    ErrorValue doUnbind(int32_t unit) override;

private:
    // The pixel buffer in `slot`, made on first use for writing (1) or reading (0).
    PixelBuffer* pixelBuffer(PixelBuffer*& slot, int32_t forWriting);
    // Draws this texture into a 1 x 1 temporary at texel (x, y) and reads it back.
    void readThroughTemporary(int32_t x, int32_t y, bool asFloat, void* out);
};

// The exact IEEE 754 half to single conversion (subnormals, infinities and NaN payloads).
float halfToFloat(uint16_t half);

}  // namespace pylon
