#include "quicktime/moov_parser.h"

#include "qt_test_support.h"
#include "quicktime/limits.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {
namespace moov_parser_test {

using fixtures::QtClip;
using fixtures::QtClipSpec;
using qt_test::kStbl;
using qt_test::putBE32;
using qt_test::putBE64;

// A parser over the movie atom of a builder clip, with its messages collected.
struct Parsed {
    explicit Parsed(const QtClip& clip) : parser(qt_test::moovOf(clip)) {
        parser.logSignal.connect([this](uint32_t level, const std::string& text) {
            log += std::to_string(level) + ":" + text;
        });
    }
    MoovParser parser;
    std::string log;
};

// File offset of an atom to the offset in the movie buffer.
uint64_t inMoov(const QtClip& clip, const std::string& path) { return clip.atoms.at(path) - clip.moovOffset; }

TEST(MoovParser, AnswersFromABuilderClip) {
    const QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    Parsed p(clip);

    uint32_t width = 0, height = 0;
    ASSERT_TRUE(p.parser.readTrackHeader(width, height));
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);
    int32_t cleanWidth = 0, cleanHeight = 0;
    ASSERT_TRUE(p.parser.readApertureDimensions(cleanWidth, cleanHeight));
    EXPECT_EQ(cleanWidth, 1888);
    EXPECT_EQ(cleanHeight, 1062);
    QtSampleDescription description;
    ASSERT_TRUE(p.parser.readSampleDescription(description));
    EXPECT_EQ(description.dataFormat, "apch");
    EXPECT_EQ(description.compressorName, "ProRes 422 HQ");
    uint8_t fields[2] = {9, 9};
    ASSERT_TRUE(p.parser.readFieldInfo(fields));
    EXPECT_EQ(fields[0], 1);
    EXPECT_EQ(fields[1], 0);
    uint64_t count = 0;
    ASSERT_TRUE(p.parser.countFrames(count));
    EXPECT_EQ(count, 12u);

    FrameIndex index;
    ASSERT_TRUE(p.parser.buildFrameIndex(index));
    ASSERT_EQ(index.size(), clip.frameOffsets.size());
    for (uint32_t f = 1; f <= index.size(); ++f)
        EXPECT_EQ(index[f - 1], (FrameIndex::Frame{f, clip.frameOffsets[f - 1]})) << "frame " << f;

    uint32_t tcOffset = 0;
    bool drop = false;
    ASSERT_TRUE(p.parser.findTimecodeOffset(tcOffset, drop));
    EXPECT_EQ(tcOffset, clip.timecodeSampleOffset);
    EXPECT_FALSE(drop);
    EXPECT_NE(p.log.find("1:Timecode offset (mdat) at " + std::to_string(clip.timecodeSampleOffset) + "\n"),
              std::string::npos);
}

TEST(MoovParser, DecodesEveryValueType) {
    const QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    Parsed p(clip);
    StaticKeyMap map;
    ASSERT_TRUE(p.parser.readStaticMetadata(map));
    const std::pair<const char*, std::string> expected[] = {
        {"com.kelm.camera.CameraModel", "KELM QZ 35"},
        {"com.kelm.camera.ProjectFps", "25000"},
        {"com.kelm.camera.SensorTemperature", "-12"},
        {"com.kelm.camera.ExposureIndex", "800"},
        {"com.kelm.camera.PixelAspectRatio", "1"},
        {"com.kelm.camera.PixelAspectRatio_RAW", std::string("\x3F\x80\x00\x00", 4)},
        {"com.kelm.camera.look.user_lut", std::string("\x00\x00\x00\x01", 4)},
        {"com.kelm.camera.UnregisteredType", "Well-known type is not registered!"},
    };
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(map.count(key)) << key;
        EXPECT_EQ(map.at(key), value) << key;
    }
    EXPECT_EQ(map.size(), 10u);
    EXPECT_NE(p.log.find("Static metadata at index 1, Length = 35, Key = com.kelm.camera.CameraModel\n"),
              std::string::npos);
    EXPECT_NE(p.log.find("com.kelm.camera.CameraModel, type UTF-8 (1), content |KELM QZ 35|\n"), std::string::npos);
    EXPECT_NE(p.log.find("com.kelm.camera.SensorTemperature, type BE Signed Integer (21), content |-12|\n"),
              std::string::npos);
    EXPECT_NE(p.log.find("com.kelm.camera.PixelAspectRatio, type BE Float32 (23), content |1|\n"), std::string::npos);
    EXPECT_NE(p.log.find("com.kelm.camera.look.user_lut, type reserved (0), contains 4 bytes\n"), std::string::npos);
    EXPECT_NE(p.log.find("com.kelm.camera.UnregisteredType, type UNKNOWN\n"), std::string::npos);
}

