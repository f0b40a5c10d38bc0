// MxfContainer over clips of the clip writer: the rebuilt frame file, the look LUT block and
// its digest, size refusals, recovered clips with and without a record, files it refuses,
// a clip in a folder of a non-ASCII name under a Latin-1 locale, and frames read from two
// threads at once.
#include "clipio/container/mxf_container.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/env_utils.h"
#include "foundation/error_value.h"
#include "foundation/tests/scoped_env.h"
#include "mxf/lib/kelmmxf_builder.h"
#include "testing/header_builder.h"
#include "testing/locale_guard.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/mxf/mxf_unfinished_clips.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"
#include "testing/mxf/maker_items.h"

using KelmFileIO::MxfContainer;

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------
// Maker items, stored big-endian, laid out field by field
// ---------------------------------------------------------------------------------------
void be16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void be32(Bytes& b, uint32_t v) {
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}

constexpr uint32_t kLutScaleWord = 4095;
const std::string kColorSpaceText = "com.apple.proapps.colorspace.rec1886";

uint16_t lutSample(uint32_t key, uint32_t i) { return static_cast<uint16_t>((i * 37 + key * 1000) % 4096); }

// The look 3D LUT item: 28-byte head, text, padding to a multiple of 4, then the samples.
Bytes lutItem(uint32_t key, uint32_t mesh, const std::string& text) {
    Bytes b;
    be32(b, 0x11223344);
    be32(b, 2);
    be16(b, 3);
    be16(b, 4);
    be32(b, kLutScaleWord);
    be32(b, 5);
    be32(b, 6);
    be16(b, mesh);
    be16(b, static_cast<uint32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    while (b.size() % 4 != 0) b.push_back(0);
    for (uint32_t i = 0; i < mesh * mesh * mesh * 3; ++i) be16(b, lutSample(key, i));
    return b;
}

// The video parameter value i as a float bit pattern.
uint32_t videoWord(uint32_t i) {
    const float value = 0.25f * static_cast<float>(i + 1);
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

Bytes videoParamsItem() {
    Bytes b;
    be32(b, 88);
    be16(b, 1);
    be16(b, 2);
    for (uint32_t i = 0; i < 19; ++i) be32(b, videoWord(i));
    be16(b, 0);
    b.push_back(0);
    b.push_back(0);
    return b;
}

Bytes lookInfoItem(const std::string& name, const std::string& data) {
    return fixtures::lookFileInformationItem(name, data);
}

Bytes clipHeaderItem() { return fixtures::HeaderBuilder(0xFF).prefix(3).u32(188, 0).u32(244, 0x1234).toBytes(); }

// Maker item types: 0 clip header, 1 video parameters, 3 + key a LUT, 7 look file information.
constexpr uint32_t kVideoItem = 1;
constexpr uint32_t kLutKey0Item = 3;
constexpr uint32_t kLutKey2Item = 5;
constexpr uint32_t kLookInfoItem = 7;

// The frame's dynamic block (frame item 17): exposure time 1000 + frame at block offset 80.
Bytes dynamicBlock(uint32_t frame) {
    Bytes b(256, 0xFF);
    const uint32_t v = 1000 + frame;
    for (int i = 0; i < 4; ++i) b[80 + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    return b;
}

// Clips with the camera's clip header and a dynamic block in every frame.
fixtures::MxfClipOptions withHeaders(fixtures::MxfClipOptions o) {
    o.clipItems = {{0, clipHeaderItem()}};
    o.frameItems = {{17, dynamicBlock}};
    return o;
}

fixtures::MxfClipOptions cameraClip(uint32_t frames) {
    fixtures::MxfClipOptions o;
    o.frames = frames;
    return withHeaders(o);
}

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Runs the call and returns the message of the ErrorValue it throws ("" when it returns).
std::string thrownMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const ErrorValue& error) {
        EXPECT_TRUE(error.isError);
        return error.message;
    }
    return "";
}

struct Clip {
    std::string path;
    fixtures::MxfClipResult written;
    Bytes bytes;

    Bytes picture(uint32_t frame) const {
        const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(written.pictureOffsets.at(frame));
        return Bytes(at, at + written.pictureLengths.at(frame));
    }
};

Clip writeClip(const fixtures::TempDir& dir, const std::string& name, const fixtures::MxfClipOptions& options) {
    Clip clip;
    clip.path = dir.file(name);
    clip.written = fixtures::writeMxfClip(clip.path, options);
    EXPECT_EQ(clip.written.code, 0) << name;
    clip.bytes = fixtures::readFile(clip.path);
    return clip;
}

// ---------------------------------------------------------------------------------------
// Clips without look LUT
// ---------------------------------------------------------------------------------------
TEST(MxfContainer, ClipWithoutLutHasNoBlockAndRebuildsEachFrame) {
    fixtures::TempDir dir;
    const Clip clip = writeClip(dir, "plain.mxf", cameraClip(3));
    MxfContainer container(clip.path, nullptr);

    EXPECT_EQ(container.duration(), 3u);
    EXPECT_EQ(container.essenceType(), static_cast<int32_t>(KELMMXF_PICTURE_KELMRAW));
    EXPECT_EQ(container.path(), clip.path);
    EXPECT_FALSE(container.wasRecovered());
    kelmmxf_recovery_record record{};
    EXPECT_FALSE(container.recoveryRecord(record));
    const uint64_t span = clip.written.pictureLengths[0];
    EXPECT_EQ(container.frameSpan(2), span);
    EXPECT_EQ(container.metadataSize(), 0u);
    EXPECT_EQ(container.frameSize(), span + 4096);
    EXPECT_TRUE(container.lookEntries().empty());
    EXPECT_EQ(thrownMessage([&] { container.frameMetadata(nullptr, 0); }), "");
    int32_t count = 0, height = 0, width = 0;
    container.dimensions(count, height, width);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);

    for (uint32_t frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        KelmrawHeader header;
        container.frameHeader(frame, header);
        Bytes file(container.frameSize());
        container.readFile(frame, file.data(), file.size());
        EXPECT_EQ(le32(file.data() + 68), 4096u);
        EXPECT_EQ(le32(file.data() + 72), span);
        // Without a block the look LUT fields stay as the library delivered them.
        EXPECT_EQ(le32(file.data() + 240), header.u32(240));
        EXPECT_EQ(le32(file.data() + 244), 0x1234u);
        EXPECT_TRUE(std::equal(file.begin() + 76, file.begin() + 240, header.bytes.begin() + 76));
        EXPECT_TRUE(std::equal(file.begin() + 248, file.begin() + 4096, header.bytes.begin() + 248));
        EXPECT_EQ(Bytes(file.begin() + 4096, file.end()), clip.picture(frame));
    }
}

