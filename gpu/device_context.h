// Device contexts: value descriptions of one GPU device as a back-end sees it (its kind,
// the native handle through which the platform reaches it, the driver's identification
// texts, display and screen). Copied freely; nothing is shared or owned.
#pragma once

#include <cstdint>
#include <string>

namespace pylon {

enum DeviceKind : int32_t { KindInvalid = 0, KindOpenGl = 1, KindOpenCl = 2, KindCuda = 3 };

enum VendorClass : int32_t { VendorOther = 0, VendorNvidia = 1, VendorAmd = 2, VendorIntel = 3 };

class DeviceContext {
public:
    // Kind 0 ("Invalid"), null handle, the three texts "not set", display and screen 0.
    DeviceContext();
    DeviceContext(int32_t kind, int32_t display);
    DeviceContext(const DeviceContext&) = default;
    DeviceContext& operator=(const DeviceContext&) = default;
    virtual ~DeviceContext() = default;

    int32_t getKind() const { return kind; }
    std::string getKindName() const { return kindName(kind); }
    // "Invalid", "OpenGL", "OpenCL", "CUDA", or "Unknown" for any other value.
    static std::string kindName(int32_t kind);

    void* getDeviceHandle() const { return deviceHandle; }
    void setDeviceHandle(void* handle) { deviceHandle = handle; }

    // The setters take glGetString's texts; null is what it gives without a current context.
    std::string getRenderer() const { return renderer; }
    void setRenderer(const char* text);  // null gives "unknown"
    std::string getVendor() const { return vendor; }
    void setVendor(const char* text);  // null gives ""; recomputes the vendor class
    int32_t getVendorClass() const { return vendorClass; }
    std::string getVersion() const { return version; }
    void setVersion(const char* text);  // null gives "unknown"

    int32_t getDisplay() const { return display; }
    void setDisplay(int32_t value) { display = value; }
    int32_t getScreen() const { return screen; }
    void setScreen(int32_t value) { screen = value; }
    int32_t getExtraValue() const { return extraValue; }
    void setExtraValue(int32_t value) { extraValue = value; }
    bool getFlagA() const { return flagA; }
    bool isFlagAOff() const { return !flagA; }
    void setFlagA(bool value) { flagA = value; }
    bool getFlagB() const { return flagB; }
    bool isFlagBOff() const { return !flagB; }
    void setFlagB(bool value) { flagB = value; }

    // Equal kinds, equal display numbers, and equal handles unless either handle is null.
    bool operator==(const DeviceContext& other) const;
    bool operator!=(const DeviceContext& other) const { return !(*this == other); }

    // The vendor class of a vendor text: a substring search of the lower-cased text.
    static int32_t classifyVendor(const std::string& vendorText);

private:
    int32_t kind = KindInvalid;
    void* deviceHandle = nullptr;
    std::string renderer = "not set";
    std::string vendor = "not set";
    int32_t vendorClass = VendorOther;
    std::string version = "not set";
    int32_t display = 0;
    int32_t screen = 0;
    int32_t extraValue = 0;
    bool flagA = true;
    bool flagB = true;
};

class OpenGlDeviceContext : public DeviceContext {
public:
    // Kind OpenGL; display and screen from the DISPLAY variable (X convention
    // "host:display.screen"; unset or without ':' gives 0 and 0).
    OpenGlDeviceContext();
    OpenGlDeviceContext(const OpenGlDeviceContext&) = default;
    OpenGlDeviceContext& operator=(const OpenGlDeviceContext&) = default;
    ~OpenGlDeviceContext() override = default;

    uint64_t getPlatformValueA() const { return platformValueA; }
    void setPlatformValueA(uint64_t value) { platformValueA = value; }
    uint64_t getPlatformValueB() const { return platformValueB; }
    bool getPlatformFlagB() const { return platformFlagB; }
    void setPlatformValueB(uint64_t value, bool flag) {
        platformValueB = value;
        platformFlagB = flag;
    }
    uint64_t getPlatformValueC() const { return platformValueC; }
    void setPlatformValueC(uint64_t value) { platformValueC = value; }
    bool isPixelFormatSet() const { return pixelFormatSet; }
    void setPixelFormatSet(bool value) { pixelFormatSet = value; }
    uint64_t getPlatformValueD() const { return platformValueD; }
    void setPlatformValueD(uint64_t value) { platformValueD = value; }
    bool isStereo() const { return stereo; }
    void setStereo(bool value) { stereo = value; }

    // Display and screen numbers of a DISPLAY value; null gives (0, 0).
    static void parseDisplay(const char* value, int32_t& display, int32_t& screen);

private:
    uint64_t platformValueA = 0;
    uint64_t platformValueB = 0;
    bool platformFlagB = false;
    uint64_t platformValueC = 0;
    bool pixelFormatSet = false;
    uint64_t platformValueD = 0;
    bool stereo = false;
};

// The OpenCL device of a compute back-end that is not built in.
class OpenClDeviceContext : public DeviceContext {
public:
    OpenClDeviceContext() : DeviceContext(KindOpenCl, 0) {}
    OpenClDeviceContext(const OpenClDeviceContext&) = default;
    OpenClDeviceContext& operator=(const OpenClDeviceContext&) = default;
    ~OpenClDeviceContext() override = default;

    bool getBackEndFlag() const { return backEndFlag; }
    int32_t getBackEndValue() const { return backEndValue; }
    void setBackEndValue(int32_t value) { backEndValue = value; }
    void setBackEndHandleB(uint64_t handle) { backEndHandleB = handle; }

private:
    bool backEndFlag = false;
    int32_t backEndValue = 0;
    [[maybe_unused]] uint64_t backEndHandleA = 0;
    uint64_t backEndHandleB = 0;
};

// The CUDA device type; the element type of the CUDA device manager only.
class CudaDeviceContext : public DeviceContext {
public:
    CudaDeviceContext() : DeviceContext(KindCuda, 0) {}
    ~CudaDeviceContext() override = default;

private:
    [[maybe_unused]] bool backEndFlag = false;
    [[maybe_unused]] int32_t backEndValueA = 0;
    [[maybe_unused]] int32_t backEndValueB = 0;
};

}  // namespace pylon
