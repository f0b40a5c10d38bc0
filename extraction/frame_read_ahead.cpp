#include "extraction/frame_read_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

FrameReadAhead::FrameReadAhead(int32_t first, int32_t end, Namer namer, std::size_t depth, Reader reader,
                               std::size_t threads)
        : first_(first), end_(end), namer_(std::move(namer)), reader_(std::move(reader)) {
    const int64_t frames = end > first ? int64_t{end} - first : 0;
    if (frames >= kThreadFrames && depth > 1) {
        slotCount_ = depth;
        slots_ = std::make_unique<Slot[]>(depth);
        workers_.reserve(threads);
        for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
            try {
                workers_.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                // No more threads to be had: those started do the reading.
                break;
            }
        }
        if (!workers_.empty()) return;
        // No thread at all: the run reads every frame itself.
    }
    slotCount_ = 1;
    slots_ = std::make_unique<Slot[]>(1);
}

FrameReadAhead::~FrameReadAhead() {
    if (workers_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    for (std::thread& worker : workers_) worker.join();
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
    while (!stop_ && !failed_) {
        int64_t n = claimed_.load();
        if (first_ + n >= end_) return;
        if (n - consumed_.load() >= depth) {
            // The count of waiting threads is raised before the frame count is read again,
            // and the run sets the frame count before it reads the waiting count: one of the
            // two sees the other.
            std::unique_lock<std::mutex> lock(mutex_);
            ++threadsWaiting_;
            while (!stop_ && claimed_.load() - consumed_.load() >= depth) {
                // Each time it goes to sleep: the next wake-up is for it too.
                roomSignalled_ = false;
                room_.wait(lock);
            }
            --threadsWaiting_;
            continue;
        }
        // The run may have claimed the frame meanwhile, to read it itself.
        if (!claimed_.compare_exchange_strong(n, n + 1)) continue;
        Slot& slot = slots_[static_cast<std::size_t>(n % depth)];
        fill(slot, static_cast<int32_t>(first_ + n));
        // Nothing after a frame that could not be named is claimed.
        if (slot.error) failed_ = true;
        slot.ready = true;
        if (runWaiting_) {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_.notify_one();
        }
    }
}

void FrameReadAhead::next(Frame& frame) {
    const int64_t n = consumed_.load(std::memory_order_relaxed);
    const auto depth = static_cast<int64_t>(slotCount_);
    // Slot n is the run's alone from when it is ready (or the run claimed it) until the
    // count passes it.
    Slot& slot = slots_[static_cast<std::size_t>(n % depth)];
    while (!slot.ready) {
        int64_t unclaimed = n;
        if (claimed_.compare_exchange_strong(unclaimed, n + 1)) {
            fill(slot, static_cast<int32_t>(first_ + n));
            if (slot.error) failed_ = true;
            break;
        }
        // A thread is reading this very frame. With several threads, the run reads the next
        // frame no one has claimed meanwhile, where there is room for it, rather than wait:
        // reading is then the slower side.
        if (workers_.size() > 1 && !failed_ && first_ + unclaimed < end_ && unclaimed - n < depth) {
            if (!claimed_.compare_exchange_strong(unclaimed, unclaimed + 1)) continue;
            Slot& later = slots_[static_cast<std::size_t>(unclaimed % depth)];
            fill(later, static_cast<int32_t>(first_ + unclaimed));
            if (later.error) failed_ = true;
            later.ready = true;
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        runWaiting_ = true;
        ready_.wait(lock, [&] { return slot.ready.load(); });
        runWaiting_ = false;
    }
    std::swap(frame.name, slot.frame.name);
    std::swap(frame.openName, slot.frame.openName);
    frame.file.swap(slot.frame.file);
    std::swap(frame.extra, slot.frame.extra);
    const std::exception_ptr error = std::exchange(slot.error, nullptr);
    slot.ready = false;
    consumed_ = n + 1;
    // The threads go on once half of the frames ahead were taken, not after each one.
    // One wake-up for the threads waiting now: they take a moment to count themselves out.
    if (threadsWaiting_ > 0 && claimed_.load() - (n + 1) <= depth / 2) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!std::exchange(roomSignalled_, true)) room_.notify_all();
    }
    if (error) std::rethrow_exception(error);
}
