// Frame buffers render into textures (colour attachments, optionally a depth render
// buffer); while bound they set a pixel-exact projection with (0, 0) at the top left, and
// unbinding makes the frame buffer that was bound before the target again. Pixel
// buffers are GL buffer objects sized for one texture, for reading (pack) or writing
// (unpack). Both are made, bound and released on the thread whose context made them.
#pragma once

#include "foundation/error_value.h"
#include "gpu/gpu_property.h"

#include <cstdint>
#include <vector>

namespace pylon {

class Texture;

// The colour attachment table has this many entries.
constexpr uint32_t colorAttachmentSlots = 16;

class FrameBufferStorage : public pylonManagedStorage {
public:
    FrameBufferStorage() = default;
    // Deletes the frame and depth buffers whenever they were generated.
    ~FrameBufferStorage() override;

    uint32_t frameBuffer = 0;
    uint32_t depthBuffer = 0;
    bool valid = false;
    uint32_t maxColorAttachments = 0;
    int32_t attachmentCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    // The frame buffer that was bound when this one was bound: unbinding binds it again, so
    // that a frame buffer used while another is the target (a panel drawn into a window's
    // kept picture) hands the target back.
    uint32_t previousFrameBuffer = 0;
};

class FrameBuffer : public GpuProperty,
                    public BindableProperty,
                    public pylonStorageProperty<FrameBufferStorage> {
public:
    explicit FrameBuffer(Gpu* gpu);
    FrameBuffer(const FrameBuffer&) = default;
    FrameBuffer& operator=(const FrameBuffer&) = default;
    ~FrameBuffer() override = default;

    using pylonStorageProperty<FrameBufferStorage>::getStorage;

    // Attaches the textures (not owned) as colour attachments 0.. in list order. Errors
    // come behind "Error creating framebuffer.".
    virtual ErrorValue attach(const std::vector<Texture*>& textures, bool withDepth);
    virtual ErrorValue attach(Texture* texture, bool withDepth);

    bool isValid() const;
    uint32_t getId() const { return getStorage()->frameBuffer; }

protected:
    ErrorValue doBind(int32_t unit) override;
    ErrorValue doUnbind(int32_t unit) override;
};

class PixelBufferStorage : public pylonManagedStorage {
public:
    PixelBufferStorage();
    ~PixelBufferStorage() override;

    uint32_t buffer = 0;
    bool created = false;
    int32_t mode = 0;
    uint32_t target;
    Texture* texture = nullptr;
};

class PixelBuffer : public GpuProperty,
                    public BindableProperty,
                    public pylonStorageProperty<PixelBufferStorage> {
public:
    explicit PixelBuffer(Gpu* gpu);
    PixelBuffer(const PixelBuffer&) = default;
    PixelBuffer& operator=(const PixelBuffer&) = default;
    ~PixelBuffer() override = default;

    using pylonStorageProperty<PixelBufferStorage>::getStorage;

    // Mode 0 reads (pack buffer, stream read); any other mode writes (unpack buffer, stream
    // draw). The texture must outlive the buffer.
    virtual ErrorValue create(Texture* texture, int32_t mode);

    bool isValid() const;
    uint32_t getId() const { return getStorage()->buffer; }
    Texture* getTexture() const { return getStorage()->texture; }

protected:
    ErrorValue doBind(int32_t unit) override;
    ErrorValue doUnbind(int32_t unit) override;
};

}  // namespace pylon
