// The two pixel formats of a texture: the internal format in which OpenGL keeps the texels,
// and the external format (pixel layout and component type) of client memory. select()
// chooses them from a colour-plane count and a bit depth; both report values they cannot
// handle in the returned ErrorValue and leave the affected enumerator unchanged.
#pragma once

#include "foundation/error_value.h"

#include <cstdint>
#include <string>

class pylonTextureInternalFormat {
public:
    pylonTextureInternalFormat() = default;
    pylonTextureInternalFormat(const pylonTextureInternalFormat&) = default;
    pylonTextureInternalFormat& operator=(const pylonTextureInternalFormat&) = default;
    virtual ~pylonTextureInternalFormat() = default;

    // 1, 3 or 4 planes at 1, 2 or 4 bytes per colour (bits rounded up to bytes, clamped to
    // 1..4): GL_RED/GL_R16/GL_LUMINANCE32F_ARB, GL_RGB8/GL_RGB16/GL_RGB32F_ARB,
    // GL_RGBA8/GL_RGBA16/GL_RGBA32F_ARB. The plane count is stored in every case.
    ErrorValue select(uint32_t planes, int32_t bitsPerColor);
    // Stores any enumerator; planes and float from the table (0 planes when unknown).
    ErrorValue setFormat(uint32_t glFormat);

    uint32_t getFormat() const { return glFormat; }
    uint32_t getPlanes() const { return planes; }
    bool isFloat() const { return floating; }
    uint32_t getBytesPerTexel() const;  // 1 for an unknown enumerator
    std::string getName() const;        // "Unknown" for an unknown enumerator
    static bool isFloatFormat(uint32_t glFormat);

private:
    uint32_t glFormat = 0;
    uint32_t planes = 0;
    bool floating = false;
};

class pylonTextureExternalFormat {
public:
    pylonTextureExternalFormat() = default;
    pylonTextureExternalFormat(const pylonTextureExternalFormat&) = default;
    pylonTextureExternalFormat& operator=(const pylonTextureExternalFormat&) = default;
    virtual ~pylonTextureExternalFormat() = default;

    // GL_RED/GL_RGB/GL_RGBA for 1/3/4 planes with GL_UNSIGNED_BYTE/GL_UNSIGNED_SHORT/GL_FLOAT
    // for 1/2/4 bytes per colour.
    ErrorValue select(uint32_t planes, int32_t bitsPerColor);
    // Stores both unchecked.
    ErrorValue setFormat(uint32_t glFormat, uint32_t glType);

    uint32_t getFormat() const { return glFormat; }
    uint32_t getType() const { return glType; }
    // Components of the format times bytes per component of the type (GL_DOUBLE counts 8).
    uint32_t getBytesPerPixel() const;
    std::string getFormatName() const;
    std::string getTypeName() const;

private:
    uint32_t glFormat = 0;
    uint32_t glType = 0;
};
