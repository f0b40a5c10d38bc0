#include "extraction/frame_read_ahead.h"

#include "testing/temp_dir.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The descriptors this process holds open.
int openDescriptors() {
    int count = 0;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(listing)) count += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir(listing);
    }
    return count;
}

std::vector<uint8_t> frameBytes(int32_t index) {
    std::vector<uint8_t> bytes(100 + static_cast<std::size_t>(index) * 37);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i + static_cast<std::size_t>(index) * 11);
    return bytes;
}

std::vector<uint8_t> readAll(std::FILE* file) {
    std::vector<uint8_t> bytes(70000);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    return bytes;
}

// A sequence folder where frame i is "f<i>": every seventh frame is missing, frame 5 is a
// FIFO and frame 9 a folder; the others hold frameBytes(i).
struct SequenceFolder {
    fixtures::TempDir dir;
    int32_t frames;

    explicit SequenceFolder(int32_t count) : frames(count) {
        for (int32_t i = 0; i < count; ++i) {
            const std::string path = dir.file("f" + std::to_string(i));
            if (i % 7 == 6) continue;
            if (i == 5) {
                ::mkfifo(path.c_str(), 0600);
            } else if (i == 9) {
                ::mkdir(path.c_str(), 0700);
            } else {
                fixtures::writeFile(path, frameBytes(i));
            }
        }
    }
    FrameReadAhead::Namer namer() const {
        return [this](int32_t i, FrameReadAhead::Frame& frame) {
            frame.name = "frame " + std::to_string(i);
            frame.openName = dir.file("f" + std::to_string(i));
        };
    }
};

// Whatever the depth and however far the thread is ahead, the run takes each frame in order
// with its names, and its stream gives what opening the file at that moment gives.
TEST(FrameReadAheadTest, GivesEveryFrameInOrderAsAnOpenAtThatMomentWould) {
    struct Case {
        int32_t first, end;
        std::size_t depth;
        bool threaded;
        std::size_t threads = 1;
    };
    const Case cases[] = {
        {0, 3, 32, false},  // too short for a thread
        {2, 9, 32, false}, {0, 8, 32, true}, {0, 60, 4, true}, {3, 60, 2, true}, {0, 60, 1, false},
        {0, 60, 4, true, 3}, {1, 60, 32, true, 4}, {0, 60, 2, true, 4}, {0, 3, 32, false, 4},
    };
    SequenceFolder folder(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.end) + " depth " + std::to_string(c.depth) +
                     ", threads " + std::to_string(c.threads));
        FrameReadAhead ahead(c.first, c.end, folder.namer(), c.depth, {}, c.threads);
        EXPECT_EQ(ahead.threaded(), c.threaded);
        FrameStreamOpener opener;
        FrameReadAhead::Frame frame;
        for (int32_t i = c.first; i < c.end; ++i) {
            SCOPED_TRACE(i);
            ahead.next(frame);
            EXPECT_EQ(frame.name, "frame " + std::to_string(i));
            foundation::FileHandle file = opener.open(frame.file, true);
            if (i % 7 == 6) {
                EXPECT_FALSE(file);
                continue;
            }
            ASSERT_TRUE(file);
            if (i == 5 || i == 9) {
                // A FIFO and a folder get a plain stream over their descriptor and read empty.
                EXPECT_GE(::fileno(file.get()), 0);
                EXPECT_TRUE(readAll(file.get()).empty());
                continue;
            }
            EXPECT_EQ(readAll(file.get()), frameBytes(i));
            ASSERT_EQ(fseeko(file.get(), 0, SEEK_END), 0);
            EXPECT_EQ(ftello(file.get()), static_cast<off_t>(frameBytes(i).size()));
        }
    }
}

// What the namer throws for a frame comes out of `next` for that frame, after the frames
// before it were given whole.
TEST(FrameReadAheadTest, ThrowsTheNamersExceptionAtItsFrame) {
    SequenceFolder folder(40);
    for (const auto& [end, threads] : {std::pair<int32_t, std::size_t>{6, 1}, {40, 1}, {40, 3}}) {
        SCOPED_TRACE(std::to_string(end) + ", threads " + std::to_string(threads));
        const int32_t failing = end - 3;
        FrameReadAhead ahead(
            0, end,
            [&](int32_t i, FrameReadAhead::Frame& frame) {
                if (i == failing) throw std::runtime_error("no name for frame " + std::to_string(i));
                folder.namer()(i, frame);
            },
            4, {}, threads);
        FrameReadAhead::Frame frame;
        FrameStreamOpener opener;
        for (int32_t i = 0; i < failing; ++i) {
            ahead.next(frame);
            EXPECT_EQ(frame.name, "frame " + std::to_string(i));
            if (i % 7 != 6) {
                EXPECT_TRUE(opener.open(frame.file, false));
            }
        }
        try {
            ahead.next(frame);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), ("no name for frame " + std::to_string(failing)).c_str());
        }
    }
}

