#include "extraction/frame_read_ahead.h"

#include <system_error>
#include <utility>

FrameReadAhead::FrameReadAhead(int32_t first, int32_t end, Namer namer, std::size_t depth)
        : first_(first), end_(end), namer_(std::move(namer)) {
    const int64_t frames = end > first ? int64_t{end} - first : 0;
    if (frames >= kThreadFrames && depth > 1) {
        slotCount_ = depth;
        slots_ = std::make_unique<Slot[]>(depth);
        try {
            worker_ = std::thread([this] { run(); });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the frames are read when asked.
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
        FrameStreamOpener::read(slot.frame.openName, slot.frame.file);
        slot.error = nullptr;
    } catch (...) {
        slot.error = std::current_exception();
    }
}

void FrameReadAhead::run() {
    const auto depth = static_cast<int64_t>(slotCount_);
    for (int64_t n = 0; first_ + n < end_; ++n) {
        if (n - consumed_.load() >= depth) {
            // The flag is set before the count is read again, and the run sets the count
            // before it reads the flag: one of the two sees the other.
            std::unique_lock<std::mutex> lock(mutex_);
            threadWaiting_ = true;
            room_.wait(lock, [&] { return stop_ || n - consumed_.load() < depth; });
            threadWaiting_ = false;
        }
        if (stop_) return;
        Slot& slot = slots_[static_cast<std::size_t>(n % depth)];
        fill(slot, static_cast<int32_t>(first_ + n));
        const bool failed = slot.error != nullptr;
        produced_ = n + 1;
        if (runWaiting_) {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_.notify_one();
        }
        if (failed) return;
    }
}

void FrameReadAhead::next(Frame& frame) {
    const int64_t n = consumed_.load(std::memory_order_relaxed);
    Slot* slot = &slots_[0];
    if (!worker_.joinable()) {
        fill(*slot, static_cast<int32_t>(first_ + n));
    } else {
        if (produced_.load() <= n) {
            std::unique_lock<std::mutex> lock(mutex_);
            runWaiting_ = true;
            ready_.wait(lock, [&] { return produced_.load() > n; });
            runWaiting_ = false;
        }
        // Slot n is the run's alone until the count passes it.
        slot = &slots_[static_cast<std::size_t>(n % static_cast<int64_t>(slotCount_))];
    }
    std::swap(frame.name, slot->frame.name);
    std::swap(frame.openName, slot->frame.openName);
    frame.file.swap(slot->frame.file);
    const std::exception_ptr error = std::exchange(slot->error, nullptr);
    consumed_ = n + 1;
    // The thread goes on once half of the frames ahead were taken, not after each one.
    if (threadWaiting_ && produced_.load() - (n + 1) <= static_cast<int64_t>(slotCount_) / 2) {
        std::lock_guard<std::mutex> lock(mutex_);
        room_.notify_one();
    }
    if (error) std::rethrow_exception(error);
}
