// The frames of a sequence opened and read ahead, in order, on a thread of their own.
//
// Opening a frame file and reading its first bytes is about a third of a run over frames in
// the page cache, and more where the files are on a network share. FrameReadAhead does it
// for the next frames while the run works on the frame before: the run takes frame after
// frame with `next` and makes its stream with FrameStreamOpener::open(Opened&, ...), exactly
// as if it had opened the file itself at that moment. What the run sees is the same in
// every case: names, failed opens, FIFOs and folders named like frames, exceptions.
//
//   FrameReadAhead ahead(first, end, [&](int32_t i, FrameReadAhead::Frame& frame) {
//       frame.name = nameOf(i);
//       frame.openName = frame.name;
//   });
//   FrameReadAhead::Frame frame;
//   for (int32_t i = first; i < end; ++i) {
//       ahead.next(frame);
//       foundation::FileHandle file = opener.open(frame.file, false);
//       ...
//   }
//
// A run may read its frames its own way: a Reader in place of the open and read of the
// first bytes (the OpenEXR run opens each file and has its header parsed), keeping what it
// makes of a frame in `file` and `extra`.
//
// Reading may take more than one thread where a frame's reading is the slower side (the
// OpenEXR run's header parse): `threads` of them claim the next frames in turn, each frame
// read by one thread into a slot of its own, and the run still takes them strictly in
// order.
//
// At most `depth` frames are open ahead; the threads wait while the run is that far behind
// and go on once it has taken half of them. When the run comes to a frame that no thread
// has begun (they wait for a processor on a busy machine, say), the run reads that frame
// itself instead of waiting: either side claims a frame before reading it. With several
// threads, while the frame it comes to is still being read, the run reads the next frame
// no one has claimed (where the window has room) instead of waiting. A short
// sequence is read on the run's own thread. The threads stop with the object; frames they
// opened that the run did not take are closed then.
#pragma once

#include "extraction/frame_stream.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FrameReadAhead {
public:
    struct Frame {
        std::string name;      // the frame's name as the run reports it
        std::string openName;  // the name its file is opened by
        FrameStreamOpener::Opened file;
        std::shared_ptr<void> extra;  // what a Reader of the run's own made of the frame
    };
    // Names frame `index` (fills `name` and `openName`). Called on a read-ahead thread (one
    // thread: frame after frame in order; several: at the same time, for frames in any
    // order): it must not change what the run's thread uses. What it throws is thrown by
    // `next` for that frame, and no frame after it is claimed (with several threads, those
    // already claimed are read and then let go with the object).
    using Namer = std::function<void(int32_t index, Frame& frame)>;
    // Reads the named frame into `frame`, on whichever side claimed it (see above), like the
    // namer on several threads at once when there are: its `file` and `extra` are those of
    // a frame taken before, to be used again or let go.
    // Empty: FrameStreamOpener::read of `openName` into `file`. What it throws is handled
    // as what the namer throws.
    using Reader = std::function<void(Frame& frame)>;

    static constexpr std::size_t kDepth = 32;
    // Sequences shorter than this are not worth a thread.
    static constexpr int64_t kThreadFrames = 8;

    // `threads`: the reading threads, at least 1 (fewer when the system gives fewer).
    FrameReadAhead(int32_t first, int32_t end, Namer namer, std::size_t depth = kDepth, Reader reader = {},
                   std::size_t threads = 1);
    ~FrameReadAhead();
    FrameReadAhead(const FrameReadAhead&) = delete;
    FrameReadAhead& operator=(const FrameReadAhead&) = delete;

    // Swaps the next frame into `frame` (its former buffers are used again for later
    // frames). Call once per frame, first .. end - 1; not after the namer threw.
    void next(Frame& frame);

    // True when the frames are read on threads of their own.
    bool threaded() const { return !workers_.empty(); }

private:
    struct Slot {
        Frame frame;
        std::exception_ptr error;
        std::atomic<bool> ready{false};  // read by the thread, not yet taken
    };

    void fill(Slot& slot, int32_t index);
    void run();

    const int32_t first_;
    const int32_t end_;
    Namer namer_;
    Reader reader_;
    std::unique_ptr<Slot[]> slots_;
    std::size_t slotCount_ = 0;

    // The counters are read without the lock; the lock only guards falling asleep and
    // waking up, which happens once per half of the depth while the run is the slower side.
    std::atomic<int64_t> claimed_{0};   // frames claimed for reading, by either side
    std::atomic<int64_t> consumed_{0};  // frames taken
    std::atomic<bool> runWaiting_{false};
    std::atomic<int> threadsWaiting_{0};
    // (under the lock) The threads waiting were woken; a thread that goes to sleep clears it.
    bool roomSignalled_ = false;
    std::atomic<bool> failed_{false};  // a frame could not be named: nothing after it is claimed
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;  // a frame was read while the run waited for it
    std::condition_variable room_;   // the run took frames while threads waited for room
    std::vector<std::thread> workers_;
};