// Either side may read a frame: the thread ahead, or the run when it comes to a frame the
// thread has not begun. Whatever the timing, each frame is named and opened exactly once
// and taken in order.
TEST(FrameReadAheadTest, EachFrameIsReadOnceWhicheverSideReadsIt) {
    SequenceFolder folder(30);
    constexpr int32_t kFrames = 150;
    for (const std::size_t threads : {1, 3}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::vector<std::atomic<int>> namings(kFrames);
        const std::thread::id run = std::this_thread::get_id();
        std::atomic<int> namedByRun{0};
        FrameReadAhead ahead(
            0, kFrames,
            [&](int32_t i, FrameReadAhead::Frame& frame) {
                ++namings[static_cast<std::size_t>(i)];
                if (std::this_thread::get_id() == run) {
                    ++namedByRun;
                } else if (i % 3 == 0) {
                    // A thread that is late now and then, so that the run overtakes it.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                folder.namer()(i % 30, frame);
                frame.name = "frame " + std::to_string(i);
            },
            4, {}, threads);
        FrameStreamOpener opener;
        FrameReadAhead::Frame frame;
        for (int32_t i = 0; i < kFrames; ++i) {
            ahead.next(frame);
            ASSERT_EQ(frame.name, "frame " + std::to_string(i));
            foundation::FileHandle file = opener.open(frame.file, false);
            ASSERT_EQ(static_cast<bool>(file), i % 30 % 7 != 6) << i;
            if (i % 30 % 7 != 6 && i % 30 != 5 && i % 30 != 9) {
                EXPECT_EQ(readAll(file.get()), frameBytes(i % 30)) << i;
            }
            if (i % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        for (int32_t i = 0; i < kFrames; ++i) EXPECT_EQ(namings[static_cast<std::size_t>(i)].load(), 1) << i;
        RecordProperty("framesNamedByTheRun" + std::to_string(threads), namedByRun.load());
    }
}

// A reader of the run's own takes the place of the open and read: it reads each frame once,
// in order, on either side, and what it made of a frame comes with that frame; what it made
// of frames not taken goes with the read-ahead.
TEST(FrameReadAheadTest, AReaderOfTheRunsOwnGivesEachFrameWhatItMadeOfIt) {
    constexpr int32_t kFrames = 100;
    for (const auto& [taken, threads] : {std::pair<int32_t, std::size_t>{kFrames, 1}, {5, 1}, {kFrames, 4}, {5, 4}}) {
        SCOPED_TRACE(std::to_string(taken) + ", threads " + std::to_string(threads));
        std::vector<std::atomic<int>> reads(kFrames);
        auto alive = std::make_shared<std::atomic<int>>(0);
        {
            FrameReadAhead ahead(
                0, kFrames, [](int32_t i, FrameReadAhead::Frame& frame) { frame.name = std::to_string(i); }, 4,
                [&reads, alive](FrameReadAhead::Frame& frame) {
                    const int32_t i = std::stoi(frame.name);
                    ++reads[static_cast<std::size_t>(i)];
                    if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
                    ++*alive;
                    frame.extra = std::shared_ptr<int32_t>(new int32_t(i), [alive](int32_t* made) {
                        --*alive;
                        delete made;
                    });
                },
                threads);
            EXPECT_TRUE(ahead.threaded());
            FrameReadAhead::Frame frame;
            for (int32_t i = 0; i < taken; ++i) {
                ahead.next(frame);
                ASSERT_TRUE(frame.extra);
                EXPECT_EQ(*std::static_pointer_cast<int32_t>(frame.extra), i);
                EXPECT_EQ(frame.file.descriptor, -1);
            }
            if (taken == kFrames) {
                for (int32_t i = 0; i < kFrames; ++i) EXPECT_EQ(reads[static_cast<std::size_t>(i)].load(), 1) << i;
            }
        }
        EXPECT_EQ(alive->load(), 0);
    }
}

// No descriptor outlives the read-ahead, whether the run takes every frame, stops early or
// never opens what it took; while it runs, at most the depth is open ahead.
TEST(FrameReadAheadTest, LeavesNoDescriptorOpen) {
    SequenceFolder folder(100);
    const int before = openDescriptors();
    for (int32_t taken : {0, 3, 50, 100}) {
        for (bool openTaken : {true, false}) {
            for (const std::size_t threads : {1, 3}) {
                SCOPED_TRACE(std::to_string(taken) + (openTaken ? " opened" : " not opened") + ", threads " +
                             std::to_string(threads));
                {
                    FrameReadAhead ahead(0, 100, folder.namer(), 8, {}, threads);
                    FrameStreamOpener opener;
                    FrameReadAhead::Frame frame;
                    for (int32_t i = 0; i < taken; ++i) {
                        ahead.next(frame);
                        if (openTaken) {
                            foundation::FileHandle file = opener.open(frame.file, true);
                            if (file) readAll(file.get());
                        }
                        EXPECT_LE(openDescriptors(), before + 8 + 3);
                    }
                }
                EXPECT_EQ(openDescriptors(), before);
            }
        }
    }
}

}  // namespace
