// Clips written for a stream and fed to the stream parser: the streamed file as the file
// reader and an independent reader see it, one frame callback per package fed, the header
// and package pieces with and without their body partitions, and bytes that are cut short
// or damaged.
#include "mxf/lib/kelmmxf_stream.h"
#include "mxf/lib/kelmmxf_dictionary.h"

#include "testing/mxf/mxf_clip_builder.h"
#include "testing/mxf/mxf_memory_source.h"
#include "testing/mxf/mxf_stream_feed.h"
#include "testing/mxf/mxf_unfinished_clips.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
namespace kelmmxf_stream_test {

using Bytes = std::vector<uint8_t>;

using Handle = kelmmxf_handle_ptr;

using fixtures::TempFile;

// Reads the whole file unformatted, through the stream buffer in binary mode, so every byte is
// kept as written.
Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pairs what the writer reported (positions, offsets, codes) with the bytes that actually landed
// on disk, so tests can check one against the other.
struct StreamedClip {
    fixtures::MxfClipResult written;
    Bytes bytes;
};

// Options arrive by value, so forcing stream mode changes only this copy. The file is read back
// while the TempFile is still in scope, and every later check works on the bytes in memory.
StreamedClip writeStreamed(const std::string& name, fixtures::MxfClipOptions options) {
    const TempFile file(name);
    options.stream = true;
    StreamedClip clip;
    clip.written = fixtures::writeMxfClip(file.path, options);
    clip.bytes = readAll(file.path);
    return clip;
}

// The file reader finds each of these frames' pictures where the writer put them.
void expectPictureSpans(kelmmxf_file_t* h, const StreamedClip& clip, const std::vector<uint32_t>& frames) {
    // An ASSERT failure here leaves only this helper, and the calling test goes on; SCOPED_TRACE
    // names the frame that failed.
    for (uint32_t f : frames) {
        SCOPED_TRACE(f);
        uint64_t offset = 0;
        uint64_t size = 0;
        ASSERT_EQ(kelmmxf_get_video_frame_span(h, f, &offset, &size), 0);
        EXPECT_EQ(offset, clip.written.pictureOffsets[f]);
        EXPECT_EQ(size, clip.written.pictureLengths[f]);
    }
}

// Picture sizes cycle over 11 values, from 900 to 900 + 37 * 10 = 1270. For example, frame 12
// gives 12 % 11 = 1, so 937 bytes. The four streaming values are, in order, the generation index,
// the segment-of-interest flag, the primary-stream flag and the streaming mode, as
// OnePartitionClipOpensAsAFile reads them back.
fixtures::MxfClipOptions prores(uint32_t frames, uint32_t channels) {
    fixtures::MxfClipOptions o;
    o.preset.picture_type = KELMMXF_PICTURE_PRORES;
    o.preset.channels = channels;
    o.frames = frames;
    o.partitionSeconds = 1;
    o.pictureBytes = [](uint32_t n) { return 900 + 37 * (n % 11); };
    o.streamingMd = {3, 1, 1, 2};
    return o;
}

// Adds one frame item to a one-channel ProRes clip: ten bytes, each 0x20 plus the frame number, so
// frame 3 carries ten bytes of 0x23.
fixtures::MxfClipOptions proresWithData(uint32_t frames) {
    fixtures::MxfClipOptions o = prores(frames, 1);
    o.preset.user_flags = KELMMXF_USER_RDD18_METADATA;
    o.frameItems = {{20, [](uint32_t f) { return Bytes(10, static_cast<uint8_t>(0x20 + f)); }}};
    return o;
}

// What the frame callback saw of each package, as offsets into the clip's bytes.
struct Seen {
    // -1 stands for a null buffer in the record; a non-negative value is an offset into the whole
    // clip, not into the piece.
    int64_t picture = -1;
    int32_t pictureSize = 0;
    int64_t sound = -1;
    uint32_t samples = 0;
    int64_t data = -1;
    int32_t dataSize = 0;
};

// Collects the callback records. Base and pieceOffset are reset by Stream::feed before every feed,
// so pointers in the record can be turned back into clip offsets.
struct Receiver {
    const uint8_t* base = nullptr;  // the bytes of the piece being fed, at its clip offset
    uint64_t pieceOffset = 0;
    std::vector<Seen> seen;
    int32_t answer = 0;

