/*
 * Implements the file accessors: a default readAt built from seeks, a POSIX accessor that turns
 * each operation into one system call on its descriptor, and a metering wrapper that counts every
 * call before handing it to the accessor it owns. The POSIX accessor checks, before every transfer
 * and seek, that a file is open in the matching mode. It retries open, read and write calls
 * interrupted by a signal (EINTR) and records the bytes moved in lastReadCount or lastWriteCount.
 * Reads and writes share the one descriptor offset, so tellRead and tellWrite report the same
 * value. The metered accessor keeps separate read and write counters and prints them when
 * destroyed.
 */
#include "clipio/file_accessor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/error_value.h"

namespace KelmFileIO {

// Built only from the accessor's own tellRead, seekRead and readBytes: the position is saved first
// and restored after the read, so the caller's sequential reads continue where they were;
// lastReadCount is that of the readBytes call.
FileAccessor& FileAccessor::readAt(void* buffer, uint64_t byteCount, int64_t offset) {
    const int64_t here = tellRead();
    seekRead(offset, SeekFromStart);
    readBytes(buffer, byteCount);
    seekRead(here, SeekFromStart);
    return *this;
}

namespace {

// Maps the accessor's seek origin onto lseek's; -1 for an origin the interface lacks (lseek
// itself knows further origins that must not be reached by accident).
int lseekOrigin(int32_t whence) {
    switch (whence) {
    case SeekFromStart: return SEEK_SET;
    case SeekFromCurrent: return SEEK_CUR;
    case SeekFromEnd: return SEEK_END;
    default: return -1;
    }
}

// size * count, or nullopt when the product does not fit 64 bits: such a transfer fails
// instead of moving a wrapped, smaller byte count.
std::optional<uint64_t> transferSize(uint64_t size, uint64_t count) {
    uint64_t bytes;
    // __builtin_mul_overflow stores the wrapped product and returns true when it does not fit;
    // e.g. size 2^32 and count 2^32 give nullopt.
    if (__builtin_mul_overflow(size, count, &bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

DiskFileAccessorPosix::DiskFileAccessorPosix(const std::string& path, uint16_t mode) {
    open(path, mode);
}

DiskFileAccessorPosix::~DiskFileAccessorPosix() {
    // close throws on a closed accessor, so one never opened or already closed is left alone.
    if (mFd == -1) return;
    try {
        close();
    } catch (const ErrorValue&) {
        // A destructor cannot report; the descriptor is released either way.
    }
}

DiskFileAccessorPosix& DiskFileAccessorPosix::open(const std::string& path, uint16_t mode) {
    // A second open without close is refused, so the held descriptor is neither leaked nor
    // replaced; path and mode stay those of the open file.
    if (mFd != -1) throw ErrorValue("Could not open file '%s', file already open", path.c_str());
    const bool wantRead = (mode & ModeRead) != 0;
    const bool wantWrite = (mode & ModeWrite) != 0;
    // Exactly one direction: mode 0 (neither) and ModeRead | ModeWrite (both) are refused alike.
    if (wantRead == wantWrite) throw ErrorValue("unsupported mode %u in DiskFileAccessorPosix", unsigned{mode});

    // O_CLOEXEC keeps the descriptor out of child processes. In read mode ModeAppend and
    // ModeTruncate are ignored; in write mode a missing file is created with permissions 0666 less
    // the process umask.
    int flags = O_CLOEXEC;
    if (wantRead) {
        flags |= O_RDONLY | O_NONBLOCK;
    } else {
        flags |= O_WRONLY | O_CREAT;
        if (mode & ModeAppend) flags |= O_APPEND;
        if (mode & ModeTruncate) flags |= O_TRUNC;
    }
    int fd;
    // The loop retries only for EINTR; any other errno ends in the throw below.
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd == -1 && errno == EINTR);
    if (fd == -1) throw ErrorValue("Could not open file '%s'. Error Code: %d", path.c_str(), errno);
    if (wantRead) {
        // Opened without blocking, so a FIFO cannot stall the run; only a regular file is read.
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            throw ErrorValue("Could not open file '%s': not a regular file", path.c_str());
        }
    }

    // Members are set only after every check has passed, so a failed open leaves mFd at -1 and the
    // accessor closed.
    mFd = fd;
    mPath = path;
    mMode = mode;
    return *this;
}

DiskFileAccessorPosix& DiskFileAccessorPosix::close() {
    // Closing twice throws. mMode is kept, so mode() still tells the last open's mode.
    if (mFd == -1) throw ErrorValue("Could not close file: file not open");
    ::close(mFd);
    mFd = -1;
    mPath.clear();
    return *this;
}

DiskFileAccessorPosix& DiskFileAccessorPosix::read(void* buffer, uint64_t size, uint64_t count) {
    if (const std::optional<uint64_t> byteCount = transferSize(size, count)) return readBytes(buffer, *byteCount);
    // The overflowing product is refused only after the open-and-mode checks, so a closed accessor
    // reports that instead of EOVERFLOW; lastReadCount reads 0 after the refusal.
    requireReadable();
    mLastReadCount = 0;
    throw ErrorValue("DiskFileAccessorPosix: Error %d reading file '%s'.", EOVERFLOW, mPath.c_str());
}

DiskFileAccessorPosix& DiskFileAccessorPosix::readAt(void* buffer, uint64_t byteCount, int64_t offset) {
    requireReadable();
    mLastReadCount = 0;
    // A negative offset is refused as EINVAL before any system call.
    if (offset < 0) throw ErrorValue("DiskFileAccessorPosix: Error %d reading file '%s'.", EINVAL, mPath.c_str());
    ssize_t got;
    do {
        // pread reads at the given offset without moving the descriptor's position, so sequential
        // reads through readBytes are undisturbed.
        got = ::pread(mFd, buffer, byteCount, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw ErrorValue("DiskFileAccessorPosix: Error %d reading file '%s'.", errno, mPath.c_str());
    // A count below byteCount is a short read; 0 means the offset is at or past the end of the
    // file.
    mLastReadCount = static_cast<uint64_t>(got);
    return *this;
}

void DiskFileAccessorPosix::requireReadable() const {
    if (mFd < 0) throw ErrorValue("Could not read from file: no file open");
    if (!(mMode & ModeRead)) throw ErrorValue("Could not read from file: file is open in write only");
}

DiskFileAccessorPosix& DiskFileAccessorPosix::readBytes(void* buffer, uint64_t byteCount) {
    requireReadable();
    // Zeroed first, so a failed read never leaves the count of an earlier one.
    mLastReadCount = 0;
    ssize_t got;
    do {
        // One read call, which may return fewer bytes than asked; it is not repeated to fill the
        // buffer.
        got = ::read(mFd, buffer, byteCount);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw ErrorValue("DiskFileAccessorPosix: Error %d reading file '%s'.", errno, mPath.c_str());
    mLastReadCount = static_cast<uint64_t>(got);
    return *this;
}

void DiskFileAccessorPosix::seek(int64_t offset, int32_t whence) {
    const int origin = lseekOrigin(whence);
    // An unknown origin skips lseek and counts as a refusal; e.g. seekRead(100, SeekFromStart)
    // must land exactly at 100.
    const off_t position = origin == -1 ? off_t{-1} : ::lseek(mFd, offset, origin);
    // A refused seek (an unknown origin or a position before the start) fails from any
    // origin; from the start the new position must also be the offset.
    if (position == -1 || (whence == SeekFromStart && position != offset))
        throw ErrorValue("Could not seek in file '%s'.", mPath.c_str());
}

DiskFileAccessorPosix& DiskFileAccessorPosix::seekRead(int64_t offset, int32_t whence) {
    // Read and write seeks move the same descriptor position; each checks only the mode it belongs
    // to.
    if (mFd < 0) throw ErrorValue("Could not seek in file: no file open");
    if (!(mMode & ModeRead)) throw ErrorValue("Could not seek in file: file is open in write only");
    seek(offset, whence);
    return *this;
}

DiskFileAccessorPosix& DiskFileAccessorPosix::seekWrite(int64_t offset, int32_t whence) {
    if (mFd < 0) throw ErrorValue("Could not seek in file: no file open");
    if (!(mMode & ModeWrite)) throw ErrorValue("Could not seek in file: file is open in read only");
    seek(offset, whence);
    return *this;
}

int64_t DiskFileAccessorPosix::tell() const {
    // A closed accessor reports 0 instead of throwing; otherwise lseek's answer, -1 on its
    // failure, is passed on.
    if (mFd < 0) return 0;
    return ::lseek(mFd, 0, SEEK_CUR);
}

DiskFileAccessorPosix& DiskFileAccessorPosix::write(const void* buffer, uint64_t size, uint64_t count) {
    if (const std::optional<uint64_t> byteCount = transferSize(size, count)) return writeBytes(buffer, *byteCount);
    // Unlike read, the count is zeroed before the writable check, so it reads 0 even when that
    // check throws.
    mLastWriteCount = 0;
    requireWritable();
    throw ErrorValue("Could not write to file '%s'. errno %d", mPath.c_str(), EOVERFLOW);
}

void DiskFileAccessorPosix::requireWritable() const {
    if (mFd < 0) throw ErrorValue("Could not write to file: no file open");
    if (!(mMode & ModeWrite)) throw ErrorValue("Could not write to file: file is open in read only");
}

DiskFileAccessorPosix& DiskFileAccessorPosix::writeBytes(const void* buffer, uint64_t byteCount) {
    mLastWriteCount = 0;
    requireWritable();
    const char* next = static_cast<const char*>(buffer);
    uint64_t remaining = byteCount;
    // write may accept only part of the data, so the loop writes the rest from where it stopped;
    // e.g. 10 bytes taken as 6, then 4, end with lastWriteCount 10.
    while (remaining > 0) {
        const ssize_t put = ::write(mFd, next, remaining);
        // An interrupted write is retried; a refusal or a write of 0 bytes ends the loop with
        // bytes left.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        mLastWriteCount += static_cast<uint64_t>(put);
        next += put;
        remaining -= static_cast<uint64_t>(put);
    }
    // After this throw, lastWriteCount still holds the bytes that did reach the file.
    if (remaining > 0) throw ErrorValue("Could not write to file '%s'. errno %d", mPath.c_str(), errno);
    return *this;
}

DiskFileMeteredAccessor::DiskFileMeteredAccessor(std::unique_ptr<FileAccessor> inner, const std::string& name)
    : mInner(std::move(inner)), mName(name) {}

DiskFileMeteredAccessor::~DiskFileMeteredAccessor() {
    try {
        // Standard output is flushed first, so what was already written there comes out before the
        // statistics on standard error. The inner accessor, a member, is destroyed after this
        // body.
        std::cout.flush();
        printStatistics(std::cerr);
        std::cerr.flush();
    } catch (const std::exception&) {
        // A destructor cannot report; the figures are lost, the file is still closed.
    }
}

// Open, close and isOpen are forwarded without being counted.
DiskFileMeteredAccessor& DiskFileMeteredAccessor::open(const std::string& path, uint16_t mode) {
    mInner->open(path, mode);
    return *this;
}

bool DiskFileMeteredAccessor::isOpen() const { return mInner->isOpen(); }

DiskFileMeteredAccessor& DiskFileMeteredAccessor::close() {
    mInner->close();
    return *this;
}

void DiskFileMeteredAccessor::countSeek(Traffic& traffic, int64_t offset, int32_t whence) {
    // Only offset 0 counts as a seek to the start or the end; other offsets and SeekFromCurrent
    // count only in seeks.
    ++traffic.seeks;
    if (offset == 0 && whence == SeekFromStart) ++traffic.seeksToStart;
    if (offset == 0 && whence == SeekFromEnd) ++traffic.seeksToEnd;
}

void DiskFileMeteredAccessor::countCall(Traffic& traffic, uint64_t size, uint64_t count) {
    ++traffic.calls;
    // A request too large for 64 bits, and the sum of requests, stop at the largest count.
    const uint64_t requested = transferSize(size, count).value_or(UINT64_MAX);
    // Saturating sum: with bytesRequested at UINT64_MAX - 5, a request of 10 adds 5.
    traffic.bytesRequested += std::min(requested, UINT64_MAX - traffic.bytesRequested);
    // Keyed by element size: read(buf, 4, 100) adds 100 to the entry for 4, while readBytes(buf,
    // 400) adds 1 to the entry for 400.
    traffic.sizeHistogram[size] += count;
}

DiskFileMeteredAccessor& DiskFileMeteredAccessor::read(void* buffer, uint64_t size, uint64_t count) {
    // Counted before forwarding, so a call that throws is in calls and bytesRequested but adds
    // nothing to bytesTransferred, and lastReadCount keeps its earlier value.
    countCall(mRead, size, count);
    // A product that does not fit goes to the inner accessor unmultiplied, which refuses it.
    if (const std::optional<uint64_t> byteCount = transferSize(size, count))
        mInner->readBytes(buffer, *byteCount);
    else
        mInner->read(buffer, size, count);
    mLastReadCount = mInner->lastReadCount();
    mRead.bytesTransferred += mLastReadCount;
    return *this;
}

DiskFileMeteredAccessor& DiskFileMeteredAccessor::readBytes(void* buffer, uint64_t byteCount) {
    // Counted as one element of byteCount bytes.
    return read(buffer, byteCount, 1);
}

DiskFileMeteredAccessor& DiskFileMeteredAccessor::readAt(void* buffer, uint64_t byteCount, int64_t offset) {
    countCall(mRead, byteCount, 1);
    // Forwarded as one positional read, so it adds to no seek or tell counter, even when the inner
    // accessor carries it out through its own seeks.
    mInner->readAt(buffer, byteCount, offset);
    mLastReadCount = mInner->lastReadCount();
    mRead.bytesTransferred += mLastReadCount;
    return *this;
}

DiskFileMeteredAccessor& DiskFileMeteredAccessor::seekRead(int64_t offset, int32_t whence) {
    // Counted even when the inner seek throws.
    countSeek(mRead, offset, whence);
    mInner->seekRead(offset, whence);
    return *this;
}

int64_t DiskFileMeteredAccessor::tellRead() {
    // Tells are counted per direction, though both directions reach the same inner position.
    ++mRead.tells;
    return mInner->tellRead();
}

DiskFileMeteredAccessor& DiskFileMeteredAccessor::write(const void* buffer, uint64_t size, uint64_t count) {
    // As in read: a product that fits goes to the inner writeBytes; one that does not goes to the
    // inner write, which refuses it.
    countCall(mWrite, size, count);
    if (const std::optional<uint64_t> byteCount = transferSize(size, count))
        mInner->writeBytes(buffer, *byteCount);
    else
        mInner->write(buffer, size, count);
    mLastWriteCount = mInner->lastWriteCount();
    mWrite.bytesTransferred += mLastWriteCount;
    return *this;
}

DiskFileMeteredAccessor& DiskFileMeteredAccessor::writeBytes(const void* buffer, uint64_t byteCount) {
    return write(buffer, byteCount, 1);
}

DiskFileMeteredAccessor& DiskFileMeteredAccessor::seekWrite(int64_t offset, int32_t whence) {
    countSeek(mWrite, offset, whence);
    mInner->seekWrite(offset, whence);
    return *this;
}

int64_t DiskFileMeteredAccessor::tellWrite() {
    ++mWrite.tells;
    return mInner->tellWrite();
}

void DiskFileMeteredAccessor::printStatistics(std::ostream& out) const {
    // Read counters come first, then write counters; each size distribution is in ascending size
    // order, as the map keeps it.
    out << "Disk I/O statistics while " << mName << "\n";
    out << "seeks (read) :  " << mRead.seeks << " (" << mRead.seeksToStart << " to start; " << mRead.seeksToEnd
        << " to end)\n";
    out << "tells (read) :  " << mRead.tells << "\n";
    out << "reads   " << mRead.calls << " (" << mRead.bytesRequested << " requested; " << mRead.bytesTransferred
        << " actually read)\n";
    out << "  read size distribution (size : incidences):\n";
    for (const auto& [size, incidences] : mRead.sizeHistogram) out << "\t" << size << " : " << incidences << "\n";
    out << "seeks (write):  " << mWrite.seeks << " (" << mWrite.seeksToStart << " to start; " << mWrite.seeksToEnd
        << " to end)\n";
    out << "tells (write):  " << mWrite.tells << "\n";
    out << "writes  " << mWrite.calls << " (" << mWrite.bytesRequested << " requested; " << mWrite.bytesTransferred
        << " actually written)\n";
    out << " write size distribution (size : incidences):\n";
    for (const auto& [size, incidences] : mWrite.sizeHistogram) out << "\t" << size << " : " << incidences << "\n";
}

// Prints the same report as printStatistics, for use with <<.
std::ostream& operator<<(std::ostream& out, const DiskFileMeteredAccessor& accessor) {
    accessor.printStatistics(out);
    return out;
}

}  // namespace KelmFileIO
