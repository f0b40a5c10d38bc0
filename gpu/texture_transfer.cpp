// The memory manager's transfers and the texture manager's trace lines.
#include "gpu/frame_buffer.h"
#include "gpu/gl_error.h"
#include "gpu/gpu.h"
#include "gpu/scoped_guards.h"
#include "gpu/texture.h"

#include <GL/glew.h>

#include <cstdio>

namespace {

// Sets pack and unpack alignment to 1 for a scope and restores the previous values: rows
// of any width (three-byte RGB rows among them) are then tightly packed.
class TightRows {
public:
    // Saves both alignments before setting them, so the destructor puts back whatever the caller
    // had.
    TightRows() {
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    TightRows(const TightRows&) = delete;
    TightRows& operator=(const TightRows&) = delete;
    ~TightRows() {
        glPixelStorei(GL_PACK_ALIGNMENT, pack);
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    }

private:
    GLint pack = 4;
    GLint unpack = 4;
};

// Mode 0 is read; every other value counts as write, as in map and unmap.
const char* modeText(int32_t mode) {
    return mode == 0 ? "READ" : "WRITE";
}

}  // namespace

// Respecifies level 0 of the whole texture from `pixels` with the texture's own formats, bound on
// unit 0 for the call. A 3D texture is taken as a cube of side getWidth(), so pixels must hold
// width cubed texels; other targets width x height.
ErrorValue pylonMemoryManager::copyToTexture(pylon::Texture* texture, const void* pixels) {
    ErrorValue result;
    try {
        pylon::scoped_bind bound(texture, 0);
        TightRows rows;
        const GLenum target = static_cast<GLenum>(texture->getTarget());
        const auto internal = static_cast<GLint>(texture->getInternalFormat().getFormat());
        const pylonTextureExternalFormat& external = texture->getExternalFormat();
        if (target == GL_TEXTURE_3D)
            glTexImage3D(target, 0, internal, texture->getWidth(), texture->getWidth(),
                         texture->getWidth(), 0, external.getFormat(), external.getType(), pixels);
        else
            glTexImage2D(target, 0, internal, texture->getWidth(), texture->getHeight(), 0,
                         external.getFormat(), external.getType(), pixels);
        pylon::checkGlError();
    } catch (const ErrorValue& error) {
        result = error;
    }
    return result.append("Error copying memory to texture (id: %d).",
                         static_cast<int>(texture->getId()));
}

// Reads level 0 of the whole texture into `pixels`, which must hold all of it in the external
// format and type with rows tightly packed.
ErrorValue pylonMemoryManager::copyFromTexture(void* pixels, pylon::Texture* texture) {
    ErrorValue result;
    try {
        pylon::scoped_bind bound(texture, 0);
        TightRows rows;
        const pylonTextureExternalFormat& external = texture->getExternalFormat();
        glGetTexImage(static_cast<GLenum>(texture->getTarget()), 0, external.getFormat(),
                      external.getType(), pixels);
        pylon::checkGlError();
    } catch (const ErrorValue& error) {
        result = error;
    }
    return result.append("Error copying texture to memory (id: %d).",
                         static_cast<int>(texture->getId()));
}

// Every successful map must be followed by unmap with the same mode: the pixel-mode attributes
// pushed here are popped there, and on failure they are popped here before returning.
ErrorValue pylonMemoryManager::map(pylon::Texture* texture, void** mapped, int32_t mode) {
    ErrorValue result;
    glPushAttrib(GL_PIXEL_MODE_BIT);
    try {
        const pylonTextureExternalFormat& external = texture->getExternalFormat();
        if (mode == 0) {
            // Read mode: the frame buffer reads the texture into the read pixel buffer;
            // glReadPixels with a null pointer writes at offset 0 of the bound pack buffer, which
            // is then mapped read-only.
            pylon::FrameBuffer* frame = texture->getFrameBuffer(false);
            // unmap makes the target that is bound now the target again.
            GLint target = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &target);
            frame->getStorage()->previousFrameBuffer = static_cast<uint32_t>(target);
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, frame->getId());
            glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
            glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, texture->getReadPixelBuffer()->getId());
            // A null source sizes the buffer to getByteSize() without filling it.
            glBufferDataARB(GL_PIXEL_PACK_BUFFER_ARB, texture->getByteSize(), nullptr,
                            GL_STREAM_READ_ARB);
            {
                TightRows rows;
                glReadPixels(0, 0, texture->getWidth(), texture->getHeight(), external.getFormat(),
                             external.getType(), nullptr);
            }
            pylon::checkGlError();
            *mapped = glMapBufferARB(GL_PIXEL_PACK_BUFFER_ARB, GL_READ_ONLY_ARB);
        } else {
            // Write mode: the texture stays bound on unit 0 until unmap, which uploads from the
            // write pixel buffer mapped here.
            ErrorValue bound = texture->bind(0);
            if (bound.isError)
                throw bound;
            glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, texture->getWritePixelBuffer()->getId());
            glBufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, texture->getByteSize(), nullptr,
                            GL_STREAM_DRAW_ARB);
            *mapped = glMapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, GL_WRITE_ONLY_ARB);
        }
        if (*mapped == nullptr)
            throw ErrorValue("Mapping returned null pointer.");
        pylon::checkGlError();
    } catch (const ErrorValue& error) {
        result = error;
        glPopAttrib();
    }
    return result.append("Error mapping memory for %s.", modeText(mode));
}

// Each mode unmaps its buffer first, since a buffer that is still mapped cannot be the source of
// an upload.
ErrorValue pylonMemoryManager::unmap(pylon::Texture* texture, int32_t mode) {
    ErrorValue result;
    try {
        if (mode == 0) {
            // Read mode puts back the frame buffer binding that map saved in the frame buffer's
            // storage.
            glUnmapBufferARB(GL_PIXEL_PACK_BUFFER_ARB);
            glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, texture->getFrameBuffer(false)->getStorage()->previousFrameBuffer);
        } else {
            glUnmapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB);
            const pylonTextureExternalFormat& external = texture->getExternalFormat();
            {
                TightRows rows;
                // With the unpack buffer bound, the null pointer is offset 0 in it, so the mapped
                // bytes become the texture's level 0.
                glTexSubImage2D(static_cast<GLenum>(texture->getTarget()), 0, 0, 0,
                                texture->getWidth(), texture->getHeight(), external.getFormat(),
                                external.getType(), nullptr);
            }
            glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
            ErrorValue unbound = texture->unbind();
            if (unbound.isError)
                throw unbound;
        }
        pylon::checkGlError();
    } catch (const ErrorValue& error) {
        result = error;
    }
    // Pops the attributes map pushed, in both modes and whether or not unmapping failed.
    glPopAttrib();
    return result.append("Error unmapping memory for %s.", modeText(mode));
}

// Prints only; no texture is recorded.
void pylonTextureManager::add(pylon::Texture* texture) {
    std::printf("pylon::TextureManager::add - Added texture (id %u)\n", texture->getId());
}

void pylonTextureManager::remove(pylon::Texture* texture) {
    std::printf("pylon::TextureManager::remove - Unknown texture (id %d)\n",
                static_cast<int>(texture->getId()));
}

// Prints only the count of `textures`, not the entries.
void pylonTextureManager::printTextures() {
    std::printf("The texture manager still has %d textures:\n", static_cast<int>(textures.size()));
}
