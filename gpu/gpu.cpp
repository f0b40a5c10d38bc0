/*
 * Sets the GPU root up and hands out its managers. create either adopts a caller's custom context
 * manager and reads its main device back, or, for an OpenGL device, makes an OpenGL context
 * manager and records the device in the OpenGL device manager. OpenCL and CUDA requests end at
 * set-up functions that report missing support. The texture and memory managers are created only
 * after a successful device step.
 */
#include "gpu/gpu.h"

ErrorValue pylonMemoryManager::create() {
    return ErrorValue().append("Error creating memory manager.");
}

ErrorValue pylonTextureManager::create() {
    return ErrorValue().append("Error creating texture manager.");
}

namespace pylon {

Gpu::Gpu()
    : openGlDeviceManager(this),
      openClDeviceManager(this),
      cudaDeviceManager(this),
      textureManager(this),
      memoryManager(this) {}

Gpu::~Gpu() {
    delete openClContextManager;
    delete openGlContextManager;
}

ErrorValue Gpu::create(DeviceContext& device, ContextManagerBase* customManager,
                       void* nativeContext) {
    ErrorValue result;
    // A device of kind KindInvalid is rejected before any state changes.
    if (device.getKind() == KindInvalid) {
        result.set("Device context is invalid or uninitialized.");
        return result.append("Error creating GPU.");
    }
    if (customManager != nullptr) {
        // The pointer is stored before create runs, so it stays set even if that manager fails;
        // resetCustomContextManager clears it.
        customContextManager = customManager;
        result = customManager->create(nullptr);
        if (result.isError)
            return result.append("Error creating GPU.");
        // Only the device-context part is assigned; the caller's device now describes the
        // custom manager's device.
        device = customManager->getDeviceContext(0);
        switch (device.getKind()) {
        case KindInvalid:
            result.set("Custom context manager has invalid framework");
            return result.append("Error creating GPU.");
        case KindOpenGl: frameworkFlags |= 4; break;
        case KindOpenCl: frameworkFlags |= 2; break;
        case KindCuda: frameworkFlags |= 1; break;
        // A kind outside the three adds no bit, and set-up goes on.
        default: break;
        }
    } else {
        switch (device.getKind()) {
        case KindOpenGl: {
            OpenGlDeviceContext openGlDevice;
            // A plain DeviceContext has only its base part copied into a default OpenGL device, so
            // the OpenGL-specific fields keep their defaults.
            if (auto* given = dynamic_cast<OpenGlDeviceContext*>(&device))
                openGlDevice = *given;
            else
                static_cast<DeviceContext&>(openGlDevice) = device;
            // The manager is made only on the first OpenGL set-up. Later calls reuse it and append
            // the device again, so the list can hold the same device twice.
            if (openGlContextManager == nullptr) {
                openGlContextManager =
                    new ContextManager<OpenGlDeviceContext>(this, openGlDevice, &openGlDeviceManager);
                result = openGlContextManager->create(nativeContext);
                // A manager whose create failed stays stored, and the destructor deletes it.
                if (result.isError)
                    return result.append("Error creating GPU.");
            }
            frameworkFlags |= 4;
            result = addOpenGlDevice(openGlDevice);
            if (result.isError)
                return result.append("Error creating GPU.");
            break;
        }
        // These return before the texture and memory managers are created.
        case KindOpenCl: return setUpOpenCl(device).append("Error creating GPU.");
        case KindCuda: return setUpCuda(device).append("Error creating GPU.");
        default: return ErrorValue("Not yet implemented").append("Error creating GPU.");
        }
    }
    // The memory manager is created only when the texture manager succeeded.
    result = textureManager.create();
    if (!result.isError)
        result = memoryManager.create();
    return result.append("Error creating GPU.");
}

ContextManagerBase* Gpu::getContextManager(int32_t kind) {
    if (kind == KindOpenGl) {
        // For OpenGL requests, a custom manager takes precedence over the OpenGL one, whatever
        // framework the custom manager reported.
        if (customContextManager != nullptr)
            return customContextManager;
        if (openGlContextManager != nullptr)
            return openGlContextManager;
        throw ErrorValue("internal error: OpenGL context manager is null");
    }
    if (kind == KindOpenCl) {
        if (openClContextManager != nullptr)
            return openClContextManager;
        throw ErrorValue("internal error: OpenCL context manager is null");
    }
    throw ErrorValue("invalid context manager requested");
}

DeviceManagerBase* Gpu::getDeviceManager(int32_t kind) {
    switch (kind) {
    case KindOpenGl: return &openGlDeviceManager;
    case KindOpenCl: return &openClDeviceManager;
    case KindCuda: return &cudaDeviceManager;
    default: throw ErrorValue("invalid device manager requested");
    }
}

std::vector<OpenGlDeviceContext> Gpu::getOpenGlDevices() const {
    return openGlDeviceManager.getDevices();
}

std::vector<OpenClDeviceContext> Gpu::getOpenClDevices() const {
    return openClDeviceManager.getDevices();
}

std::vector<CudaDeviceContext> Gpu::getCudaDevices() const {
    return cudaDeviceManager.getDevices();
}

ErrorValue Gpu::addOpenGlDevice(const OpenGlDeviceContext& device) {
    return openGlDeviceManager.addDevice(device);
}

ErrorValue Gpu::setUpCuda(DeviceContext&) {
    return ErrorValue("compiled without CUDA support");
}

ErrorValue Gpu::setUpOpenCl(DeviceContext&) {
    return ErrorValue("compiled without OpenCL support");
}

}  // namespace pylon
