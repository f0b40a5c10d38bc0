// Unfinished clips of the clip writer: the open with recovery allowed, recovery attempts and
// records, the first-frames scan of clips without index, and the partition scans.
#include "mxf/lib/kelmmxf_recover.h"
#include "mxf/lib/kelmmxf_audio.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_klv.h"
#include "mxf/lib/kelmmxf_writer.h"
#include "platform/byte_order.h"

#include "testing/mxf/mxf_memory_source.h"
#include "testing/mxf/mxf_unfinished_clips.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
namespace kelmmxf_recover_test {

constexpr uint32_t kRecoveryFlags = KELMMXF_OPEN_RECOVERY_ALLOWED | KELMMXF_OPEN_OTHER_ESSENCE;

using Handle = kelmmxf_handle_ptr;

using fixtures::TempFile;

struct Opened {
    std::unique_ptr<fixtures::MxfMemorySource> source;
    Handle handle;
    int32_t status = 0;
};

Opened openBytes(const std::vector<uint8_t>& bytes, uint32_t flags = kRecoveryFlags, uint32_t grantLimit = 0) {
    Opened o;
    o.source = std::make_unique<fixtures::MxfMemorySource>(bytes);
    kelmmxf_io_callbacks cb = o.source->callbacks(true);
    if (grantLimit != 0) {
        fixtures::setMediaGrantLimit(grantLimit);
        cb.media_alloc = fixtures::limitedMediaAlloc;
        cb.media_release = fixtures::limitedMediaRelease;
    }
    o.handle.reset(kelmmxf_open_read(&cb, flags, &o.status));
    return o;
}

// ProRes with pictures of varying size: each one-second partition is larger than one scratch
// buffer, so the open finds no index segment in the first partition.
fixtures::MxfClipOptions prores(uint32_t frames, uint32_t channels, uint32_t partitionSeconds) {
    fixtures::MxfClipOptions o;
    o.preset.picture_type = KELMMXF_PICTURE_PRORES;
    o.preset.channels = channels;
    o.frames = frames;
    o.partitionSeconds = partitionSeconds;
    o.pictureBytes = [](uint32_t n) { return 6000u + (n * 977u) % 3000u; };
    return o;
}

uint64_t duration(kelmmxf_file_t* h, int32_t* code) {
    uint64_t d = 0;
    *code = kelmmxf_get_duration(h, &d);
    return d;
}

// Opens a clip that needs its recovery and recovers it, `capture` keeping only what the
// recovery logs: the record and the handle give `frames`.
void openAndRecover(const std::vector<uint8_t>& bytes, uint64_t frames, fixtures::MxfLogCapture& capture, Opened& o) {
    o = openBytes(bytes);
    ASSERT_TRUE(o.handle) << o.status;
    ASSERT_EQ(o.status, KELMMXF_RECOVERY_NEEDED);
    capture.clear();
    kelmmxf_recovery_record record{};
    ASSERT_EQ(kelmmxf_attempt_recovery(o.handle.get(), &record), 0);
    EXPECT_EQ(record.frame_count, frames);
    int32_t code = 0;
    EXPECT_EQ(duration(o.handle.get(), &code), frames);
}

// Where a case cuts the clip.
enum class Cut { None, InsidePicture, InsideLastSound, AfterPartitionPack, LastPartitionNearEnd };

struct RecoveryCase {
    const char* name;
    fixtures::MxfClipOptions options;
    Cut cut;
    uint32_t cutFrame;  // the frame whose picture or sound is cut
    bool readable = true;
};

class RecoveryOfUnfinishedClips : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(RecoveryOfUnfinishedClips, AttemptFindsTheCompleteFramesAndRecordsThem) {
    const RecoveryCase& c = GetParam();
    const TempFile file(std::string(c.name) + ".mxf");
    const fixtures::UnfinishedClip clip = fixtures::unfinishedClip(file.path, c.options);
    ASSERT_EQ(clip.code, 0);
    const auto& packages = clip.written.packagePositions;
    std::vector<uint8_t> bytes = clip.bytes;
    uint64_t expected = packages.size();
    switch (c.cut) {
    case Cut::None:
        break;
    case Cut::InsidePicture:
        bytes = fixtures::cutAt(clip.bytes, clip.written.pictureOffsets[c.cutFrame] + 100);
        expected = c.cutFrame;
        break;
    case Cut::InsideLastSound:
        bytes = fixtures::cutAt(clip.bytes, clip.written.soundOffsets[c.cutFrame] + 100);
        expected = c.cutFrame + 1;
        break;
    case Cut::AfterPartitionPack: {
        // The last body partition's pack, and nothing after it.
        const uint64_t pack = clip.partitions.back();
        ASSERT_GT(clip.partitions.size(), 2u);
        bytes = fixtures::cutAt(clip.bytes, pack + 20 + (uint64_t{clip.bytes[pack + 17]} << 16 |
                                                         uint64_t{clip.bytes[pack + 18]} << 8 | clip.bytes[pack + 19]));
        expected = 0;
        while (expected < packages.size() && packages[expected] < pack) ++expected;
        break;
    }
    case Cut::LastPartitionNearEnd: {
        // Two frames after the last partition opens: that partition starts well inside the last
        // 128 KiB of the file.
        const uint64_t pack = clip.partitions.back();
        uint32_t first = 0;
        while (first < packages.size() && packages[first] < pack) ++first;
        ASSERT_LT(first + 2, packages.size());
        bytes = fixtures::cutAt(clip.bytes, fixtures::packageEnd(clip, first + 1) + 10);
        expected = first + 2;
        break;
    }
    }

    Opened o = openBytes(bytes);
    ASSERT_TRUE(o.handle) << o.status;
    EXPECT_EQ(o.status, KELMMXF_RECOVERY_NEEDED);
    int32_t code = 0;
    duration(o.handle.get(), &code);
    EXPECT_EQ(code, KELMMXF_NOT_AVAILABLE);

