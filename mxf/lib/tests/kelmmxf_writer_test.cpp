// Whole clips written through host callbacks into memory, then opened with the library's
// reader: duration, frame positions, picture spans and the partition structure.
#include "mxf/lib/kelmmxf_writer.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read.h"
#include "testing/mxf/mxf_builder_presets.h"
#include "testing/mxf/mxf_memory_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using fixtures::BuilderPtr;
using fixtures::MxfLogCapture;

// Lets a unique_ptr close a handle with kelmmxf_close, including on the early returns taken by
// failed assertions.
struct HandleDeleter {
    void operator()(kelmmxf_file_t* handle) const { kelmmxf_close(handle); }
};
using HandlePtr = std::unique_ptr<kelmmxf_file_t, HandleDeleter>;

// Fixed creation and modification stamps, so that two writes of the same clip come out byte for
// byte the same.
const uint8_t kStamp[8] = {0x07, 0xEA, 12, 13, 10, 20, 30, 0};

// The host: a file in memory, writes copied at once, completions held until released.
struct MemoryHost {
    // The file as written so far. It grows to cover each write, and resize sets it to an exact
    // size.
    std::vector<uint8_t> file;
    // Tokens of writes already copied into the file but not yet reported done to the library.
    std::vector<kelmmxf_media_buffer*> done;
    // Number of write calls, used to show that a repeated finalisation writes nothing.
    int writes = 0;
    int64_t shortWrite = -1;  // accept this many bytes fewer on every write, when >= 0

    // Copies length bytes from offset within the buffer to the file position held in position, not
    // to offset. The token is queued for complete instead of being reported at once, so the
    // library sees its writes as pending until the test releases them. When shortWrite >= 0, the
    // returned count falls short of length by that many bytes.
    static int64_t write(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position,
                         uint64_t length, void* user, kelmmxf_media_buffer* token) {
        auto* host = static_cast<MemoryHost*>(user);
        ++host->writes;
        const uint64_t at = static_cast<uint64_t>(position->position);
        if (host->file.size() < at + length) host->file.resize(at + length);
        std::memcpy(host->file.data() + at, buffer->data + offset, length);
        host->done.push_back(token);
        return host->shortWrite >= 0 ? static_cast<int64_t>(length) - host->shortWrite : static_cast<int64_t>(length);
    }
    // Sets the file to exactly the requested size, shrinking it if needed, and reports that size.
    static int64_t resize(uint64_t requested, void* user) {
        static_cast<MemoryHost*>(user)->file.resize(requested);
        return static_cast<int64_t>(requested);
    }
    // Reports every queued write as done, in the order the writes were issued, then empties the
    // queue.
    void complete(kelmmxf_file_t* handle) {
        for (kelmmxf_media_buffer* token : done) kelmmxf_notify_write_done(handle, token);
        done.clear();
    }
};

// Puts the memory host behind a builder's write and resize callbacks and keeps the other fixture
// callbacks. A null builder passes straight through, and a builder that refuses the callbacks
// yields null.
BuilderPtr withHost(BuilderPtr builder, MemoryHost& host) {
    if (!builder) return builder;
    kelmmxf_io_callbacks callbacks = fixtures::mxfWriteCallbacks();
    callbacks.write = MemoryHost::write;
    callbacks.resize = MemoryHost::resize;
    callbacks.user = &host;
    if (kelmmxfb_callbacks(builder.get(), &callbacks) != 0) return nullptr;
    return builder;
}

// The result of a written clip: each content package's file position, each picture's file offset,
// the picture length of the last frame, and the size finalisation reported.
struct Written {
    std::vector<uint64_t> positions;
    std::vector<uint64_t> pictureOffsets;
    uint32_t pictureLength = 0;
    int64_t size = 0;
};

