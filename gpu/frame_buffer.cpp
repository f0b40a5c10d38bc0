/*
 * Wraps GL frame buffer objects, using the EXT entry points, and pixel buffer objects. The GL
 * names live in storage objects, and their destructors delete them. attach generates fresh names
 * and attaches the textures in order, checking completeness after each one, and it records the
 * largest width and height. doBind saves the current binding and pushes attribute and matrix state
 * before it sets a top-left projection; doUnbind undoes this in reverse. PixelBuffer::create
 * allocates an empty buffer the size of the texture, and bind and unbind attach it to the pack or
 * unpack target chosen there.
 */
#include "gpu/frame_buffer.h"

#include "gpu/gl_error.h"
#include "gpu/scoped_guards.h"
#include "gpu/texture.h"

#include <GL/glew.h>

#include <algorithm>

namespace pylon {

namespace {

// Completeness statuses with their texts; any status not listed falls through to the numeric
// message in frameBufferStatusError.
const struct {
    GLenum status;
    const char* text;
} frameBufferStatusTexts[] = {
    {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, "Framebuffer incomplete attachment."},
    {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, "Framebuffer incomplete missing attachment."},
    {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "Wrong dimensions. All dimensions must match."},
    {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "Wrong formats. All formats must match."},
    {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "Framebuffer incomplete draw buffer."},
    {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "Framebuffer incomplete read buffer."},
    {GL_FRAMEBUFFER_UNSUPPORTED_EXT, "Framebuffer unsupported for this type of texture."},
};

// Linear scan of the table. The text goes through "%s", so it is never read as a format string.
ErrorValue frameBufferStatusError(GLenum status) {
    for (const auto& row : frameBufferStatusTexts)
        if (row.status == status)
            return ErrorValue("%s", row.text);
    return ErrorValue("Error creating framebuffer. Unknown error %d.", static_cast<int>(status));
}

// Texture i goes to entry i, and doBind passes the first attachmentCount entries to glDrawBuffers,
// so the entries must stay in order from attachment 0.
const GLenum colorAttachments[colorAttachmentSlots] = {
    GL_COLOR_ATTACHMENT0_EXT,  GL_COLOR_ATTACHMENT1_EXT,  GL_COLOR_ATTACHMENT2_EXT,
    GL_COLOR_ATTACHMENT3_EXT,  GL_COLOR_ATTACHMENT4_EXT,  GL_COLOR_ATTACHMENT5_EXT,
    GL_COLOR_ATTACHMENT6_EXT,  GL_COLOR_ATTACHMENT7_EXT,  GL_COLOR_ATTACHMENT8_EXT,
    GL_COLOR_ATTACHMENT9_EXT,  GL_COLOR_ATTACHMENT10_EXT, GL_COLOR_ATTACHMENT11_EXT,
    GL_COLOR_ATTACHMENT12_EXT, GL_COLOR_ATTACHMENT13_EXT, GL_COLOR_ATTACHMENT14_EXT,
    GL_COLOR_ATTACHMENT15_EXT,
};

// Each name is deleted only when non-zero and is then zeroed, so running this in attach and again
// in the destructor never deletes a name twice.
void deleteFrameBufferNames(FrameBufferStorage& state) {
    if (state.frameBuffer != 0) {
        GLuint name = state.frameBuffer;
        glDeleteFramebuffersEXT(1, &name);
        state.frameBuffer = 0;
    }
    if (state.depthBuffer != 0) {
        GLuint name = state.depthBuffer;
        glDeleteRenderbuffersEXT(1, &name);
        state.depthBuffer = 0;
    }
}

}  // namespace

FrameBufferStorage::~FrameBufferStorage() {
    // Also when the last attach did not complete: its names would leak otherwise.
    deleteFrameBufferNames(*this);
}

FrameBuffer::FrameBuffer(Gpu* gpu)
    : GpuProperty(gpu), pylonStorageProperty<FrameBufferStorage>(new FrameBufferStorage) {}

// Wraps the single texture in a one-entry list, so a null pointer is rejected as invalid texture
// 0.
ErrorValue FrameBuffer::attach(Texture* texture, bool withDepth) {
    return attach(std::vector<Texture*>{texture}, withDepth);
}

ErrorValue FrameBuffer::attach(const std::vector<Texture*>& textures, bool withDepth) {
    FrameBufferStorage& state = *getStorage();
    ErrorValue result;
    // The names of an earlier attach go first, so that attaching again leaks nothing; the
    // frame buffer is then no longer usable until this attach completes.
    deleteFrameBufferNames(state);
    state.valid = false;
    // Attaching may happen while another frame buffer is the target (a panel's first frame
    // drawn into a window's kept picture): that one is the target again afterwards.
    GLint target = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &target);
    GLuint frameBufferName = 0;
    GLuint depthName = 0;
    GLint maxAttachments = 0;
    glGenFramebuffersEXT(1, &frameBufferName);
    glGenRenderbuffersEXT(1, &depthName);
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &maxAttachments);
    // The names are stored before the error check, so even if this attach fails they are deleted
    // by the destructor or by the next attach.
    state.frameBuffer = frameBufferName;
    state.depthBuffer = depthName;
    // A negative count is clamped to 0. That makes usable 0 below, so any non-empty list is
    // rejected as too long.
    state.maxColorAttachments = static_cast<uint32_t>(std::max(maxAttachments, 0));
    result = getGlError();
    if (result.isError)
        return result.append("Error creating framebuffer.");
    // Every failure inside throws an ErrorValue, and the catch turns it into the result, so the
    // binding found on entry is restored after every path through the try.
    try {
        if (textures.empty())
            throw ErrorValue("Could not assign empty texture list.");
        // The attachment table has 16 entries whatever the hardware reports.
        const uint32_t usable = std::min(state.maxColorAttachments, colorAttachmentSlots);
        // Example: hardware reports 8 and 10 textures are given. usable = min(8, 16) = 8, and
        // since 10 > 8 the error says only 8 attachments are supported.
        if (textures.size() > usable)
            throw ErrorValue("Could not attach %zu textures to framebuffer. The hardware supports only %u attachments.",
                             textures.size(), usable);
        for (size_t i = 0; i < textures.size(); ++i)
            if (textures[i] == nullptr || !textures[i]->isValid())
                throw ErrorValue("Could not assign texture %u. The texture is invalid.",
                                 static_cast<unsigned>(i));
        state.valid = false;
        // The count is set before any attaching. If a later step throws, valid stays false, so
        // isValid is false whatever the count is.
        state.attachmentCount = static_cast<int32_t>(textures.size());
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, state.frameBuffer);
        if (state.frameBuffer == 0)
            throw ErrorValue("Could not generate framebuffer.");
        for (size_t i = 0; i < textures.size(); ++i) {
            Texture& texture = *textures[i];
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, colorAttachments[i],
                                      static_cast<GLenum>(texture.getTarget()), texture.getId(), 0);
            // The depth render buffer is resized for each texture in turn, so with several
            // textures its storage ends up the size of the last one.
            if (withDepth) {
                glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, state.depthBuffer);
                glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24,
                                         texture.getWidth(), texture.getHeight());
                glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                             GL_RENDERBUFFER_EXT, state.depthBuffer);
            }
            // Completeness is checked after each attachment, so the first texture that breaks it
            // stops the loop, and its status picks the error text.
            GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
            if (status != GL_FRAMEBUFFER_COMPLETE_EXT)
                throw frameBufferStatusError(status);
            // The maxima become the viewport and projection size in doBind.
            state.width = std::max(state.width, texture.getWidth());
            state.height = std::max(state.height, texture.getHeight());
        }
        checkGlError();
        state.valid = true;
    } catch (const ErrorValue& error) {
        result = error;
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(target));
    return result.append("Error creating framebuffer.");
}