    kelmmxf_recovery_record record{};
    ASSERT_EQ(kelmmxf_attempt_recovery(o.handle.get(), &record), 0);
    EXPECT_EQ(duration(o.handle.get(), &code), expected);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(record.frame_count, expected);
    uint8_t umid[32];
    ASSERT_EQ(kelmmxf_get_clip_umid(o.handle.get(), umid), 0);
    EXPECT_EQ(std::memcmp(record.umid, umid, 32), 0);
    // Every recovered frame can be looked up (the frames of a single partition of variable
    // package size have no segment to be served from).
    if (c.readable) {
        for (uint64_t frame : {uint64_t{0}, expected / 2, expected - 1}) {
            SCOPED_TRACE(frame);
            uint64_t offset = 0;
            uint64_t size = 0;
            ASSERT_EQ(kelmmxf_get_video_frame_span(o.handle.get(), frame, &offset, &size), 0);
            EXPECT_EQ(offset, clip.written.pictureOffsets[frame]);
            EXPECT_EQ(size, clip.written.pictureLengths[frame]);
        }
        uint64_t offset = 0;
        EXPECT_EQ(kelmmxf_get_cp_offset(o.handle.get(), expected, &offset), KELMMXF_OUT_OF_RANGE);
    }

    // The record applies on the next open without reading the file.
    Opened again = openBytes(bytes);
    ASSERT_TRUE(again.handle);
    ASSERT_EQ(again.status, KELMMXF_RECOVERY_NEEDED);
    const int reads = again.source->callCount();
    ASSERT_EQ(kelmmxf_apply_recovery(again.handle.get(), &record), 0);
    EXPECT_EQ(again.source->callCount(), reads);
    EXPECT_EQ(duration(again.handle.get(), &code), expected);

    // Another clip's record is refused; the clip still needs recovery.
    kelmmxf_recovery_record other = record;
    other.umid[31] ^= 0x5A;
    Opened third = openBytes(bytes);
    ASSERT_TRUE(third.handle);
    EXPECT_EQ(kelmmxf_apply_recovery(third.handle.get(), &other), KELMMXF_BAD_PARAM);
    duration(third.handle.get(), &code);
    EXPECT_EQ(code, KELMMXF_NOT_AVAILABLE);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, RecoveryOfUnfinishedClips,
    ::testing::Values(RecoveryCase{"raw_not_finalised", fixtures::cameraRawClip(12, 0), Cut::None, 0},
                      RecoveryCase{"raw_cut_in_picture", fixtures::cameraRawClip(12, 2), Cut::InsidePicture, 7},
                      RecoveryCase{"raw_cut_in_last_sound", fixtures::cameraRawClip(12, 2), Cut::InsideLastSound, 11},
                      RecoveryCase{"prores_one_partition", prores(14, 0, 0), Cut::None, 0, false},
                      RecoveryCase{"prores_not_finalised", prores(80, 2, 1), Cut::None, 0},
                      RecoveryCase{"prores_cut_in_picture", prores(80, 2, 1), Cut::InsidePicture, 63},
                      RecoveryCase{"prores_cut_in_last_sound", prores(80, 2, 1), Cut::InsideLastSound, 70},
                      RecoveryCase{"prores_cut_after_partition_pack", prores(80, 0, 1), Cut::AfterPartitionPack, 0},
                      RecoveryCase{"prores_last_partition_near_end", prores(80, 2, 1), Cut::LastPartitionNearEnd, 0}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

TEST(KelmmxfRecovery, OpenRefusalsAndAShortSearchBuffer) {
    const TempFile file("refusals.mxf");
    const fixtures::UnfinishedClip clip = fixtures::unfinishedClip(file.path, prores(30, 0, 1));
    ASSERT_EQ(clip.code, 0);
    // Without recovery allowed, a clip without random index pack does not open.
    Opened refused = openBytes(clip.bytes, KELMMXF_OPEN_OTHER_ESSENCE);
    EXPECT_FALSE(refused.handle);
    EXPECT_LT(refused.status, 0);
    // A search buffer granted one byte short.
    Opened shortBuffer = openBytes(clip.bytes, kRecoveryFlags, 2 * 1024 * 1024);
    ASSERT_TRUE(shortBuffer.handle) << shortBuffer.status;
    fixtures::MxfLogCapture log(0);
    EXPECT_EQ(kelmmxf_attempt_recovery(shortBuffer.handle.get(), nullptr), KELMMXF_ALLOC_FAILED);
    EXPECT_TRUE(log.contains("kelmmxf_recovery_binary_search: can not handle partial allocation"));
    int32_t code = 0;
    duration(shortBuffer.handle.get(), &code);
    EXPECT_EQ(code, KELMMXF_NOT_AVAILABLE);
    // Null arguments.
    EXPECT_EQ(kelmmxf_attempt_recovery(nullptr, nullptr), KELMMXF_BAD_PARAM);
    EXPECT_EQ(kelmmxf_apply_recovery(shortBuffer.handle.get(), nullptr), KELMMXF_BAD_PARAM);
}

TEST(KelmmxfRecovery, AFailingReadFailsTheAttempt) {
    const TempFile file("failing_read.mxf");
    const fixtures::UnfinishedClip clip = fixtures::unfinishedClip(file.path, prores(60, 2, 1));
    ASSERT_EQ(clip.code, 0);
    Opened o = openBytes(clip.bytes);
    ASSERT_TRUE(o.handle);
    // Reads reaching the second half of the essence fail: that is no end of the data.
    o.source->failAtOffset(clip.written.packagePositions[40]);
    EXPECT_EQ(kelmmxf_attempt_recovery(o.handle.get(), nullptr), KELMMXF_READ_FAILED);
    int32_t code = 0;
    duration(o.handle.get(), &code);
    EXPECT_EQ(code, KELMMXF_NOT_AVAILABLE);
}

// ProRes clips without any index table: the open scans the first frames.
TEST(KelmmxfRecovery, ClipsWithoutIndexOpenWithTheirFirstFrames) {
    for (uint32_t frames : {1u, 3u, 6u}) {
        SCOPED_TRACE(frames);
        const TempFile file("no_index_" + std::to_string(frames) + ".mxf");
        fixtures::MxfClipOptions options = prores(frames, 2, 0);
        options.pictureBytes = [](uint32_t n) { return 2000u + n * 300u; };
        const fixtures::UnfinishedClip clip = fixtures::unfinishedClip(file.path, options);
        ASSERT_EQ(clip.code, 0);
        for (const bool trimmed : {false, true}) {
            // As written (zeros after the data), and cut right after the last frame.
            const std::vector<uint8_t> bytes = trimmed ? fixtures::cutAt(clip.bytes, clip.dataEnd) : clip.bytes;
            Opened o = openBytes(bytes);
            ASSERT_TRUE(o.handle) << o.status;
            EXPECT_EQ(o.status, KELMMXF_RECOVERY_NEEDED);
            kelmmxf_recovery_record record{};
            ASSERT_EQ(kelmmxf_attempt_recovery(o.handle.get(), &record), 0);
            EXPECT_EQ(record.frame_count, frames);
        }
    }
}

// A multi-partition clip with 240-frame partitions (24 fps, ten seconds each).
class PartitionScans : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const TempFile file("partitions.mxf");
        fixtures::MxfClipOptions o;
        o.preset.picture_type = KELMMXF_PICTURE_PRORES;
        o.preset.rate = {24, 1};
        o.frames = 800;
        o.partitionSeconds = 10;
        o.pictureBytes = [](uint32_t n) { return 1000u + (n * 131u) % 700u; };
        clip_ = new fixtures::UnfinishedClip(fixtures::unfinishedClip(file.path, o));
    }
    static void TearDownTestSuite() {
        delete clip_;
        clip_ = nullptr;
    }
    // Opened with the search buffer and the frame estimate the probing search sets up.
    static Opened open(const std::vector<uint8_t>& bytes) {
        Opened o = openBytes(bytes);
        if (o.handle) {
            kelmmxf_file_t* h = o.handle.get();
            EXPECT_GT(kelmmxf_media_alloc(h, &h->search, 2 * 1024 * 1024), 0);
            h->search_size = 2 * 1024 * 1024;
        }
        return o;
    }
    // Body partition packs: [1] is the first body partition.
    static uint64_t body(size_t i) { return clip_->partitions.at(i); }
    // The 8-byte big-endian value at an offset.
    static void put64(std::vector<uint8_t>& b, uint64_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (56 - 8 * i));
    }
    // Offset of the Index Start Position value of the segment after a body partition pack.
    static uint64_t startPositionValue(const std::vector<uint8_t>& b, uint64_t pack) {
        for (uint64_t at = pack; at + 12 < b.size(); ++at)
            if (b[at] == 0x3F && b[at + 1] == 0x0C && b[at + 2] == 0 && b[at + 3] == 8) return at + 4;
        return 0;
    }
    static fixtures::UnfinishedClip* clip_;
};
fixtures::UnfinishedClip* PartitionScans::clip_ = nullptr;

