/*
 * Creates, binds and deletes the native contexts of each context manager, one map entry per
 * requester key, guarded by the manager's mutex. A manager's create either adopts a caller's
 * native context as key 0, or requests key 0 itself, which creates the context and activates it at
 * once. For every other key, requestContext creates a context that shares with key 0, and
 * useContext binds it to the calling thread on first use. releaseContext deletes only contexts
 * that were created here and activated, and an adopted main context is never deleted. An OpenCL
 * entry never holds a native context; one is recorded only by taking over the OpenGL manager's
 * context for the same key.
 */
#include "gpu/context_manager.h"

#include "gpu/gpu.h"
#include "platform/gui/gl_window.h"

#include <GL/glew.h>

#include <string>
#include <vector>

namespace pylon {

namespace gl = platform::gui;

// ---- OpenGL rendering context ----

template <>
ErrorValue RenderingContext<OpenGlDeviceContext>::create(const OpenGlDeviceContext& device,
                                                         const RenderingContext* share) {
    // Refusing a second create keeps a new native context from replacing the first one.
    if (nativeContext != nullptr)
        return ErrorValue("OpenGL context has already been created");
    ErrorValue result;
    // A device of kind 0 fails before deviceContext is overwritten, so a failed call leaves the
    // earlier device description in place.
    if (device.getKind() == KindInvalid) {
        result.set("Invalid device");
        return result.append("Error creating rendering context.");
    }
    deviceContext = device;

    // Contexts share their objects when they are made: the new one joins the group of the
    // context current on this thread, so a context of the share group must be current here,
    // or the share context itself is borrowed when no other thread holds it.
    void* shareNative = share != nullptr ? share->nativeContext : nullptr;
    bool borrow = false;
    // Borrowing is needed only when the current context is outside the share's group. The share
    // may be borrowed when it is inactive or active on this very thread. Example: the main context
    // is active on thread 1 and thread 2's current context is in another group, so creation fails
    // with the share-list message.
    if (shareNative != nullptr && !gl::sameShareGroup(gl::currentGlContext(), shareNative)) {
        bool freeToBorrow = !share->active || share->ownerThread == gl::currentThreadId();
        if (!freeToBorrow) {
            result.set("wglShareLists failed.");
            return result.append("Error creating rendering context.");
        }
        borrow = true;
    }

    std::string error;
    // On a null handle, error holds the platform's text, which becomes the result's message.
    void* handle = gl::createGlContext(deviceContext.getDeviceHandle(), shareNative, borrow, error);
    if (handle == nullptr) {
        result.setMessage(error);
        return result.append("Error creating rendering context.");
    }
    nativeContext = handle;
    // The new context is not current: these are the texts of the thread's current context.
    deviceContext.setRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    deviceContext.setVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    deviceContext.setVendor(reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    // Only created lets release and discard delete the handle; without it both leave the native
    // context alone.
    created = true;
    return result;
}

template <>
ErrorValue RenderingContext<OpenGlDeviceContext>::activate() {
    uint32_t thread = gl::currentThreadId();
    if (active) {
        if (ownerThread == thread)
            return ErrorValue();
        return ErrorValue("Rendering context is already active in another thread");
    }
    // The checks run in order: kind, device handle, then makeCurrent. ownerThread and active are
    // set only after all three pass, so a failed activation records no owner and can be retried
    // from any thread.
    ErrorValue result;
    std::string error;
    if (deviceContext.getKind() != KindOpenGl)
        result.set("internal error: device context %s instead of OpenGL",
                   deviceContext.getKindName().c_str());
    else if (deviceContext.getDeviceHandle() == nullptr)
        result.set("Device context is invalid.");
    else if (!gl::makeCurrent(deviceContext.getDeviceHandle(), nativeContext, error))
        result.setMessage(error);
    if (result.isError)
        return result.append("Error activating rendering context.");
    ownerThread = thread;
    active = true;
    return result;
}

template <>
ErrorValue RenderingContext<OpenGlDeviceContext>::release() {
    // A context adopted through setNativeContext is never marked created, and a created context
    // that was never activated has no owner. Both return success untouched, and the manager then
    // drops the entry without deleting anything.
    if (nativeContext == nullptr || !created || !active)
        return ErrorValue();
    gl::deleteGlContext(nativeContext);
    nativeContext = nullptr;
    active = false;
    ownerThread = 0;
    return ErrorValue();
}

template <>
void RenderingContext<OpenGlDeviceContext>::discard() {
    // Unlike release, this does not wait for activation, which lets requestContext drop a context
    // whose activation failed. Every state field is reset, so the object reads as fresh.
    if (nativeContext != nullptr && created)
        gl::deleteGlContext(nativeContext);
    nativeContext = nullptr;
    created = false;
    active = false;
    ownerThread = 0;
}

template <>
void* RenderingContext<OpenGlDeviceContext>::getCurrentNativeContext() {
    return gl::currentGlContext();
}

// ---- OpenCL rendering context (not built in) ----

template <>
ErrorValue RenderingContext<OpenClDeviceContext>::create(const OpenClDeviceContext&,
                                                         const RenderingContext*) {
    // This always returns an error; createFromOpenGl is the only path by which an OpenCL entry
    // gets recorded.
    return ErrorValue("Creating OpenCL context not yet implemented")
        .append("Error creating rendering context.");
}

template <>
ErrorValue RenderingContext<OpenClDeviceContext>::createFromOpenGl(
    const OpenClDeviceContext& device, const DeviceContext& openGlDevice) {
    // Only the OpenGL device's kind is checked. The OpenCL device is copied in, while
    // nativeContext stays null and created stays false.
    if (nativeContext != nullptr)
        return ErrorValue("OpenCL context has already been created");
    if (openGlDevice.getKind() == KindInvalid)
        return ErrorValue("Invalid device");
    deviceContext = device;
    return ErrorValue();
}

template <>
ErrorValue RenderingContext<OpenClDeviceContext>::activate() {
    // Always fails, so useContext on any OpenCL key returns an error.
    return ErrorValue("making OpenCL context current not yet implemented");
}

template <>
ErrorValue RenderingContext<OpenClDeviceContext>::release() {
    return ErrorValue();
}

template <>
void RenderingContext<OpenClDeviceContext>::discard() {}

// ---- Context managers: the parts both kinds share ----

template <class D>
ContextManager<D>::ContextManager(Gpu* gpu, const D& device, DeviceManager<D>* devices)
    : ContextManagerBase(gpu), deviceContext(device), deviceManager(devices) {}

template <class D>
ContextManager<D>::~ContextManager() {
    // Keys are gathered first because releaseContext erases entries, which would invalidate an
    // iterator over the map. Key 0 is skipped, so the main context is never deleted here.
    std::vector<ContextKey> keys;
    for (const auto& entry : contexts)
        if (entry.first != 0)
            keys.push_back(entry.first);
    for (ContextKey key : keys)
        releaseContext(key);
    // The main context, and any whose release failed, are dropped without a GL call.
    contexts.clear();
}

template <class D>
ErrorValue ContextManager<D>::useContext(ContextKey key) {
    std::lock_guard<std::mutex> lock(mutex);
    ErrorValue result;
    // A thread key needs a main context with a native handle; key 0 itself skips this check.
    // Example: useContext(5) before create gives "No main context".
    if (key != 0) {
        auto main = contexts.find(0);
        if (main == contexts.end())
            result.set("No main context");
        else if (main->second.getNativeContext() == nullptr)
            result.set("Main rendering context is invalid");
    }
    if (!result.isError) {
        auto it = contexts.find(key);
        if (it == contexts.end()) {
            result.set("No %s context available for the %s. Called "
                       "pylon::ContextManager::requestContext before?",
                       deviceContext.getKindName().c_str(), threadName(key));
        } else {
            // activate makes the GL call only the first time on the owner thread. Its error
            // message is kept and the two context lines are appended.
            result = it->second.activate();
            if (result.isError)
                result.append("Could not activate %s context for the %s",
                              it->second.getDeviceContext().getKindName().c_str(), threadName(key));
        }
    }
    if (result.isError)
        result.append("Error using context.");
    return result;
}

template <class D>
void* ContextManager<D>::getNativeContext(ContextKey key) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = contexts.find(key);
    return it == contexts.end() ? nullptr : it->second.getNativeContext();
}

template <class D>
DeviceContext& ContextManager<D>::getDeviceContext(ContextKey key) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = contexts.find(key);
    // Returns a reference into the map entry, valid only until releaseContext erases that key; the
    // lock does not cover the caller's later use. With no entry, the manager's own device is
    // returned.
    return it == contexts.end() ? static_cast<DeviceContext&>(deviceContext)
                                : static_cast<DeviceContext&>(it->second.getDeviceContext());
}

