// Sound on the reading side: channel counts, samples per frame by the sample sequence, the
// byte span of a frame's channel, the clip's sound parameters, and the WAV header.
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_audio.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read.h"
#include "testing/mxf/mxf_memory_source.h"
#include "testing/mxf_layouts/mxf_layouts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {
namespace kelmmxf_audio_test {

using fixtures::LayoutClip;
using fixtures::LayoutItem;
using fixtures::LayoutOptions;
using fixtures::MxfLogCapture;
using fixtures::MxfMemorySource;

// Tests of the sound queries on the reading side, run against clips that fixtures::buildLayout
// builds in memory and kelmmxf_open_read opens through a memory source. Each test builds a clip
// from LayoutOptions, asserts that the handle opened, and then checks samples per frame, channel
// spans, clip parameters or the WAV header against values derived from the options. Some tests
// first call kelmmxf_get_cp_offset, which settles the package layout. Some tests change fields of
// the handle or bytes of the source after the open, to reach error paths. MxfLogCapture checks the
// messages that the library logs.
struct Closer {
    void operator()(kelmmxf_file_t* h) const { kelmmxf_close(h); }
};

// Owns one opened clip. The members are declared as layout, source, then handle, so they are
// destroyed in reverse order: the handle is closed while the memory source it reads from still
// exists. If the open fails, the handle is null and status holds the code, which every test prints
// with its ASSERT_NE.
struct Clip {
    LayoutClip layout;
    std::unique_ptr<MxfMemorySource> source;
    std::unique_ptr<kelmmxf_file_t, Closer> handle;
    int32_t status = -100;
    explicit Clip(const LayoutOptions& o, uint32_t flags = KELMMXF_OPEN_OTHER_ESSENCE) : layout(fixtures::buildLayout(o)) {
        source = std::make_unique<MxfMemorySource>(layout.bytes);
        kelmmxf_io_callbacks cb = source->callbacks(true);
        handle.reset(kelmmxf_open_read(&cb, flags, &status));
    }
    kelmmxf_file_t* h() const { return handle.get(); }
};

struct FreeHeader {
    void operator()(uint8_t* p) const { std::free(p); }
};

// Little-endian readers for the WAV header fields. p[3] is widened to uint32_t before the shift by
// 24, so a top bit of 1 never reaches the sign bit of int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Rewrites every quantization-bits item of the sound descriptor as 4 big-endian bytes. For
// example, 16 becomes 00 00 00 10, so the clip declares that bit depth when it is opened.
void setQuantizationBits(std::vector<LayoutItem>& items, uint32_t bits) {
    for (LayoutItem& item : items)
        if (item.entry == KELMMXF_UL_GENERIC_SOUND_ESSENCE_QUANTIZATION_BITS)
            item.value = {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
                          static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
}

TEST(KelmmxfAudio, SamplesFollowTheSequence) {
    struct Case {
        bool ntsc;
        std::vector<uint32_t> samples;
    };
    // At 25 fps each frame gets 48000/25 = 1920 samples. At 29.97 the cycle 1602, 1601, 1602,
    // 1601, 1602 sums to 8008 = 48000×5×1001/30000 samples, and frames 5 and 6 repeat its start.
    const Case cases[] = {
        {false, {1920, 1920, 1920, 1920, 1920, 1920, 1920}},
        {true, {1602, 1601, 1602, 1601, 1602, 1602, 1601}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ntsc);
        LayoutOptions o;
        o.frames = 7;
        o.ntscRate = c.ntsc;
        const Clip clip(o);
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        uint64_t first = 0;
        ASSERT_EQ(kelmmxf_get_cp_offset(clip.h(), 0, &first), 0);  // settles the package layout
        for (uint32_t f = 0; f < 7; ++f) {
            uint32_t n = 0;
            ASSERT_EQ(kelmmxf_get_audio_samples(clip.h(), f, &n), 0);
            EXPECT_EQ(n, c.samples[f]) << f;
        }
        uint32_t channels = 0, rate = 0, bits = 0;
        kelmmxf_audio_sample_sequence sequence{};
        ASSERT_EQ(kelmmxf_get_clip_audio_params(clip.h(), &channels, &rate, &bits, &sequence), 0);
        EXPECT_EQ(channels, 1u);
        EXPECT_EQ(rate, 48000u);
        EXPECT_EQ(bits, 24u);
        // At 29.97 the sequence words hold the smaller count 1601 and a cycle of 5. At 25 fps the
        // cycle word is 0.
        EXPECT_EQ(sequence.words[2], c.ntsc ? 1601u : 1920u);
        EXPECT_EQ(sequence.words[3], c.ntsc ? 5u : 0u);
        EXPECT_EQ(sequence.words[4], c.ntsc ? 0x15u : 0u);

        MxfLogCapture log(0);
        uint32_t n = 0;
        uint64_t offset = 0, size = 0;
        // Frame 7 is one past the last of the 7 frames, so both the sample query and the span
        // query refuse it.
        EXPECT_EQ(kelmmxf_get_audio_samples(clip.h(), 7, &n), KELMMXF_OUT_OF_RANGE);
        EXPECT_TRUE(log.contains("Error: kelmmxf_get_audio_samples frame id out of range (7)", 0));
        EXPECT_EQ(kelmmxf_get_audio_frame_span(clip.h(), 7, 0, &offset, &size), KELMMXF_OUT_OF_RANGE);
    }
}

TEST(KelmmxfAudio, FrameSpansLandOnEachChannelsSamples) {
    // The same spans are expected with and without KELMMXF_OPEN_FRAME_CHECKS, so checking the
    // element keys must not move the offsets.
    for (uint32_t flags : {uint32_t{KELMMXF_OPEN_OTHER_ESSENCE}, uint32_t{KELMMXF_OPEN_OTHER_ESSENCE | KELMMXF_OPEN_FRAME_CHECKS}}) {
        SCOPED_TRACE(flags);
        LayoutOptions o;
        o.frames = 6;
        o.ntscRate = true;
        o.soundChannels = 4;
        o.soundFill = true;
        const Clip clip(o, flags);
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        const uint32_t kSamples[] = {1602, 1601, 1602, 1601, 1602, 1602};
        uint32_t channels = 0;
        ASSERT_EQ(kelmmxf_get_number_of_audio_channels(clip.h(), &channels), 0);
        EXPECT_EQ(channels, 4u);
        for (uint32_t f = 0; f < 6; ++f)
            for (uint32_t c = 0; c < 4; ++c) {
                uint64_t offset = 0, size = 0;
                ASSERT_EQ(kelmmxf_get_audio_frame_span(clip.h(), f, c, &offset, &size), 0) << f << " " << c;
                // Within each frame, channel c starts c strides after the frame's first sound
                // offset. The size is 3 bytes per 24-bit sample, so frame 1 gives 1601×3 = 4803.
                EXPECT_EQ(offset, clip.layout.soundOffsets[f] + uint64_t{c} * clip.layout.soundStride);
                EXPECT_EQ(size, uint64_t{kSamples[f]} * 3);
            }
        uint64_t offset = 0, size = 0;
        // The clip has channels 0 to 3, so channel index 4 is out of range.
        EXPECT_EQ(kelmmxf_get_audio_frame_span(clip.h(), 0, 4, &offset, &size), KELMMXF_OUT_OF_RANGE);
    }
}

TEST(KelmmxfAudio, RefusalsAndNoSound) {
    {
        // A clip without sound: the channel count and the parameters are not available, and the
        // sample query reports the file as not initialized.
        LayoutOptions o;
        o.sound = false;
        const Clip clip(o);
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        uint32_t n = 0, rate = 0, bits = 0;
        EXPECT_EQ(kelmmxf_get_number_of_audio_channels(clip.h(), &n), KELMMXF_NOT_AVAILABLE);
        EXPECT_EQ(kelmmxf_get_clip_audio_params(clip.h(), &n, &rate, &bits, nullptr), KELMMXF_NOT_AVAILABLE);
        MxfLogCapture log(0);
        EXPECT_EQ(kelmmxf_get_audio_samples(clip.h(), 0, &n), KELMMXF_NOT_INITIALIZED);
        EXPECT_TRUE(log.contains("Error: kelmmxf_get_audio_samples called for uninitialized file", 0));
    }
    // The second half passes null handles. Each call returns KELMMXF_BAD_PARAM and logs.
    MxfLogCapture log(0);
    uint32_t n = 0;
    uint64_t a = 0;
    EXPECT_EQ(kelmmxf_get_number_of_audio_channels(nullptr, &n), KELMMXF_BAD_PARAM);
    EXPECT_EQ(kelmmxf_get_audio_samples(nullptr, 0, &n), KELMMXF_BAD_PARAM);
    EXPECT_EQ(kelmmxf_get_audio_frame_span(nullptr, 0, 0, &a, &a), KELMMXF_BAD_PARAM);
    EXPECT_EQ(kelmmxf_get_clip_audio_params(nullptr, &n, &n, &n, nullptr), KELMMXF_BAD_PARAM);
    EXPECT_TRUE(log.contains("kelmmxf_get_audio_frame_span: called with 0 pointer", 0));
    EXPECT_EQ(kelmmxf_audio_update_wav_sample_count(nullptr, 44, 1), KELMMXF_BAD_PARAM);
    uint32_t size = 0;
    EXPECT_EQ(kelmmxf_audio_build_wav_header(nullptr, &size, nullptr), KELMMXF_BAD_PARAM);
    EXPECT_TRUE(log.contains("Error: kelmmxf_audio_build_wav_header called with NULL pointer", 0));
    int c[4] = {-1, -1, -1, -1};
    // The null third pointer is skipped, so c[2] keeps its -1.
    EXPECT_EQ(kelmmxf_report_constants(&c[0], &c[1], nullptr, &c[3]), 0);
    EXPECT_EQ(c[0], 3);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[2], -1);
    EXPECT_EQ(c[3], 12);
}

// A sound element's key is checked under open flag 2; a bit depth whose samples would
// reach past the package is refused.
TEST(KelmmxfAudio, SpanChecks) {
    {
        LayoutOptions o;
        o.frames = 3;
        Clip clip(o, KELMMXF_OPEN_OTHER_ESSENCE | KELMMXF_OPEN_FRAME_CHECKS);
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        // With 16 key bytes and a 4-byte length before the samples, soundOffsets[1] - 20 is the
        // start of frame 1's sound element. Adding 5 flips a byte inside its key.
        clip.source->bytes()[clip.layout.soundOffsets[1] - 20 + 5] ^= 0xFF;
        uint64_t offset = 0, size = 0;
        // Frame 0 is untouched and still passes the key check. Only the damaged frame 1 is
        // refused.
        EXPECT_EQ(kelmmxf_get_audio_frame_span(clip.h(), 0, 0, &offset, &size), 0);
        EXPECT_LT(kelmmxf_get_audio_frame_span(clip.h(), 1, 0, &offset, &size), 0);
    }
    {
        LayoutOptions o;
        o.frames = 3;
        const Clip clip(o);
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        // The layout settles 1920 samples; at 96 bits each they would reach past the package.
        uint64_t first = 0;
        ASSERT_EQ(kelmmxf_get_cp_offset(clip.h(), 0, &first), 0);
        // 1920 samples at 96 bits take 1920×12 = 23040 bytes, more than the package holds.
        clip.h()->quantization_bits = 96;
        MxfLogCapture log(0);
        uint64_t offset = 0, size = 0;
        EXPECT_EQ(kelmmxf_get_audio_frame_span(clip.h(), 2, 0, &offset, &size), KELMMXF_INVALID_DATA);
        EXPECT_TRUE(log.contains("does not fit its package", 0));
    }
}

TEST(KelmmxfAudio, WavHeader) {
    struct Case {
        uint32_t bits;
        bool ntsc;
        uint64_t samples;
        uint32_t byteRate, align, data, riff;
    };
    // 24-bit row: byte rate 48000×3 = 144000, block align 3, data size 48048×3 = 144144, and RIFF
    // size 144144 + 36 = 144180. 16-bit row: 96000, 2, 96096 and 96132.
    const Case cases[] = {
        {24, false, 48048, 144000, 3, 144144, 144180},
        {16, true, 48048, 96000, 2, 96096, 96132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        LayoutOptions o;
        o.ntscRate = c.ntsc;
        o.editSoundDescriptor = [&](std::vector<LayoutItem>& items) { setQuantizationBits(items, c.bits); };
        const Clip clip(o);
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        uint8_t* raw = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(kelmmxf_audio_build_wav_header(&raw, &size, clip.h()), 0);
        std::unique_ptr<uint8_t, FreeHeader> header(raw);
        ASSERT_EQ(size, 44u);
        const uint8_t* h = header.get();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 4), "RIFF");
        // Both size fields are 0 until kelmmxf_audio_update_wav_sample_count fills them in.
        EXPECT_EQ(le32(h + 4), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 8), 8), "WAVEfmt ");
        EXPECT_EQ(le32(h + 16), 16u);
        EXPECT_EQ(le16(h + 20), 1u);
        EXPECT_EQ(le16(h + 22), 1u);
        EXPECT_EQ(le32(h + 24), 48000u);
        EXPECT_EQ(le32(h + 28), c.byteRate);
        EXPECT_EQ(le16(h + 32), c.align);
        EXPECT_EQ(le16(h + 34), c.bits);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 36), 4), "data");
        EXPECT_EQ(le32(h + 40), 0u);
        // The update writes the data size at byte 40 and the RIFF size at byte 4, which is the
        // data size plus 36.
        ASSERT_EQ(kelmmxf_audio_update_wav_sample_count(header.get(), size, c.samples), 0);
        EXPECT_EQ(le32(h + 40), c.data);
        EXPECT_EQ(le32(h + 4), c.riff);
    }
    // A sample rate denominator of 0: -9, and the buffer is the caller's all the same.
    const Clip clip(LayoutOptions{});
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    clip.h()->audio_sample_rate_denominator = 0;
    MxfLogCapture log(0);
    uint8_t* raw = nullptr;
    uint32_t size = 0;
    // The header is allocated even when the call returns -9, so the test still takes ownership and
    // frees it.
    EXPECT_EQ(kelmmxf_audio_build_wav_header(&raw, &size, clip.h()), KELMMXF_INVALID_DATA);
    std::unique_ptr<uint8_t, FreeHeader> header(raw);
    EXPECT_NE(raw, nullptr);
    EXPECT_TRUE(log.contains("Error: kelmmxf_audio_build_wav_header found sample rate denominator == 0", 0));
}

}  // namespace kelmmxf_audio_test
}  // namespace