    // Static, so it can be stored as a plain function pointer; the Receiver comes back through the
    // user pointer. Its return value is what kelmmxf_stream_feed returns, as
    // TheCallbackResultIsReturned checks.
    static int32_t frame(const void* record, void* user) {
        auto* self = static_cast<Receiver*>(user);
        const auto* r = static_cast<const kelmmxf_cp_record*>(record);
        // Offset of a buffer in the clip: the piece's clip offset plus the pointer's distance from
        // the piece start. For a piece at 5000 and a pointer 120 bytes in, that gives 5120.
        const auto at = [&](const kelmmxf_media_buffer& b) -> int64_t {
            if (b.data == nullptr) return -1;
            return static_cast<int64_t>(self->pieceOffset) + (b.data - self->base);
        };
        Seen s;
        s.picture = at(r->picture);
        s.pictureSize = r->picture_data_size;
        s.sound = at(r->sound);
        s.samples = r->samples_per_channel;
        s.data = at(r->data);
        s.dataSize = r->data_item_size;
        self->seen.push_back(s);
        return self->answer;
    }
};

// The receiver is declared before the handle, so the handle, which holds &receiver as its user
// pointer, is destroyed first.
struct Stream {
    Receiver receiver;
    Handle handle;
    int32_t status = 0;
    // Each piece is fed from its own allocation of exactly its size, so that the sanitizers
    // see any read past what was fed.
    Bytes piece;