// ---------------------------------------------------------------------------------------
// The look LUT block
// ---------------------------------------------------------------------------------------
struct BlockCase {
    const char* name;
    std::vector<std::pair<uint32_t, Bytes>> items;  // besides the clip header
    uint32_t mesh;                                  // of the LUT the block takes
    uint32_t key;                                   // its key
    std::string lutFileName;                        // expected at 36
    std::string colorSpace;                         // expected at 100
    std::string lookData;
    bool video;
    uint32_t blockSize;
};

class MxfContainerBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(MxfContainerBlock, LaysOutTheLutBlockAndItsDigest) {
    const BlockCase& c = GetParam();
    fixtures::TempDir dir;
    fixtures::MxfClipOptions options = cameraClip(2);
    options.clipItems.insert(options.clipItems.end(), c.items.begin(), c.items.end());
    const Clip clip = writeClip(dir, "look.mxf", options);
    MxfContainer container(clip.path, nullptr);

    ASSERT_EQ(container.metadataSize(), c.blockSize);
    const uint64_t span = clip.written.pictureLengths[0];
    EXPECT_EQ(container.frameSize(), span + 4096 + c.blockSize);
    Bytes block(c.blockSize);
    container.frameMetadata(block.data(), block.size());
    const uint8_t* b = block.data();

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 8), "KRFLUT3D");
    EXPECT_EQ(le32(b + 8), 1u);
    EXPECT_EQ(le32(b + 12), 0u);
    EXPECT_EQ(le32(b + 16), c.blockSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 36)), c.lutFileName);
    EXPECT_TRUE(std::all_of(b + 36 + c.lutFileName.size(), b + 100, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 100)), c.colorSpace);
    EXPECT_EQ(b[163], 0);
    EXPECT_EQ(le32(b + 188), 0u);

    const uint32_t n = static_cast<uint32_t>(c.lookData.size());
    if (n != 0) {
        EXPECT_EQ(le32(b + 180), 192u);
        EXPECT_EQ(le32(b + 184), n);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 192), n), c.lookData);
    } else {
        EXPECT_EQ(le32(b + 180), 0xFFFFFFFFu);
        EXPECT_EQ(le32(b + 184), 0xFFFFFFFFu);
    }

    const uint32_t samples = c.mesh * c.mesh * c.mesh * 3;
    const uint32_t sampleBytes = (samples * 2 + 3) / 4 * 4;
    const uint32_t lutAt = 192 + n;
    EXPECT_EQ(le32(b + 164), lutAt);
    EXPECT_EQ(le32(b + 168), 12 + sampleBytes);
    EXPECT_EQ(le32(b + lutAt), c.mesh);
    EXPECT_EQ(le32(b + lutAt + 4), kLutScaleWord);
    EXPECT_EQ(le32(b + lutAt + 8), 0u);
    for (uint32_t i = 0; i < samples; ++i) {
        const uint16_t sample = static_cast<uint16_t>(b[lutAt + 12 + 2 * i] | b[lutAt + 13 + 2 * i] << 8);
        ASSERT_EQ(sample, lutSample(c.key, i)) << i;
    }
    for (uint32_t i = samples * 2; i < sampleBytes; ++i) EXPECT_EQ(b[lutAt + 12 + i], 0) << "padding " << i;

    const uint32_t videoAt = lutAt + 12 + sampleBytes;
    EXPECT_EQ(le32(b + 172), videoAt);
    EXPECT_EQ(le32(b + 176), c.video ? 140u : 64u);
    EXPECT_EQ(videoAt + (c.video ? 140u : 64u), c.blockSize);
    if (c.video) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + videoAt)), "com.kelm.kct.video_param");
        for (uint32_t i = 0; i < 19; ++i) EXPECT_EQ(le32(b + videoAt + 64 + 4 * i), videoWord(i)) << i;
    } else {
        EXPECT_TRUE(std::all_of(b + videoAt, b + videoAt + 64, [](uint8_t v) { return v == 0; }));
    }

    // The digest is that of an independent tool over bytes 36 to the end.
    FERRULE_REQUIRE_TOOL("md5sum");
    const std::string tail = dir.file("tail.bin");
    fixtures::writeFile(tail, std::span<const uint8_t>(block).subspan(36));
    std::string out;
    ASSERT_EQ(fixtures::runTool({"md5sum", tail}, out), 0) << out;
    std::string digest;
    for (int i = 0; i < 16; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b[20 + i]);
        digest += hex;
    }
    EXPECT_EQ(out.substr(0, 32), digest);

    // Look entries: the nineteen video entries, then the LUT file name.
    const std::vector<MetaDataEntry> entries = container.lookEntries();
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(entries.back().name, "Lut File Name");
    EXPECT_EQ(entries.back().value, c.lutFileName);
    EXPECT_EQ(entries.front().value, c.video ? "0.500000" : "--");  // "Video Black Gamma": value 2

    // The rebuilt frame file points at the block and carries it at its end.
    Bytes file(container.frameSize());
    container.readFile(1, file.data(), file.size());
    EXPECT_EQ(le32(file.data() + 240), 4096 + span);
    EXPECT_EQ(le32(file.data() + 244), c.blockSize);
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(4096 + span), file.end()), block);
    EXPECT_EQ(Bytes(file.begin() + 4096, file.begin() + static_cast<std::ptrdiff_t>(4096 + span)), clip.picture(1));

    EXPECT_EQ(thrownMessage([&] { container.frameMetadata(block.data(), block.size() - 1); }),
              "Error getting mxf frame metadata (" + clip.path + "): Buffer size is too small");
}