// ---- The OpenGL context manager ----

template <>
ErrorValue ContextManager<OpenGlDeviceContext>::create(void* nativeContext) {
    // Adopting marks the manager as not owning key 0 even when key 0 already existed, so
    // releaseContext(0) leaves it alone. The adopted entry is neither created nor active, so its
    // first useContext makes it current.
    if (nativeContext != nullptr) {
        std::lock_guard<std::mutex> lock(mutex);
        ownsMainContext = false;
        if (contexts.find(0) == contexts.end()) {
            RenderingContext<OpenGlDeviceContext> adopted;
            adopted.getDeviceContext() = deviceContext;
            adopted.setNativeContext(nativeContext);
            contexts.emplace(0, adopted);
        }
        return ErrorValue();
    }
    // A null argument creates key 0 through requestContext, which also activates it on this
    // thread.
    return requestContext(0).append("Error creating context manager.");
}

template <>
ErrorValue ContextManager<OpenGlDeviceContext>::requestContext(ContextKey key) {
    std::lock_guard<std::mutex> lock(mutex);
    // A duplicate request succeeds without making a new context.
    if (contexts.find(key) != contexts.end())
        return ErrorValue();
    const RenderingContext<OpenGlDeviceContext>* main = nullptr;
    if (key != 0) {
        auto it = contexts.find(0);
        if (it == contexts.end())
            return ErrorValue("Cannot create context for thread without main context");
        if (it->second.getNativeContext() == nullptr)
            return ErrorValue("Cannot create context for thread without valid main context");
        // This pointer into the map stays valid through the later emplace, because std::map does
        // not move existing elements, and the held mutex keeps key 0 from being erased meanwhile.
        main = &it->second;
    }
    OpenGlDeviceContext device = deviceContext;
    // Thread contexts get a device copy with platform value B zeroed and its flag cleared; the
    // main context keeps the manager's values.
    if (key != 0)
        device.setPlatformValueB(0, false);

    RenderingContext<OpenGlDeviceContext> context;
    ErrorValue result = context.create(device, main);
    if (result.isError) {
        context.discard();
        return result.append("%s context creation failed (1) for the %s.",
                             device.getKindName().c_str(), threadName(key));
    }
    // Only key 0 is made current at once, on the creating thread. Other keys wait for useContext
    // on their own thread, since activation binds ownership to the caller.
    if (key == 0) {
        result = context.activate();
        if (result.isError) {
            context.discard();
            return result;
        }
    }
    // The map stores a copy; destroying the local object makes no GL call.
    contexts.emplace(key, context);
    return ErrorValue();
}