bool FrameBuffer::isValid() const {
    return getStorage()->valid && getStorage()->attachmentCount > 0;
}

ErrorValue FrameBuffer::doBind(int32_t) {
    FrameBufferStorage& state = *getStorage();
    ErrorValue result;
    try {
        if (!isValid())
            throw ErrorValue("Frame buffer is invalid.");
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
        // The saved binding is a single slot, so bind and unbind must alternate; a second bind
        // before unbinding overwrites it.
        state.previousFrameBuffer = static_cast<uint32_t>(previous);
        // The pushed groups include the viewport, the scissor enable and the draw buffer; doUnbind
        // pops them after rebinding the previous target.
        glPushAttrib(GL_VIEWPORT_BIT | GL_STENCIL_BUFFER_BIT | GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, state.frameBuffer);
        glViewport(0, 0, state.width, state.height);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // Bottom and top are swapped, so y = 0 is the top row. With height 480, the point (0, 480)
        // is the bottom left.
        glOrtho(0.0, state.width, state.height, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_SCISSOR_TEST);
        // Drawing writes to every attached texture at once, colour attachments 0 to
        // attachmentCount - 1.
        glDrawBuffers(state.attachmentCount, colorAttachments);
        checkGlError();
    } catch (const ErrorValue& error) {
        result = error;
    }
    return result.append("Error binding framebuffer.");
}