INSTANTIATE_TEST_SUITE_P(
    Looks, MxfContainerBlock,
    ::testing::Values(
        // 81 samples take 162 bytes, 164 with the padding: LUT item at 192 (176 bytes), video
        // item at 368, 508 bytes in all.
        BlockCase{"three_point_lut",
                  {{kVideoItem, videoParamsItem()},
                   {kLutKey2Item, lutItem(2, 3, kColorSpaceText)},
                   {kLookInfoItem, lookInfoItem("FilmLook_A", "")}},
                  3, 2, "FilmLook_A", "rec1886", "", true, 508},
        // Key 2 is taken before key 0; look data goes in front of the LUT item.
        BlockCase{"key_two_before_key_zero_with_look_data",
                  {{kLutKey0Item, lutItem(0, 3, kColorSpaceText)},
                   {kLutKey2Item, lutItem(2, 2, "com.apple.proapps.colorspace.p3.d65.gamma26")},
                   {kLookInfoItem, lookInfoItem("Night", "look!")}},
                  2, 2, "Night", "p3.d65.gamma26", "look!", false, 192 + 5 + 60 + 64},
        // Key 0 alone, no look file information, no video parameters; a colour space text
        // longer than 63 characters after its prefix is left empty.
        BlockCase{"key_zero_alone",
                  {{kLutKey0Item, lutItem(0, 3, "com.apple.proapps.colorspace." + std::string(64, 'x'))}},
                  3, 0, "", "", "", false, 192 + 176 + 64},
        // A look file name of 64 characters keeps 63.
        BlockCase{"long_look_file_name",
                  {{kLutKey2Item, lutItem(2, 2, kColorSpaceText)},
                   {kVideoItem, videoParamsItem()},
                   {kLookInfoItem, lookInfoItem(std::string(64, 'n'), "")}},
                  2, 2, std::string(63, 'n'), "rec1886", "", true, 192 + 60 + 140}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Sizes and reads
// ---------------------------------------------------------------------------------------
TEST(MxfContainer, RefusesWrongSizes) {
    fixtures::TempDir dir;
    fixtures::MxfClipOptions options = cameraClip(3);
    options.clipItems.push_back({kLutKey2Item, lutItem(2, 3, kColorSpaceText)});
    const Clip clip = writeClip(dir, "sizes.mxf", options);
    MxfContainer container(clip.path, nullptr);
    const uint64_t span = container.frameSpan(0);
    const std::string prefix = "Error getting mxf frame 1 (" + clip.path + "): ";

    struct Row {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    Bytes buffer(container.frameSize() + 1, 0xEE);
    const std::vector<Row> rows = {
        {"readFile one byte short", [&] { container.readFile(1, buffer.data(), container.frameSize() - 1); },
         "error in MxfContainer::readFile: incorrect size"},
        {"readFile one byte long", [&] { container.readFile(1, buffer.data(), container.frameSize() + 1); },
         "error in MxfContainer::readFile: incorrect size"},
        {"readFrameImage exact", [&] { container.readFrameImage(1, buffer.data(), static_cast<int64_t>(span)); }, ""},
        {"readFrameImage one byte short",
         [&] { container.readFrameImage(1, buffer.data(), static_cast<int64_t>(span) - 1); },
         prefix + "wrong buffersize " + std::to_string(span - 1) + ", should be " + std::to_string(span)},
        {"readFrameImage negative size", [&] { container.readFrameImage(1, buffer.data(), -1); },
         prefix + "wrong buffersize -1, should be " + std::to_string(span)},
        {"frame beyond the clip", [&] { container.readFrameImage(3, buffer.data(), static_cast<int64_t>(span)); },
         "Error getting mxf frame 3 (" + clip.path + "): " + std::to_string(KELMMXF_OUT_OF_RANGE) + "."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        EXPECT_EQ(thrownMessage(row.call), row.message);
        // A refused readFile reads nothing.
        if (row.message.rfind("error in", 0) == 0) {
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == 0xEE; }));
        }
    }
    container.readFrameImage(1, buffer.data(), static_cast<int64_t>(span));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(span)), clip.picture(1));
}

