/*
 * Implements pylon::Texture. It creates an OpenGL texture after checking target, size, filters and
 * wrapping; it can also adopt an existing GL name. It binds the texture to numbered units, reports
 * sizes, names and descriptions, and makes a frame buffer and pixel buffers on first use.
 * Transfers are handed to the GPU's memory manager, and a helper converts half floats to floats.
 * All state sits in a TextureStorage whose destructor deletes the helpers, and deletes the GL name
 * only while the created flag is set. Failures are thrown as ErrorValue inside try blocks and
 * returned with a heading appended.
 */
#include "gpu/texture.h"

#include "gpu/frame_buffer.h"
#include "gpu/gl_error.h"
#include "gpu/gpu.h"
#include "gpu/scoped_guards.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace pylon {

namespace {

// These are the targets create accepts; any other fails as an unknown format before a GL name is
// generated.
bool isKnownTarget(int32_t target) {
    return target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE_ARB || target == GL_TEXTURE_3D;
}

// Only these four filter values pass the check.
bool isKnownFilter(int32_t filter) {
    return filter == GL_NEAREST || filter == GL_LINEAR || filter == GL_NEAREST_MIPMAP_NEAREST ||
           filter == GL_LINEAR_MIPMAP_LINEAR;
}

// Renderers whose texts start with these three letters sample rectangle textures wrongly
// with linear filters, so every texture made on them filters nearest.
bool needsNearestFilters(const std::string& renderer) {
    // The comparison is case-sensitive, and a text shorter than three characters never matches.
    // For example, "AM" compares unequal to "AMD".
    return renderer.compare(0, 3, "ATI") == 0 || renderer.compare(0, 3, "AMD") == 0;
}

}  // namespace

// The helpers are deleted in every case. The GL name is deleted only for a created texture, so a
// detached or half-made texture keeps its name alive.
TextureStorage::~TextureStorage() {
    delete frameBuffer;
    delete writePixelBuffer;
    delete readPixelBuffer;
    if (created) {
        GLuint name = glName;
        glDeleteTextures(1, &name);
    }
}

// Each texture starts with storage of its own.
Texture::Texture(Gpu* gpu)
    : GpuProperty(gpu), pylonStorageProperty<TextureStorage>(new TextureStorage(gpu)) {}

