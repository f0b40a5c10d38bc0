// Fuzz entry point of the GUI test file reader: the input is a whole test file, written to a
// file of its own in $TMPDIR (or /tmp) and removed after. Whatever the bytes, load returns
// events or an error (and then no events), and nothing throws.
#include "gui/testing/test_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// "ferrule-guitest-fuzz-XXXXXX" in $TMPDIR, or /tmp where it is not set.
std::string pathPattern() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ferrule-guitest-fuzz-XXXXXX";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string pattern = pathPattern();
    std::string path = pattern;
    const int fd = mkstemp(path.data());
    if (fd < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    {
        Gui::GuiTestFile file(path, 0, 0, "", true);
        const ErrorValue again = file.load();
        if (again.isError && file.eventCount() != 0) std::abort();
        (void)file.duration();
        for (int i = -1; i <= file.eventCount(); ++i) (void)file.timestampOffset(i);
    }
    std::remove(path.c_str());
    return 0;
}