TEST(MxfContainer, ShortPictureReadIsAnError) {
    fixtures::TempDir dir;
    const Clip clip = writeClip(dir, "short.mxf", cameraClip(3));
    MxfContainer container(clip.path, nullptr);
    // The file loses the last byte of the last picture after the container opened it.
    ASSERT_EQ(::truncate(clip.path.c_str(),
                         static_cast<off_t>(clip.written.pictureOffsets[2] + clip.written.pictureLengths[2] - 1)),
              0);
    Bytes buffer(container.frameSpan(2));
    EXPECT_EQ(thrownMessage([&] { container.readFrameImage(2, buffer.data(), static_cast<int64_t>(buffer.size())); }),
              "Error getting mxf frame 2 (" + clip.path + "): " + std::to_string(KELMMXF_READ_FAILED) + ".");
    Bytes file(container.frameSize());
    EXPECT_EQ(thrownMessage([&] { container.readFile(2, file.data(), file.size()); }),
              "Error getting mxf frame 2 (" + clip.path + "): " + std::to_string(KELMMXF_READ_FAILED) + ".");
    container.readFrameImage(1, buffer.data(), static_cast<int64_t>(buffer.size()));
    EXPECT_EQ(buffer, clip.picture(1));
}

// Every frame is rebuilt with the first frame's span: a larger picture does not fit.
TEST(MxfContainer, FrameSpanIsTheFirstFramesPicture) {
    fixtures::TempDir dir;
    fixtures::MxfClipOptions options;
    options.preset.picture_type = KELMMXF_PICTURE_PRORES;
    options.frames = 3;
    options.pictureBytes = [](uint32_t n) { return 3000u + 500u * n; };
    const Clip clip = writeClip(dir, "prores.mxf", withHeaders(options));
    MxfContainer container(clip.path, nullptr);
    EXPECT_EQ(container.essenceType(), static_cast<int32_t>(KELMMXF_PICTURE_PRORES));
    EXPECT_EQ(container.frameSpan(2), 3000u);
    Bytes image(4000);
    container.readFrameImage(2, image.data(), static_cast<int64_t>(image.size()));
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 4000), clip.picture(2));
    Bytes file(container.frameSize());
    EXPECT_EQ(thrownMessage([&] { container.readFile(1, file.data(), file.size()); }),
              "Error getting mxf frame 1 (" + clip.path + "): wrong buffersize 3000, should be 3500");
}