TEST(MoovParser, TextValuesEndAtTheirFirstZeroAndMissingItemsAreSkipped) {
    QtClipSpec spec;
    spec.keys = {fixtures::qtRawKey("com.kelm.camera.Name", 1, {'a', 'b', 0, 'c'}),
                 fixtures::qtTextKey("com.kelm.camera.NoValue", "x"), fixtures::qtF32Key("com.kelm.camera.Rate", 23.976f),
                 fixtures::qtF32Key("com.kelm.camera.Big", 1e6f)};
    spec.keys[1].withValue = false;
    Parsed p(fixtures::buildQuicktimeClip(spec));
    StaticKeyMap map;
    ASSERT_TRUE(p.parser.readStaticMetadata(map));
    EXPECT_EQ(map.at("com.kelm.camera.Name"), "ab");
    EXPECT_EQ(map.count("com.kelm.camera.NoValue"), 0u);
    EXPECT_EQ(map.at("com.kelm.camera.Rate"), "23.976");
    EXPECT_EQ(map.at("com.kelm.camera.Big"), "1e+06");
}

// Six frames in three chunks of two, with one uniform sample size.
QtClip uniformSixFrameClip() {
    QtClipSpec spec;
    spec.frameCount = 6;
    spec.samplesPerChunk = {2};
    spec.uniformSampleSize = true;
    return fixtures::buildQuicktimeClip(spec);
}

TEST(MoovParser, ChunkOffsetsAndUniformSizePlaceTheFrames) {
    QtClip clip = uniformSixFrameClip();
    std::vector<uint8_t> moov = qt_test::moovOf(clip);
    const uint64_t stco = inMoov(clip, kStbl + "/stco");
    for (uint32_t i = 0; i < 3; ++i) putBE32(moov, stco + 16 + 4 * i, 1000 * (i + 1));
    putBE32(moov, inMoov(clip, kStbl + "/stsz") + 12, 100);
    MoovParser parser(moov);
    FrameIndex index;
    ASSERT_TRUE(parser.buildFrameIndex(index));
    EXPECT_EQ(index, (FrameIndex{{1, 1000}, {2, 1100}, {3, 2000}, {4, 2100}, {5, 3000}, {6, 3100}}));
    FrameIndex first;
    ASSERT_TRUE(parser.buildFrameIndex(first, true));
    EXPECT_EQ(first, (FrameIndex{{1, 1000}}));
}

TEST(MoovParser, SixtyFourBitOffsetsAndSizes) {
    QtClipSpec spec;
    spec.co64 = true;
    spec.stbl64 = true;
    spec.moov64 = true;
    const QtClip clip = fixtures::buildQuicktimeClip(spec);
    MoovParser parser(qt_test::moovOf(clip));
    FrameIndex index;
    ASSERT_TRUE(parser.buildFrameIndex(index));
    ASSERT_EQ(index.size(), 12u);
    EXPECT_EQ(index.back(), (FrameIndex::Frame{12, clip.frameOffsets[11]}));
    uint64_t count = 0;
    EXPECT_TRUE(parser.countFrames(count));
}

