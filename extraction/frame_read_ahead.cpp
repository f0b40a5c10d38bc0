#include "extraction/frame_read_ahead.h"

#include <system_error>
#include <utility>

FrameReadAhead::FrameReadAhead(int32_t first, int32_t end, Namer namer, std::size_t depth, Reader reader)
        : first_(first), end_(end), namer_(std::move(namer)), reader_(std::move(reader)) {
    const int64_t frames = end > first ? int64_t{end} - first : 0;
    if (frames >= kThreadFrames && depth > 1) {
        slotCount_ = depth;
        slots_ = std::make_unique<Slot[]>(depth);
        try {
            worker_ = std::thread([this] { run(); });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the run reads every frame itself.
        }
    }
    slotCount_ = 1;
    slots_ = std::make_unique<Slot[]>(1);
}

FrameReadAhead::~FrameReadAhead() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    room_.notify_one();
    worker_.join();
}

void FrameReadAhead::fill(Slot& slot, int32_t index) {
    try {
        namer_(index, slot.frame);
        if (reader_)
            reader_(slot.frame);
        else
            FrameStreamOpener::read(slot.frame.openName, slot.frame.file);
        slot.error = nullptr;
    } catch (...) {
        slot.error = std::current_exception();
    }
}

void FrameReadAhead::run() {
    const auto depth = static_cast<int64_t>(slotCount_);
    while (!stop_) {
        int64_t n = claimed_.load();
        if (first_ + n >= end_) return;
        if (n - consumed_.load() >= depth) {
            // The flag is set before the count is read again, and the run sets the count
            // before it reads the flag: one of the two sees the other.
            std::unique_lock<std::mutex> lock(mutex_);
            threadWaiting_ = true;
            room_.wait(lock, [&] { return stop_ || claimed_.load() - consumed_.load() < depth; });
            threadWaiting_ = false;
            continue;
        }
        // The run may have claimed the frame meanwhile, to read it itself.
        if (!claimed_.compare_exchange_strong(n, n + 1)) continue;
        Slot& slot = slots_[static_cast<std::size_t>(n % depth)];
        fill(slot, static_cast<int32_t>(first_ + n));
        const bool failed = slot.error != nullptr;
        slot.ready = true;
        if (runWaiting_) {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_.notify_one();
        }
        // Nothing after a frame that could not be named is read.
        if (failed) return;
    }
}

void FrameReadAhead::next(Frame& frame) {
    const int64_t n = consumed_.load(std::memory_order_relaxed);
    const auto depth = static_cast<int64_t>(slotCount_);
    // Slot n is the run's alone from when it is ready (or the run claimed it) until the
    // count passes it.
    Slot& slot = slots_[static_cast<std::size_t>(n % depth)];
    if (!slot.ready) {
        int64_t unclaimed = n;
        if (claimed_.compare_exchange_strong(unclaimed, n + 1)) {
            fill(slot, static_cast<int32_t>(first_ + n));
        } else {
            // The thread is reading this very frame.
            std::unique_lock<std::mutex> lock(mutex_);
            runWaiting_ = true;
            ready_.wait(lock, [&] { return slot.ready.load(); });
            runWaiting_ = false;
        }
    }
    std::swap(frame.name, slot.frame.name);
    std::swap(frame.openName, slot.frame.openName);
    frame.file.swap(slot.frame.file);
    std::swap(frame.extra, slot.frame.extra);
    const std::exception_ptr error = std::exchange(slot.error, nullptr);
    slot.ready = false;
    consumed_ = n + 1;
    // The thread goes on once half of the frames ahead were taken, not after each one.
    if (threadWaiting_ && claimed_.load() - (n + 1) <= depth / 2) {
        std::lock_guard<std::mutex> lock(mutex_);
        room_.notify_one();
    }
    if (error) std::rethrow_exception(error);
}
