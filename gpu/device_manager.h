// Device managers: the list of devices of one kind on which the GPU has been set up. Only
// the OpenGL back-end is built in; the OpenCL and CUDA managers stay empty and refuse
// additions. No lock: the list changes only while the GPU is set up.
#pragma once

#include "foundation/error_value.h"
#include "gpu/device_context.h"
#include "gpu/gpu_property.h"

#include <vector>

namespace pylon {

class DeviceManagerBase : public pylonManager {
public:
    explicit DeviceManagerBase(Gpu* gpu) : pylonManager(gpu) {}
    ~DeviceManagerBase() override = default;
};

template <class D>
class DeviceManager : public DeviceManagerBase {
public:
    explicit DeviceManager(Gpu* gpu) : DeviceManagerBase(gpu) {}
    ~DeviceManager() override = default;

    // OpenGL: one entry from the texts of the context current on the calling thread (display
    // 0). OpenCL and CUDA: empty. The stored list is not read.
    std::vector<D> getDevices() const;
    // OpenGL: appends a copy. OpenCL and CUDA: "compiled without OpenCL/CUDA support".
    ErrorValue addDevice(const D& device);
    // Copies the first entry equal to device (kind, display, handles unless one is null)
    // over it; "DeviceManager: device not found" otherwise.
    ErrorValue findDevice(D& device) const;
    // Copies the first entry over device; "DeviceManager: no device found" when empty.
    ErrorValue getFirstDevice(D& device) const;

    size_t getDeviceCount() const { return devices.size(); }

private:
    std::vector<D> devices;
};

template <>
std::vector<OpenGlDeviceContext> DeviceManager<OpenGlDeviceContext>::getDevices() const;
template <>
ErrorValue DeviceManager<OpenGlDeviceContext>::addDevice(const OpenGlDeviceContext&);
template <>
std::vector<OpenClDeviceContext> DeviceManager<OpenClDeviceContext>::getDevices() const;
template <>
ErrorValue DeviceManager<OpenClDeviceContext>::addDevice(const OpenClDeviceContext&);
template <>
std::vector<CudaDeviceContext> DeviceManager<CudaDeviceContext>::getDevices() const;
template <>
ErrorValue DeviceManager<CudaDeviceContext>::addDevice(const CudaDeviceContext&);

extern template class DeviceManager<OpenGlDeviceContext>;
extern template class DeviceManager<OpenClDeviceContext>;
extern template class DeviceManager<CudaDeviceContext>;

}  // namespace pylon