TEST(MoovParser, FramesBeyondTheSizeTableAreLeftOut) {
    QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    std::vector<uint8_t> moov = qt_test::moovOf(clip);
    putBE32(moov, inMoov(clip, kStbl + "/stsz") + 16, 8);  // 8 sizes listed, 12 promised
    Parsed p(clip);
    MoovParser parser(moov);
    std::string log;
    parser.logSignal.connect([&log](uint32_t, const std::string& text) { log += text; });
    FrameIndex index;
    ASSERT_TRUE(parser.buildFrameIndex(index));
    // Chunks of 3, 1, 4, 2, 2 frames, but only 8 samples: no frame past the sample count.
    std::vector<uint32_t> kept;
    for (const FrameIndex::Frame frame : index) kept.push_back(frame.number);
    EXPECT_EQ(kept, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_NE(log.find("Sample-to-chunk table promises more samples than the sample size table holds (8): frames "
                       "past 8 ignored.\n"),
              std::string::npos);
    EXPECT_EQ(log.find("\tFrame 9"), std::string::npos);
    EXPECT_NE(log.find("Chunk offset atom entries: 5\n\tUsing 32-bit file offsets\n"), std::string::npos);
    EXPECT_NE(log.find("-- Frame Index Map --\n\tFrame 1, chunk 1 pos 1\n"), std::string::npos);
}

// A run of chunks that promises millions of samples (here with one uniform size, so that no
// size table bounds it) gives no more frames than the sample size table counts.
TEST(MoovParser, SampleToChunkRunsStopAtTheSampleCount) {
    const QtClip clip = uniformSixFrameClip();
    std::vector<uint8_t> moov = qt_test::moovOf(clip);
    putBE32(moov, inMoov(clip, kStbl + "/stsc") + 20, 1900545);  // samples per chunk
    MoovParser parser(moov);
    FrameIndex index;
    ASSERT_TRUE(parser.buildFrameIndex(index));
    EXPECT_EQ(index.size(), 6u);
    EXPECT_EQ(index.back().number, 6u);
}

// Six frames in chunks of 2, 2, 1 and 1 frames (sample-to-chunk entries: chunk 1 on 2, chunk
// 3 on 1), with one uniform size or listed sizes, and the movie atom of that clip with its
// chunks moved to 1000, 2000, 3000 and 4000.
QtClip sixFrameClip(bool uniformSampleSize) {
    QtClipSpec spec;
    spec.frameCount = 6;
    spec.samplesPerChunk = {2, 2, 1, 1};
    spec.uniformSampleSize = uniformSampleSize;
    return fixtures::buildQuicktimeClip(spec);
}
std::vector<uint8_t> sixFrameMoov(const QtClip& clip) {
    std::vector<uint8_t> moov = qt_test::moovOf(clip);
    const uint64_t stco = inMoov(clip, kStbl + "/stco");
    for (uint32_t i = 0; i < 4; ++i) putBE32(moov, stco + 16 + 4 * i, 1000 * (i + 1));
    return moov;
}

// What the parser makes of a movie atom (in a file of that size, when given): the frame index
// with its level-3 messages, its level-1 listing and the frames it left out as outside the
// file, the first frame alone, and the frame count.
struct Indexed {
    bool built = false;
    FrameIndex index;
    std::vector<std::string> messages;
    std::string listing;
    uint64_t outside = 0;
    FrameIndex first;
    bool counted = false;
    uint64_t count = 0;
};
Indexed indexOf(std::vector<uint8_t> moov, std::optional<uint64_t> fileSize = std::nullopt) {
    MoovParser parser(std::move(moov), fileSize);
    Indexed out;
    parser.logSignal.connect([&out](uint32_t level, const std::string& text) {
        if (level == 3) out.messages.push_back(text);
        if (level == 1) out.listing += text;
    });
    out.built = parser.buildFrameIndex(out.index);
    out.outside = parser.framesOutsideFile();
    parser.logSignal.disconnect_all_slots();
    parser.buildFrameIndex(out.first, true);
    out.counted = parser.countFrames(out.count);
    return out;
}

// The frames the index holds: no more than the time-to-sample table counts (the count the
// scan reports) and the sample size table sizes, and none in a chunk that the chunk offset
// table does not list. Over the six frames, 100 bytes each.
TEST(MoovParser, FrameIndexHoldsOnlyFramesTheTrackHasAndPlaces) {
    struct Row {
        const char* name;
        std::function<void(const QtClip&, std::vector<uint8_t>&)> apply;
        FrameIndex expected;
        std::vector<std::string> messages;  // level 3
    };
    const FrameIndex all = {{1, 1000}, {2, 1100}, {3, 2000}, {4, 2100}, {5, 3000}, {6, 4000}};
    const std::string stopsAt4 =
        "Sample-to-chunk table promises more samples than the time-to-sample table counts (4): frames past 4 "
        "ignored.\n";
    const auto unlisted = [](const std::string& chunks) {
        return "Sample-to-chunk table: " + chunks +
               " chunk(s) without an entry in the chunk offset table (4 entries) hold no frames.\n";
    };
    const Row rows[] = {
        {"every table agrees", [](auto&, auto&) {}, all, {}},
        {"time-to-sample table counts 4",
         [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stts") + 16, 4); },
         {{1, 1000}, {2, 1100}, {3, 2000}, {4, 2100}},
         {stopsAt4}},
        {"time-to-sample table counts 4 of a uniform count of 4 million",
         [](auto& c, auto& m) {
             putBE32(m, inMoov(c, kStbl + "/stts") + 16, 4);
             putBE32(m, inMoov(c, kStbl + "/stsz") + 16, 4194304);
             putBE32(m, inMoov(c, kStbl + "/stsc") + 20, 1900545);
         },
         {{1, 1000}, {2, 1100}, {3, 1200}, {4, 1300}},
         {stopsAt4}},
        {"time-to-sample table counts more than the sizes",
         [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stts") + 16, 9); },
         all,
         {}},
        // The last entry's run ends with the chunk offset table: it names no chunk past it.
        {"chunk offset table lists 3 of 4 chunks",
         [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stco") + 12, 3); },
         {{1, 1000}, {2, 1100}, {3, 2000}, {4, 2100}, {5, 3000}},
         {}},
        {"sample-to-chunk table starts at chunk 0",
         [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stsc") + 16, 0); },
         all,
         {unlisted("1")}},
        {"the run of chunk 1 reaches chunk 0x7FFFFFFF",
         [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stsc") + 28, 0x7FFFFFFF); },
         {{1, 1000}, {2, 1100}, {3, 2000}, {4, 2100}, {5, 3000}, {6, 3100}},
         {unlisted("2147483642"),
          "Sample-to-chunk table promises more samples than the sample size table holds (6): frames past 6 "
          "ignored.\n"}},
        // Every sample is a frame, however small; one too small to hold a frame atom's head
        // and the smallest kvmd atom (20 bytes) is marked as a frame without metadata.
        {"uniform size of 20 bytes, the smallest that holds metadata",
         [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stsz") + 12, 20); },
         {{1, 1000}, {2, 1020}, {3, 2000}, {4, 2020}, {5, 3000}, {6, 4000}},
         {}},
        {"uniform size of 19 bytes",
         [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stsz") + 12, 19); },
         {{1, 1000, true}, {2, 1019, true}, {3, 2000, true}, {4, 2019, true}, {5, 3000, true}, {6, 4000, true}},
         {}},
        {"uniform size of 7 bytes",
         [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stsz") + 12, 7); },
         {{1, 1000, true}, {2, 1007, true}, {3, 2000, true}, {4, 2007, true}, {5, 3000, true}, {6, 4000, true}},
         {}},
        {"uniform size of 1 byte",
         [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stsz") + 12, 1); },
         {{1, 1000, true}, {2, 1001, true}, {3, 2000, true}, {4, 2001, true}, {5, 3000, true}, {6, 4000, true}},
         {}},
    };
    const QtClip clip = sixFrameClip(true);
    for (const Row& row : rows) {
        std::vector<uint8_t> moov = sixFrameMoov(clip);
        putBE32(moov, inMoov(clip, kStbl + "/stsz") + 12, 100);
        row.apply(clip, moov);
        const Indexed got = indexOf(std::move(moov));
        ASSERT_TRUE(got.built) << row.name;
        EXPECT_EQ(got.index, row.expected) << row.name;
        EXPECT_EQ(got.messages, row.messages) << row.name;
        ASSERT_TRUE(got.counted) << row.name;
        EXPECT_GE(got.count, got.index.size()) << row.name;
        EXPECT_EQ(got.first, row.expected.empty() ? FrameIndex{} : FrameIndex{row.expected.front()}) << row.name;
    }
}

// In a file of a given size, a frame that starts at or past its end is none (counted for the
// caller, which says so), and no more frames are kept than the file has bytes: chunks that
// overlap place more, and the frames past that room are ignored with one message naming both
// counts; the count the scan reports stays within the room too. Only the kept frames are
// listed in the debug log. Over the six frames in chunks of 2, 2, 1 and 1.
TEST(MoovParser, FramesTheFileCannotHoldAreLeftOut) {
    struct Row {
        const char* name;
        uint32_t sampleSize;  // uniform
        std::vector<uint32_t> chunkOffsets;
        uint64_t fileSize;
        FrameIndex expected;
        uint64_t outside;
        uint64_t counted;
        std::vector<std::string> messages;  // level 3
    };
    const auto noRoom = [](const std::string& placed, const std::string& bytes) {
        return "Frame index: " + placed + " frames start inside the file, more than its " + bytes +
               " bytes: frames past " + bytes + " ignored.\n";
    };
    const std::vector<uint32_t> spread = {1000, 2000, 3000, 4000};
    const std::vector<uint32_t> overlapping = {0, 0, 0, 0};
    const Row rows[] = {
        {"every frame starts inside the file",
         100, spread, 4001,
         {{1, 1000}, {2, 1100}, {3, 2000}, {4, 2100}, {5, 3000}, {6, 4000}}, 0, 6, {}},
        {"the last frame starts at the end of the file",
         100, spread, 4000,
         {{1, 1000}, {2, 1100}, {3, 2000}, {4, 2100}, {5, 3000}}, 1, 6, {}},
        // A frame that starts inside is kept, though its bytes run past the end.
        {"the file ends one byte into frame 5",
         100, spread, 3001,
         {{1, 1000}, {2, 1100}, {3, 2000}, {4, 2100}, {5, 3000}}, 1, 6, {}},
        {"the first chunk lies past the end",
         100, {5000, 2000, 3000, 4000}, 4001,
         {{3, 2000}, {4, 2100}, {5, 3000}, {6, 4000}}, 2, 6, {}},
        {"a sample size that puts the next frame 2 GiB on",
         0x80000000u, spread, 4001,
         {{1, 1000}, {3, 2000}, {5, 3000}, {6, 4000}}, 2, 6, {}},
        {"overlapping chunks of 1-byte samples in a file of 5 bytes",
         1, overlapping, 5,
         {{1, 0, true}, {2, 1, true}, {3, 0, true}, {4, 1, true}, {5, 0, true}}, 0, 5, {noRoom("6", "5")}},
        {"overlapping chunks of 1-byte samples in a file of 6 bytes",
         1, overlapping, 6,
         {{1, 0, true}, {2, 1, true}, {3, 0, true}, {4, 1, true}, {5, 0, true}, {6, 0, true}}, 0, 6, {}},
        {"frames outside the file take no room",
         1, {0, 0, 200, 0}, 5,
         {{1, 0, true}, {2, 1, true}, {3, 0, true}, {4, 1, true}, {6, 0, true}}, 1, 5, {}},
        {"a file of 3 bytes holds 3 frames",
         20, overlapping, 3, {{1, 0}, {3, 0}, {5, 0}}, 2, 3, {noRoom("4", "3")}},
    };
    const QtClip clip = sixFrameClip(true);
    for (const Row& row : rows) {
        std::vector<uint8_t> moov = sixFrameMoov(clip);
        putBE32(moov, inMoov(clip, kStbl + "/stsz") + 12, row.sampleSize);
        const uint64_t stco = inMoov(clip, kStbl + "/stco");
        for (uint32_t i = 0; i < 4; ++i) putBE32(moov, stco + 16 + 4 * i, row.chunkOffsets[i]);
        const Indexed got = indexOf(std::move(moov), row.fileSize);
        ASSERT_TRUE(got.built) << row.name;
        EXPECT_EQ(got.index, row.expected) << row.name;
        EXPECT_EQ(got.outside, row.outside) << row.name;
        EXPECT_EQ(got.messages, row.messages) << row.name;
        EXPECT_EQ(got.first, row.expected.empty() ? FrameIndex{} : FrameIndex{row.expected.front()}) << row.name;
        ASSERT_TRUE(got.counted) << row.name;
        EXPECT_EQ(got.count, row.counted) << row.name;
        for (uint32_t frame = 1; frame <= 6; ++frame) {
            const bool kept = std::any_of(row.expected.begin(), row.expected.end(),
                                          [frame](const FrameIndex::Frame& entry) { return entry.number == frame; });
            const std::string number = "\tFrame " + std::to_string(frame);
            EXPECT_EQ(got.listing.find(number + ", chunk ") != std::string::npos, kept) << row.name << frame;
            EXPECT_EQ(got.listing.find(number + " offset ") != std::string::npos, kept) << row.name << frame;
        }
    }
}

// Listed samples of any size are frames, numbered as the table numbers them, each behind the
// sizes before it in its chunk; one smaller than a frame atom's head and the smallest kvmd
// atom (20 bytes) is a frame without metadata. The count the scan reports is the
// time-to-sample count. Over the six frames.
TEST(MoovParser, ListedSamplesOfAnySizeAreFrames) {
    struct Row {
        const char* name;
        std::vector<uint32_t> sizes;
        uint32_t timeToSampleCount;
        FrameIndex expected;
        std::vector<std::string> messages;  // level 3
    };
    const Row rows[] = {
        {"sizes of 20 bytes and more",
         {100, 20, 100, 20, 100, 20},
         6,
         {{1, 1000}, {2, 1100}, {3, 2000}, {4, 2100}, {5, 3000}, {6, 4000}},
         {}},
        {"sizes of 19, 0, 7 and 1 bytes among them",
         {19, 100, 0, 7, 20, 1},
         6,
         {{1, 1000, true}, {2, 1019}, {3, 2000, true}, {4, 2000, true}, {5, 3000}, {6, 4000, true}},
         {}},
        {"every size below 20 bytes",
         {19, 7, 1, 1, 0, 0},
         6,
         {{1, 1000, true}, {2, 1019, true}, {3, 2000, true}, {4, 2001, true}, {5, 3000, true}, {6, 4000, true}},
         {}},
        {"small sizes past the time-to-sample count",
         {100, 100, 100, 100, 1, 1},
         4,
         {{1, 1000}, {2, 1100}, {3, 2000}, {4, 2100}},
         {"Sample-to-chunk table promises more samples than the time-to-sample table counts (4): frames past 4 "
          "ignored.\n"}},
    };
    const QtClip clip = sixFrameClip(false);
    for (const Row& row : rows) {
        std::vector<uint8_t> moov = sixFrameMoov(clip);
        const uint64_t stsz = inMoov(clip, kStbl + "/stsz");
        ASSERT_EQ(platform::loadBE32(&moov.at(stsz + 12)), 0u) << "the builder lists the sizes";
        for (uint32_t i = 0; i < 6; ++i) putBE32(moov, stsz + 20 + 4 * i, row.sizes[i]);
        putBE32(moov, inMoov(clip, kStbl + "/stts") + 16, row.timeToSampleCount);
        const Indexed got = indexOf(std::move(moov));
        ASSERT_TRUE(got.built) << row.name;
        EXPECT_EQ(got.index, row.expected) << row.name;
        EXPECT_EQ(got.messages, row.messages) << row.name;
        ASSERT_TRUE(got.counted) << row.name;
        EXPECT_EQ(got.count, row.timeToSampleCount) << row.name;
    }
}

// An index of many frames takes about 4 bytes a frame (offsets in 32 bits, a mark bit each, the
// numbers as one run): 100,000 samples of 1 byte in one chunk of a file of 200,000 bytes.
TEST(MoovParser, AnIndexOfManyFramesTakesAboutFourBytesAFrame) {
    const QtClip clip = sixFrameClip(true);
    std::vector<uint8_t> moov = sixFrameMoov(clip);
    putBE32(moov, inMoov(clip, kStbl + "/stts") + 16, 100000);
    putBE32(moov, inMoov(clip, kStbl + "/stsz") + 12, 1);
    putBE32(moov, inMoov(clip, kStbl + "/stsz") + 16, 100000);
    putBE32(moov, inMoov(clip, kStbl + "/stsc") + 20, 100000);
    MoovParser parser(std::move(moov), 200000);
    FrameIndex index;
    ASSERT_TRUE(parser.buildFrameIndex(index));
    ASSERT_EQ(index.size(), 100000u);
    EXPECT_EQ(index.back(), (FrameIndex::Frame{100000, 1000 + 99999, true}));
    EXPECT_EQ(index.countWithoutMetadata(0, index.size()), index.size());
    EXPECT_LE(index.bytesHeld(), 4 * index.size() + index.size() / 8 + 64);
}

// The kept movie atoms whose frames lay at offset 0 in chunks without an offset entry, millions
// of them behind a uniform sample size: the index holds no more than the track's five frames
// (of 1-byte samples, frames without metadata, in the second), countFrames counts the same,
// and the whole debug log stays small.
TEST(MoovParser, KeptMovieAtomsIndexNoMoreThanTheirFiveFrames) {
    struct Row {
        const char* file;
        FrameIndex expected;
    };
    const Row rows[] = {
        {"qt_moov_fuzz_timeout_21a0.mov", {{1, 28}, {2, 628}, {3, 1228}, {4, 1828}, {5, 2428}}},
        {"qt_uniform_stsz_4m_moov.bin", {{1, 0, true}, {2, 1, true}, {3, 2, true}, {4, 3, true}, {5, 4, true}}},
    };
    for (const Row& row : rows) {
        MoovParser parser(
            fixtures::readFile(std::string(FERRULE_SOURCE_DIR "/fuzz/quicktime/inputs/moov/") + row.file));
        std::string log;
        parser.logSignal.connect(
            [&log](uint32_t level, const std::string& text) { log += std::to_string(level) + ":" + text; });
        uint64_t count = 0;
        ASSERT_TRUE(parser.countFrames(count)) << row.file;
        EXPECT_EQ(count, row.expected.size()) << row.file;
        FrameIndex index;
        ASSERT_TRUE(parser.buildFrameIndex(index)) << row.file;
        EXPECT_EQ(index, row.expected) << row.file;
        EXPECT_NE(log.find("): frames past 5 ignored.\n"), std::string::npos) << row.file << "\n" << log;
        EXPECT_NE(log.find(" without an entry in the chunk offset table ("), std::string::npos)
            << row.file << "\n" << log;
        EXPECT_LT(log.size(), 4096u) << row.file;
    }
}

// The index's compact storage gives back the frames as appended: numbers with gaps (each found
// by its number, the missing ones not), offsets before and after the first that needs 64 bits,
// and the marks counted over ranges across their 64-frame words; a frame whose number is not
// above the last one's is refused.
TEST(FrameIndexStorage, GivesBackTheFramesAsAppended) {
    std::vector<FrameIndex::Frame> frames;
    FrameIndex index;
    for (uint32_t i = 0; i < 300; ++i) {
        const uint32_t number = i + 1 + (i >= 100 ? 49 : 0) + (i >= 200 ? 7 : 0);  // gaps after 100 and 249
        const uint64_t offset = i < 250 ? 1000u * i : (uint64_t(1) << 32) + i;
        frames.push_back({number, offset, i % 3 == 0 || (i >= 60 && i < 140)});
        ASSERT_TRUE(index.append(frames.back())) << i;
    }
    EXPECT_FALSE(index.append({frames.back().number, 1}));
    EXPECT_FALSE(index.append({1, 1}));
    ASSERT_EQ(index.size(), frames.size());
    std::size_t p = 0;
    for (const FrameIndex::Frame frame : index) {
        EXPECT_EQ(frame, frames[p]) << p;
        EXPECT_EQ(index.find(frame.number), p) << p;
        ++p;
    }
    for (const uint32_t missing : {0u, 101u, 149u, 250u, 256u, 358u, 0xFFFFFFFFu})
        EXPECT_EQ(index.find(missing), index.size()) << missing;
    for (const auto& [first, end] : std::vector<std::pair<std::size_t, std::size_t>>{
             {0, 300}, {1, 64}, {60, 140}, {63, 65}, {128, 128}, {250, 300}}) {
        const auto expected = std::count_if(frames.begin() + first, frames.begin() + end,
                                            [](const FrameIndex::Frame& f) { return f.withoutMetadata; });
        EXPECT_EQ(index.countWithoutMetadata(first, end), static_cast<std::size_t>(expected)) << first << "-" << end;
    }
}

TEST(MoovParser, WithoutFieldExtensionTheFieldInfoFails) {
    QtClipSpec spec;
    spec.fieldCount = 0;
    MoovParser parser(qt_test::moovOf(fixtures::buildQuicktimeClip(spec)));
    uint8_t fields[2];
    EXPECT_FALSE(parser.readFieldInfo(fields));
}

TEST(MoovParser, DropFrameFlagOfTheTimecodeTrack) {
    QtClipSpec spec;
    spec.dropFrame = true;
    MoovParser parser(qt_test::moovOf(fixtures::buildQuicktimeClip(spec)));
    uint32_t offset = 0;
    bool drop = false;
    ASSERT_TRUE(parser.findTimecodeOffset(offset, drop));
    EXPECT_TRUE(drop);
}

// Damaged tables and atoms: each operation that meets them fails, and nothing hangs.
struct Damage {
    const char* name;
    std::function<void(const QtClip&, std::vector<uint8_t>&)> apply;
    bool frameIndex;    // buildFrameIndex still succeeds
    bool staticKeys;    // readStaticMetadata still succeeds
    const char* message;  // a level-4 message expected, or null
};

void atomSize(const QtClip& c, std::vector<uint8_t>& m, const std::string& path, uint32_t size) {
    putBE32(m, inMoov(c, path), size);
}

TEST(MoovParser, DamagedAtomsEndTheWalkThatMeetsThem) {
    const char* broken = "Broken moov atom (brackmoor quillfinches file corruption case).\n";
    const Damage cases[] = {
        {"stsz size 0", [](auto& c, auto& m) { atomSize(c, m, kStbl + "/stsz", 0); }, false, true, nullptr},
        {"stsz size 3", [](auto& c, auto& m) { atomSize(c, m, kStbl + "/stsz", 3); }, false, true, nullptr},
        {"stsz size 7", [](auto& c, auto& m) { atomSize(c, m, kStbl + "/stsz", 7); }, false, true, nullptr},
        {"stsz beyond its parent", [](auto& c, auto& m) { atomSize(c, m, kStbl + "/stsz", 0x7FFFFFF0); }, false, true, nullptr},
        {"trak beyond moov", [](auto& c, auto& m) { atomSize(c, m, "moov/trak0", 0xFFFFFFF0); }, false, false, nullptr},
        {"stco count too large", [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stco") + 12, 0x40000000); }, false, true, nullptr},
        {"stsz count too large", [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stsz") + 16, 0xFFFFFFFF); }, false, true, nullptr},
        {"stsc count too large", [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stsc") + 12, 0x20000000); }, false, true, nullptr},
        // Held to the sample count: the index stops there.
        {"stsc promising four billion frames per chunk",
         [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stsc") + 20, 0xFFFFFFFF); }, true, true, nullptr},
        {"stsc chunk numbers far apart without samples",
         [](auto& c, auto& m) {
             const uint64_t stsc = inMoov(c, kStbl + "/stsc");
             putBE32(m, stsc + 12, 2);            // two entries:
             putBE32(m, stsc + 20, 0);            // chunk 1 on: no samples per chunk,
             putBE32(m, stsc + 28, 0xFFFFFFF0);   // the next entry far away
         },
         true, true, nullptr},
        // The index holds no more frames than the table counts: without the count, no index.
        {"stts version", [](auto& c, auto& m) { putBE32(m, inMoov(c, kStbl + "/stts") + 8, 1); }, false, true, nullptr},
        {"keys count beyond the atom", [](auto& c, auto& m) { putBE32(m, inMoov(c, "moov/meta/keys") + 12, 0x10000000); }, true, false, broken},
        {"keys entry beyond the atom", [](auto& c, auto& m) { putBE32(m, inMoov(c, "moov/meta/keys") + 16, 0x1000); }, true, false, broken},
        {"keys entry below its head", [](auto& c, auto& m) { putBE32(m, inMoov(c, "moov/meta/keys") + 16, 4); }, true, false, broken},
        {"ilst child size 0", [](auto& c, auto& m) { putBE32(m, inMoov(c, "moov/meta/ilst") + 8, 0); }, true, false, nullptr},
        {"meta hdlr missing", [](auto& c, auto& m) { std::memcpy(&m[inMoov(c, "moov/meta/hdlr") + 4], "free", 4); }, true, false, nullptr},
        {"moov size 1 with 64-bit size 8", [](auto& c, auto& m) { putBE32(m, 0, 1); putBE64(m, 8, 8); }, false, false, nullptr},
        {"moov size 0", [](auto& c, auto& m) { putBE32(m, 0, 0); }, false, false, nullptr},
    };
    const QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    for (const Damage& d : cases) {
        std::vector<uint8_t> moov = qt_test::moovOf(clip);
        d.apply(clip, moov);
        MoovParser parser(moov);
        std::string errors;
        parser.logSignal.connect([&errors](uint32_t level, const std::string& text) {
            if (level == 4) errors += text;
        });
        FrameIndex index;
        StaticKeyMap map;
        uint64_t count = 0;
        EXPECT_EQ(parser.buildFrameIndex(index), d.frameIndex) << d.name;
        // The first frame alone (log off): the same verdict, and the whole index's first frame.
        FrameIndex first;
        EXPECT_EQ(MoovParser(moov).buildFrameIndex(first, true), d.frameIndex) << d.name;
        EXPECT_EQ(first, index.empty() ? FrameIndex{} : FrameIndex{*index.begin()}) << d.name;
        EXPECT_EQ(parser.readStaticMetadata(map), d.staticKeys) << d.name;
        parser.countFrames(count);
        EXPECT_EQ(errors, d.message ? d.message : "") << d.name;
    }
}

TEST(MoovParser, ChildWithSixtyFourBitSizeUsesItsLowWord) {
    QtClipSpec spec;
    spec.stbl64 = true;
    QtClip clip = fixtures::buildQuicktimeClip(spec);
    std::vector<uint8_t> moov = qt_test::moovOf(clip);
    MoovParser parser(moov);
    QtAtomInfo stbl;
    ASSERT_TRUE(parser.readAtomHeader(static_cast<uint32_t>(inMoov(clip, kStbl)), stbl));
    EXPECT_EQ(stbl.headerSize, 16u);
    // A 64-bit size below 16 or above 4 GiB is not a valid header.
    putBE64(moov, inMoov(clip, kStbl) + 8, 12);
    MoovParser small(moov);
    EXPECT_FALSE(small.readAtomHeader(static_cast<uint32_t>(inMoov(clip, kStbl)), stbl));
    putBE64(moov, inMoov(clip, kStbl) + 8, (uint64_t(1) << 32) + 64);
    MoovParser huge(moov);
    EXPECT_FALSE(huge.readAtomHeader(static_cast<uint32_t>(inMoov(clip, kStbl)), stbl));
}

TEST(MoovParser, ByteHelpers) {
    const uint8_t bytes[] = {0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(readBeU16(bytes), 0x3F80);
    EXPECT_EQ(readBeU32(bytes), 0x3F800000u);
    EXPECT_EQ(fourccToString(reinterpret_cast<const uint8_t*>("icpf")), "icpf");
    EXPECT_EQ(rawBytesToFloatBE(std::string("\x3F\x80\x00\x00", 4)), 1.0f);
    EXPECT_EQ(rawBytesToFloatLE(std::string("\x00\x00\x80\x3F", 4)), 1.0f);
    EXPECT_EQ(rawBytesToFloatBE("ab"), 0.0f);
}

}  // namespace moov_parser_test
}  // namespace