TEST_F(PartitionScans, StartOfThePartitionHoldingAnOffset) {
    ASSERT_EQ(clip_->code, 0);
    ASSERT_GE(clip_->partitions.size(), 5u);  // header and four body partitions
    Opened o = open(clip_->bytes);
    ASSERT_TRUE(o.handle) << o.status;
    kelmmxf_file_t* h = o.handle.get();
    ASSERT_EQ(h->partition_offsets[0], body(1));
    ASSERT_NE(h->estimated_frame_size, 0u);
    uint64_t partition = 0;
    // Inside the first body partition: its own offset.
    ASSERT_EQ(kelmmxf_scan_partition_start(h, clip_->written.packagePositions[100], &partition), 0);
    EXPECT_EQ(partition, body(1));
    // Inside the third: that one.
    ASSERT_EQ(kelmmxf_scan_partition_start(h, clip_->written.packagePositions[500], &partition), 0);
    EXPECT_EQ(partition, body(3));
    // No partition pack where the first entry points: -11.
    h->partition_offsets[0] = clip_->written.packagePositions[0];
    fixtures::MxfLogCapture log(0);
    EXPECT_EQ(kelmmxf_scan_partition_start(h, clip_->written.packagePositions[100], &partition), KELMMXF_NOT_AVAILABLE);
    EXPECT_TRUE(log.contains("kelmmxf_scan_partition_start: did not find partition start, giving up"));
    // Without a frame estimate: -9.
    h->estimated_frame_size = 0;
    EXPECT_EQ(kelmmxf_scan_partition_start(h, clip_->written.packagePositions[100], &partition), KELMMXF_INVALID_DATA);
}