// ---------------------------------------------------------------------------------------
// Recovery
// ---------------------------------------------------------------------------------------
// A finished clip whose header metadata states `duration` in every Structural Component
// Duration (local tag 02 02, 8 bytes).
Clip clipWithDuration(const fixtures::TempDir& dir, const std::string& name, uint32_t frames, uint64_t duration) {
    Clip clip = writeClip(dir, name, cameraClip(frames));
    const uint64_t end = fixtures::partitionPackOffsets(clip.bytes).at(1);
    int patched = 0;
    for (uint64_t at = 0; at + 12 <= end; ++at) {
        if (clip.bytes[at] == 0x02 && clip.bytes[at + 1] == 0x02 && clip.bytes[at + 2] == 0 && clip.bytes[at + 3] == 8) {
            for (int i = 0; i < 8; ++i) clip.bytes[at + 4 + i] = static_cast<uint8_t>(duration >> (56 - 8 * i));
            ++patched;
        }
    }
    EXPECT_GT(patched, 0);
    fixtures::writeFile(clip.path, clip.bytes);
    return clip;
}

// A finished clip whose durations read all ones: the library opens it (its random index
// pack is there) as needing recovery.
Clip clipWithoutDuration(const fixtures::TempDir& dir, const std::string& name, uint32_t frames) {
    return clipWithDuration(dir, name, frames, UINT64_MAX);
}

// A finished clip whose durations state more frames than the file holds serves the frames it
// holds, without recovery.
TEST(MxfContainer, ServesTheFramesTheFileHolds) {
    fixtures::TempDir dir;
    const Clip clip = clipWithDuration(dir, "long.mxf", 3, 1000000);
    MxfContainer container(clip.path, nullptr);
    EXPECT_FALSE(container.wasRecovered());
    EXPECT_EQ(container.duration(), 3u);
    Bytes image(container.frameSpan(2));
    container.readFrameImage(2, image.data(), static_cast<int64_t>(image.size()));
    EXPECT_EQ(image, clip.picture(2));
    EXPECT_NE(thrownMessage([&] { container.readFrameImage(3, image.data(), static_cast<int64_t>(image.size())); }),
              "");
}

