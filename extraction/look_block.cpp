/*
 * Reads a run of bytes at an absolute file position and turns a fixed-width byte field into a
 * string; the look entries are read from frame files through both.
 */
#include "extraction/look_block.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace look_block {

bool readAt(std::FILE* file, uint64_t position, uint8_t* bytes, std::size_t size) {
    const int descriptor = ::fileno(file);
    if (descriptor < 0) {
        // A stream without a descriptor (the runs' frame streams) is read through its own
        // seek, and put back where it was.
        const off_t here = ftello(file);
        if (here < 0 || position > static_cast<uint64_t>(INT64_MAX)) return false;
        const bool read = fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0 &&
                          std::fread(bytes, size, 1, file) == 1;
        // The stream is sought back even when the read failed, and the result is true only if both
        // the read and the return seek succeed.
        return fseeko(file, here, SEEK_SET) == 0 && read;
    }
    std::size_t done = 0;
    // pread may return fewer bytes than asked for, so it repeats until all are in.
    while (done < size && position + done <= static_cast<uint64_t>(INT64_MAX)) {
        const ssize_t got = ::pread(descriptor, bytes + done, size - done, static_cast<off_t>(position + done));
        if (got < 0 && errno == EINTR) continue;
        // A zero return is end of file, which leaves done short and makes the result false.
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done == size;
}

std::string zeroEndedText(const uint8_t* bytes, std::size_t width) {
    const void* zero = std::memchr(bytes, 0, width);
    // For width 4 and bytes "ab", zero, "c", the length is 2 and the text is "ab"; with no zero,
    // all 4 bytes are kept.
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - bytes) : width;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace look_block