TEST_F(PartitionScans, CollectedSegmentsCountTheFramesBefore) {
    Opened o = open(clip_->bytes);
    ASSERT_TRUE(o.handle);
    kelmmxf_file_t* h = o.handle.get();
    ASSERT_EQ(kelmmxf_collect_partitions(h, body(4)), 0);
    EXPECT_EQ(h->partition_count, 4u);
    EXPECT_EQ(h->frames_before_partition, 720u);
    EXPECT_EQ(h->edit_units_per_segment, 240u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(h->partition_offsets[i], body(i + 1));
    // The overhead of a later partition: its pack, fill, segment and fill.
    EXPECT_EQ(h->partition_overhead, clip_->written.packagePositions[240] - body(2));
    // A last partition that is the first: nothing to collect.
    Opened single = open(clip_->bytes);
    ASSERT_EQ(kelmmxf_collect_partitions(single.handle.get(), body(1)), 0);
    EXPECT_EQ(single.handle->partition_count, 1u);
    EXPECT_EQ(single.handle->read_position, static_cast<int64_t>(body(1)));
    // The frames of the clip, counted from the last partition.
    uint64_t frames = 0;
    ASSERT_EQ(kelmmxf_scan_last_partition(h, body(4), &frames), 0);
    EXPECT_EQ(frames, 800u);
}

TEST_F(PartitionScans, FrameScanFromTheFirstPartition) {
    Opened o = open(clip_->bytes);
    ASSERT_TRUE(o.handle);
    kelmmxf_file_t* h = o.handle.get();
    uint64_t frames = 0;
    ASSERT_EQ(kelmmxf_scan_frames(h, &frames), 0);
    EXPECT_EQ(frames, 800u);
    EXPECT_EQ(h->partition_count, 4u);
    EXPECT_EQ(h->frames_before_partition, 720u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(h->partition_offsets[i], body(i + 1));
    EXPECT_EQ(h->footer_partition_offset, clip_->dataEnd);
    // A first entry without partition pack.
    h->partition_offsets[0] = clip_->written.packagePositions[0];
    EXPECT_LT(kelmmxf_scan_frames(h, &frames), 0);
}

TEST_F(PartitionScans, DamagedChainsAndSegmentsAreRefused) {
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
        const char* message;
    };
    const std::vector<Damage> cases = {
        {"segment starting at 241",
         [](std::vector<uint8_t>& b) { put64(b, startPositionValue(b, body(3)), 241); },
         "index start position error 241 != 240"},
        {"segments of different lengths",
         [](std::vector<uint8_t>& b) {
             // The third partition's segment one byte shorter (its 4-byte BER length).
             uint64_t at = body(3) + 20 + ((uint64_t{b[body(3) + 17]} << 16) | (uint64_t{b[body(3) + 18]} << 8) | b[body(3) + 19]);
             while (!(b[at] == 0x06 && b[at + 13] == 0x10 && b[at + 14] == 0x01)) ++at;  // past the fill
             b[at + 19] = static_cast<uint8_t>(b[at + 19] - 1);
         },
         "index length error"},
        {"previous partition loop",
         [](std::vector<uint8_t>& b) { put64(b, body(3) + 36, body(4)); },
         "not before"},
        {"previous partition rising", [](std::vector<uint8_t>& b) { put64(b, body(4) + 36, body(4) + 4096); },
         "not before"},
        {"previous partition below the first", [](std::vector<uint8_t>& b) { put64(b, body(2) + 36, body(1) - 512); },
         "does not lead to the first body partition"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> bytes = clip_->bytes;
        d.apply(bytes);
        Opened o = open(bytes);
        ASSERT_TRUE(o.handle);
        fixtures::MxfLogCapture log(0);
        EXPECT_EQ(kelmmxf_collect_partitions(o.handle.get(), body(4)), KELMMXF_INVALID_DATA);
        EXPECT_TRUE(log.contains(d.message));
    }
}

// Damaged unfinished clips: every open and recovery ends with a code.
TEST(KelmmxfRecovery, DamageSweepEndsWithACode) {
    const TempFile file("sweep.mxf");
    const fixtures::UnfinishedClip clip = fixtures::unfinishedClip(file.path, prores(40, 2, 1));
    ASSERT_EQ(clip.code, 0);
    const std::vector<uint8_t> base = fixtures::cutAt(clip.bytes, clip.dataEnd - 300);
    fixtures::MxfLogCapture quiet(0);
    uint32_t seed = 12345;
    for (int i = 0; i < 48; ++i) {
        std::vector<uint8_t> bytes = base;
        seed = seed * 1103515245u + 12345u;
        const uint64_t at = seed % bytes.size();
        if (i % 3 == 0) {
            bytes.resize(at);  // cut anywhere
        } else {
            for (int k = 0; k < 8 && at + k < bytes.size(); ++k) bytes[at + k] ^= static_cast<uint8_t>(0xA5 + k * i);
        }
        Opened o = openBytes(bytes);
        if (!o.handle) continue;
        kelmmxf_recovery_record record{};
        const int32_t rc = kelmmxf_attempt_recovery(o.handle.get(), &record);
        if (rc == 0) {
            EXPECT_LE(record.frame_count, 40u);
        }
    }
}

}  // namespace kelmmxf_recover_test
}  // namespace

namespace {
namespace kelmmxf_recover_test {

// A file in memory behind the write, resize and UUID callbacks as well as the read callback.
struct WritableClip {
    std::vector<uint8_t> bytes;
    std::vector<kelmmxf_media_buffer*> done;

