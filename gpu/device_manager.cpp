/*
 * Implements the device managers for the three frameworks. findDevice and getFirstDevice read the
 * stored list, while getDevices and addDevice are specialised per framework. Only the OpenGL
 * addDevice appends, so the OpenCL and CUDA lookups find nothing to return. The explicit
 * instantiations at the end compile the class for the three kinds declared extern in the header.
 */
#include "gpu/device_manager.h"

#include <GL/glew.h>

namespace pylon {

template <class D>
ErrorValue DeviceManager<D>::findDevice(D& device) const {
    for (const D& entry : devices) {
        if (entry == device) {
            // Equality picks the match, then the stored entry is copied over the argument, so the
            // caller's partial description comes back with every stored field filled in.
            device = entry;
            return ErrorValue();
        }
    }
    return ErrorValue("DeviceManager: device not found");
}

template <class D>
ErrorValue DeviceManager<D>::getFirstDevice(D& device) const {
    if (devices.empty())
        return ErrorValue("DeviceManager: no device found");
    device = devices.front();
    return ErrorValue();
}

template <>
std::vector<OpenGlDeviceContext> DeviceManager<OpenGlDeviceContext>::getDevices() const {
    OpenGlDeviceContext device;
    device.setDisplay(0);
    device.setRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    device.setVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    device.setVendor(reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    return {device};
}

template <>
ErrorValue DeviceManager<OpenGlDeviceContext>::addDevice(const OpenGlDeviceContext& device) {
    devices.push_back(device);
    return ErrorValue();
}

template <>
std::vector<OpenClDeviceContext> DeviceManager<OpenClDeviceContext>::getDevices() const {
    return {};
}

template <>
ErrorValue DeviceManager<OpenClDeviceContext>::addDevice(const OpenClDeviceContext&) {
    return ErrorValue("compiled without OpenCL support");
}

template <>
std::vector<CudaDeviceContext> DeviceManager<CudaDeviceContext>::getDevices() const {
    return {};
}

template <>
ErrorValue DeviceManager<CudaDeviceContext>::addDevice(const CudaDeviceContext&) {
    return ErrorValue("compiled without CUDA support");
}

template class DeviceManager<OpenGlDeviceContext>;
template class DeviceManager<OpenClDeviceContext>;
template class DeviceManager<CudaDeviceContext>;

}  // namespace pylon