template <>
ErrorValue ContextManager<OpenGlDeviceContext>::releaseContext(ContextKey key) {
    std::lock_guard<std::mutex> lock(mutex);
    // An adopted main context stays recorded and is not deleted.
    if (key == 0 && !ownsMainContext)
        return ErrorValue();
    auto it = contexts.find(key);
    if (it == contexts.end())
        return ErrorValue();
    void* native = it->second.getNativeContext();
    // Whether the context is current must be known before release deletes it.
    bool wasCurrent = native != nullptr && gl::currentGlContext() == native;
    ErrorValue result = it->second.release();
    // On failure the entry stays in the map.
    if (result.isError) {
        return result
            .append("Could not release %s context for the %s",
                    it->second.getDeviceContext().getKindName().c_str(), threadName(key))
            .append("Error releasing context.");
    }
    contexts.erase(it);
    // Deleting the thread's current context leaves it with none; the main context, still
    // recorded as active here, would never be made current again.
    if (wasCurrent && key != 0) {
        // The main context is made current again only on its owner thread. makeCurrent's error
        // text is dropped and the result stays success.
        auto main = contexts.find(0);
        if (main != contexts.end() && main->second.isActive() &&
            main->second.getOwnerThread() == gl::currentThreadId() &&
            main->second.getNativeContext() != nullptr) {
            std::string error;
            gl::makeCurrent(main->second.getDeviceContext().getDeviceHandle(),
                            main->second.getNativeContext(), error);
        }
    }
    return result;
}