    static int64_t read(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position,
                        uint64_t size, void* user) {
        auto* c = static_cast<WritableClip*>(user);
        const int64_t at = position->from_end ? static_cast<int64_t>(c->bytes.size()) + position->position : position->position;
        if (at < 0) return -1;
        if (static_cast<uint64_t>(at) >= c->bytes.size()) return 0;  // as pread past the end
        const uint64_t n = std::min<uint64_t>(size, c->bytes.size() - static_cast<uint64_t>(at));
        std::memcpy(buffer->data + offset, c->bytes.data() + at, n);
        return static_cast<int64_t>(n);
    }
    static int64_t write(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position,
                         uint64_t length, void* user, kelmmxf_media_buffer* token) {
        auto* c = static_cast<WritableClip*>(user);
        const uint64_t at = static_cast<uint64_t>(position->position);
        if (c->bytes.size() < at + length) c->bytes.resize(at + length);
        std::memcpy(c->bytes.data() + at, buffer->data + offset, length);
        c->done.push_back(token);
        return static_cast<int64_t>(length);
    }
    static int64_t resize(uint64_t requested, void* user) {
        static_cast<WritableClip*>(user)->bytes.resize(requested);
        return static_cast<int64_t>(requested);
    }
    static int32_t attributes(uint64_t values[4], void* user) {
        values[0] = static_cast<WritableClip*>(user)->bytes.size();
        values[1] = values[2] = values[3] = 0;
        return 0;
    }
    static void uuid(uint8_t* out) {
        static uint8_t n = 0;
        std::memset(out, 0x5C, 16);
        out[15] = ++n;
    }
    kelmmxf_io_callbacks callbacks(bool writable) {
        kelmmxf_io_callbacks cb{};
        cb.read = read;
        cb.file_attribs = attributes;
        if (writable) {
            cb.write = write;
            cb.resize = resize;
            cb.uuid = uuid;
        }
        cb.user = this;
        cb.min_io = 1;
        return cb;
    }
    // Finalises the recovered handle, reporting the writes after each call.
    int32_t finalize(kelmmxf_file_t* h, int64_t* size) {
        int32_t rc = KELMMXF_BUSY;
        for (int i = 0; i < 100 && rc == KELMMXF_BUSY; ++i) {
            rc = kelmmxf_recover_finalize_clip(h, size);
            for (kelmmxf_media_buffer* token : done) kelmmxf_notify_write_done(h, token);
            done.clear();
        }
        return rc;
    }
};

struct FinalizeCase {
    const char* name;
    fixtures::MxfClipOptions options;
    uint32_t cutFrame;  // cut inside this frame's picture
};

class RecoveryFinalisation : public ::testing::TestWithParam<FinalizeCase> {};

TEST_P(RecoveryFinalisation, ClosesTheClipAfterItsLastCompleteFrame) {
    const FinalizeCase& c = GetParam();
    const TempFile file(std::string("finalize_") + c.name + ".mxf");
    const fixtures::UnfinishedClip clip = fixtures::unfinishedClip(file.path, c.options);
    ASSERT_EQ(clip.code, 0);
    WritableClip target;
    target.bytes = fixtures::cutAt(clip.bytes, clip.written.pictureOffsets[c.cutFrame] + 50);
    kelmmxf_io_callbacks cb = target.callbacks(true);
    int32_t status = 0;
    Handle h(kelmmxf_open_read(&cb, kRecoveryFlags, &status));
    ASSERT_TRUE(h) << status;
    ASSERT_EQ(status, KELMMXF_RECOVERY_NEEDED);
    // Finalising before the recovery is refused.
    EXPECT_EQ(kelmmxf_recover_finalize_clip(h.get(), nullptr), KELMMXF_INVALID_DATA);
    ASSERT_EQ(kelmmxf_attempt_recovery(h.get(), nullptr), 0);
    int64_t size = 0;
    ASSERT_EQ(target.finalize(h.get(), &size), 0);
    h.reset();
    EXPECT_EQ(static_cast<uint64_t>(size), target.bytes.size());
    // The partial frame is gone: the footer starts where the last complete frame ends.
    const std::vector<uint64_t> packs = fixtures::partitionPackOffsets(target.bytes);
    ASSERT_FALSE(packs.empty());
    EXPECT_EQ(target.bytes[packs.back() + 13], 0x04);  // footer
    const auto after = std::upper_bound(packs.begin(), packs.end(), clip.written.packagePositions[c.cutFrame - 1]);
    ASSERT_NE(after, packs.end());
    EXPECT_EQ(*after, clip.written.packagePositions[c.cutFrame]);

    // Opens as a finished clip.
    kelmmxf_io_callbacks readOnly = target.callbacks(false);
    Handle reopened(kelmmxf_open_read(&readOnly, KELMMXF_OPEN_OTHER_ESSENCE, &status));
    ASSERT_TRUE(reopened) << status;
    EXPECT_EQ(status, 0);
    int32_t code = 0;
    EXPECT_EQ(duration(reopened.get(), &code), c.cutFrame);
    EXPECT_EQ(code, 0);
    uint64_t offset = 0;
    uint64_t pictureSize = 0;
    ASSERT_EQ(kelmmxf_get_video_frame_span(reopened.get(), c.cutFrame - 1, &offset, &pictureSize), 0);
    EXPECT_EQ(offset, clip.written.pictureOffsets[c.cutFrame - 1]);

    FERRULE_REQUIRE_TOOL("mediainfo");
    const TempFile out(std::string("finalized_") + c.name + ".mxf");
    {
        std::FILE* f = std::fopen(out.path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(target.bytes.data(), 1, target.bytes.size(), f);
        std::fclose(f);
    }
    std::string report;
    ASSERT_EQ(fixtures::runTool({"mediainfo", out.path}, report), 0) << report;
    EXPECT_NE(report.find("Closed / Complete"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Clips, RecoveryFinalisation,
                         ::testing::Values(FinalizeCase{"raw", fixtures::cameraRawClip(12, 2), 9},
                                           FinalizeCase{"prores", prores(80, 2, 1), 63}),
                         [](const ::testing::TestParamInfo<FinalizeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KelmmxfRecoveryFinalisation, RefusalsBeforeAnythingIsWritten) {
    const TempFile file("finalize_refusals.mxf");
    const fixtures::UnfinishedClip clip = fixtures::unfinishedClip(file.path, fixtures::cameraRawClip(6, 0));
    ASSERT_EQ(clip.code, 0);
    WritableClip target;
    target.bytes = clip.bytes;
    // A read handle without write and UUID callbacks: -10, nothing written.
    kelmmxf_io_callbacks cb = target.callbacks(false);
    int32_t status = 0;
    Handle h(kelmmxf_open_read(&cb, kRecoveryFlags, &status));
    ASSERT_TRUE(h);
    ASSERT_EQ(kelmmxf_attempt_recovery(h.get(), nullptr), 0);
    EXPECT_EQ(kelmmxf_recover_finalize_clip(h.get(), nullptr), KELMMXF_NOT_INITIALIZED);
    EXPECT_EQ(target.bytes, clip.bytes);
    EXPECT_EQ(kelmmxf_recover_finalize_clip(nullptr, nullptr), KELMMXF_BAD_PARAM);
    // A header buffer without partition pack.
    std::vector<uint8_t> none(200, 0);
    EXPECT_EQ(kelmmxf_update_header(h.get(), none.data(), none.size(), 2), KELMMXF_INVALID_DATA);
    // A header partition whose Preface runs past the window: -9, no endless search.
    std::vector<uint8_t> header(clip.bytes.begin(), clip.bytes.begin() + static_cast<std::ptrdiff_t>(clip.partitions[1]));
    const kelmmxf_data_range all{header.data(), header.size()};
    const uint8_t* preface = nullptr;
    ASSERT_EQ(kelmmxf_find_section(h.get(), &preface, &all, KELMMXF_UL_PREFACE_SET), 0);
    const uint64_t cut = static_cast<uint64_t>(preface - header.data()) + 16 + 4 + 10;
    fixtures::MxfLogCapture log(0);
    EXPECT_EQ(kelmmxf_update_header(h.get(), header.data(), cut, 2), KELMMXF_INVALID_DATA);
    EXPECT_TRUE(log.contains("kelmmxf_update_header@kelmmxf_shrink_buffer_start_int"));
}

}  // namespace kelmmxf_recover_test
}  // namespace

namespace {
namespace kelmmxf_recover_test {

// A finished clip whose durations read all ones opens (with its random index pack) with
// status 1 under flags 4 alone, and the attempt finds every frame.
TEST(KelmmxfRecovery, FinishedClipWithoutDurationRecovers) {
    const TempFile file("finished_no_duration.mxf");
    fixtures::MxfClipOptions o = fixtures::cameraRawClip(8, 2);
    const fixtures::MxfClipResult written = fixtures::writeMxfClip(file.path, o);
    ASSERT_EQ(written.code, 0);
    std::vector<uint8_t> bytes;
    {
        std::FILE* f = std::fopen(file.path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        bytes.resize(static_cast<size_t>(written.size));
        ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    // Every Structural Component Duration item of the header metadata (tag 02 02, 8 bytes).
    const uint64_t end = fixtures::partitionPackOffsets(bytes).at(1);
    int patched = 0;
    for (uint64_t at = 0; at + 12 <= end; ++at) {
        if (bytes[at] == 0x02 && bytes[at + 1] == 0x02 && bytes[at + 2] == 0 && bytes[at + 3] == 8) {
            std::memset(bytes.data() + at + 4, 0xFF, 8);
            ++patched;
        }
    }
    ASSERT_GT(patched, 0);
    Opened o4 = openBytes(bytes, KELMMXF_OPEN_OTHER_ESSENCE);
    ASSERT_TRUE(o4.handle) << o4.status;
    EXPECT_EQ(o4.status, KELMMXF_RECOVERY_NEEDED);
    kelmmxf_recovery_record record{};
    ASSERT_EQ(kelmmxf_attempt_recovery(o4.handle.get(), &record), 0);
    EXPECT_EQ(record.frame_count, 8u);
    uint64_t offset = 0;
    uint64_t size = 0;
    ASSERT_EQ(kelmmxf_get_video_frame_span(o4.handle.get(), 7, &offset, &size), 0);
    EXPECT_EQ(offset, written.pictureOffsets[7]);
}

// An unfinished clip whose Edit Unit Byte Count is below the content package at the essence
// start (measured up to the fill that closes it): the search does not count a frame at each
// package start its probes meet, a byte apart, but the packages the file holds, each where the
// writer put it, and it says so at level 2. The Edit Unit Byte Count the writer stated keeps
// every frame through the probing search.
TEST(KelmmxfRecovery, EditUnitsSmallerThanAPackageAreNotBelieved) {
    const TempFile file("small_edit_units.mxf");
    const fixtures::UnfinishedClip clip = fixtures::unfinishedClip(file.path, fixtures::cameraRawClip(12, 2));
    ASSERT_EQ(clip.code, 0);
    const std::vector<uint8_t>& b = clip.bytes;
    const auto& packages = clip.written.packagePositions;
    ASSERT_EQ(packages.size(), 12u);
    // The Edit Unit Byte Count of the header partition's index segment (local tag 3F 05, 4 bytes).
    uint64_t item = 0;
    for (uint64_t at = 0; at + 8 <= packages[0]; ++at) {
        if (b[at] == 0x3F && b[at + 1] == 0x05 && b[at + 2] == 0 && b[at + 3] == 4) {
            ASSERT_EQ(item, 0u);
            item = at + 4;
        }
    }
    ASSERT_NE(item, 0u);
    const uint32_t written =
        uint32_t{b[item]} << 24 | uint32_t{b[item + 1]} << 16 | uint32_t{b[item + 2]} << 8 | b[item + 3];
    ASSERT_EQ(written, packages[1] - packages[0]);
    // The first package's items up to the fill that closes it.
    uint64_t items = packages[0];
    for (uint64_t at = packages[0]; at < packages[1];) {
        ASSERT_LE(at + 17, b.size());
        uint64_t length = b[at + 16];
        uint64_t width = 1;
        if (length >= 0x80) {
            width = 1 + (length & 0x7F);
            length = 0;
            for (uint64_t i = 1; i < width; ++i) length = length << 8 | b[at + 16 + i];
        }
        const uint64_t next = at + 16 + width + length;
        if (kelmmxf_check_key(b.data() + at, KELMMXF_UL_KLV_FILL_ITEM) != 0) items = next;
        at = next;
    }
    const uint64_t package = items - packages[0];
    ASSERT_LT(package, written);  // the writer closes its packages with a fill

    const struct {
        const char* name;
        uint32_t editUnits;
        uint64_t length;  // of the file
        uint64_t frames;
    } cases[] = {
        {"edit units of one byte", 1, b.size(), 12},
        {"edit units of one byte, cut after the last package", 1, clip.dataEnd, 12},
        {"edit units of one byte, cut inside frame 7's picture", 1, clip.written.pictureOffsets[7] + 100, 7},
        {"edit units a byte short of the package", static_cast<uint32_t>(package - 1), clip.dataEnd, 12},
        {"edit units as written", written, b.size(), 12},
        {"edit units as written, cut after the last package", written, clip.dataEnd, 12},
    };
    const std::string smaller = "kelmmxf_recovery_binary_search: index segments state edit units of ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = fixtures::cutAt(b, c.length);
        for (int i = 0; i < 4; ++i) bytes[item + i] = static_cast<uint8_t>(c.editUnits >> (24 - 8 * i));
        Opened o;
        fixtures::MxfLogCapture capture(2);
        ASSERT_NO_FATAL_FAILURE(openAndRecover(bytes, c.frames, capture, o));
        if (c.editUnits < package) {
            EXPECT_TRUE(capture.contains(smaller + std::to_string(c.editUnits) +
                                             " bytes, but the content package at the essence start holds " +
                                             std::to_string(package) + " bytes",
                                         2));
            EXPECT_TRUE(capture.contains("kelmmxf_recovery_binary_search: the file holds " + std::to_string(c.frames) +
                                             " content packages from the essence start",
                                         2));
        } else {
            EXPECT_FALSE(capture.contains(smaller));
        }
        for (uint64_t f = 0; f < c.frames; ++f) {
            SCOPED_TRACE(f);
            uint64_t offset = 0;
            ASSERT_EQ(kelmmxf_get_cp_offset(o.handle.get(), f, &offset), 0);
            EXPECT_EQ(offset, packages[f]);
            uint64_t size = 0;
            ASSERT_EQ(kelmmxf_get_video_frame_span(o.handle.get(), f, &offset, &size), 0);
            EXPECT_EQ(offset, clip.written.pictureOffsets[f]);
            EXPECT_EQ(size, clip.written.pictureLengths[f]);
        }
        uint32_t last = 0;
        ASSERT_EQ(kelmmxf_get_cp_length(o.handle.get(), c.frames - 1, &last), 0);
        EXPECT_EQ(last, written);
        uint64_t beyond = 0;
        EXPECT_EQ(kelmmxf_get_cp_offset(o.handle.get(), c.frames, &beyond), KELMMXF_OUT_OF_RANGE);
    }
}

// The file offsets of the stream offsets of each index table segment's entries, the segments
// in file order (top-level KLVs from the start, up to the first place without a key).
std::vector<std::vector<uint64_t>> entryStreamOffsets(const std::vector<uint8_t>& b) {
    std::vector<std::vector<uint64_t>> segments;
    const uint8_t* tag = KELMMXF_UL_INDEX_ENTRY_ARRAY->local_tag;
    for (uint64_t at = 0; at + 17 <= b.size();) {
        uint64_t length = 0;
        uint8_t width = 0;
        if (kelmmxf_parse_length(b.data() + at + 16, &length, &width) != 0) break;
        const uint64_t value = at + 16 + width;
        if (kelmmxf_check_key(b.data() + at, KELMMXF_UL_INDEX_TABLE_SEGMENT) == 0) {
            std::vector<uint64_t>& entries = segments.emplace_back();
            // Local items of 2-byte tags and lengths.
            for (uint64_t item = value; item + 4 <= value + length;) {
                const uint64_t itemLength = uint64_t{b[item + 2]} << 8 | b[item + 3];
                if (b[item] == tag[0] && b[item + 1] == tag[1]) {
                    const uint32_t count = platform::loadBE32(b.data() + item + 4);
                    const uint32_t element = platform::loadBE32(b.data() + item + 8);
                    for (uint32_t k = 0; k < count; ++k) entries.push_back(item + 12 + uint64_t{k} * element + 3);
                }
                item += 4 + itemLength;
            }
        }
        at = value + length;
    }
    return segments;
}

// An unfinished clip of index entry arrays whose segments, collected from the partitions
// before the last one, name one content package for several frames: the search does not count
// the frames those segments state, but the packages the file holds, each where the writer put
// it, and it says so at level 2. One partition is made to hold a single package (the others
// taken out, the later partition packs and entries moved with the bytes, the later packages'
// continuity counts following on), while the segment that indexes it keeps its 24 entries,
// all naming that package; or every package stays and a segment names its first package for
// all of its frames. The clip as written keeps every frame.
TEST(KelmmxfRecovery, IndexEntriesCloserThanAPackageAreNotBelieved) {
    const TempFile file("close_entries.mxf");
    const fixtures::UnfinishedClip clip = fixtures::unfinishedClip(file.path, prores(80, 2, 1));
    ASSERT_EQ(clip.code, 0);
    const std::vector<uint8_t>& b = clip.bytes;  // the zeros the writer grows the file by after the data
    const auto& packages = clip.written.packagePositions;
    // The header and four body partitions of 24, 24, 24 and 8 packages; the segments of the
    // first three follow the packs of the next three.
    ASSERT_EQ(packages.size(), 80u);
    ASSERT_EQ(clip.partitions.size(), 5u);
    for (uint32_t p = 1; p < 5; ++p) {
        SCOPED_TRACE(p);
        ASSERT_LT(clip.partitions[p], packages[24 * (p - 1)]);
        if (p > 1) ASSERT_GT(clip.partitions[p], packages[24 * (p - 1) - 1]);
    }
    ASSERT_EQ(entryStreamOffsets(b).size(), 3u);

    enum class Entries { AsWritten, OnePackageInFirstPartition, SecondSegmentNamesOne };
    const struct {
        const char* name;
        Entries entries;
        bool cut;  // inside the last package's picture
        uint64_t frames;
    } cases[] = {
        {"as written", Entries::AsWritten, false, 80},
        {"as written, cut inside the last picture", Entries::AsWritten, true, 79},
        {"the first partition holds one package", Entries::OnePackageInFirstPartition, false, 57},
        {"the first partition holds one package, cut inside the last picture", Entries::OnePackageInFirstPartition,
         true, 56},
        {"the second segment names one package, every package in place", Entries::SecondSegmentNamesOne, false, 80},
    };
    const std::string close = "kelmmxf_recovery_binary_search: index entries state stream offset ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = b;
        std::vector<uint32_t> kept;  // the writer's frame of each package left
        uint64_t removed = 0;        // bytes taken out before the packages of frames 24 on
        for (uint32_t k = 0; k < 80; ++k)
            if (c.entries != Entries::OnePackageInFirstPartition || k == 0 || k >= 24) kept.push_back(k);
        const auto moved = [&](uint32_t k, uint64_t offset) { return k >= 24 ? offset - removed : offset; };
        std::string logged;  // the first entry found closer than a package
        if (c.entries == Entries::OnePackageInFirstPartition) {
            removed = clip.partitions[2] - packages[1];
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(packages[1]),
                        bytes.begin() + static_cast<std::ptrdiff_t>(clip.partitions[2]));
            // The packs' This, Previous and Footer Partition after the bytes taken out, and the
            // Body Offset of the packs that follow them.
            for (uint64_t pack : fixtures::partitionPackOffsets(bytes)) {
                const uint64_t value = pack + 16 + 1 + (bytes[pack + 16] & 0x7F);
                for (uint64_t field : {value + 8, value + 16, value + 24})
                    if (platform::loadBE64(bytes.data() + field) >= clip.partitions[2])
                        platform::storeBE64(bytes.data() + field, platform::loadBE64(bytes.data() + field) - removed);
                if (pack > packages[0])
                    platform::storeBE64(bytes.data() + value + 52,
                                        platform::loadBE64(bytes.data() + value + 52) - removed);
            }
            const auto segments = entryStreamOffsets(bytes);
            for (size_t s = 0; s < segments.size(); ++s)
                for (uint64_t entry : segments[s])
                    platform::storeBE64(bytes.data() + entry,
                                        s == 0 ? 0 : platform::loadBE64(bytes.data() + entry) - removed);
            // The continuity count of each system item follows on.
            for (size_t f = 0; f < kept.size(); ++f) {
                const uint64_t at = moved(kept[f], packages[kept[f]]);
                ASSERT_EQ(kelmmxf_check_key(bytes.data() + at, KELMMXF_UL_SYSTEM_METADATA_PACK), 0);
                uint64_t length = 0;
                uint8_t width = 0;
                ASSERT_EQ(kelmmxf_parse_length(bytes.data() + at + 16, &length, &width), 0);
                bytes[at + 16 + width + 5] = static_cast<uint8_t>(f >> 8);
                bytes[at + 16 + width + 6] = static_cast<uint8_t>(f);
            }
            logged = close + "0 for edit unit 1, but 0 for the one before";
        } else if (c.entries == Entries::SecondSegmentNamesOne) {
            const auto segments = entryStreamOffsets(bytes);
            const uint64_t first = platform::loadBE64(bytes.data() + segments[1][0]);
            for (uint64_t entry : segments[1]) platform::storeBE64(bytes.data() + entry, first);
            logged = close + std::to_string(first) + " for edit unit 25, but " + std::to_string(first) +
                     " for the one before";
        }
        if (c.cut) {
            const uint32_t last = kept.back();
            bytes = fixtures::cutAt(bytes, moved(last, clip.written.pictureOffsets[last]) + 100);
            kept.pop_back();
        }
        ASSERT_EQ(kept.size(), c.frames);

        Opened o;
        fixtures::MxfLogCapture capture(2);
        ASSERT_NO_FATAL_FAILURE(openAndRecover(bytes, c.frames, capture, o));
        if (logged.empty()) {
            EXPECT_FALSE(capture.contains(close));
        } else {
            EXPECT_TRUE(capture.contains(logged, 2));
            EXPECT_TRUE(capture.contains("kelmmxf_recovery_binary_search: the file holds " + std::to_string(c.frames) +
                                             " content packages from the essence start",
                                         2));
        }
        for (uint64_t f = 0; f < c.frames; ++f) {
            SCOPED_TRACE(f);
            const uint32_t k = kept[f];
            uint64_t offset = 0;
            ASSERT_EQ(kelmmxf_get_cp_offset(o.handle.get(), f, &offset), 0);
            EXPECT_EQ(offset, moved(k, packages[k]));
            uint64_t size = 0;
            ASSERT_EQ(kelmmxf_get_video_frame_span(o.handle.get(), f, &offset, &size), 0);
            EXPECT_EQ(offset, moved(k, clip.written.pictureOffsets[k]));
            EXPECT_EQ(size, clip.written.pictureLengths[k]);
            ASSERT_EQ(kelmmxf_get_audio_frame_span(o.handle.get(), f, 0, &offset, &size), 0);
            EXPECT_EQ(offset, moved(k, clip.written.soundOffsets[k]));
        }
        uint64_t beyond = 0;
        EXPECT_EQ(kelmmxf_get_cp_offset(o.handle.get(), c.frames, &beyond), KELMMXF_OUT_OF_RANGE);
    }
}

}  // namespace kelmmxf_recover_test
}  // namespace
