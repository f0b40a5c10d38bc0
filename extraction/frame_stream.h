// The streams the raw and DPX runs hand to the frame readers.
//
// A frame's readers seek back and forth in its first kilobytes (the header, the look LUT, a
// DPX file's user data id, chunk list and records). FrameStreamOpener reads those bytes
// with one pread when it opens a regular file and hands out a stream that serves reads,
// seeks and tells inside them from memory; only a read past them goes to the file again.
// A frame then costs an open, one read and a close, as reading it at all does.
//
// That stream has no descriptor (fileno() gives -1): readers that read by descriptor take
// their seek-and-read path on it. A file that refuses the pread (a FIFO or a socket that
// stands in a sequence folder) gets a plain buffered stream over its descriptor instead,
// which behaves as it always did.
#pragma once

#include "foundation/file_handle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FrameStreamOpener {
public:
    // The bytes read at the open: a raw frame's 4096-byte header, the 6144-byte look LUT
    // after it and its small look blocks; a DPX file's headers and user data.
    static constexpr std::size_t kPrefixBytes = 16384;

    // The buffer of the stream over those bytes.
    static constexpr std::size_t kStreamBufferBytes = 4096;

    FrameStreamOpener();
    FrameStreamOpener(const FrameStreamOpener&) = delete;
    FrameStreamOpener& operator=(const FrameStreamOpener&) = delete;

    // Opens a frame file for reading; null when it cannot be opened. The open does not wait,
    // so that a FIFO or a device reads as an empty file instead of stalling the run. The
    // stream uses this opener's memory: close it before the next open and before the
    // opener goes. `fillPlainBuffer`: a plain stream (see above) reads its buffer from byte
    // 0 at once, for readers that seek within the first bytes.
    foundation::FileHandle open(const std::string& path, bool fillPlainBuffer);

    // The state of the stream handed out last; the stream's callbacks use it.
    struct State {
        std::vector<char> prefix;       // the file's first bytes
        std::size_t prefixLength = 0;   // how many of them were read
        bool prefixIsWhole = false;     // the file ended within them
        int descriptor = -1;
        int64_t position = 0;
        int64_t size = -1;              // the file's size once asked for (-1: not yet)
    };

private:
    State state_;
    std::vector<char> streamBuffer_;
    std::vector<char> plainBuffer_;
};
