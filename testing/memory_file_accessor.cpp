/*
 * Implements the read side of the file accessor over an owned byte vector with a single position
 * that reads and seeks share. Every write call throws. open ignores the path and only resets the
 * position and the open flag; reads and seeks throw while the accessor is closed. Every readBytes
 * call, including those made through read, advances reads_, which drives the injected failure.
 */
#include "testing/memory_file_accessor.h"

#include "foundation/error_value.h"

#include <algorithm>
#include <cstring>

namespace fixtures {

MemoryFileAccessor& MemoryFileAccessor::open(const std::string&, uint16_t mode) {
    if (mode != KelmFileIO::ModeRead) throw ErrorValue("MemoryFileAccessor opens for reading only");
    open_ = true;
    pos_ = 0;
    return *this;
}

MemoryFileAccessor& MemoryFileAccessor::close() {
    open_ = false;
    return *this;
}

MemoryFileAccessor& MemoryFileAccessor::read(void* buffer, uint64_t size, uint64_t count) {
    uint64_t total = 0;
    // The product size·count is checked for overflow, so a request such as 2³³ × 2³² throws
    // instead of wrapping to a small count.
    if (__builtin_mul_overflow(size, count, &total)) throw ErrorValue("read of %llu x %llu bytes", (unsigned long long)size, (unsigned long long)count);
    return readBytes(buffer, total);
}

MemoryFileAccessor& MemoryFileAccessor::readBytes(void* buffer, uint64_t byteCount) {
    if (!open_) throw ErrorValue("read on a closed accessor");
    // The counter is incremented before the comparison, so the first read is number 1 and a
    // failAt_ of 0 is never reached; the failing read is counted too.
    if (++reads_ == failAt_) throw ErrorValue("injected read failure at read %llu", (unsigned long long)reads_);
    // A position past the end, which seeks allow, leaves nothing available. Otherwise the read is
    // cut short: with 10 bytes, position 8 and 4 requested, 2 are copied and mLastReadCount is 2.
    const uint64_t available = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
    const uint64_t n = std::min(available, byteCount);
    if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    mLastReadCount = n;
    return *this;
}

MemoryFileAccessor& MemoryFileAccessor::seekRead(int64_t offset, int32_t whence) {
    if (!open_) throw ErrorValue("seek on a closed accessor");
    int64_t base = 0;
    if (whence == KelmFileIO::SeekFromCurrent) base = static_cast<int64_t>(pos_);
    else if (whence == KelmFileIO::SeekFromEnd) base = static_cast<int64_t>(bytes_.size());
    else if (whence != KelmFileIO::SeekFromStart) throw ErrorValue("unknown seek origin %d", whence);
    int64_t target = 0;
    // A target that overflows or is negative throws and leaves the position unchanged; a target
    // past the end is accepted.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) throw ErrorValue("seek to a negative position");
    pos_ = static_cast<uint64_t>(target);
    return *this;
}

MemoryFileAccessor& MemoryFileAccessor::write(const void*, uint64_t, uint64_t) {
    throw ErrorValue("MemoryFileAccessor is read-only");
}
MemoryFileAccessor& MemoryFileAccessor::writeBytes(const void*, uint64_t) {
    throw ErrorValue("MemoryFileAccessor is read-only");
}
MemoryFileAccessor& MemoryFileAccessor::seekWrite(int64_t, int32_t) {
    throw ErrorValue("MemoryFileAccessor is read-only");
}

}  // namespace fixtures