ErrorValue Texture::create(int32_t width, int32_t height,
                           const pylonTextureInternalFormat& internalFormat,
                           const pylonTextureExternalFormat& externalFormat, int32_t target,
                           int32_t minFilter, int32_t magFilter, int32_t wrapS, int32_t wrapT) {
    TextureStorage& state = *getStorage();
    ErrorValue result;
    try {
        if (isValid())
            throw ErrorValue("Texture has already been created.");
        if (!isKnownTarget(target))
            throw ErrorValue("Unknown texture format.");
        // The limit depends on the target. -1 remains if the query fails, and the GL error check
        // below then gives a different message.
        GLint maxSize = -1;
        if (target == GL_TEXTURE_RECTANGLE_ARB)
            glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &maxSize);
        else if (target == GL_TEXTURE_3D)
            glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &maxSize);
        else
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        if (width > maxSize || height > maxSize) {
            if (getGlError().isError)
                throw ErrorValue("Incompatible OpenCL implementation");
            throw ErrorValue("%d is the maximum width or height for a texture this GPU is supporting. Requested %d x %d.",
                             maxSize, width, height);
        }
        if (!isKnownFilter(minFilter) || !isKnownFilter(magFilter))
            throw ErrorValue("Unknown filter type.");
        if (target == GL_TEXTURE_RECTANGLE_ARB && (wrapS == GL_REPEAT || wrapT == GL_REPEAT))
            throw ErrorValue("GL_TEXTURE_RECTANGLE_ARB and repeated wrapping is not supported on most gfx hardware.");
        // The created flag stays false until the end, so any throw after this point leaves the
        // texture invalid. Its description then shows the size and formats filled in here.
        state.created = false;
        state.width = width;
        state.height = height;
        state.planes = internalFormat.getPlanes();
        state.target = static_cast<uint32_t>(target);
        state.internalFormat = internalFormat;
        state.externalFormat = externalFormat;

        // Unit 0 is made current so the bind and parameters below touch only unit 0.
        glActiveTextureARB(GL_TEXTURE0);
        glEnable(static_cast<GLenum>(target));
        GLuint name = 0;
        glGenTextures(1, &name);
        state.glName = name;
        glBindTexture(static_cast<GLenum>(target), name);
        if (name == 0)
            throw ErrorValue("Out of memory or general texture creation error.");

        const std::string renderer =
            getGpu()->getContextManager(1)->getDeviceContext(0).getRenderer();
        // On a matching renderer both filters become nearest, whatever the caller asked for.
        if (needsNearestFilters(renderer)) {
            glTexParameteri(static_cast<GLenum>(target), GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            magFilter = GL_NEAREST;
        } else {
            glTexParameteri(static_cast<GLenum>(target), GL_TEXTURE_MIN_FILTER, minFilter);
        }
        glTexParameteri(static_cast<GLenum>(target), GL_TEXTURE_MAG_FILTER, magFilter);
        glTexParameteri(static_cast<GLenum>(target), GL_TEXTURE_WRAP_S, wrapS);
        glTexParameteri(static_cast<GLenum>(target), GL_TEXTURE_WRAP_T, wrapT);
        // A 3D texture is a cube of width per side, and wrapT also sets the R axis.
        if (target == GL_TEXTURE_3D) {
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, wrapT);
            glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(internalFormat.getFormat()), width,
                         width, width, 0, externalFormat.getFormat(), externalFormat.getType(),
                         nullptr);
        } else {
            glTexImage2D(static_cast<GLenum>(target), 0,
                         static_cast<GLint>(internalFormat.getFormat()), width, height, 0,
                         externalFormat.getFormat(), externalFormat.getType(), nullptr);
        }
        // The driver may store another internal format than requested. Reading it back turns that
        // into an error, named by the format.
        GLint actual = 0;
        glGetTexLevelParameteriv(static_cast<GLenum>(target), 0, GL_TEXTURE_INTERNAL_FORMAT,
                                 &actual);
        if (static_cast<uint32_t>(actual) != internalFormat.getFormat())
            throw ErrorValue("Could not assign internal format %s.",
                             internalFormat.getName().c_str());
        // Unit 0's binding and enable are undone. checkGlError then raises any error from the
        // calls above, such as a mipmap magnification filter.
        glActiveTextureARB(GL_TEXTURE0);
        glBindTexture(static_cast<GLenum>(target), 0);
        glDisable(static_cast<GLenum>(target));
        checkGlError();
        state.created = true;
    } catch (const ErrorValue& error) {
        result = error;
    }
    // Every failure gets this heading, with the state's description at that moment. For example,
    // an early failure reads "0 x 0 Int: Unknown …".
    return result.append("Error creating texture (%s).", describe().c_str());
}

ErrorValue Texture::create(int32_t width, int32_t height, int32_t planes, int32_t target,
                           int32_t minFilter, int32_t magFilter, int32_t wrapS, int32_t wrapT) {
    if (isValid())
        return ErrorValue("Texture has already been created.");
    TextureStorage& state = *getStorage();
    // The plane count is stored before format selection, so it is kept even when no 16-bit format
    // exists.
    state.planes = static_cast<uint32_t>(planes);
    ErrorValue result = state.internalFormat.select(static_cast<uint32_t>(planes), 16);
    if (result.isError)
        return result;
    result = state.externalFormat.select(static_cast<uint32_t>(planes), 16);
    if (result.isError)
        return result;
    // The formats are copied out of the storage before they are passed to create, which assigns
    // them back into it.
    const pylonTextureInternalFormat internalFormat = state.internalFormat;
    const pylonTextureExternalFormat externalFormat = state.externalFormat;
    return create(width, height, internalFormat, externalFormat, target, minFilter, magFilter,
                  wrapS, wrapT);
}

