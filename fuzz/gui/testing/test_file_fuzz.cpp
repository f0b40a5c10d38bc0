// Fuzz entry point of the GUI test file reader: the input is a whole test file. Whatever the
// bytes, load returns events or an error (and then no events), and nothing throws.
#include "gui/testing/test_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    char path[] = "/tmp/ferrule-guitest-fuzz-XXXXXX";
    const int fd = mkstemp(path);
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
    std::remove(path);
    return 0;
}