// ---- The OpenCL context manager (not built in) ----

template <>
ErrorValue ContextManager<OpenClDeviceContext>::create(void* nativeContext) {
    // With null nothing is recorded, and the manager keeps owning key 0 although it has no entry
    // for it.
    if (nativeContext == nullptr)
        return ErrorValue();
    std::lock_guard<std::mutex> lock(mutex);
    ownsMainContext = false;
    if (contexts.find(0) == contexts.end()) {
        RenderingContext<OpenClDeviceContext> adopted;
        adopted.getDeviceContext() = deviceContext;
        adopted.setNativeContext(nativeContext);
        contexts.emplace(0, adopted);
    }
    return ErrorValue();
}

template <>
ErrorValue ContextManager<OpenClDeviceContext>::requestContext(ContextKey key) {
    // Lock order: this manager first, then the OpenGL manager inside its getters.
    std::lock_guard<std::mutex> lock(mutex);
    if (contexts.find(key) != contexts.end())
        return ErrorValue();
    // The OpenGL manager is queried for the same key while this manager's lock is held. Of the
    // device it returns, createFromOpenGl reads only the kind.
    ContextManagerBase* openGl = gpu->getContextManager(KindOpenGl);
    void* openGlNative = openGl->getNativeContext(key);
    RenderingContext<OpenClDeviceContext> context;
    if (openGlNative != nullptr) {
        ErrorValue result = context.createFromOpenGl(deviceContext, openGl->getDeviceContext(key));
        if (result.isError)
            return result.append("%s context creation failed (2) for the %s.",
                                 deviceContext.getKindName().c_str(), threadName(key));
        contexts.emplace(key, context);
        return result;
    }
    // Without an OpenGL context for the key, create's error is returned and no entry is recorded.
    return context.create(deviceContext, nullptr)
        .append("%s context creation failed (3) for the %s.", deviceContext.getKindName().c_str(),
                threadName(key));
}

template <>
ErrorValue ContextManager<OpenClDeviceContext>::releaseContext(ContextKey key) {
    std::lock_guard<std::mutex> lock(mutex);
    if (key == 0 && !ownsMainContext)
        return ErrorValue();
    auto it = contexts.find(key);
    if (it == contexts.end())
        return ErrorValue();
    ErrorValue result = it->second.release();
    if (result.isError) {
        return result
            .append("Could not release %s context for the %s",
                    it->second.getDeviceContext().getKindName().c_str(), threadName(key))
            .append("Error releasing context.");
    }
    contexts.erase(it);
    return result;
}

template <>
ErrorValue ContextManager<OpenClDeviceContext>::checkOpenGlDevice(
    const OpenGlDeviceContext& device) {
    try {
        // An ErrorValue thrown while looking up or searching is returned by the catch. A manager
        // that is not an OpenGL device manager gives the not-found error.
        DeviceManagerBase* manager = gpu->getDeviceManager(device.getKind());
        OpenGlDeviceContext wanted = device;
        auto* openGlDevices = dynamic_cast<DeviceManager<OpenGlDeviceContext>*>(manager);
        ErrorValue result = openGlDevices != nullptr
                                ? openGlDevices->findDevice(wanted)
                                : ErrorValue("DeviceManager: device not found");
        return result.append("Error creating OpenCL context for OpenGL device: no such device");
    } catch (const ErrorValue& error) {
        return error;
    }
}

// The member definitions live here and the header declares these instantiations extern, so they
// must be instantiated in this file for other files to link.
template class RenderingContext<OpenGlDeviceContext>;
template class RenderingContext<OpenClDeviceContext>;
template class ContextManager<OpenGlDeviceContext>;
template class ContextManager<OpenClDeviceContext>;

}  // namespace pylon
