// Opening OP1a clips that ffmpeg writes, cross-checked with ffprobe's packet positions.
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read.h"
#include "testing/ffmpeg_clips/ffmpeg_clips.h"
#include "testing/mxf/mxf_memory_source.h"
#include "testing/support/tools.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
namespace kelmmxf_ffmpeg_test {

using fixtures::FfmpegClip;
using fixtures::MxfLogCapture;
using fixtures::MxfMemorySource;

// Deleter for Handle, so every opened reader is closed when the test scope ends, including the
// early return of a failed ASSERT.
struct Closer {
    void operator()(kelmmxf_file_t* h) const { kelmmxf_close(h); }
};
using Handle = std::unique_ptr<kelmmxf_file_t, Closer>;

// Expected properties of one generated clip. The 1920x1080 size and the presence of audio are
// defaults that only the small GOP clips override.
struct ClipCase {
    FfmpegClip clip;
    uint32_t pictureType;
    uint64_t duration;
    uint32_t rateNumerator;
    uint32_t rateDenominator;
    uint32_t width = 1920;
    uint32_t height = 1080;
    bool sound = true;
};

class FfmpegClipOpen : public ::testing::TestWithParam<ClipCase> {};

// Opens each clip from memory and checks its reported metadata. It then checks every frame's
// content package, video span and first audio span against the packet positions ffprobe lists for
// the same file.
TEST_P(FfmpegClipOpen, OpensAndLocatesEveryFrame) {
    FERRULE_REQUIRE_TOOL("ffmpeg");
    FERRULE_REQUIRE_TOOL("ffprobe");
    const ClipCase c = GetParam();
    // The clip path is used twice: its bytes feed the in-memory source, and ffprobe reads the same
    // file for the reference positions.
    const std::string path = fixtures::ffmpegClip(c.clip);
    MxfMemorySource source(fixtures::readClip(path));
    kelmmxf_io_callbacks cb = source.callbacks();
    // Seeded with a value the library never returns on success, so the check below shows that open
    // wrote the status.
    int32_t status = -100;
    MxfLogCapture capture(0);
    // KELMMXF_OPEN_OTHER_ESSENCE is required here; the refusal test shows that flags 0 gets
    // KELMMXF_NOT_SUPPORTED for both ProRes and MPEG clips.
    Handle h(kelmmxf_open_read(&cb, KELMMXF_OPEN_OTHER_ESSENCE, &status));
    ASSERT_NE(h, nullptr) << status;
    EXPECT_EQ(status, 0);

    uint32_t picture = 0;
    uint32_t sound = 0;
    ASSERT_EQ(kelmmxf_get_essence_types(h.get(), &picture, &sound), 0);
    EXPECT_EQ(picture, c.pictureType);
    if (c.sound) EXPECT_EQ(sound, KELMMXF_ESSENCE_AES3);
    uint64_t duration = 0;
    ASSERT_EQ(kelmmxf_get_duration(h.get(), &duration), 0);
    EXPECT_EQ(duration, c.duration);
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_EQ(kelmmxf_get_video_display_res(h.get(), &width, &height), 0);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    kelmmxf_edit_rate rate{};
    uint32_t layout = 0;
    uint32_t drop = 0;
    ASSERT_EQ(kelmmxf_get_framerate(h.get(), &rate, &layout, &drop), 0);
    EXPECT_EQ(rate.numerator, c.rateNumerator);
    EXPECT_EQ(rate.denominator, c.rateDenominator);
    // Only the ProRes clips carry a 10-bit depth and colour labels. The labels are compared as
    // pointers to the dictionary's own entries, not by their bytes.
    if (c.pictureType == KELMMXF_ESSENCE_PRORES) {
        uint32_t depth = 0;
        ASSERT_EQ(kelmmxf_get_video_bit_depth(h.get(), &depth), 0);
        EXPECT_EQ(depth, 10u);
        const kelmmxf_ul_entry* coding = nullptr;
        const kelmmxf_ul_entry* transfer = nullptr;
        const kelmmxf_ul_entry* primaries = nullptr;
        const kelmmxf_ul_entry* equations = nullptr;
        ASSERT_EQ(kelmmxf_get_clip_picture_coding_labels(h.get(), &coding, &transfer, &primaries, &equations), 0);
        EXPECT_EQ(coding, KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422HQ);
        EXPECT_EQ(transfer, KELMMXF_UL_SMPTE_ITU_R_BT709_TRANSFER_CHARACTERISTIC);
        EXPECT_EQ(primaries, KELMMXF_UL_COLOR_PRIMARIES_SMPTE_ITU_R_BT709);
        EXPECT_EQ(equations, KELMMXF_UL_CODING_EQUATIONS_ITU_709);
    }

    std::vector<fixtures::FfprobePacket> video;
    std::vector<fixtures::FfprobePacket> audio;
    // Stream 0 is taken as video and every other stream as audio.
    for (const auto& p : fixtures::ffprobePackets(path)) (p.stream == 0 ? video : audio).push_back(p);
    ASSERT_EQ(video.size(), c.duration);
    ASSERT_EQ(audio.size(), c.sound ? c.duration : 0);
    for (uint64_t f = 0; f < c.duration; ++f) {
        SCOPED_TRACE(f);
        uint64_t package = 0;
        ASSERT_EQ(kelmmxf_get_cp_offset(h.get(), f, &package), 0);
        // In these clips ffprobe's video packet position lies 512 bytes after the content package
        // start the library reports.
        EXPECT_EQ(package + 512, video[f].pos);
        uint64_t offset = 0;
        uint64_t size = 0;
        ASSERT_EQ(kelmmxf_get_video_frame_span(h.get(), f, &offset, &size), 0);
        // The library's video offset sits 20 bytes past ffprobe's position, and its size equals
        // ffprobe's packet size. For example, a packet at 10000 gives an offset of 10020.
        EXPECT_EQ(offset, video[f].pos + 20);
        EXPECT_EQ(size, video[f].size);
        if (!c.sound) continue;
        uint64_t relative = 0;
        ASSERT_EQ(kelmmxf_get_audio_relative_offset(h.get(), f, 0, &relative), 0);
        // The audio offset is relative to the content package, so adding the package start must
        // land at the same 20-byte shift from ffprobe's audio position.
        EXPECT_EQ(package + relative, audio[f].pos + 20);
    }
    uint64_t after = 0;
    // Frame numbers run from 0 to duration - 1, so asking for frame `duration` must fail with
    // KELMMXF_OUT_OF_RANGE.
    EXPECT_EQ(kelmmxf_get_cp_offset(h.get(), c.duration, &after), KELMMXF_OUT_OF_RANGE);
    if (!c.sound) return;
    kelmmxf_cp_sizes_record sizes{};
    ASSERT_EQ(kelmmxf_cp_sizes(h.get(), &sizes), 0);
    // For 1001-denominator rates the audio sample sequence has a least count of 1601, a length of
    // 5 and a mask of 0x15. For integer rates there is a fixed 1920 and no sequence.
    if (c.rateDenominator == 1001) {
        EXPECT_EQ(h->sample_sequence_least, 1601u);
        EXPECT_EQ(h->sample_sequence_length, 5u);
        EXPECT_EQ(h->sample_sequence_mask, 0x15u);
    } else {
        EXPECT_EQ(h->sample_sequence_least, 1920u);
        EXPECT_EQ(h->sample_sequence_length, 0u);
    }
    // ffmpeg writes a 32-byte UMID in the package metadata set where 64 bytes are expected.
    uint64_t frames = 99;
    // The count fails on these files and still resets `frames`; the starting value 99 shows that
    // it was written.
    EXPECT_EQ(kelmmxf_count_frames(h.get(), &frames), KELMMXF_INVALID_DATA);
    EXPECT_EQ(frames, 0u);
}

// The last case is the long 32000-frame, 32x32 clip without audio, where the per-frame loop skips
// all audio checks.
INSTANTIATE_TEST_SUITE_P(Clips, FfmpegClipOpen,
                         ::testing::Values(ClipCase{FfmpegClip::ProRes25, KELMMXF_ESSENCE_PRORES, 25, 25, 1},
                                           ClipCase{FfmpegClip::ProRes2997, KELMMXF_ESSENCE_PRORES, 30, 30000, 1001},
                                           ClipCase{FfmpegClip::Mpeg25, KELMMXF_ESSENCE_MPEG, 25, 25, 1},
                                           ClipCase{FfmpegClip::Mpeg2997, KELMMXF_ESSENCE_MPEG, 30, 30000, 1001},
                                           // Index segments of differing sizes, one per partition.
                                           ClipCase{FfmpegClip::Mpeg2997Gop15, KELMMXF_ESSENCE_MPEG, 599, 30000, 1001,
                                                    320, 240},
                                           ClipCase{FfmpegClip::Mpeg25Gop12, KELMMXF_ESSENCE_MPEG, 599, 25, 1, 320, 240},
                                           ClipCase{FfmpegClip::Mpeg25Gop15Long, KELMMXF_ESSENCE_MPEG, 32000, 25, 1, 32,
                                                    32, false}));

// Each case must fail to open, return a null handle and report the listed status.
TEST(FfmpegClipRefusals, OpenFlagsAndMissingColourLabels) {
    FERRULE_REQUIRE_TOOL("ffmpeg");
    const struct {
        FfmpegClip clip;
        uint32_t flags;
        int32_t status;
    } cases[] = {
        {FfmpegClip::ProRes25, 0, KELMMXF_NOT_SUPPORTED},
        {FfmpegClip::Mpeg25, 0, KELMMXF_NOT_SUPPORTED},
        {FfmpegClip::ProRes25NoColour, KELMMXF_OPEN_OTHER_ESSENCE, KELMMXF_NOT_FOUND},
    };
    // A ProRes clip without colour labels is refused with KELMMXF_NOT_FOUND even with the flag
    // that lets the other clips open.
    for (const auto& c : cases) {
        MxfMemorySource source(fixtures::readClip(fixtures::ffmpegClip(c.clip)));
        kelmmxf_io_callbacks cb = source.callbacks();
        int32_t status = 0;
        MxfLogCapture capture(0);
        Handle h(kelmmxf_open_read(&cb, c.flags, &status));
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(status, c.status);
    }
}

}  // namespace kelmmxf_ffmpeg_test
}  // namespace