ErrorValue FrameBuffer::doUnbind(int32_t) {
    ErrorValue result;
    try {
        if (!isValid())
            throw ErrorValue("Framebuffer is invalid.");
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        // The draw buffer that the attribute pop restores belongs to the previous target.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, getStorage()->previousFrameBuffer);
        glPopAttrib();
        checkGlError();
    } catch (const ErrorValue& error) {
        result = error;
    }
    return result.append("Error unbinding framebuffer.");
}

PixelBufferStorage::PixelBufferStorage() : target(GL_PIXEL_PACK_BUFFER_ARB) {}

PixelBufferStorage::~PixelBufferStorage() {
    if (created && buffer != 0) {
        GLuint name = buffer;
        glDeleteBuffersARB(1, &name);
    }
}

PixelBuffer::PixelBuffer(Gpu* gpu)
    : GpuProperty(gpu), pylonStorageProperty<PixelBufferStorage>(new PixelBufferStorage) {}

ErrorValue PixelBuffer::create(Texture* texture, int32_t mode) {
    PixelBufferStorage& state = *getStorage();
    ErrorValue result;
    try {
        if (texture == nullptr || !texture->isValid())
            throw ErrorValue("Could not assign texture. The texture is invalid.");
        // created is cleared first, so a failed create leaves isValid false even after an earlier
        // success.
        state.created = false;
        state.texture = texture;
        // Any non-zero mode folds to 1. For example, mode 2 becomes write, with the unpack target.
        state.mode = mode == 0 ? 0 : 1;
        state.target = mode == 0 ? GL_PIXEL_PACK_BUFFER_ARB : GL_PIXEL_UNPACK_BUFFER_ARB;
        const char* modeText = state.mode == 0 ? "READ" : "WRITE";
        scoped_bind bound(texture, 0);
        GLuint name = 0;
        glGenBuffersARB(1, &name);
        state.buffer = name;
        if (name == 0)
            throw ErrorValue("Could not generate buffer for %s.", modeText);
        glBindBufferARB(state.target, name);
        // Allocates getByteSize bytes with no data; pixels move through the buffer while it is
        // bound.
        glBufferDataARB(state.target, texture->getByteSize(), nullptr,
                        state.mode == 0 ? GL_STREAM_READ_ARB : GL_STREAM_DRAW_ARB);
        // Unbound straight away; doBind binds it again to the target chosen here.
        glBindBufferARB(state.target, 0);
        if (getGlError().isError)
            throw ErrorValue("Could not create mapped buffer for %s.", modeText);
        state.created = true;
    } catch (const ErrorValue& error) {
        result = error;
    }
    // Unlike the frame buffer's errors, these come back with no trailing context line.
    return result;
}

bool PixelBuffer::isValid() const {
    const PixelBufferStorage& state = *getStorage();
    return state.created && state.buffer != 0 && state.texture != nullptr && state.texture->isValid();
}

ErrorValue PixelBuffer::doBind(int32_t) {
    // Binds the stored name without any validity check; before create that name is 0.
    glBindBufferARB(getStorage()->target, getStorage()->buffer);
    return ErrorValue().append("Error binding pixelbuffer.");
}

ErrorValue PixelBuffer::doUnbind(int32_t) {
    glBindBufferARB(getStorage()->target, 0);
    return ErrorValue().append("Error unbinding pixelbuffer.");
}

}  // namespace pylon