TEST(MxfContainer, RecoversAClipAndAppliesItsRecordNextTime) {
    fixtures::TempDir dir;
    const Clip clip = clipWithoutDuration(dir, "no_duration.mxf", 6);

    kelmmxf_recovery_record record{};
    {
        MxfContainer container(clip.path, nullptr);
        EXPECT_TRUE(container.wasRecovered());
        EXPECT_EQ(container.duration(), 6u);
        ASSERT_TRUE(container.recoveryRecord(record));
        EXPECT_EQ(record.frame_count, 6u);
        Bytes image(container.frameSpan(5));
        container.readFrameImage(5, image.data(), static_cast<int64_t>(image.size()));
        EXPECT_EQ(image, clip.picture(5));
    }

    struct Row {
        const char* name;
        std::function<void(kelmmxf_recovery_record&)> change;
        uint64_t duration;  // what the container then serves
    };
    const std::vector<Row> rows = {
        // The record's count is taken as it is: nothing is searched.
        {"own record", [](kelmmxf_recovery_record& r) { r.frame_count = 4; }, 4},
        // Another clip's record: the file is searched again and the record made anew.
        {"another clip's record", [](kelmmxf_recovery_record& r) { r.umid[31] ^= 0x5A; }, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kelmmxf_recovery_record given = record;
        row.change(given);
        MxfContainer container(clip.path, &given);
        EXPECT_TRUE(container.wasRecovered());
        EXPECT_EQ(container.duration(), row.duration);
        kelmmxf_recovery_record now{};
        ASSERT_TRUE(container.recoveryRecord(now));
        EXPECT_EQ(now.frame_count, row.duration);
        EXPECT_EQ(std::memcmp(now.umid, record.umid, sizeof now.umid), 0);
    }
}

// A clip to recover whose index states edit units of one byte: its frames are the content
// packages the file holds, each picture where the writer put it.
TEST(MxfContainer, RecoversThePackagesOfAClipWhoseEditUnitsAreOneByte) {
    fixtures::TempDir dir;
    Clip clip = clipWithoutDuration(dir, "one_byte_edit_units.mxf", 6);
    // The Edit Unit Byte Count of the header partition's index segment (local tag 3F 05, 4 bytes).
    int patched = 0;
    for (uint64_t at = 0; at + 8 <= clip.written.packagePositions[0]; ++at) {
        if (clip.bytes[at] == 0x3F && clip.bytes[at + 1] == 0x05 && clip.bytes[at + 2] == 0 &&
            clip.bytes[at + 3] == 4) {
            const uint8_t one[4] = {0, 0, 0, 1};
            std::memcpy(clip.bytes.data() + at + 4, one, 4);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 1);
    fixtures::writeFile(clip.path, clip.bytes);
    MxfContainer container(clip.path, nullptr);
    EXPECT_TRUE(container.wasRecovered());
    EXPECT_EQ(container.duration(), 6u);
    kelmmxf_recovery_record record{};
    ASSERT_TRUE(container.recoveryRecord(record));
    EXPECT_EQ(record.frame_count, 6u);
    for (uint32_t frame : {0u, 3u, 5u}) {
        SCOPED_TRACE(frame);
        Bytes image(container.frameSpan(frame));
        container.readFrameImage(frame, image.data(), static_cast<int64_t>(image.size()));
        EXPECT_EQ(image, clip.picture(frame));
    }
}

// ---------------------------------------------------------------------------------------
// Files it refuses
// ---------------------------------------------------------------------------------------
TEST(MxfContainer, RefusesFilesItCannotOpen) {
    fixtures::TempDir dir;
    const std::string text = dir.file("notes.mxf");
    const std::string note = "these are not the bytes of a clip\n";
    fixtures::writeFile(text, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(note.data()), note.size()));
    const std::string empty = dir.file("empty.mxf");
    fixtures::writeFile(empty, {});
    // An unfinished clip has no random index pack: the open with the container's flags
    // refuses it.
    const std::string unfinished = dir.file("unfinished.mxf");
    {
        fixtures::UnfinishedClip clip = fixtures::unfinishedClip(unfinished, cameraClip(4));
        ASSERT_EQ(clip.code, 0);
        fixtures::writeFile(unfinished, clip.bytes);
    }
    const std::string missing = dir.file("missing.mxf");

    struct Row {
        std::string path;
        std::string messageStart;
    };
    const std::vector<Row> rows = {
        {text, "Error opening mxf file " + text},
        {empty, "Error opening mxf file " + empty},
        {unfinished, "Error opening mxf file " + unfinished},
        {missing, "Could not open file '" + missing + "'. Error Code: 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const std::string message = thrownMessage([&] { MxfContainer container(row.path, nullptr); });
        EXPECT_EQ(message.substr(0, row.messageStart.size()), row.messageStart) << message;
    }
}

// ---------------------------------------------------------------------------------------
// Names read from the disk
// ---------------------------------------------------------------------------------------
constexpr const char* kLatin1Locale = "de_DE.ISO-8859-1";
const std::string kCafe = "caf\xc3\xa9";  // as the bytes on the disk: UTF-8

// Started by the test below in a process of its own, whose locale is ISO-8859-1 from the
// start: the clip in the folder named "café" opens as the same clip in "cafe" does.
TEST(MxfContainer, DISABLED_OpensTheNamesItIsGivenUnderTheEnvironmentsLocale) {
    const char* folder = std::getenv("FERRULE_TEST_MXF_FOLDER");
    ASSERT_NE(folder, nullptr);
    // The locale took: a conversion into its encoding would name another file.
    ASSERT_NE(utf8ToLocal(kCafe), kCafe);
    const std::string accentedPath = std::string(folder) + "/" + kCafe + "/clip.mxf";
    ASSERT_EQ(thrownMessage([&] { MxfContainer probe(accentedPath, nullptr); }), "");
    MxfContainer plain(std::string(folder) + "/cafe/clip.mxf", nullptr);
    MxfContainer accented(accentedPath, nullptr);
    EXPECT_EQ(accented.essenceType(), plain.essenceType());
    EXPECT_EQ(accented.duration(), plain.duration());
    ASSERT_EQ(accented.frameSize(), plain.frameSize());
    Bytes first(plain.frameSize()), second(accented.frameSize());
    plain.readFile(1, first.data(), first.size());
    accented.readFile(1, second.data(), second.size());
    EXPECT_EQ(second, first);
}

TEST(MxfContainer, AClipInAFolderNamedCafeOpensUnderAnIso88591Locale) {
    if (!fixtures::localeExists(kLatin1Locale))
        FERRULE_SKIP_MISSING("the locale " << kLatin1Locale << " is missing (scripts/install-deps makes it)");
    fixtures::TempDir dir;
    for (const std::string& name : {std::string("cafe"), kCafe}) {
        std::filesystem::create_directory(dir.file(name));
        writeClip(dir, name + "/clip.mxf", cameraClip(2));
    }
    ScopedEnv env;
    env.set("LC_ALL", kLatin1Locale);
    env.set("FERRULE_TEST_MXF_FOLDER", dir.path().c_str());
    std::string out;
    EXPECT_EQ(
        fixtures::runTool({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
                           "--gtest_filter=MxfContainer.DISABLED_OpensTheNamesItIsGivenUnderTheEnvironmentsLocale"},
                          out),
        0)
        << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

TEST(MxfContainer, ReadCallbackRefusesMissingArguments) {
    fixtures::TempDir dir;
    const Clip clip = writeClip(dir, "callback.mxf", cameraClip(1));
    MxfContainer container(clip.path, nullptr);
    std::array<uint8_t, 16> bytes{};
    kelmmxf_media_buffer buffer{};
    buffer.data = bytes.data();
    kelmmxf_read_position start{0, 0};
    kelmmxf_read_position last{-4, 1};
    kelmmxf_read_position beyond{static_cast<int64_t>(clip.bytes.size()) + 10, 0};
    EXPECT_EQ(MxfContainer::readCallback(nullptr, 0, &start, 4, &container), -1);
    EXPECT_EQ(MxfContainer::readCallback(&buffer, 0, &start, 4, nullptr), -1);
    EXPECT_EQ(MxfContainer::readCallback(&buffer, 4, &start, 4, &container), 4);
    EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.begin() + 8, clip.bytes.begin()));
    EXPECT_EQ(MxfContainer::readCallback(&buffer, 0, &last, 16, &container), 4);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 4, clip.bytes.end() - 4));
    EXPECT_EQ(MxfContainer::readCallback(&buffer, 0, &beyond, 4, &container), 0);
}

