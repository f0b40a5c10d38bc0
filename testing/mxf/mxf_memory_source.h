// Clip bytes behind the MXF library's callbacks, for tests.
//
//   fixtures::MxfMemorySource source(bytes);
//   source.setMaxChunk(100);          // every read call delivers at most 100 bytes
//   source.failAtOffset(4096);        // a read that reaches this offset fails
//   kelmmxf_io_callbacks cb = source.callbacks();
//   kelmmxf_file_t* handle = kelmmxf_open_read(&cb, 4, &status);
//   source.callCount();               // read calls so far
//
// Negative positions count from the end of the bytes, as the library asks for them. Reads
// into a media buffer without a data pointer fail. MxfLogCapture collects the library's log
// while it lives.
#pragma once

#include "mxf/lib/kelmmxf.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace fixtures {

class MxfMemorySource {
public:
    struct Call {
        int64_t position;
        uint32_t fromEnd;
        uint64_t bufferOffset;
        uint64_t size;
    };

    explicit MxfMemorySource(std::vector<uint8_t> bytes = {});

    // Every call delivers at most this many bytes (0: no limit).
    void setMaxChunk(uint64_t bytes) { maxChunk_ = bytes; }
    // A call whose range would reach this offset fails (returns -1 with errno EIO).
    void failAtOffset(uint64_t offset) {
        failAt_ = offset;
        failing_ = true;
    }
    // Every call claims this many bytes more than it was asked for (a broken host).
    void setOverDelivery(uint64_t extra) { overDelivery_ = extra; }
    // The attributes callback reports this size instead of the real one.
    void setReportedSize(uint64_t size) { reportedSize_ = size; }

    // A callback record with the read callback (and the file attributes callback when asked)
    // and this source as user pointer; every other field is null or 0.
    kelmmxf_io_callbacks callbacks(bool withAttributes = false);

    int callCount() const { return static_cast<int>(calls_.size()); }
    const std::vector<Call>& calls() const { return calls_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

    static int64_t read(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position,
                        uint64_t size, void* user);
    static int32_t attributes(uint64_t values[4], void* user);

private:
    std::vector<uint8_t> bytes_;
    std::vector<Call> calls_;
    uint64_t maxChunk_ = 0;
    uint64_t failAt_ = 0;
    bool failing_ = false;
    uint64_t overDelivery_ = 0;
    uint64_t reportedSize_ = UINT64_MAX;
};

// Installs a log callback that records every message at or below `level` and restores the
// default (level 2, standard output) when destroyed. One capture at a time per process.
class MxfLogCapture {
public:
    struct Message {
        uint32_t level;
        std::string text;
    };

    explicit MxfLogCapture(uint32_t level = 6);
    ~MxfLogCapture();
    MxfLogCapture(const MxfLogCapture&) = delete;
    MxfLogCapture& operator=(const MxfLogCapture&) = delete;

    std::vector<Message> messages() const;
    // True when a message contains the text (at the level, when one is given).
    bool contains(const std::string& text, int level = -1) const;
    void clear();
};

}  // namespace fixtures