// The new texture takes the other's formats and target, with linear minifying, nearest magnifying
// and clamped edges.
ErrorValue Texture::createLike(int32_t width, int32_t height, const Texture& other) {
    if (isValid())
        return ErrorValue("Texture has already been created.");
    const pylonTextureInternalFormat internalFormat = other.getInternalFormat();
    const pylonTextureExternalFormat externalFormat = other.getExternalFormat();
    return create(width, height, internalFormat, externalFormat, other.getTarget(), GL_LINEAR,
                  GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

ErrorValue Texture::mapExisting(uint32_t glName, int32_t width, int32_t height, int32_t planes,
                                const pylonTextureInternalFormat& internalFormat,
                                const pylonTextureExternalFormat& externalFormat) {
    if (isValid())
        return ErrorValue("Cannot use a valid texture for mapping.")
            .append("Error mapping on existing OpenGL texture");
    TextureStorage& state = *getStorage();
    state.created = false;
    state.glName = glName;
    state.width = width;
    state.height = height;
    state.planes = static_cast<uint32_t>(planes);
    // An adopted name is always treated as a rectangle texture. Once created is set, the storage
    // deletes the name when it is destroyed.
    state.target = GL_TEXTURE_RECTANGLE_ARB;
    state.internalFormat = internalFormat;
    state.externalFormat = externalFormat;
    state.created = true;
    return ErrorValue();
}

ErrorValue Texture::mapExisting(uint32_t glName, int32_t width, int32_t height, int32_t planes) {
    TextureStorage& state = *getStorage();
    // The 16-bit formats for the plane count are selected before the validity check that the full
    // overload makes.
    ErrorValue result = state.internalFormat.select(static_cast<uint32_t>(planes), 16);
    if (result.isError)
        return result;
    result = state.externalFormat.select(static_cast<uint32_t>(planes), 16);
    if (result.isError)
        return result;
    const pylonTextureInternalFormat internalFormat = state.internalFormat;
    const pylonTextureExternalFormat externalFormat = state.externalFormat;
    return mapExisting(glName, width, height, planes, internalFormat, externalFormat);
}

bool Texture::isValid() const {
    // A texture counts as valid only when it is both created and has a nonzero name.
    return getStorage()->created && getStorage()->glName != 0;
}

uint32_t Texture::detachId() {
    getStorage()->created = false;
    // glFinish waits for queued commands on the texture before the name passes to the caller. With
    // created cleared, the destructor leaves the name alone.
    glFinish();
    return getStorage()->glName;
}

std::string Texture::getTargetName() const {
    switch (getStorage()->target) {
    case GL_TEXTURE_2D: return "GL_TEXTURE_2D";
    case GL_TEXTURE_RECTANGLE_ARB: return "GL_TEXTURE_RECTANGLE_ARB";
    default: return "Unknown";
    }
}

uint32_t Texture::getByteSize() const {
    const TextureStorage& state = *getStorage();
    const uint32_t bytesPerPixel = state.externalFormat.getBytesPerPixel();
    if (state.target == GL_TEXTURE_3D) {
        // The 3D size is width cubed. For example, width 32 with 4 bytes per pixel gives 32768 x 4
        // = 131072.
        const double cube = std::pow(static_cast<double>(state.width), 3.0);
        return static_cast<uint32_t>(static_cast<int64_t>(cube)) * bytesPerPixel;
    }
    // For example, a 7 x 3 RGB8 texture at 3 bytes per pixel gives 63 bytes.
    return bytesPerPixel * static_cast<uint32_t>(state.width) * static_cast<uint32_t>(state.height);
}

std::string Texture::getSamplerName() const {
    char text[512];
    // The sampler name is "uTex" followed by the GL name.
    std::snprintf(text, sizeof text, "uTex%d", static_cast<int>(getStorage()->glName));
    return text;
}

std::string Texture::describe() const {
    const TextureStorage& state = *getStorage();
    char text[4096];
    std::snprintf(text, sizeof text, "%d x %d Int: %s Ext: %s %s", state.width, state.height,
                  state.internalFormat.getName().c_str(),
                  state.externalFormat.getFormatName().c_str(),
                  state.externalFormat.getTypeName().c_str());
    return text;
}

FrameBuffer* Texture::getFrameBuffer(bool withDepth) {
    TextureStorage& state = *getStorage();
    // The frame buffer is made on the first call only, so withDepth matters only then. A failed
    // attach throws.
    if (state.frameBuffer == nullptr) {
        state.frameBuffer = new FrameBuffer(getGpu());
        ErrorValue result = state.frameBuffer->attach(this, withDepth);
        if (result.isError)
            throw result;
    }
    return state.frameBuffer;
}

// The storage's pixel buffer in `slot`, created on first use for writing (1) or reading (0).
PixelBuffer* Texture::pixelBuffer(PixelBuffer*& slot, int32_t forWriting) {
    if (slot == nullptr) {
        slot = new PixelBuffer(getGpu());
        ErrorValue result = slot->create(this, forWriting);
        if (result.isError)
            throw result;
    }
    return slot;
}

PixelBuffer* Texture::getWritePixelBuffer() { return pixelBuffer(getStorage()->writePixelBuffer, 1); }

PixelBuffer* Texture::getReadPixelBuffer() { return pixelBuffer(getStorage()->readPixelBuffer, 0); }

ErrorValue Texture::copyFromMemory(const void* pixels) {
    // Both transfer directions go through the GPU's memory manager, which reads the texture's size
    // and formats.
    return getGpu()->getMemoryManager()->copyToTexture(this, pixels);
}

ErrorValue Texture::copyToMemory(void* pixels) {
    return getGpu()->getMemoryManager()->copyFromTexture(pixels, this);
}

ErrorValue Texture::doBind(int32_t unit) {
    ErrorValue result;
    try {
        // The unit table has 15 entries; nothing past it is a texture unit of ours.
        if (unit < 0 || unit >= textureUnitCount)
            throw ErrorValue("Texture unit %d is outside 0 to %d.", unit, textureUnitCount - 1);
        const GLenum target = getStorage()->target;
        // The unit is already checked against the table, so GL_TEXTURE0 plus unit stays among the
        // units used. Each GL step is checked, and the first error stops the bind.
        glActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(unit));
        checkGlError();
        glEnable(target);
        checkGlError();
        glBindTexture(target, getStorage()->glName);
        checkGlError();
    } catch (const ErrorValue& error) {
        result = error;
    }
    return result.append("Error binding texture.");
}

ErrorValue Texture::doUnbind(int32_t unit) {
    ErrorValue result;
    try {
        // A unit outside the table was never bound: nothing to undo.
        if (unit < 0 || unit >= textureUnitCount)
            return result;
        const GLenum target = getStorage()->target;
        glActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(target, 0);
        // Unbinding mirrors doBind: the unit is made current, then the name is unbound and the
        // target disabled.
        glDisable(target);
        checkGlError();
    } catch (const ErrorValue& error) {
        result = error;
    }
    return result.append("Error unbinding texture.");
}

float halfToFloat(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    // The half has a 5-bit exponent and a 10-bit mantissa. The mantissa moves up 13 bits into the
    // float's 23.
    uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t bits = 0;
    if (exponent == 0x1Fu) {
        // Infinity or NaN, the payload kept.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // The exponent bias changes from 15 to 127, hence +112. For example, 0x3C00 has exponent
        // 15, which becomes 127, giving 1.0.
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal: normalise.
        exponent = 113;
        // Shifting until the hidden bit 0x400 appears normalises the value. For example, 0x0001
        // shifts 10 times, exponent 113 - 10 = 103, giving 2^-24.
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace pylon