// Cut and damaged copies of a clip with a look: every opening and every frame read ends with
// a result or an ErrorValue, under the sanitizers.
TEST(MxfContainer, DamagedClipsEndWithAnErrorOrAResult) {
    fixtures::TempDir dir;
    fixtures::MxfClipOptions options = cameraClip(3);
    options.clipItems.push_back({kVideoItem, videoParamsItem()});
    options.clipItems.push_back({kLutKey2Item, lutItem(2, 3, kColorSpaceText)});
    options.clipItems.push_back({kLookInfoItem, lookInfoItem("Damaged", "data")});
    const Clip clip = writeClip(dir, "whole.mxf", options);
    const std::string path = dir.file("damaged.mxf");
    const uint64_t size = clip.bytes.size();

    std::vector<Bytes> copies;
    for (uint64_t i = 1; i <= 12; ++i)
        copies.push_back(Bytes(clip.bytes.begin(), clip.bytes.begin() + static_cast<std::ptrdiff_t>(size * i / 13)));
    for (uint64_t i = 0; i < 24; ++i) {
        Bytes flipped = clip.bytes;
        const uint64_t at = size * i / 24;
        for (uint64_t k = at; k < std::min(size, at + 8); ++k) flipped[k] ^= 0xA5;
        copies.push_back(std::move(flipped));
    }
    int opened = 0;
    for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(i);
        fixtures::writeFile(path, copies[i]);
        try {
            MxfContainer container(path, nullptr);
            ++opened;
            // A damaged package length can announce a picture of up to 4 GiB.
            if (container.frameSize() > (uint64_t{16} << 20)) continue;
            Bytes file(container.frameSize());
            for (uint32_t frame = 0; frame < 3; ++frame) {
                try {
                    container.readFile(frame, file.data(), file.size());
                } catch (const ErrorValue& error) {
                    EXPECT_FALSE(error.message.empty());
                }
            }
        } catch (const ErrorValue& error) {
            EXPECT_FALSE(error.message.empty());
        }
    }
    EXPECT_GT(opened, 0);
}

