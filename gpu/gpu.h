// The GPU root: owns the device managers of the three frameworks, the OpenGL context
// manager it makes when set up, the texture manager and the memory manager. Set up once,
// on the GUI thread, before any other thread uses the library.
#pragma once

#include "foundation/error_value.h"
#include "gpu/context_manager.h"
#include "gpu/device_context.h"
#include "gpu/device_manager.h"
#include "gpu/gpu_property.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace pylon {
class Texture;
}

// Moves pixels between client memory and textures. Rows in client memory are tightly
// packed (pack and unpack alignment 1 around each transfer). Failures are returned, never
// thrown.
class pylonMemoryManager : public pylonManager {
public:
    explicit pylonMemoryManager(pylon::Gpu* gpu) : pylonManager(gpu) {}
    ~pylonMemoryManager() override = default;
    virtual ErrorValue create();

    // The whole texture (a 3D texture: a cube of side width) from or to client memory in
    // the texture's external format.
    ErrorValue copyToTexture(pylon::Texture* texture, const void* pixels);
    ErrorValue copyFromTexture(void* pixels, pylon::Texture* texture);
    // Maps the texture's pixels through its pixel buffers: mode 0 reads (the frame buffer
    // and the pack buffer stay bound until unmap), any other mode writes (the texture and
    // the unpack buffer stay bound; unmap moves the written pixels into the texture). Each
    // map is followed by an unmap with the same mode.
    ErrorValue map(pylon::Texture* texture, void** mapped, int32_t mode);
    ErrorValue unmap(pylon::Texture* texture, int32_t mode);
};

// The registry of textures (textures do not register themselves, so it stays empty).
class pylonTextureManager : public pylonManager {
public:
    explicit pylonTextureManager(pylon::Gpu* gpu) : pylonManager(gpu) {}
    ~pylonTextureManager() override = default;
    virtual ErrorValue create();

    // Trace lines only: the list is never changed.
    void add(pylon::Texture* texture);
    void remove(pylon::Texture* texture);
    void printTextures();

protected:
    std::vector<pylon::Texture*> textures;
};

namespace pylon {

class Gpu {
public:
    Gpu();
    Gpu(const Gpu&) = delete;
    Gpu& operator=(const Gpu&) = delete;
    // Deletes the context managers it made; a custom context manager stays the caller's.
    virtual ~Gpu();

    // Sets the GPU up for a device context: with a custom context manager, that manager's
    // main device is copied over device; otherwise an OpenGL device gets a context manager
    // of its own (its main context current on the calling thread, or nativeContext
    // adopted). Every failure comes back behind "Error creating GPU."; nothing throws.
    ErrorValue create(DeviceContext& device, ContextManagerBase* customContextManager = nullptr,
                      void* nativeContext = nullptr);

    // 1: the custom or the OpenGL context manager; 2: the OpenCL one. Throws an ErrorValue
    // when there is none or for any other kind.
    ContextManagerBase* getContextManager(int32_t kind);
    // 1 OpenGL, 2 OpenCL, 3 CUDA; throws "invalid device manager requested" otherwise.
    DeviceManagerBase* getDeviceManager(int32_t kind);

    DeviceManager<OpenGlDeviceContext>* getOpenGlDeviceManager() { return &openGlDeviceManager; }
    DeviceManager<OpenClDeviceContext>* getOpenClDeviceManager() { return &openClDeviceManager; }
    DeviceManager<CudaDeviceContext>* getCudaDeviceManager() { return &cudaDeviceManager; }
    pylonTextureManager* getTextureManager() { return &textureManager; }
    pylonMemoryManager* getMemoryManager() { return &memoryManager; }
    // Handed out for callers; the library never locks it.
    std::mutex* getMutex() { return &mutex; }

    std::vector<OpenGlDeviceContext> getOpenGlDevices() const;
    std::vector<OpenClDeviceContext> getOpenClDevices() const;
    std::vector<CudaDeviceContext> getCudaDevices() const;
    ErrorValue addOpenGlDevice(const OpenGlDeviceContext& device);

    // 1 at construction; set-up ORs in 4 for OpenGL, 2 for OpenCL, 1 for CUDA.
    uint32_t getFrameworkFlags() const { return frameworkFlags; }
    bool hasCuda() const { return (frameworkFlags & 1) != 0; }
    bool hasOpenCl() const { return (frameworkFlags & 2) != 0; }

    void resetCustomContextManager() { customContextManager = nullptr; }

    ErrorValue setUpCuda(DeviceContext& device);
    ErrorValue setUpOpenCl(DeviceContext& device);

private:
    std::mutex mutex;
    ContextManagerBase* customContextManager = nullptr;
    ContextManager<OpenGlDeviceContext>* openGlContextManager = nullptr;
    ContextManagerBase* openClContextManager = nullptr;
    DeviceManager<OpenGlDeviceContext> openGlDeviceManager;
    DeviceManager<OpenClDeviceContext> openClDeviceManager;
    DeviceManager<CudaDeviceContext> cudaDeviceManager;
    pylonTextureManager textureManager;
    pylonMemoryManager memoryManager;
    uint32_t frameworkFlags = 1;
};

}  // namespace pylon
