#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
// GNU strerror_r returns a pointer that may or may not be the buffer; XSI returns an int.
[[maybe_unused]] const char* pickText(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }
[[maybe_unused]] const char* pickText(const char* text, const char*) { return text; }
}  // namespace

std::string systemErrorText(int errnum) {
    char buf[256] = {0};
    const char* text = pickText(strerror_r(errnum, buf, sizeof buf), buf);
    if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(errnum);
    return text;
}

std::string lastSystemErrorText() { return systemErrorText(errno); }

}  // namespace platform