// Writes `frames` content packages with a picture pattern per frame and finalises.
::testing::AssertionResult writeClip(kelmmxf_builder* builder, MemoryHost& host, uint32_t frames,
                                     uint32_t picture_length, Written& out,
                                     const std::function<void(kelmmxf_file_t*)>& before_close = {}) {
    // Resets the fixture's UUID counter so that every run generates the same UUIDs.
    fixtures::mxfResetUuidCounter();
    // Starts at 1 so that a create that fails without setting it still shows a nonzero value.
    int32_t result = 1;
    HandlePtr h(kelmmxf_file_create(builder, fixtures::mxfTestUmid(), &result));
    if (!h) return ::testing::AssertionFailure() << "create " << result;
    kelmmxf_creation_time(h.get(), kStamp);
    kelmmxf_modification_time(h.get(), kStamp);
    if (int32_t rc = kelmmxf_start_clip(h.get(), 0); rc != 0) return ::testing::AssertionFailure() << "start " << rc;
    // start_clip issues the header writes, and they are released before any frame follows.
    host.complete(h.get());
    const kelmmxf_cp_description& cpd = h->write.cpd;
    // A single 64 KiB package buffer, refilled with 0xEE for each frame so that bytes nobody sets
    // can be recognised.
    std::vector<uint8_t> package(1 << 16);
    for (uint32_t n = 0; n < frames; ++n) {
        std::fill(package.begin(), package.end(), 0xEE);
        kelmmxf_cp_structures f{};
        f.header.data = package.data();
        // Camera raw pictures have the size the builder worked out.
        f.picture_length = picture_length != 0 ? picture_length : cpd.sizes.picture_size;
        // The same sample count, entry 2 of the writer's sample sequence, is passed for every
        // frame. The sound fill below writes samples * 3 bytes per channel.
        const uint32_t samples = h->write.sample_sequence[2];
        // After these two calls, f holds sound_offset and package_end, and position is the
        // package's place in the file.
        if (int32_t rc = kelmmxf_add_cp_structures(h.get(), &f, samples, nullptr, nullptr, nullptr); rc != 0)
            return ::testing::AssertionFailure() << "structures " << rc;
        uint64_t position = 0;
        if (int32_t rc = kelmmxf_add_frame(h.get(), &f, &position); rc != 0)
            return ::testing::AssertionFailure() << "frame " << n << ": " << rc;
        host.complete(h.get());
        // The picture starts after the package header and the video header. It is filled with the
        // low byte of the frame number so that neighbouring frames differ.
        const uint64_t picture = cpd.sizes.header_length + cpd.sizes.video_hdr;
        std::memset(package.data() + picture, static_cast<int>(n & 0xFF), f.picture_length);
        // Each channel slot gets its own byte value, 0x11 times the channel number counted from 1,
        // starting 20 bytes into the slot.
        for (uint32_t c = 0; c < cpd.sound_channel_count; ++c)
            std::memset(package.data() + f.sound_offset + uint64_t{c} * cpd.sizes.sound_channel_slot + 20, 0x11 * (c + 1),
                        samples * 3);
        // The test copies the package into the file at the position add_frame returned, growing
        // the file if needed.
        if (host.file.size() < position + f.package_end) host.file.resize(position + f.package_end);
        std::memcpy(host.file.data() + position, package.data(), f.package_end);
        out.positions.push_back(position);
        out.pictureOffsets.push_back(position + picture);
        out.pictureLength = f.picture_length;
    }
    // Finalisation returns KELMMXF_BUSY while writes are pending. It is retried up to 100 times,
    // and the queued writes are released after each attempt.
    int32_t rc = KELMMXF_BUSY;
    for (int i = 0; i < 100 && rc == KELMMXF_BUSY; ++i) {
        rc = kelmmxf_finalize_clip(h.get(), &out.size);
        host.complete(h.get());
    }
    if (rc != 0) return ::testing::AssertionFailure() << "finalize " << rc;
    // The file must end exactly at the reported size. A resize that refuses to shrink the file
    // fails this check.
    if (host.file.size() != static_cast<uint64_t>(out.size))
        return ::testing::AssertionFailure() << "file " << host.file.size() << " != " << out.size;
    // A second call changes nothing.
    int64_t again = 0;
    // A second finalisation must report the same size and issue no write.
    const int writes = host.writes;
    if (kelmmxf_finalize_clip(h.get(), &again) != 0 || again != out.size || host.writes != writes)
        return ::testing::AssertionFailure() << "finalize again";
    // The hook sees the handle after finalisation and before it is closed.
    if (before_close) before_close(h.get());
    return ::testing::AssertionSuccess();
}

// Opens the written bytes with the reader through a memory source, using a minimum I/O of 512
// bytes.
HandlePtr openClip(fixtures::MxfMemorySource& source, int32_t* status) {
    kelmmxf_io_callbacks callbacks = source.callbacks(true);
    callbacks.min_io = 512;
    return HandlePtr(kelmmxf_open_read(&callbacks, KELMMXF_OPEN_OTHER_ESSENCE, status));
}

