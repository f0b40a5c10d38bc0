// File descriptors: the POSIX calls that the clip readers and the sound writer make, behind
// one seam. Every call reports failure as the system does (-1 with errno set), so callers
// word their messages with the system's error number and text (platform/system_error.h).
//
//   platform::UniqueDescriptor clip(platform::openReadOnly(path));
//   if (!clip) throw ...(platform::lastSystemErrorText());
//   int64_t got = platform::readAt(clip.get(), buffer, size, offset);
//
// Positions and sizes are 64-bit. New files get mode 0666 under the process umask.
// The plain reads and writes go through a replaceable table so that tests can make the
// Nth call fail or come short (setDescriptorIoForTesting); production code never replaces it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Read-only, without blocking on a FIFO or device; only a regular file is kept open: anything
// else gives -1 with errno EINVAL. -1 with errno on failure.
int openReadOnly(const std::string& path);
// Read and write, created when missing, truncated; mode 0666 under the umask.
int createReadWriteTruncate(const std::string& path);
// Read and write, without blocking on a FIFO or device; only a regular file is kept open:
// anything else gives -1 with errno EINVAL. `create`: created when missing (0666 under the
// umask) and emptied. -1 with errno on failure.
int openRegularReadWrite(const std::string& path, bool create);
// Reads the whole regular file at path into text, opened as openReadOnly opens it (a FIFO or
// device fails at once instead of blocking): 0, or the errno of the failure (EINVAL: not a
// regular file; EFBIG: longer than maxBytes). text is changed only on success.
int readRegularFile(const std::string& path, std::size_t maxBytes, std::string& text);
// Read and write, created new: -1 with errno EEXIST when anything (a file, a folder, a link,
// a dangling link) exists under path, so nothing is written through or replaced; 0666 under
// the umask.
int createReadWriteNew(const std::string& path);
// 0, or -1 with errno. A negative descriptor is left alone (0).
int closeDescriptor(int descriptor);

// Moves the position: from the start, or (fromEnd) relative to the end. The new position,
// or -1 with errno.
int64_t seekDescriptor(int descriptor, int64_t position, bool fromEnd);
// One read at the current position: the bytes read (0 at the end), or -1 with errno.
int64_t readDescriptor(int descriptor, void* bytes, uint64_t size);
// One write at the current position: the bytes written, or -1 with errno.
int64_t writeDescriptor(int descriptor, const void* bytes, uint64_t size);
// The size of the file behind the descriptor, or -1 with errno.
int64_t descriptorSize(int descriptor);
// One read at a position, the descriptor's own position unchanged.
int64_t readAt(int descriptor, void* bytes, uint64_t size, uint64_t position);

// The table behind readDescriptor, writeDescriptor and readAt.
struct DescriptorIo {
    int64_t (*read)(int descriptor, void* bytes, uint64_t size);
    int64_t (*write)(int descriptor, const void* bytes, uint64_t size);
    int64_t (*readAt)(int descriptor, void* bytes, uint64_t size, uint64_t position);
};
// The POSIX table.
const DescriptorIo& systemDescriptorIo();
// Tests only: replaces the table (null restores the POSIX one). Not thread-safe against
// calls in flight.
void setDescriptorIoForTesting(const DescriptorIo* io);

// Owns one descriptor and closes it at the end of its scope.
class UniqueDescriptor {
public:
    UniqueDescriptor() = default;
    explicit UniqueDescriptor(int descriptor) : descriptor_(descriptor) {}
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
    UniqueDescriptor(UniqueDescriptor&& other) noexcept : descriptor_(other.release()) {}
    UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueDescriptor() { reset(); }

    int get() const { return descriptor_; }
    explicit operator bool() const { return descriptor_ >= 0; }
    int release() {
        const int d = descriptor_;
        descriptor_ = -1;
        return d;
    }
    void reset(int descriptor = -1) {
        if (descriptor_ >= 0) closeDescriptor(descriptor_);
        descriptor_ = descriptor;
    }

private:
    int descriptor_ = -1;
};

}  // namespace platform