    // The status from kelmmxf_open_stream is kept in status, and the handle may be empty; tests
    // check it before feeding.
    explicit Stream(uint32_t flags = KELMMXF_OPEN_OTHER_ESSENCE, bool withFrameCallback = true) {
        kelmmxf_io_callbacks cb{};
        if (withFrameCallback) cb.frame = Receiver::frame;
        cb.user = &receiver;
        handle.reset(kelmmxf_open_stream(&cb, flags, &status));
    }
    // Each feed replaces the previous piece's allocation, so pointers from an earlier callback no
    // longer point at live bytes; this is why Seen keeps offsets. Offset plus size must lie inside
    // bytes, because nothing here checks it.
    int32_t feed(const Bytes& bytes, uint64_t offset, uint64_t size) {
        piece.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
        receiver.base = piece.data();
        receiver.pieceOffset = offset;
        kelmmxf_media_buffer data{};
        data.data = piece.data();
        return kelmmxf_stream_feed(handle.get(), &data, piece.size());
    }
    int32_t feed(const Bytes& bytes, const fixtures::StreamPiece& p) { return feed(bytes, p.offset, p.size); }
};

// Big-endian read of eight bytes at the given offset, with no bounds check; at + 8 must not exceed
// the size.
uint64_t be64At(const Bytes& b, uint64_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | b[at + i];
    return v;
}

// ---------------------------------------------------------------------------------------
// The streamed file
// ---------------------------------------------------------------------------------------
TEST(KelmmxfStreamWriter, BodyPartitionsRepeatTheHeaderAndCountEssenceOnly) {
    // Sixty frames in one-second partitions with two sound channels, so several body partitions
    // fall between packages.
    const StreamedClip clip = writeStreamed("writer.mxf", prores(60, 2));
    ASSERT_EQ(clip.written.code, 0);
    const std::vector<uint64_t> packs = fixtures::partitionPackOffsets(clip.bytes);
    const auto& positions = clip.written.packagePositions;
    // The essence bytes of package f: up to the next package or the next partition pack.
    const auto packageBytes = [&](size_t f) {
        uint64_t end = f + 1 < positions.size() ? positions[f + 1] : clip.bytes.size();
        for (uint64_t p : packs)
            if (p > positions[f] && p < end) end = p;
        return end - positions[f];
    };
    // Body partitions written while streaming, between packages.
    uint32_t streamed = 0;
    // Packs from the third one on are searched; before counts the packages that start ahead of the
    // pack.
    for (size_t k = 2; k < packs.size(); ++k) {
        const uint64_t p = packs[k];
        size_t before = 0;
        while (before < positions.size() && positions[before] < p) ++before;
        // Packs ahead of the first package or after the last one are not streamed partitions and
        // are skipped.
        if (before == 0 || before == positions.size()) continue;
        SCOPED_TRACE(before);
        ++streamed;
        EXPECT_EQ(clip.bytes[p + 13], 0x03);  // body partition
        EXPECT_EQ(clip.bytes[p + 14], 0x01);  // open and incomplete while streaming
        // The offsets assume a 16-byte key and a 4-byte BER length: HeaderByteCount sits at 52,
        // IndexByteCount at 60 and BodyOffset at 72 from the pack start.
        const uint64_t headerBytes = be64At(clip.bytes, p + 52);
        const uint64_t indexBytes = be64At(clip.bytes, p + 60);
        EXPECT_GT(headerBytes, 1000u) << "the header metadata is repeated";
        EXPECT_GT(indexBytes, 0u);
        // BodyOffset: the essence bytes before this partition, without any partition's bytes.
        uint64_t essence = 0;
        for (size_t f = 0; f < before; ++f) essence += packageBytes(f);
        EXPECT_EQ(be64At(clip.bytes, p + 72), essence);
        // The pack with its fill takes one KAG; the package follows the partition's index.
        EXPECT_EQ(positions[before], p + 512 + headerBytes + indexBytes);
    }
    // At least two such partitions must have been found, or the loop above checked nothing useful.
    EXPECT_GE(streamed, 2u);

}

// A body partition waits for the header buffer while the host still holds it (-16); the clip
// written with held completions is the same, byte for byte.
TEST(KelmmxfStreamWriter, HeldHeaderBufferDelaysThePartition) {
    // The same clip is written twice, once with write completions reported at once and once with
    // them held by the host.
    const StreamedClip reported = writeStreamed("reported.mxf", prores(60, 1));
    fixtures::MxfClipOptions o = prores(60, 1);
    o.holdWriteDone = true;
    const StreamedClip held = writeStreamed("held.mxf", o);
    ASSERT_EQ(reported.written.code, 0);
    ASSERT_EQ(held.written.code, 0);
    // busyReturns counts the -16 answers, so at least two partitions really had to wait.
    EXPECT_GE(held.written.busyReturns, 2);
    EXPECT_EQ(held.bytes, reported.bytes);
}

// A streamed clip of one body partition reads back through the file reader.
TEST(KelmmxfStreamWriter, OnePartitionClipOpensAsAFile) {
    // Six camera-raw frames with one channel, and a generation index whose four bytes can be
    // recognised on read-back.
    fixtures::MxfClipOptions o = fixtures::cameraRawClip(6, 1);
    o.streamingMd = {0x01020304, 1, 0, 2};
    const StreamedClip clip = writeStreamed("one_partition.mxf", o);
    ASSERT_EQ(clip.written.code, 0);
    // The file reader opens the streamed bytes from memory, as if they were a finished file.
    fixtures::MxfMemorySource source(clip.bytes);
    kelmmxf_io_callbacks cb = source.callbacks(true);
    int32_t status = -1;
    Handle h(kelmmxf_open_read(&cb, KELMMXF_OPEN_OTHER_ESSENCE, &status));
    ASSERT_TRUE(h);
    EXPECT_EQ(status, 0);
    uint64_t duration = 0;
    ASSERT_EQ(kelmmxf_get_duration(h.get(), &duration), 0);
    EXPECT_EQ(duration, 6u);
    expectPictureSpans(h.get(), clip, {0, 1, 2, 3, 4, 5});
    // The MXF-live values in the header metadata.
    kelmmxf_data_range set{};
    uint8_t ber = 0;
    // Finds the descriptive framework set inside the header metadata range, returning its range in
    // set and its BER length width in ber.
    ASSERT_EQ(kelmmxf_find_section_with_len(h.get(), &set, &ber, &h->header_md_range,
                                            KELMMXF_UL_KELM_MXF_LIVE_DESCRIPTIVE_METADATA_FRAMEWORK_SET),
              0);
    struct Item {
        const kelmmxf_ul_entry* key;
        Bytes value;
    };
    // The expected values are the streaming values given above, as raw bytes: the index 0x01020304
    // is stored big-endian as 1, 2, 3, 4.
    const Item items[] = {{KELMMXF_UL_KELM_MXF_LIVE_STREAM_GENERATION_INDEX, {1, 2, 3, 4}},
                          {KELMMXF_UL_KELM_MXF_LIVE_SEGMENT_OF_INTEREST_FLAG, {1}},
                          {KELMMXF_UL_KELM_MXF_LIVE_PRIMARY_STREAM_FLAG, {0}},
                          {KELMMXF_UL_KELM_MXF_LIVE_STREAMING_MODE, {2}}};
    for (const Item& item : items) {
        SCOPED_TRACE(item.key->name);
        kelmmxf_data_range value{};
        // Passed in as 2, the width of a local tag in the set.
        uint8_t width = 2;
        ASSERT_EQ(kelmmxf_find_local_tag_via_key(h.get(), &value, &set, item.key, &width, 1), 0);
        EXPECT_EQ(Bytes(value.start, value.start + value.length), item.value);
    }
}

// Streamed clips of several body partitions, each repeating the header metadata, read back
// through the file reader: the picture spans at the ends, the middle and both sides of every
// partition boundary are where the writer put them.
TEST(KelmmxfStreamWriter, SeveralPartitionClipsOpenAsFiles) {
    // Differs from the ProRes case only in the picture type.
    fixtures::MxfClipOptions mpeg = prores(60, 1);
    mpeg.preset.picture_type = KELMMXF_PICTURE_MPEG;
    const struct {
        const char* name;
        fixtures::MxfClipOptions options;
    } cases[] = {
        {"prores_sound", prores(60, 2)},
        {"mpeg_sound", mpeg},
        // Partitions smaller than one scratch read: the first read sees a later partition's segment.
        {"prores_small_partitions", prores(60, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StreamedClip clip = writeStreamed(std::string("read_") + c.name + ".mxf", c.options);
        ASSERT_EQ(clip.written.code, 0);
        const std::vector<uint64_t> packs = fixtures::partitionPackOffsets(clip.bytes);
        const auto& positions = clip.written.packagePositions;
        // The frames that open a streamed body partition (one repeating the header metadata).
        std::vector<uint32_t> frames{0, c.options.frames / 2, c.options.frames - 1};
        uint32_t repeating = 0;
        for (uint64_t p : packs) {
            // Only body partitions with a non-zero HeaderByteCount count as repeating the header.
            if (clip.bytes[p + 13] != 0x03 || be64At(clip.bytes, p + 52) == 0) continue;  // body, repeating
            ++repeating;
            // Adds the frames on both sides of each such pack. A frame may appear twice in the
            // list, which only checks it twice.
            for (uint32_t f = 1; f < positions.size(); ++f)
                if (positions[f - 1] < p && positions[f] > p) {
                    frames.push_back(f - 1);
                    frames.push_back(f);
                }
        }
        // Fewer than two repeating partitions would leave the boundary checks empty.
        ASSERT_GE(repeating, 2u);
        fixtures::MxfMemorySource source(clip.bytes);
        kelmmxf_io_callbacks cb = source.callbacks(true);
        int32_t status = -1;
        Handle h(kelmmxf_open_read(&cb, KELMMXF_OPEN_OTHER_ESSENCE, &status));
        ASSERT_TRUE(h) << status;
        EXPECT_EQ(status, 0);
        uint64_t duration = 0;
        ASSERT_EQ(kelmmxf_get_duration(h.get(), &duration), 0);
        EXPECT_EQ(duration, c.options.frames);
        expectPictureSpans(h.get(), clip, frames);
    }
}

// A damaged HeaderByteCount in a body partition pack gives a code at the open or at the
// frame, never a read outside the file.
TEST(KelmmxfStreamWriter, DamagedRepeatedHeaderByteCountGivesACode) {
    const StreamedClip clip = writeStreamed("damaged_count.mxf", prores(60, 1));
    ASSERT_EQ(clip.written.code, 0);
    std::vector<uint64_t> bodies;
    for (uint64_t p : fixtures::partitionPackOffsets(clip.bytes))
        if (clip.bytes[p + 13] == 0x03) bodies.push_back(p);
    // Body partitions are found by byte 13 of the pack key, as in the first test.
    ASSERT_EQ(bodies.size(), 4u);  // the first, two streamed ones, the closing one
    const uint64_t fileSize = clip.bytes.size();
    // Each case writes its count into one body partition's HeaderByteCount. The expected result is
    // either the open status or, when the open succeeds, the code for frame 0's span.
    const struct {
        const char* name;
        size_t body;
        uint64_t count;
        int32_t openStatus;
        int32_t frameCode;  // frame 0, when the open succeeds
    } cases[] = {
        {"streamed partition: past the file end", 1, fileSize, KELMMXF_INVALID_DATA, 0},
        {"streamed partition: overflowing", 1, UINT64_MAX - 100, KELMMXF_INVALID_DATA, 0},
        {"streamed partition: inside the file, too large", 1, be64At(clip.bytes, bodies[1] + 52) + 4096,
         KELMMXF_NOT_FOUND, 0},
        {"later streamed partition: past the file end", 2, fileSize - bodies[2], KELMMXF_INVALID_DATA, 0},
        {"first partition: past the file end", 0, fileSize, 0, KELMMXF_NOT_FOUND},
        {"first partition: overflowing", 0, UINT64_MAX - 100, 0, KELMMXF_INVALID_DATA},
    };
    fixtures::MxfLogCapture quiet(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = clip.bytes;
        // Writes the count big-endian into the eight bytes at offset 52 of the chosen pack, on a
        // fresh copy of the clip for each case.
        for (int i = 0; i < 8; ++i) bytes[bodies[c.body] + 52 + i] = static_cast<uint8_t>(c.count >> (56 - 8 * i));
        fixtures::MxfMemorySource source(bytes);
        kelmmxf_io_callbacks cb = source.callbacks(true);
        // Starting at 1 means a reader that never sets the status cannot pass the cases that
        // expect 0.
        int32_t status = 1;
        Handle h(kelmmxf_open_read(&cb, KELMMXF_OPEN_OTHER_ESSENCE, &status));
        EXPECT_EQ(status, c.openStatus);
        // When the open is refused there is no handle to ask for a frame.
        if (!h) continue;
        uint64_t offset = 0;
        uint64_t size = 0;
        EXPECT_EQ(kelmmxf_get_video_frame_span(h.get(), 0, &offset, &size), c.frameCode);
    }
}

TEST(KelmmxfStreamWriter, StreamingValuesOnlyOnAStreamHandle) {
    // Uses the builder first for a plain file handle, then, with a partition duration, for a
    // stream handle.
    fixtures::BuilderPtr builder = fixtures::mxfProResBuilder(0);
    ASSERT_TRUE(builder);
    int32_t code = -1;
    Handle plain(kelmmxf_file_create(builder.get(), fixtures::mxfTestUmid(), &code));
    ASSERT_TRUE(plain);
    const kelmmxf_streaming_md md{1, 1, 0, 1};
    fixtures::MxfLogCapture log(0);
    // On a plain handle the streaming values are refused with WRONG_MODE and the logged message; a
    // null handle gives BAD_PARAM.
    EXPECT_EQ(kelmmxf_set_streaming_md(plain.get(), &md), KELMMXF_WRONG_MODE);
    EXPECT_TRUE(log.contains("kelmmxf_set_streaming_md: file is no streaming file", 0));
    EXPECT_EQ(kelmmxf_set_streaming_md(nullptr, &md), KELMMXF_BAD_PARAM);

    kelmmxfb_set_partition_duration(builder.get(), 10);
    Handle stream(kelmmxf_file_create_stream(builder.get(), fixtures::mxfTestUmid(), &code));
    ASSERT_TRUE(stream);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(kelmmxf_set_streaming_md(stream.get(), &md), 0);
    // After kelmmxf_set_streaming_md the partition duration reads 1, although the builder asked
    // for 10.
    EXPECT_EQ(stream->write.partition_duration, 1u);
    EXPECT_NE(stream->state_flags & KELMMXF_STATE_STREAM, 0u);
    EXPECT_NE(stream->state_flags & KELMMXF_STATE_MXF_LIVE, 0u);
    // The stream handle's header buffer is larger than the plain one's.
    EXPECT_GT(stream->write.header_buffer_size, plain->write.header_buffer_size);
}

TEST(KelmmxfStreamWriter, IndependentReaderListsOp1aWithSound) {
    // The clip is written and checked before the tool is required.
    const StreamedClip clip = writeStreamed("mediainfo.mxf", prores(40, 2));
    ASSERT_EQ(clip.written.code, 0);
    FERRULE_REQUIRE_TOOL("mediainfo");
    const TempFile out("mediainfo_copy.mxf");
    {
        std::ofstream f(out.path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(clip.bytes.data()), static_cast<std::streamsize>(clip.bytes.size()));
    }
    std::string report;
    ASSERT_EQ(fixtures::runTool({"mediainfo", out.path}, report), 0) << report;
    // The report must name the operational pattern, a second audio track and the picture codec.
    EXPECT_NE(report.find("OP-1a"), std::string::npos) << report;
    EXPECT_NE(report.find("Audio #2"), std::string::npos) << report;
    EXPECT_NE(report.find("ProRes"), std::string::npos) << report;
}

// ---------------------------------------------------------------------------------------
// Feeding the parser
// ---------------------------------------------------------------------------------------
struct FeedCase {
    const char* name;
    fixtures::MxfClipOptions options;
    bool sound;
    bool data;
};

// Each clip is fed twice: once with body partitions in the pieces and once as packages only.
class StreamFeed : public ::testing::TestWithParam<std::tuple<FeedCase, bool>> {};

TEST_P(StreamFeed, OneCallbackPerPackageWithItsReferences) {
    const FeedCase& c = std::get<0>(GetParam());
    const bool withPartitions = std::get<1>(GetParam());
    const StreamedClip clip = writeStreamed(std::string("feed_") + c.name + ".mxf", c.options);
    ASSERT_EQ(clip.written.code, 0);
    const std::vector<fixtures::StreamPiece> pieces =
        fixtures::streamPieces(clip.bytes, clip.written.packagePositions, withPartitions);
    // One piece for the header and one per frame; pieces[i] for i of 1 or more holds frame i - 1.
    ASSERT_EQ(pieces.size(), c.options.frames + 1);
    Stream s;
    ASSERT_TRUE(s.handle) << s.status;
    ASSERT_EQ(s.feed(clip.bytes, pieces[0]), 0);
    // Only the header piece is fed so far, and it must mark the header as seen.
    EXPECT_NE(s.handle->open_flags & KELMMXF_OPEN_HEADER_SEEN, 0u);
    uint32_t leading = 0;
    for (size_t i = 1; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        leading += pieces[i].leadingPartition ? 1 : 0;
        ASSERT_EQ(s.feed(clip.bytes, pieces[i]), 0);
    }
    if (withPartitions) {
        // With partitions in the pieces, at least one package piece must start with its body
        // partition.
        EXPECT_GE(leading, 1u);
    }
    ASSERT_EQ(s.receiver.seen.size(), c.options.frames);
    // The picture buffer begins video_hdr bytes before the writer's picture offset, so it is added
    // before comparing.
    const uint32_t videoHeader = s.handle->video_hdr;
    for (uint32_t f = 0; f < c.options.frames; ++f) {
        SCOPED_TRACE(f);
        const Seen& seen = s.receiver.seen[f];
        EXPECT_EQ(static_cast<uint64_t>(seen.picture) + videoHeader, clip.written.pictureOffsets[f]);
        EXPECT_EQ(static_cast<uint32_t>(seen.pictureSize), clip.written.pictureLengths[f]);
        if (c.sound) {
            // The writer's sound offset lies 20 bytes past the start of the sound buffer the
            // callback gets.
            EXPECT_EQ(static_cast<uint64_t>(seen.sound) + 20, clip.written.soundOffsets[f]);
            EXPECT_GT(seen.samples, 0u);
        } else {
            EXPECT_EQ(seen.sound, -1);
        }
        if (c.data) {
            ASSERT_GE(seen.data, 0);
            // The data buffer starts at the data element's key, checked against the clip bytes at
            // that offset.
            EXPECT_EQ(kelmmxf_check_key(clip.bytes.data() + seen.data, s.handle->data_element_key), 0);
            EXPECT_GT(seen.dataSize, 20);
        } else {
            EXPECT_EQ(seen.data, -1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, StreamFeed,
    ::testing::Combine(::testing::Values(FeedCase{"prores_sound", prores(60, 2), true, false},
                                         FeedCase{"prores_data", proresWithData(30), true, true},
                                         FeedCase{"raw_sound", fixtures::cameraRawClip(6, 1), true, false},
                                         FeedCase{"raw_silent", fixtures::cameraRawClip(4, 0), false, false}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<FeedCase, bool>>& info) {
        // Gives test names such as prores_sound_with_partitions or raw_silent_packages.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_with_partitions" : "_packages");
    });

TEST(KelmmxfStreamFeed, PackageBeforeTheHeaderIsSkipped) {
    // Three frames are enough; only the header and the first package are fed.
    const StreamedClip clip = writeStreamed("early.mxf", prores(3, 1));
    ASSERT_EQ(clip.written.code, 0);
    const auto pieces = fixtures::streamPieces(clip.bytes, clip.written.packagePositions, false);
    Stream s;
    ASSERT_TRUE(s.handle);
    {
        fixtures::MxfLogCapture log(2);
        // A package fed before any header is accepted with code 0 and only logged at level 2.
        EXPECT_EQ(s.feed(clip.bytes, pieces[1]), 0);
        EXPECT_TRUE(log.contains("kelmmxf_stream_feed: possibly frame received but no header seen yet", 2));
    }
    EXPECT_EQ(s.handle->open_flags & KELMMXF_OPEN_HEADER_SEEN, 0u);
    EXPECT_TRUE(s.receiver.seen.empty());
    // Feeding the header and then the same package gives exactly one callback, so the early
    // package left nothing behind.
    ASSERT_EQ(s.feed(clip.bytes, pieces[0]), 0);
    ASSERT_EQ(s.feed(clip.bytes, pieces[1]), 0);
    EXPECT_EQ(s.receiver.seen.size(), 1u);
}

TEST(KelmmxfStreamFeed, TheCallbackResultIsReturned) {
    // Two frames with no sound; only the first package is fed.
    const StreamedClip clip = writeStreamed("answer.mxf", prores(2, 0));
    ASSERT_EQ(clip.written.code, 0);
    const auto pieces = fixtures::streamPieces(clip.bytes, clip.written.packagePositions, false);
    Stream s;
    ASSERT_EQ(s.feed(clip.bytes, pieces[0]), 0);
    // Any non-zero answer from the callback comes back as the feed's result.
    s.receiver.answer = 7;
    EXPECT_EQ(s.feed(clip.bytes, pieces[1]), 7);
    // Without a frame callback a package has nowhere to go: -9.
    Stream none(KELMMXF_OPEN_OTHER_ESSENCE, false);
    ASSERT_EQ(none.feed(clip.bytes, pieces[0]), 0);
    EXPECT_EQ(none.feed(clip.bytes, pieces[1]), KELMMXF_INVALID_DATA);
}

// Sizes: every copy stays inside the bytes fed; what claims more is -9 and no callback.
TEST(KelmmxfStreamFeed, SizesBoundEveryCopy) {
    // Thirty ProRes frames with two channels, with the body partitions kept in the pieces.
    const StreamedClip clip = writeStreamed("sizes.mxf", prores(30, 2));
    ASSERT_EQ(clip.written.code, 0);
    const auto pieces = fixtures::streamPieces(clip.bytes, clip.written.packagePositions, true);
    const fixtures::StreamPiece& header = pieces[0];
    // A later package that starts with its body partition (with the repeated header).
    const fixtures::StreamPiece* partitioned = nullptr;
    // Keeps the last piece from index 2 on that starts with a body partition.
    for (size_t i = 2; i < pieces.size(); ++i)
        if (pieces[i].leadingPartition) partitioned = &pieces[i];
    ASSERT_NE(partitioned, nullptr);
    // Leading is the size of the partition before its package: the pack, the repeated header and
    // the index.
    const uint64_t leading = clip.written.packagePositions[static_cast<size_t>(partitioned->frame)] - partitioned->offset;
    const fixtures::StreamPiece& plain = pieces[1];

    struct Case {
        const char* name;
        bool headerFirst;
        uint64_t offset;
        uint64_t size;
        int32_t expected;
        size_t callbacks;
    };
    // Every case starts from a fresh Stream; headerFirst feeds the whole header piece before the
    // cut.
    const Case cases[] = {
        {"header cut inside its metadata", false, header.offset, header.size / 2, KELMMXF_INVALID_DATA, 0},
        {"header of 10 bytes", false, 0, 10, KELMMXF_SUCCESS, 0},
        {"partition cut inside its header metadata", true, partitioned->offset, leading / 2, KELMMXF_INVALID_DATA, 0},
        {"partition pack cut inside its fields", true, partitioned->offset, 60, KELMMXF_INVALID_DATA, 0},
        {"partition alone", true, partitioned->offset, leading, KELMMXF_SUCCESS, 0},
        {"package without its last 100 bytes", true, plain.offset, plain.size - 100, KELMMXF_INVALID_DATA, 0},
        {"package cut inside the picture", true, plain.offset, clip.written.pictureOffsets[0] + 100 - plain.offset,
         KELMMXF_INVALID_DATA, 0},
        {"package whole", true, plain.offset, plain.size, KELMMXF_SUCCESS, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s;
        if (c.headerFirst) {
            // The header must go in whole, or the case would test the header and not its cut.
            ASSERT_EQ(s.feed(clip.bytes, header), 0);
        }
        EXPECT_EQ(s.feed(clip.bytes, c.offset, c.size), c.expected);
        EXPECT_EQ(s.receiver.seen.size(), c.callbacks);
    }
}

TEST(KelmmxfStreamFeed, TheLayoutIsKeptFromTheFirstPackage) {
    // Five frames: one package is fed cut short, and four are fed whole.
    const StreamedClip clip = writeStreamed("layout.mxf", prores(5, 1));
    ASSERT_EQ(clip.written.code, 0);
    const auto pieces = fixtures::streamPieces(clip.bytes, clip.written.packagePositions, false);
    Stream s;
    ASSERT_EQ(s.feed(clip.bytes, pieces[0]), 0);
    // A package cut before its sound items: the layout is set up, the frame fails with its code.
    EXPECT_LT(s.feed(clip.bytes, pieces[1].offset, pieces[1].size - 300), 0);
    // The layout is set up from this first package even though its frame failed.
    EXPECT_NE(s.handle->init_bits & KELMMXF_INIT_LAYOUT_READY, 0u);
    const uint32_t pictureOffset = s.handle->picture_item_offset;
    // The later whole packages keep the layout found first: the picture item offset does not
    // change, and only those four packages reach the callback.
    for (size_t i = 2; i < pieces.size(); ++i) ASSERT_EQ(s.feed(clip.bytes, pieces[i]), 0);
    EXPECT_EQ(s.handle->picture_item_offset, pictureOffset);
    EXPECT_EQ(s.receiver.seen.size(), 4u);
}

TEST(KelmmxfStreamFeed, OpenRefusals) {
    int32_t status = 0;
    // No callbacks at all gives a null handle and BAD_PARAM.
    EXPECT_EQ(kelmmxf_open_stream(nullptr, 0, &status), nullptr);
    EXPECT_EQ(status, KELMMXF_BAD_PARAM);
    kelmmxf_io_callbacks cb{};
    // A media allocator without a release callback is refused, with the logged reason.
    cb.media_alloc = fixtures::limitedMediaAlloc;
    fixtures::MxfLogCapture log(0);
    EXPECT_EQ(kelmmxf_open_stream(&cb, 0, &status), nullptr);
    EXPECT_EQ(status, KELMMXF_BAD_PARAM);
    EXPECT_TRUE(log.contains("release callback is needed", 0));
    // A stream handle reads nothing: min_io 0 becomes 1.
    cb.media_alloc = nullptr;
    // With the allocator removed the same callbacks open.
    Handle h(kelmmxf_open_stream(&cb, 0, &status));
    ASSERT_TRUE(h);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(h->callbacks.min_io, 1u);
    EXPECT_NE(h->state_flags & KELMMXF_STATE_STREAM, 0u);
    kelmmxf_media_buffer data{};
    // A null buffer or a null handle gives BAD_PARAM.
    EXPECT_EQ(kelmmxf_stream_feed(h.get(), nullptr, 0), KELMMXF_BAD_PARAM);
    EXPECT_EQ(kelmmxf_stream_feed(nullptr, &data, 0), KELMMXF_BAD_PARAM);
    // A layout needs the header first.
    EXPECT_EQ(kelmmxf_stream_init_cp_internals(h.get(), &data, 0), KELMMXF_NOT_INITIALIZED);
}

// ---------------------------------------------------------------------------------------
// Damage
// ---------------------------------------------------------------------------------------
TEST(KelmmxfStreamDamage, EveryFeedEndsWithACode) {
    // Uses the clip with the data item, so data elements are cut and damaged too.
    const StreamedClip clip = writeStreamed("damage.mxf", proresWithData(30));
    ASSERT_EQ(clip.written.code, 0);
    const auto pieces = fixtures::streamPieces(clip.bytes, clip.written.packagePositions, true);
    fixtures::MxfLogCapture quiet(0);
    uint32_t fed = 0;
    // Cuts of the header piece and of a partitioned and a plain package.
    std::vector<const fixtures::StreamPiece*> targets{&pieces[0], &pieces[1], &pieces[2]};
    for (size_t i = 2; i < pieces.size(); ++i)
        if (pieces[i].leadingPartition) targets.push_back(&pieces[i]);
    for (const fixtures::StreamPiece* p : targets) {
        // Twenty-three cuts of k/24 of the piece, never the whole of it. For a piece of 2400 bytes
        // these are 100, 200, and so on up to 2300.
        for (uint32_t k = 1; k < 24; ++k) {
            const uint64_t size = p->size * k / 24;
            Stream s;
            // Header pieces have a negative frame, so they are fed alone; package pieces get the
            // whole header first.
            if (p->frame >= 0) {
                ASSERT_EQ(s.feed(clip.bytes, pieces[0]), 0);
            }
            const int32_t rc = s.feed(clip.bytes, p->offset, size);
            // No cut may produce a positive result; 0 or a negative code are both accepted.
            EXPECT_LE(rc, 0);
            ++fed;
        }
    }
    // Flipped bytes in a sliding window over the header and the first packages.
    Bytes damaged = clip.bytes;
    // The window moves over everything up to the end of the fourth piece, the header and three
    // packages, in about 97 steps.
    const uint64_t reach = pieces[3].offset + pieces[3].size;
    for (uint64_t at = 0; at < reach; at += reach / 97 + 1) {
        // Each step restores the clip bytes, so only one window of four bytes is flipped at a
        // time.
        damaged = clip.bytes;
        for (uint64_t j = at; j < at + 4 && j < damaged.size(); ++j) damaged[j] ^= 0xA5;
        Stream s;
        // Each damaged clip is fed to a fresh Stream in the order of the pieces, and no feed may
        // return a positive code.
        for (size_t i = 0; i < 4; ++i) {
            const int32_t rc = s.feed(damaged, pieces[i]);
            EXPECT_LE(rc, 0);
            ++fed;
        }
    }
    // About 97 windows of four feeds, plus 23 cuts for each target, should come to well over 400
    // feeds.
    EXPECT_GT(fed, 400u);
}

}  // namespace kelmmxf_stream_test
}  // namespace
