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
//
// The open and the read can happen apart from the stream: `read` opens a file and reads its
// first bytes into an `Opened` (on any thread; FrameReadAhead does it ahead of the run), and
// `open(Opened&, ...)` makes the stream over them later.
#pragma once

#include "foundation/file_handle.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FrameStreamOpener {
public:
    // The bytes read at the open: a raw frame's 4096-byte header, the 6144-byte look LUT
    // after it and its small look blocks; a DPX file's headers and user data.
    static constexpr std::size_t kPrefixBytes = 16384;

    // The buffer of the stream over those bytes. The readers seek before most reads, and
    // every seek empties the buffer: each small read after one copies a whole buffer, while
    // reads of a buffer's size or more go straight to the reader's memory. 1 KiB parses a
    // DPX chunk-list frame about a fifth faster than 4 KiB; 256 bytes is slower again.
    static constexpr std::size_t kStreamBufferBytes = 1024;

    // A frame file opened and its first bytes read, not yet a stream: the descriptor (-1:
    // the open failed), what the pread gave (-1: the file refused it) and the file's size (-1:
    // unknown). A descriptor that is never made a stream is closed with the object.
    struct Opened {
        int descriptor = -1;
        ssize_t got = -1;
        int64_t size = -1;
        std::vector<char> prefix;

        Opened() = default;
        Opened(const Opened&) = delete;
        Opened& operator=(const Opened&) = delete;
        ~Opened();
        void swap(Opened& other) noexcept;
    };

    FrameStreamOpener();
    FrameStreamOpener(const FrameStreamOpener&) = delete;
    FrameStreamOpener& operator=(const FrameStreamOpener&) = delete;

    // Opens a frame file for reading; null when it cannot be opened. The open does not wait,
    // so that a FIFO or a device reads as an empty file instead of stalling the run. The
    // stream uses this opener's memory: close it before the next open and before the
    // opener goes. `fillPlainBuffer`: a plain stream (see above) reads its buffer from byte
    // 0 at once, for readers that seek within the first bytes.
    foundation::FileHandle open(const std::string& path, bool fillPlainBuffer);

    // The first half of `open`: opens the file and reads its first bytes into `file`
    // (closing the descriptor it held before). Uses no opener, so any thread may call it.
    static void read(const std::string& path, Opened& file);
    // The second half: the stream over a file that `read` opened (null when the open
    // failed). The stream takes the descriptor; `file` keeps a buffer to read into again.
    // Closing the stream gives the descriptor back to `file` instead of closing it, so that
    // the thread that reads the next file into `file` closes it there: `file` must outlive
    // the stream. (A plain stream, see above, closes its descriptor itself.)
    foundation::FileHandle open(Opened& file, bool fillPlainBuffer);

    // The state of the stream handed out last; the stream's callbacks use it.
    struct State {
        std::vector<char> prefix;       // the file's first bytes
        std::size_t prefixLength = 0;   // how many of them were read
        bool prefixIsWhole = false;     // the file ended within them
        int descriptor = -1;
        int64_t position = 0;
        int64_t size = -1;              // the file's size once asked for (-1: not yet)
        Opened* closeInto = nullptr;    // where the close leaves the descriptor (null: closed)
    };

private:
    foundation::FileHandle open(Opened& file, bool fillPlainBuffer, bool handBack);

    State state_;
    Opened pending_;
    std::vector<char> streamBuffer_;
    std::vector<char> plainBuffer_;
};
