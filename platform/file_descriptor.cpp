/*
 * Wraps POSIX descriptor calls so callers get -1 with errno as the system reports it. The open
 * helpers reject anything but regular files and restore the failure's errno after closing;
 * readRegularFile builds on openReadOnly. Plain reads, writes and positional reads go through an
 * atomic pointer to a table of function pointers, the POSIX one by default, which tests swap with
 * setDescriptorIoForTesting.
 */
#include "platform/file_descriptor.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

// Byte counts above what one call can take are cut to SSIZE_MAX; callers loop over the rest.
size_t oneCall(uint64_t size) {
    constexpr uint64_t kMax = static_cast<uint64_t>(SSIZE_MAX);
    // One call takes at most SSIZE_MAX bytes, so a larger request is capped and returns short.
    return static_cast<size_t>(size < kMax ? size : kMax);
}

int64_t systemRead(int descriptor, void* bytes, uint64_t size) { return ::read(descriptor, bytes, oneCall(size)); }

int64_t systemWrite(int descriptor, const void* bytes, uint64_t size) {
    return ::write(descriptor, bytes, oneCall(size));
}

int64_t systemReadAt(int descriptor, void* bytes, uint64_t size, uint64_t position) {
    // A position above INT64_MAX would turn negative as off_t, so it fails as EINVAL before pread.
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return -1;
    }
    return ::pread(descriptor, bytes, oneCall(size), static_cast<off_t>(position));
}

const DescriptorIo kSystemIo{systemRead, systemWrite, systemReadAt};
// Loaded atomically on each call, so swapping the table needs no lock.
std::atomic<const DescriptorIo*> gIo{&kSystemIo};

}  // namespace

static_assert(sizeof(off_t) == 8, "64-bit file positions");

int openReadOnly(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat status {};
    // The fstat error, EINVAL for a non-regular file, or 0 when the descriptor is kept.
    const int reason = ::fstat(descriptor, &status) != 0 ? errno : S_ISREG(status.st_mode) ? 0 : EINVAL;
    if (reason == 0)
        return descriptor;
    ::close(descriptor);
    // Set after close, which may itself change errno, so the caller sees the real reason.
    errno = reason;
    return -1;
}

int createReadWriteTruncate(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int openRegularReadWrite(const std::string& path, bool create) {
    // O_NONBLOCK keeps the open from waiting on a FIFO or device; it is cleared below once the
    // file is known to be regular.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (descriptor < 0) return -1;
    struct stat status {};
    int reason = ::fstat(descriptor, &status) != 0 ? errno : S_ISREG(status.st_mode) ? 0 : EINVAL;
    // Emptied only once it is known to be a regular file.
    if (reason == 0 && create && ::ftruncate(descriptor, 0) != 0) reason = errno;
    // Clearing O_NONBLOCK makes later reads and writes on the kept descriptor block as usual.
    if (reason == 0 && ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) reason = errno;
    if (reason == 0) return descriptor;
    ::close(descriptor);
    errno = reason;
    return -1;
}

int readRegularFile(const std::string& path, std::size_t maxBytes, std::string& text) {
    const int descriptor = openReadOnly(path);
    if (descriptor < 0) return errno;
    std::string bytes;
    char chunk[65536];
    int reason = 0;
    for (;;) {
        const ssize_t n = ::read(descriptor, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) reason = errno;
        if (n <= 0) break;
        // Written as a subtraction because bytes.size() never exceeds maxBytes; adding n could
        // overflow with a huge maxBytes.
        if (static_cast<std::size_t>(n) > maxBytes - bytes.size()) {
            reason = EFBIG;
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(descriptor);
    // The caller's text changes only on success; a partial read is dropped.
    if (reason == 0) text = std::move(bytes);
    return reason;
}

int createReadWriteNew(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int closeDescriptor(int descriptor) { return descriptor < 0 ? 0 : ::close(descriptor); }

int64_t seekDescriptor(int descriptor, int64_t position, bool fromEnd) {
    return ::lseek(descriptor, static_cast<off_t>(position), fromEnd ? SEEK_END : SEEK_SET);
}

int64_t descriptorSize(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return -1;
    return static_cast<int64_t>(status.st_size);
}

int64_t readDescriptor(int descriptor, void* bytes, uint64_t size) { return gIo.load()->read(descriptor, bytes, size); }

int64_t writeDescriptor(int descriptor, const void* bytes, uint64_t size) {
    return gIo.load()->write(descriptor, bytes, size);
}

int64_t readAt(int descriptor, void* bytes, uint64_t size, uint64_t position) {
    return gIo.load()->readAt(descriptor, bytes, size, position);
}

const DescriptorIo& systemDescriptorIo() { return kSystemIo; }

void setDescriptorIoForTesting(const DescriptorIo* io) { gIo.store(io != nullptr ? io : &kSystemIo); }

}  // namespace platform
