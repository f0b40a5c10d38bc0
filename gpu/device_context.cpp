/*
 * Implements the device descriptions' kind names, the setters for the driver texts, and equality.
 * It also reads the X DISPLAY variable each time an OpenGL device is constructed. Setting the
 * vendor text recomputes the vendor class, so the two stay in step.
 */
#include "gpu/device_context.h"

#include <locale>
#include <cstdlib>
#include <cstring>

namespace pylon {

DeviceContext::DeviceContext() = default;

DeviceContext::DeviceContext(int32_t kind, int32_t display) : kind(kind), display(display) {}

std::string DeviceContext::kindName(int32_t kind) {
    switch (kind) {
    case KindInvalid: return "Invalid";
    case KindOpenGl: return "OpenGL";
    case KindOpenCl: return "OpenCL";
    case KindCuda: return "CUDA";
    default: return "Unknown";
    }
}

void DeviceContext::setRenderer(const char* text) {
    renderer = text ? text : "unknown";
}

void DeviceContext::setVendor(const char* text) {
    vendor = text ? text : "";
    vendorClass = classifyVendor(vendor);
}

void DeviceContext::setVersion(const char* text) {
    version = text ? text : "unknown";
}

// Lower-casing uses the global locale's ctype facet. Example: "NVIDIA Corporation" becomes "nvidia
// corporation" and the first rule gives VendorNvidia; a text matching none of the five rules gives
// VendorOther.
int32_t DeviceContext::classifyVendor(const std::string& vendorText) {
    std::string lower = vendorText;
    std::use_facet<std::ctype<char>>(std::locale()).tolower(lower.data(), lower.data() + lower.size());
    // The first hit decides; "ati" is a plain substring test, so "Corporation" counts.
    static const struct {
        const char* text;
        int32_t vendorClass;
    } rules[] = {{"nvidia", VendorNvidia},
                 {"intel", VendorIntel},
                 {"amd", VendorAmd},
                 {"ati", VendorAmd},
                 {"advanced micro devices", VendorAmd}};
    for (const auto& rule : rules)
        if (lower.find(rule.text) != std::string::npos)
            return rule.vendorClass;
    return VendorOther;
}

bool DeviceContext::operator==(const DeviceContext& other) const {
    // A null handle matches any handle, so a description whose handle is not yet set equals one
    // that has it. Screen, texts and flags are not compared.
    bool handlesMatch = deviceHandle == nullptr || other.deviceHandle == nullptr ||
                        deviceHandle == other.deviceHandle;
    return kind == other.kind && handlesMatch && display == other.display;
}

OpenGlDeviceContext::OpenGlDeviceContext() : DeviceContext(KindOpenGl, 0) {
    int32_t displayNumber = 0;
    int32_t screenNumber = 0;
    // The variable is read once per construction; copies keep the values parsed then.
    parseDisplay(std::getenv("DISPLAY"), displayNumber, screenNumber);
    setDisplay(displayNumber);
    setScreen(screenNumber);
}

void OpenGlDeviceContext::parseDisplay(const char* value, int32_t& display, int32_t& screen) {
    display = 0;
    screen = 0;
    if (value == nullptr)
        return;
    const char* colon = std::strchr(value, ':');
    if (colon == nullptr)
        return;
    // strtol with base 0 takes a 0x prefix as hex and stops at the first non-digit, so
    // "localhost:1.2" gives display 1 and screen 2. The dot is searched from the colon onward, so
    // "host.lan:1" gives screen 0.
    display = static_cast<int32_t>(std::strtol(colon + 1, nullptr, 0));
    const char* dot = std::strchr(colon, '.');
    if (dot != nullptr)
        screen = static_cast<int32_t>(std::strtol(dot + 1, nullptr, 0));
}

}  // namespace pylon
