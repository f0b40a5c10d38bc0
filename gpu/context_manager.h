// Context managers and rendering contexts: every thread that draws needs a native OpenGL
// context of its own, and all of them share their objects with one main context. The
// manager creates these contexts, binds each to the first thread that activates it and
// deletes them again, keyed by the requester: key 0 is the main thread, any other key the
// requesting object's address.
//
// A context belongs to the thread that first activates it; activation on another thread is
// refused from the manager's own record (the GL driver itself may not refuse). Later
// activations on the owner thread make no GL call, so the context most recently made
// current there stays current.
#pragma once

#include "foundation/error_value.h"
#include "gpu/device_context.h"
#include "gpu/device_manager.h"
#include "gpu/gpu_property.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace pylon {

using ContextKey = uint64_t;

// The key of a requesting object: its address.
inline ContextKey contextKey(const void* requester) {
    return static_cast<ContextKey>(reinterpret_cast<uintptr_t>(requester));
}

class ContextManagerBase : public pylonManager {
public:
    explicit ContextManagerBase(Gpu* gpu) : pylonManager(gpu) {}
    ~ContextManagerBase() override = default;

    // Adopts a native context as the main one, or (null) creates the main context and makes
    // it current on the calling thread.
    virtual ErrorValue create(void* nativeContext) = 0;
    // Creates the key's context (sharing with the main one) unless it has one already.
    virtual ErrorValue requestContext(ContextKey key) = 0;
    // Binds the key's context to the calling thread on first use.
    virtual ErrorValue useContext(ContextKey key) = 0;
    // Deletes the key's context and forgets the key.
    virtual ErrorValue releaseContext(ContextKey key) = 0;
    // The key's native context, null when the key has none.
    virtual void* getNativeContext(ContextKey key) = 0;
    // The key's device-context copy, or the manager's own when the key has no context.
    virtual DeviceContext& getDeviceContext(ContextKey key) = 0;
};

template <class D>
class RenderingContext {
public:
    RenderingContext() = default;
    RenderingContext(const RenderingContext&) = default;
    RenderingContext& operator=(const RenderingContext&) = default;
    // Makes no GL call: destroying a copy never deletes the native context.
    virtual ~RenderingContext() = default;

    // Creates the native context for device, sharing with share's context when given.
    ErrorValue create(const D& device, const RenderingContext* share);
    // OpenCL only: takes the device over from an OpenGL one; no native context is made.
    ErrorValue createFromOpenGl(const D& device, const DeviceContext& openGlDevice);
    // Binds the context to the calling thread the first time; afterwards a no-op there.
    ErrorValue activate();
    // Deletes a context that was created here and activated; anything else stays.
    virtual ErrorValue release();
    // Deletes a created context at once (used when its set-up failed).
    void discard();

    void* getNativeContext() const { return nativeContext; }
    void setNativeContext(void* handle) { nativeContext = handle; }
    D& getDeviceContext() { return deviceContext; }
    const D& getDeviceContext() const { return deviceContext; }
    bool isCreated() const { return created; }
    bool isActive() const { return active; }
    uint32_t getOwnerThread() const { return ownerThread; }

    // The calling thread's current native OpenGL context.
    static void* getCurrentNativeContext();

private:
    void* nativeContext = nullptr;
    D deviceContext;
    bool created = false;
    bool active = false;
    uint32_t ownerThread = 0;
};

template <class D>
class ContextManager : public ContextManagerBase {
public:
    ContextManager(Gpu* gpu, const D& device, DeviceManager<D>* deviceManager);
    // Releases every context but the main one; the main native context is never deleted.
    ~ContextManager() override;

    ErrorValue create(void* nativeContext) override;
    ErrorValue requestContext(ContextKey key) override;
    ErrorValue useContext(ContextKey key) override;
    ErrorValue releaseContext(ContextKey key) override;
    void* getNativeContext(ContextKey key) override;
    DeviceContext& getDeviceContext(ContextKey key) override;

    // OpenCL only: success when the GPU's device manager of the device's kind holds it.
    ErrorValue checkOpenGlDevice(const OpenGlDeviceContext& device);

    bool ownsMain() const { return ownsMainContext; }

private:
    static const char* threadName(ContextKey key) {
        return key == 0 ? "main thread" : "context thread";
    }

    std::mutex mutex;
    D deviceContext;
    std::map<ContextKey, RenderingContext<D>> contexts;
    DeviceManager<D>* deviceManager;
    bool ownsMainContext = true;
};

template <>
ErrorValue RenderingContext<OpenGlDeviceContext>::create(const OpenGlDeviceContext&,
                                                         const RenderingContext*);
template <>
ErrorValue RenderingContext<OpenGlDeviceContext>::activate();
template <>
ErrorValue RenderingContext<OpenGlDeviceContext>::release();
template <>
void RenderingContext<OpenGlDeviceContext>::discard();
template <>
void* RenderingContext<OpenGlDeviceContext>::getCurrentNativeContext();

template <>
ErrorValue RenderingContext<OpenClDeviceContext>::create(const OpenClDeviceContext&,
                                                         const RenderingContext*);
template <>
ErrorValue RenderingContext<OpenClDeviceContext>::createFromOpenGl(const OpenClDeviceContext&,
                                                                   const DeviceContext&);
template <>
ErrorValue RenderingContext<OpenClDeviceContext>::activate();
template <>
ErrorValue RenderingContext<OpenClDeviceContext>::release();
template <>
void RenderingContext<OpenClDeviceContext>::discard();

template <>
ErrorValue ContextManager<OpenGlDeviceContext>::create(void*);
template <>
ErrorValue ContextManager<OpenGlDeviceContext>::requestContext(ContextKey);
template <>
ErrorValue ContextManager<OpenGlDeviceContext>::releaseContext(ContextKey);
template <>
ErrorValue ContextManager<OpenClDeviceContext>::create(void*);
template <>
ErrorValue ContextManager<OpenClDeviceContext>::requestContext(ContextKey);
template <>
ErrorValue ContextManager<OpenClDeviceContext>::releaseContext(ContextKey);
template <>
ErrorValue ContextManager<OpenClDeviceContext>::checkOpenGlDevice(const OpenGlDeviceContext&);

extern template class RenderingContext<OpenGlDeviceContext>;
extern template class RenderingContext<OpenClDeviceContext>;
extern template class ContextManager<OpenGlDeviceContext>;
extern template class ContextManager<OpenClDeviceContext>;

}  // namespace pylon
