// Random-access file interface of the clip readers and its two implementations.
//
// DiskFileAccessorPosix reads and writes a disk file through one POSIX file descriptor with
// 64-bit offsets, without buffering: every read, write, seek and tell is one system call.
// Every failure is thrown as an ErrorValue (code 0); after a failed open the accessor is
// closed, after any other failure its state is unchanged. A short read and a read at the end
// of the file are not failures: the caller looks at lastReadCount().
//
// DiskFileMeteredAccessor owns another accessor, forwards every call to it and counts the
// traffic; it writes the figures to standard error when it is destroyed.
//
// Accessors are not safe for concurrent use; their users serialise them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace KelmFileIO {

// Open mode bits. Exactly one of read and write; append and truncate only with write.
constexpr uint16_t ModeRead = 0x01;
constexpr uint16_t ModeWrite = 0x02;
constexpr uint16_t ModeAppend = 0x04;
constexpr uint16_t ModeTruncate = 0x10;

// Seek origins of seekRead and seekWrite.
constexpr int32_t SeekFromStart = 0;
constexpr int32_t SeekFromCurrent = 1;
constexpr int32_t SeekFromEnd = 2;

class FileAccessor {
public:
    virtual ~FileAccessor() = default;

    virtual FileAccessor& open(const std::string& path, uint16_t mode) = 0;
    virtual bool isOpen() const = 0;
    virtual FileAccessor& close() = 0;
    // Reads size * count bytes (or fewer at the end of the file) into the buffer; a product
    // beyond 64 bits fails. write likewise.
    virtual FileAccessor& read(void* buffer, uint64_t size, uint64_t count) = 0;
    virtual FileAccessor& readBytes(void* buffer, uint64_t byteCount) = 0;
    virtual FileAccessor& seekRead(int64_t offset, int32_t whence) = 0;
    // Reads up to byteCount bytes at the absolute offset (>= 0) and leaves the read position
    // where it was; lastReadCount() tells how many came. The disk accessor makes it one
    // positional read; this default seeks there, reads and seeks back.
    virtual FileAccessor& readAt(void* buffer, uint64_t byteCount, int64_t offset);
    // Bytes delivered by the most recent read.
    virtual uint64_t lastReadCount() const { return mLastReadCount; }
    virtual int64_t tellRead() = 0;
    virtual FileAccessor& write(const void* buffer, uint64_t size, uint64_t count) = 0;
    virtual FileAccessor& writeBytes(const void* buffer, uint64_t byteCount) = 0;
    virtual FileAccessor& seekWrite(int64_t offset, int32_t whence) = 0;
    // Bytes written by the most recent write.
    virtual uint64_t lastWriteCount() const { return mLastWriteCount; }
    virtual int64_t tellWrite() = 0;

    // State flag for readers that track failures themselves; the accessors of this file
    // report every failure by throwing and never set it.
    bool failure = false;

protected:
    uint64_t mLastReadCount = 0;
    uint64_t mLastWriteCount = 0;
};

class DiskFileAccessorPosix : public FileAccessor {
public:
    DiskFileAccessorPosix() = default;
    // Opens at once; an open failure leaves the constructor by its exception.
    DiskFileAccessorPosix(const std::string& path, uint16_t mode);
    DiskFileAccessorPosix(const DiskFileAccessorPosix&) = delete;
    DiskFileAccessorPosix& operator=(const DiskFileAccessorPosix&) = delete;
    ~DiskFileAccessorPosix() override;

    DiskFileAccessorPosix& open(const std::string& path, uint16_t mode) override;
    bool isOpen() const override { return mFd != -1; }
    DiskFileAccessorPosix& close() override;
    DiskFileAccessorPosix& read(void* buffer, uint64_t size, uint64_t count) override;
    DiskFileAccessorPosix& readBytes(void* buffer, uint64_t byteCount) override;
    DiskFileAccessorPosix& seekRead(int64_t offset, int32_t whence) override;
    DiskFileAccessorPosix& readAt(void* buffer, uint64_t byteCount, int64_t offset) override;
    int64_t tellRead() override { return tell(); }
    DiskFileAccessorPosix& write(const void* buffer, uint64_t size, uint64_t count) override;
    DiskFileAccessorPosix& writeBytes(const void* buffer, uint64_t byteCount) override;
    DiskFileAccessorPosix& seekWrite(int64_t offset, int32_t whence) override;
    int64_t tellWrite() override { return tell(); }

    // Mode of the last successful open (kept after close) and path of the open file.
    uint16_t mode() const { return mMode; }
    const std::string& path() const { return mPath; }

private:
    // Throw the refusal of a transfer on a closed accessor or one open the other way.
    void requireReadable() const;
    void requireWritable() const;
    void seek(int64_t offset, int32_t whence);
    int64_t tell() const;

    uint16_t mMode = 0;
    std::string mPath;
    int mFd = -1;
};

class DiskFileMeteredAccessor : public FileAccessor {
public:
    // Takes ownership of the inner accessor, which must not be null; name is the activity
    // named in the statistics heading.
    DiskFileMeteredAccessor(std::unique_ptr<FileAccessor> inner, const std::string& name);
    DiskFileMeteredAccessor(const DiskFileMeteredAccessor&) = delete;
    DiskFileMeteredAccessor& operator=(const DiskFileMeteredAccessor&) = delete;
    // Writes the statistics to standard error (after flushing standard output), then
    // destroys the inner accessor.
    ~DiskFileMeteredAccessor() override;

    DiskFileMeteredAccessor& open(const std::string& path, uint16_t mode) override;
    bool isOpen() const override;
    DiskFileMeteredAccessor& close() override;
    DiskFileMeteredAccessor& read(void* buffer, uint64_t size, uint64_t count) override;
    DiskFileMeteredAccessor& readBytes(void* buffer, uint64_t byteCount) override;
    DiskFileMeteredAccessor& seekRead(int64_t offset, int32_t whence) override;
    // Counted as one read call.
    DiskFileMeteredAccessor& readAt(void* buffer, uint64_t byteCount, int64_t offset) override;
    int64_t tellRead() override;
    DiskFileMeteredAccessor& write(const void* buffer, uint64_t size, uint64_t count) override;
    DiskFileMeteredAccessor& writeBytes(const void* buffer, uint64_t byteCount) override;
    DiskFileMeteredAccessor& seekWrite(int64_t offset, int32_t whence) override;
    int64_t tellWrite() override;

    void printStatistics(std::ostream& out) const;

private:
    // Counters of one direction (read or write).
    struct Traffic {
        uint64_t seeks = 0;
        uint64_t seeksToStart = 0;
        uint64_t seeksToEnd = 0;
        uint64_t tells = 0;
        uint64_t calls = 0;
        uint64_t bytesRequested = 0;
        std::map<uint64_t, uint64_t> sizeHistogram;  // element size -> incidences
        uint64_t bytesTransferred = 0;
    };
    static void countSeek(Traffic& traffic, int64_t offset, int32_t whence);
    static void countCall(Traffic& traffic, uint64_t size, uint64_t count);

    std::unique_ptr<FileAccessor> mInner;
    std::string mName;
    Traffic mRead;
    Traffic mWrite;
};

std::ostream& operator<<(std::ostream& out, const DiskFileMeteredAccessor& accessor);

}  // namespace KelmFileIO