// ---------------------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------------------
TEST(MxfContainer, TwoThreadsReadFramesAtOnce) {
    fixtures::TempDir dir;
    fixtures::MxfClipOptions options = cameraClip(8);
    options.clipItems.push_back({kLutKey2Item, lutItem(2, 2, kColorSpaceText)});
    const Clip clip = writeClip(dir, "threads.mxf", options);
    MxfContainer container(clip.path, nullptr);
    const uint64_t span = container.frameSpan(0);
    ASSERT_NE(clip.picture(0), clip.picture(7));

    // Each thread reads its own frames many times: a seek of one thread between the other's
    // seek and read would hand it the wrong picture.
    std::array<int, 2> wrong{};
    auto reader = [&](int id) {
        Bytes file(container.frameSize());
        Bytes image(span);
        for (int pass = 0; pass < 1500; ++pass) try {
            const uint32_t frame = id == 0 ? static_cast<uint32_t>(pass % 4) : 7 - static_cast<uint32_t>(pass % 4);
            container.readFrameImage(frame, image.data(), static_cast<int64_t>(image.size()));
            if (image != clip.picture(frame)) ++wrong[static_cast<size_t>(id)];
            if (pass % 100 != 0) continue;
            container.readFile(frame, file.data(), file.size());
            if (container.duration() != 8 || le32(file.data() + 72) != span ||
                !std::equal(image.begin(), image.end(), file.begin() + 4096))
                ++wrong[static_cast<size_t>(id)];
        } catch (const ErrorValue&) {
            ++wrong[static_cast<size_t>(id)];
        }
    };
    std::thread first(reader, 0);
    std::thread second(reader, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

}  // namespace