// Each case writes a clip from one builder preset and reads it back. For every frame, the reader
// must give the same duration, the same package position, and the same picture offset and length.
TEST(KelmmxfWriter, ClipsOpenWithTheReader) {
    struct Case {
        const char* name;
        BuilderPtr (*builder)();
        uint32_t frames;
        uint32_t picture;
    };
    const Case cases[] = {
        {"camera raw silent", [] { return fixtures::mxfKelmrawBuilder(0); }, 5, 0},
        {"camera raw 1 channel", [] { return fixtures::mxfKelmrawBuilder(1); }, 5, 0},
        {"camera raw 1 channel, uncompressed Bayer", [] { return fixtures::mxfKelmrawBuilder(1, true); }, 5, 0},
        {"camera raw silent, uncompressed Bayer", [] { return fixtures::mxfKelmrawBuilder(0, true); }, 3, 0},
        {"camera raw 4 channels", [] { return fixtures::mxfKelmrawBuilder(4); }, 7, 0},
        {"camera raw 4 channels at 29.97", [] { return fixtures::mxfKelmrawBuilder(4, false, {30000, 1001}); }, 6, 0},
        {"camera raw, index in the header",
         [] {
             fixtures::MxfBuilderPreset p;
             p.channels = 1;
             p.user_flags = KELMMXF_USER_INDEX_IN_HEADER;
             return fixtures::mxfBuilderPreset(p);
         },
         4, 0},
        {"camera raw, pure linear write",
         [] {
             fixtures::MxfBuilderPreset p;
             p.channels = 1;
             p.user_flags = KELMMXF_USER_PURE_LINEAR_WRITE;
             return fixtures::mxfBuilderPreset(p);
         },
         4, 0},
        {"ProRes 2 channels", [] { return fixtures::mxfProResBuilder(2); }, 30, 3000},
        {"MPEG silent", [] { return fixtures::mxfMpegBuilder(0); }, 30, 2000},
        // One-second partitions: 24 frames a segment, so body partitions follow each other.
        {"ProRes, several partitions",
         [] {
             BuilderPtr b = fixtures::mxfProResBuilder(1);
             if (b) kelmmxfb_set_partition_duration(b.get(), 1);
             return b;
         },
         60, 3000},
        {"MPEG, several partitions",
         [] {
             BuilderPtr b = fixtures::mxfMpegBuilder(1);
             if (b) kelmmxfb_set_partition_duration(b.get(), 1);
             return b;
         },
         50, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryHost host;
        BuilderPtr b = withHost(c.builder(), host);
        ASSERT_TRUE(b);
        Written written;
        ASSERT_TRUE(writeClip(b.get(), host, c.frames, c.picture, written));
        fixtures::MxfMemorySource source(host.file);
        int32_t status = 99;
        // Messages at level 2 are kept so that a failed open can report the reader's reasons.
        MxfLogCapture log(2);
        HandlePtr r = openClip(source, &status);
        if (!r) {
            for (const auto& m : log.messages()) ADD_FAILURE() << m.text;
        }
        ASSERT_TRUE(r) << status;
        EXPECT_EQ(status, 0);
        uint64_t duration = 0;
        EXPECT_EQ(kelmmxf_get_duration(r.get(), &duration), 0);
        EXPECT_EQ(duration, c.frames);
        for (uint32_t n = 0; n < c.frames; ++n) {
            SCOPED_TRACE(n);
            uint64_t offset = 0;
            EXPECT_EQ(kelmmxf_get_cp_offset(r.get(), n, &offset), 0);
            EXPECT_EQ(offset, written.positions[n]);
            uint64_t span = 0;
            uint64_t size = 0;
            EXPECT_EQ(kelmmxf_get_video_frame_span(r.get(), n, &span, &size), 0);
            EXPECT_EQ(span, written.pictureOffsets[n]);
            EXPECT_EQ(size, written.pictureLength);
        }
        // A linearly written clip leaves its header open; the footer holds the closed copy.
        const bool linear = std::string(c.name).find("linear") != std::string::npos;
        EXPECT_EQ(r->header_partition_status, linear ? 1 : 4);
        EXPECT_EQ(r->footer_partition_status, 4);
    }
}

TEST(KelmmxfWriter, PartitionsAndRandomIndexPack) {
    MemoryHost host;
    BuilderPtr b = withHost(fixtures::mxfKelmrawBuilder(1), host);
    ASSERT_TRUE(b);
    Written written;
    ASSERT_TRUE(writeClip(b.get(), host, 3, 0, written));
    const std::vector<uint8_t>& f = host.file;
    // The pack ends the file: 60 bytes for one body partition, its length last.
    ASSERT_GE(f.size(), 60u);
    // Layout of this 60-byte random index pack: a 16-byte key, then 4 length bytes whose last byte
    // is 40, then three 12-byte entries (header, body, footer), then the total length 60 in the
    // last 4 bytes. Each entry is a 4-byte BodySID followed by an 8-byte partition offset.
    const uint8_t* rip = f.data() + f.size() - 60;
    EXPECT_EQ(kelmmxf_check_key(rip, KELMMXF_UL_RANDOM_INDEX_PACK), 0);
    EXPECT_EQ(rip[19], 40);
    // Pack and partition fields are big-endian.
    const auto be32 = [](const uint8_t* p) { return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; };
    const auto be64 = [&](const uint8_t* p) { return (uint64_t{be32(p)} << 32) | be32(p + 4); };
    EXPECT_EQ(be32(rip + 56), 60u);
    EXPECT_EQ(be32(rip + 20), 0u);
    EXPECT_EQ(be64(rip + 24), 0u);
    const uint64_t body = be64(rip + 36);
    EXPECT_EQ(be32(rip + 32), 1u);  // the body partition's pack holds BodySID 1
    const uint64_t footer = be64(rip + 48);
    EXPECT_EQ(be32(rip + 44), 0u);
    // The packs where the pack says: header closed and complete, body, footer.
    EXPECT_EQ(f[13], 2);
    EXPECT_EQ(f[14], 4);
    EXPECT_EQ(be64(f.data() + 44), footer);
    ASSERT_LT(body + 100, f.size());
    EXPECT_EQ(f[body + 13], 3);
    EXPECT_EQ(be64(f.data() + body + 72), 0u);  // BodyOffset of the first body partition
    EXPECT_EQ(be32(f.data() + body + 80), 1u);
    ASSERT_LT(footer + 100, f.size());
    EXPECT_EQ(f[footer + 13], 4);
    EXPECT_EQ(f[footer + 14], 4);
    // The footer's ThisPartition is its own offset, and its PreviousPartition is the body's
    // offset.
    EXPECT_EQ(be64(f.data() + footer + 28), footer);
    EXPECT_EQ(be64(f.data() + footer + 36), body);
    // The footer's random index pack ends a multiple of min_io after the footer start.
    EXPECT_EQ((f.size() - footer) % 512, 0u);
}

TEST(KelmmxfWriter, RandomIndexPackSidsOfEachPartition) {
    MemoryHost host;
    BuilderPtr b = withHost(fixtures::mxfMpegBuilder(0), host);
    ASSERT_TRUE(b);
    kelmmxfb_set_partition_duration(b.get(), 1);
    Written written;
    ASSERT_TRUE(writeClip(b.get(), host, 30, 2000, written));
    const std::vector<uint8_t>& f = host.file;
    const auto be32 = [](const uint8_t* p) { return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; };
    // The pack's last 4 bytes give its length. That length is 48 bytes for the key, the length,
    // the header and footer entries and the trailing length, plus 12 bytes per body partition.
    const uint32_t ripLength = be32(f.data() + f.size() - 4);
    ASSERT_EQ((ripLength - 48) % 12, 0u);
    const uint32_t bodies = (ripLength - 48) / 12;
    // The first partition, one after 24 frames, and the index-only one flushed at the end.
    ASSERT_EQ(bodies, 3u);
    const uint8_t* entries = f.data() + f.size() - ripLength + 20;
    std::vector<uint32_t> sids;
    // Entries in file order: header, the three bodies, footer.
    for (uint32_t i = 0; i < bodies + 2; ++i) sids.push_back(be32(entries + 12 * i));
    EXPECT_EQ(sids, (std::vector<uint32_t>{0, 1, 1, 0, 0}));
    // Each body entry's SID is the one its own pack holds.
    std::vector<uint64_t> offsets;
    for (uint32_t i = 1; i <= bodies; ++i) {
        const uint8_t* e = entries + 12 * i;
        const uint64_t offset = (uint64_t{be32(e + 4)} << 32) | be32(e + 8);
        ASSERT_LT(offset + 84, f.size());
        EXPECT_EQ(be32(f.data() + offset + 80), sids[i]) << i;
        offsets.push_back(offset);
    }
    // BodyOffset: 0 in the first partition, the essence bytes of the first 24 frames in the
    // second; the partition flushed while finalising has status 4.
    const auto be64 = [&](const uint8_t* p) { return (uint64_t{be32(p)} << 32) | be32(p + 4); };
    EXPECT_EQ(be64(f.data() + offsets[0] + 72), 0u);
    // The second partition's BodyOffset counts the essence bytes written before it, from the first
    // content package up to that partition's pack.
    EXPECT_EQ(be64(f.data() + offsets[1] + 72), offsets[1] - written.positions[0]);
    EXPECT_EQ(f[offsets[2] + 14], 4);
}

TEST(KelmmxfWriter, SameClipTwiceIsByteIdenticalAndFillsAreZero) {
    MemoryHost first;
    MemoryHost second;
    BuilderPtr b1 = withHost(fixtures::mxfKelmrawBuilder(4), first);
    BuilderPtr b2 = withHost(fixtures::mxfKelmrawBuilder(4), second);
    ASSERT_TRUE(b1 && b2);
    Written w1;
    Written w2;
    ASSERT_TRUE(writeClip(b1.get(), first, 3, 0, w1));
    ASSERT_TRUE(writeClip(b2.get(), second, 3, 0, w2));
    // With the UUID counter reset and fixed stamps, two writers from identical builders produce
    // identical bytes.
    EXPECT_EQ(first.file, second.file);
    // Walk the KLVs of the file: every fill value is zero.
    const std::vector<uint8_t>& f = first.file;
    uint64_t at = 0;
    int fills = 0;
    // Each KLV is a 16-byte key, a BER length that is width bytes long, and then the value. The
    // loop needs room for a key and at least 4 length bytes.
    while (at + 20 <= f.size()) {
        uint64_t length = 0;
        uint8_t width = 0;
        ASSERT_EQ(kelmmxf_parse_length(f.data() + at + 16, &length, &width), 0) << at;
        const uint64_t value = at + 16 + width;
        ASSERT_LE(value + length, f.size()) << at;
        if (kelmmxf_check_key(f.data() + at, KELMMXF_UL_KLV_FILL_ITEM) == 0) {
            ++fills;
            for (uint64_t i = 0; i < length; ++i) ASSERT_EQ(f[value + i], 0) << "fill at " << at;
        }
        at = value + length;
    }
    // The walk must land exactly on the file's end, so the KLVs cover the whole file with no gap
    // or overhang.
    EXPECT_EQ(at, f.size());
    EXPECT_GT(fills, 5);
}

TEST(KelmmxfWriter, StartRefusalsAndWriteFailures) {
    MemoryHost host;
    BuilderPtr b = withHost(fixtures::mxfKelmrawBuilder(0), host);
    ASSERT_TRUE(b);
    int32_t result = 1;
    HandlePtr h(kelmmxf_file_create(b.get(), fixtures::mxfTestUmid(), &result));
    ASSERT_TRUE(h);
    MxfLogCapture log;
    int64_t size = 0;
    // Finalising a clip that was never started is refused.
    EXPECT_EQ(kelmmxf_finalize_clip(h.get(), &size), KELMMXF_INVALID_DATA);
    // Every write now reports one byte fewer than asked, so start_clip must fail and leave the
    // clip unstarted.
    host.shortWrite = 1;
    EXPECT_EQ(kelmmxf_start_clip(h.get(), 0), KELMMXF_WRITE_FAILED);
    EXPECT_TRUE(log.contains("kelmmxf_write_chunk: write failed", 0));
    EXPECT_EQ(h->write.flags & KELMMXF_WRITE_CLIP_STARTED, 0u);

    // A second handle from the same builder, with writes accepted in full again.
    HandlePtr h2(kelmmxf_file_create(b.get(), fixtures::mxfTestUmid(), &result));
    ASSERT_TRUE(h2);
    host.shortWrite = -1;
    ASSERT_EQ(kelmmxf_start_clip(h2.get(), 0), 0);
    EXPECT_EQ(kelmmxf_start_clip(h2.get(), 0), KELMMXF_INVALID_DATA);
    EXPECT_TRUE(log.contains("kelmmxf_start_clip: clip has already been started", 0));
    // The header is still with the host: finalisation waits for it.
    EXPECT_EQ(kelmmxf_finalize_clip(h2.get(), &size), KELMMXF_BUSY);
    host.complete(h2.get());
    EXPECT_EQ(kelmmxf_finalize_clip(h2.get(), &size), 0);
    // Releases the finalisation's own writes before the handle closes.
    host.complete(h2.get());
}

TEST(KelmmxfWriter, MpegTimecodeAtFrame1800DropFrame) {
    MemoryHost host;
    fixtures::MxfBuilderPreset p;
    p.picture_type = KELMMXF_PICTURE_MPEG;
    p.bit_depth = 8;
    p.rate = {30000, 1001};
    BuilderPtr b = withHost(fixtures::mxfBuilderPreset(p), host);
    ASSERT_TRUE(b);
    kelmmxfb_framerate(b.get(), {30000, 1001}, 0, 1);
    int32_t result = 1;
    HandlePtr h(kelmmxf_file_create(b.get(), fixtures::mxfTestUmid(), &result));
    ASSERT_TRUE(h) << result;
    // The clip starts at frame 1800, which is 00:01:00;02 in 29.97 drop-frame counting.
    ASSERT_EQ(kelmmxf_start_clip(h.get(), 1800), 0);
    host.complete(h.get());
    std::vector<uint8_t> package(1 << 16);
    kelmmxf_cp_structures f{};
    f.header.data = package.data();
    f.picture_length = 1000;
    ASSERT_EQ(kelmmxf_add_cp_structures(h.get(), &f, 0, nullptr, nullptr, nullptr), 0);
    uint64_t position = 0;
    ASSERT_EQ(kelmmxf_add_frame(h.get(), &f, &position), 0);
    // The expected bytes at offset 60 of the package, given this start frame and drop-frame
    // counting.
    EXPECT_EQ(std::vector<uint8_t>(package.begin() + 60, package.begin() + 69),
              (std::vector<uint8_t>{0x81, 0x42, 0x00, 0x01, 0x00, 0, 0, 0, 0}));
    EXPECT_EQ(package[25], 0);
    EXPECT_EQ(package[26], 0);
    EXPECT_EQ(package[100 + 12], 0x33);
}

TEST(KelmmxfWriter, ChecksumsTravelWithTheNextPackage) {
    struct Case {
        const char* name;
        uint32_t capabilities;
        int32_t picture;
        int32_t sound;
    };
    const Case cases[] = {
        {"picture only", KELMMXF_CAP_PICTURE_CHECKSUM, 0, KELMMXF_INVALID_DATA},
        {"picture and sound", KELMMXF_CAP_PICTURE_CHECKSUM | KELMMXF_CAP_SOUND_CHECKSUM, 0, 0},
        {"none", 0, KELMMXF_INVALID_DATA, KELMMXF_INVALID_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuilderPtr b = fixtures::mxfKelmrawBuilder(2);
        ASSERT_TRUE(b);
        // The encoder capabilities decide which checksum setters are accepted. Sound checksums
        // need the sound flag, and with no flag at all the picture checksum is refused too, with a
        // log saying it is not configured.
        ASSERT_EQ(kelmmxfb_encoder_capabilities(b.get(), c.capabilities), 0);
        int32_t result = 1;
        HandlePtr h(kelmmxf_file_create(b.get(), fixtures::mxfTestUmid(), &result));
        ASSERT_TRUE(h) << result;
        MxfLogCapture log;
        EXPECT_EQ(kelmmxf_set_frame_picture_checksum(h.get(), 0xA1B2C3D4), c.picture);
        const uint32_t sound[2] = {0x01020304, 0x05060708};
        EXPECT_EQ(kelmmxf_set_frame_audio_checksums(h.get(), sound), c.sound);
        if (c.picture != 0) {
            EXPECT_TRUE(log.contains("kelmmxf_set_frame_picture_checksum: not configured for picture CRC", 0));
            continue;
        }
        std::vector<uint8_t> package(1 << 16);
        kelmmxf_cp_structures f{};
        f.header.data = package.data();
        f.picture_length = h->write.cpd.sizes.picture_size;
        ASSERT_EQ(kelmmxf_add_cp_structures(h.get(), &f, 1920, nullptr, nullptr, nullptr), 0);
        // Checksums set before add_cp_structures land in the package it lays out. The picture
        // checksum goes big-endian at offset_checksum, so 0xA1B2C3D4 appears as A1 B2 C3 D4. Each
        // channel's 4-byte sound checksum follows it.
        const uint32_t at = h->write.cpd.offset_checksum;
        ASSERT_GT(at, 164u);
        EXPECT_EQ(std::vector<uint8_t>(package.begin() + at, package.begin() + at + 4),
                  (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4}));
        if (c.sound == 0) {
            EXPECT_EQ(std::vector<uint8_t>(package.begin() + at + 4, package.begin() + at + 12),
                      (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
        }
    }
}

TEST(KelmmxfWriter, ResizeThatRefusesToShrinkAndIndexInTheHeader) {
    struct Host : MemoryHost {
        // Grows the file when asked for more, keeps it unchanged when asked for less, and reports
        // the size the file actually has, which can be larger than the request.
        static int64_t growOnly(uint64_t requested, void* user) {
            auto* host = static_cast<Host*>(user);
            if (requested > host->file.size()) host->file.resize(requested);
            return static_cast<int64_t>(host->file.size());
        }
    } host;
    fixtures::MxfBuilderPreset p;
    p.channels = 1;
    p.user_flags = KELMMXF_USER_INDEX_IN_HEADER;
    BuilderPtr b = fixtures::mxfBuilderPreset(p);
    ASSERT_TRUE(b);
    kelmmxf_io_callbacks callbacks = fixtures::mxfWriteCallbacks();
    callbacks.write = MemoryHost::write;
    callbacks.resize = Host::growOnly;
    callbacks.user = &host;
    ASSERT_EQ(kelmmxfb_callbacks(b.get(), &callbacks), 0);
    Written written;
    const ::testing::AssertionResult ok = writeClip(b.get(), host, 3, 0, written);
    // The file stays larger than the clip; the size reported is the clip's exact end.
    EXPECT_FALSE(ok);
    EXPECT_GT(host.file.size(), static_cast<uint64_t>(written.size));
    ASSERT_GT(written.size, 0);
    const std::vector<uint8_t>& f = host.file;
    // written.size still holds the size finalisation reported, so the pack's total length, 60,
    // sits in the 4 bytes just before that size.
    const uint8_t* rip = f.data() + written.size - 4;
    EXPECT_EQ((uint32_t{rip[0]} << 24 | rip[1] << 16 | rip[2] << 8 | rip[3]), 60u);
    // Index in the header: HeaderByteCount ends where the segment begins, IndexByteCount covers
    // the segment and its fill up to the body partition.
    const auto be64 = [&](uint64_t at) {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | f[at + i];
        return v;
    };
    // The test takes the header pack and its fill to fill the first 512 bytes. HeaderByteCount at
    // 52 leads from there to the index segment, and IndexByteCount at 60 leads on to the body
    // partition, whose ThisPartition at 28 must equal its own offset.
    const uint64_t packAndFill = 512;
    const uint64_t segment = packAndFill + be64(52);
    EXPECT_EQ(kelmmxf_check_key(f.data() + segment, KELMMXF_UL_INDEX_TABLE_SEGMENT), 0);
    const uint64_t body = segment + be64(60);
    EXPECT_EQ(f[body + 13], 3);
    EXPECT_EQ(be64(body + 28), body);
}

TEST(KelmmxfWriter, RemainingFramesOfAHandle) {
    MemoryHost host;
    BuilderPtr b = withHost(fixtures::mxfKelmrawBuilder(1), host);
    ASSERT_TRUE(b);
    int32_t result = 1;
    HandlePtr h(kelmmxf_file_create(b.get(), fixtures::mxfTestUmid(), &result));
    ASSERT_TRUE(h);
    ASSERT_EQ(kelmmxf_start_clip(h.get(), 0), 0);
    host.complete(h.get());
    const uint64_t package = h->write.cpd.sizes.cp_size;
    ASSERT_GT(package, 0u);
    // The file was pre-sized beyond the write position; those bytes count too.
    const uint64_t presized = h->file_size - static_cast<uint64_t>(h->write.write_position);
    uint64_t frames = 0;
    ASSERT_EQ(kelmmxf_get_remaining_frames(h.get(), static_cast<int64_t>(10 * package), &frames), 0);
    // Space for frames is the offered bytes plus the pre-sized bytes, less one body partition
    // pack. That total is divided by the package size and rounded down.
    EXPECT_EQ(frames, (10 * package + presized - h->write.body_partition_pack_length) / package);
    // Negative space gives KELMMXF_NO_SPACE and sets frames to 0.
    EXPECT_EQ(kelmmxf_get_remaining_frames(h.get(), -1, &frames), KELMMXF_NO_SPACE);
    EXPECT_EQ(frames, 0u);
}

}  // namespace

namespace {

// A ProRes builder behind the memory host with one-second partitions. The 60 frames the tests
// write then need four body partitions.
BuilderPtr proResOneSecondPartitions(MemoryHost& host) {
    BuilderPtr b = withHost(fixtures::mxfProResBuilder(1), host);
    if (b) kelmmxfb_set_partition_duration(b.get(), 1);
    return b;
}

// True when p is non-null, lies past the handle's address, and is less than 16 MiB after it. The
// test uses this to check that a table sits in the same pool slot as the handle.
bool inside(const void* p, const kelmmxf_file_t* h) {
    const auto* at = static_cast<const uint8_t*>(p);
    const auto* handle = reinterpret_cast<const uint8_t*>(h);
    return at != nullptr && at > handle && at < handle + (16u << 20);
}

}  // namespace

// In static mode the partition table, the index entries and the copies of the written
// segments live in the handle's pool slot; the clip is the one the heap version writes.
TEST(KelmmxfWriter, StaticModeTakesTheWriteTablesFromThePool) {
    MemoryHost heapHost;
    Written heapClip;
    {
        BuilderPtr b = proResOneSecondPartitions(heapHost);
        ASSERT_TRUE(b);
        // The heap version, with static_slot 0, is the reference clip. It has four body partitions
        // and its own segment buffer.
        ASSERT_TRUE(writeClip(b.get(), heapHost, 60, 3000, heapClip, [](kelmmxf_file_t* h) {
            EXPECT_EQ(h->static_slot, 0);
            EXPECT_EQ(h->write.body_partition_count, 4u);
            EXPECT_NE(h->write.segment_buffer, nullptr);
        }));
    }
    struct Case {
        const char* name;
        uint32_t frameCount;  // of the pool: frame count / 120 + 1 body partitions per clip
        int32_t finalizeCode;
    };
    // 480 frames give 480/120 + 1 = 5 body partitions, enough for the clip's four. 240 frames give
    // only 3, so finalisation fails with KELMMXF_NO_SPACE.
    const Case cases[] = {
        {"room for every partition", 480, 0},
        {"three partitions for four", 240, KELMMXF_NO_SPACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets up one pool slot for each case. kelmmxf_static_deinit releases it afterwards so
        // that the next init starts fresh.
        ASSERT_EQ(kelmmxf_static_init(1, c.frameCount), 0);
        {
            MemoryHost host;
            BuilderPtr b = proResOneSecondPartitions(host);
            ASSERT_TRUE(b);
            Written clip;
            MxfLogCapture log;
            // Runs while the handle is still open and checks that the writer's tables are the
            // handle's own pool tables.
            const auto fromPool = [](kelmmxf_file_t* h) {
                ASSERT_NE(h->static_slot, 0);
                EXPECT_EQ(h->write.body_partitions, h->partition_offsets);
                EXPECT_EQ(h->write.index_entries, h->index_entries);
                EXPECT_EQ(h->write.segment_buffer, h->index_table);
                EXPECT_TRUE(inside(h->partition_offsets, h));
                EXPECT_TRUE(inside(h->index_table, h));
            };
            const ::testing::AssertionResult written = writeClip(b.get(), host, 60, 3000, clip, fromPool);
            if (c.finalizeCode == 0) {
                EXPECT_TRUE(written);
                // Taking the tables from the pool must not change a single byte of the clip.
                EXPECT_EQ(host.file, heapHost.file);
                EXPECT_EQ(clip.size, heapClip.size);
            } else {
                EXPECT_FALSE(written);
                EXPECT_NE(std::string(written.message()).find("finalize " + std::to_string(c.finalizeCode)),
                          std::string::npos)
                    << written.message();
                EXPECT_TRUE(log.contains("no more than 3 body partitions"));
            }
        }
        kelmmxf_static_deinit();
    }
}
