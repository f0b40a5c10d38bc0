// MemoryFileAccessor: a read-only clip file held in memory, for the tests and the fuzz
// entries of the clip readers. It behaves as a disk file opened for reading: a seek past
// the end succeeds and the reads there deliver nothing; a negative position, a write or a
// read of more than 64 bits' worth of bytes throws ErrorValue. Optionally the Nth read
// (from 1) fails with an ErrorValue, to prove that the callers let accessor errors through.
#pragma once

#include "clipio/file_accessor.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fixtures {

class MemoryFileAccessor : public KelmFileIO::FileAccessor {
public:
    explicit MemoryFileAccessor(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    explicit MemoryFileAccessor(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

    MemoryFileAccessor& open(const std::string& path, uint16_t mode) override;
    bool isOpen() const override { return open_; }
    MemoryFileAccessor& close() override;
    MemoryFileAccessor& read(void* buffer, uint64_t size, uint64_t count) override;
    MemoryFileAccessor& readBytes(void* buffer, uint64_t byteCount) override;
    MemoryFileAccessor& seekRead(int64_t offset, int32_t whence) override;
    int64_t tellRead() override { return static_cast<int64_t>(pos_); }
    MemoryFileAccessor& write(const void* buffer, uint64_t size, uint64_t count) override;
    MemoryFileAccessor& writeBytes(const void* buffer, uint64_t byteCount) override;
    MemoryFileAccessor& seekWrite(int64_t offset, int32_t whence) override;
    int64_t tellWrite() override { return 0; }

    // The read with this number (counted from 1) throws; 0 never.
    void failRead(uint64_t number) { failAt_ = number; }
    uint64_t reads() const { return reads_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t pos_ = 0;
    bool open_ = true;
    uint64_t reads_ = 0;
    uint64_t failAt_ = 0;
};

}  // namespace fixtures
