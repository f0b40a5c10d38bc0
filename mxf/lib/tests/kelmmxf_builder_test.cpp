/*
 * Tests of the write side's builder and of a write handle made from it. They cover the order and
 * logging of the prerequisite checks, the settings the builder refuses, content-package and
 * channel-slot sizes, partition pack lengths, creation from a builder, the content-package
 * template, the BER length writer, the per-frame structures that kelmmxf_add_cp_structures lays,
 * and the primer pack. Builders come from the fixture presets. create() turns a builder into a
 * handle that kelmmxf_close releases, and the tests then compare the handle's copied description
 * and the laid bytes with sizes derived from the presets. Two tests switch the library into static
 * mode with kelmmxf_static_init and leave it with kelmmxf_static_deinit before they end.
 */
#include "mxf/lib/kelmmxf_builder.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "testing/mxf/mxf_builder_presets.h"
#include "testing/mxf/mxf_memory_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
namespace kelmmxf_builder_test {

using fixtures::BuilderPtr;
using fixtures::MxfLogCapture;

struct HandleDeleter {
    void operator()(kelmmxf_file_t* handle) const { kelmmxf_close(handle); }
};
using HandlePtr = std::unique_ptr<kelmmxf_file_t, HandleDeleter>;

// Creates a write handle from the builder. By default it uses the fixture UMID, and the caller
// reads the result code through `result`.
HandlePtr create(kelmmxf_builder* builder, int32_t* result, const uint8_t* umid = fixtures::mxfTestUmid()) {
    return HandlePtr(kelmmxf_file_create(builder, umid, result));
}

// ---------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------
TEST(KelmmxfBuilderSettings, EssenceTypesAfterStoredSizeClearItAndThePrerequisitesNameTheMask) {
    // Clearing the container-resolution bit in config_flags through kelmmxfb_essence_types is
    // enough to make the prerequisite check fail. The check then logs the set bits next to the
    // mask it needs.
    BuilderPtr b = fixtures::mxfKelmrawBuilder(0);
    ASSERT_TRUE(b);
    EXPECT_EQ(kelmmxfb_check_prerequisites(b.get()), 0);
    ASSERT_EQ(kelmmxfb_essence_types(b.get(), KELMMXF_PICTURE_KELMRAW, KELMMXF_SOUND_NONE), 0);
    EXPECT_EQ(b->config_flags & KELMMXF_CFG_CONTAINER_RES, 0u);
    MxfLogCapture log;
    EXPECT_EQ(kelmmxfb_check_prerequisites(b.get()), KELMMXF_NOT_INITIALIZED);
    EXPECT_TRUE(log.contains("kelmmxfb_check_prerequisites: 0x00000000 != 0x00003e40", 0));
}

TEST(KelmmxfBuilderSettings, PrerequisiteFailuresInOrder) {
    struct Case {
        const char* name;
        void (*damage)(kelmmxf_builder*);
        int32_t code;
        const char* message;
    };
    // Each row damages one setting of a working preset. kelmmxfb_get_remaining_frames must return
    // the same code, because it runs the prerequisite check before it estimates anything.
    const Case cases[] = {
        {"no creator", [](kelmmxf_builder* b) { b->config_flags &= ~KELMMXF_CFG_CREATOR; }, -10,
         "basic configuration missing"},
        {"sound without parameters", [](kelmmxf_builder* b) { b->config_flags &= ~KELMMXF_CFG_AUDIO_PARAMS; }, -10,
         "audio type set but no parameters configured"},
        {"no essence types", [](kelmmxf_builder* b) { b->config_flags &= ~KELMMXF_CFG_ESSENCE_TYPES; }, -10,
         "video not configured"},
        {"picture type 3", [](kelmmxf_builder* b) { b->cpd.picture_type = 3; }, -9, nullptr},
        {"zero edit-rate denominator", [](kelmmxf_builder* b) { kelmmxfb_framerate(b, {25, 0}, 0, 0); }, -9,
         "invalid edit rate 25/0"},
        {"zero sound rate", [](kelmmxf_builder* b) { kelmmxfb_audio_params(b, 1, 0, 24); }, -9,
         "invalid sound sample rate"},
        {"picture beyond 32 bits", [](kelmmxf_builder* b) { kelmmxfb_video_container_res(b, 65536, 65536); }, -9,
         "too big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuilderPtr b = fixtures::mxfKelmrawBuilder(1);
        ASSERT_TRUE(b);
        c.damage(b.get());
        MxfLogCapture log;
        EXPECT_EQ(kelmmxfb_check_prerequisites(b.get()), c.code);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message, 0));
        }
        uint64_t frames = 99;
        // 1 << 30 bytes would be ample space, so any non-zero code comes from the damaged setting.
        EXPECT_EQ(kelmmxfb_get_remaining_frames(b.get(), 1 << 30, &frames), c.code);
    }
}

TEST(KelmmxfBuilderSettings, RefusedSettings) {
    BuilderPtr b = fixtures::mxfKelmrawBuilder(0);
    ASSERT_TRUE(b);
    ASSERT_EQ(kelmmxfb_set_user_flags(b.get(), KELMMXF_USER_ALIGN_TO_EDIT_UNIT), 0);
    MxfLogCapture log;
    // Flag value 3 is refused as a whole, and the earlier KELMMXF_USER_ALIGN_TO_EDIT_UNIT stays in
    // user_flags.
    EXPECT_EQ(kelmmxfb_set_user_flags(b.get(), 3), KELMMXF_INVALID_DATA);
    EXPECT_EQ(b->user_flags, KELMMXF_USER_ALIGN_TO_EDIT_UNIT);
    EXPECT_TRUE(log.contains("can not combine \"index in header\" and \"pure linear write\" flags"));
    EXPECT_EQ(kelmmxfb_essence_types(b.get(), 3, 0), KELMMXF_OUT_OF_RANGE);
    EXPECT_TRUE(log.contains("kelmmxfb_essence_types: invalid picture essence container"));
    EXPECT_EQ(kelmmxfb_essence_types(b.get(), 1, 2), KELMMXF_OUT_OF_RANGE);
    EXPECT_TRUE(log.contains("kelmmxfb_essence_types: invalid sound essence container"));
    // A callback set that is all null is refused. So is one that has an alloc callback but no
    // release callback.
    kelmmxf_io_callbacks none{};
    EXPECT_EQ(kelmmxfb_callbacks(b.get(), &none), KELMMXF_BAD_PARAM);
    kelmmxf_io_callbacks allocOnly = fixtures::mxfWriteCallbacks();
    allocOnly.media_alloc = [](kelmmxf_media_buffer*, uint32_t) -> int32_t { return 0; };
    EXPECT_EQ(kelmmxfb_callbacks(b.get(), &allocOnly), KELMMXF_BAD_PARAM);
    EXPECT_TRUE(log.contains("release callback needed when alloc callback is given"));
    kelmmxfb_metadata_reserve(b.get(), 23, 5);
    EXPECT_TRUE(log.contains("kelmmxfb_metadata_reserve: called with invalid type 23"));
    EXPECT_EQ(kelmmxfb_set_frame_limit(nullptr, 5), KELMMXF_BAD_PARAM);

    // In static mode builders come from a fixed pool, and a frame limit cannot be set on them. The
    // static state is left again before the test ends.
    ASSERT_EQ(kelmmxf_static_init(1, 240), 0);
    kelmmxf_builder* pooled = kelmmxf_builder_create();
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(kelmmxfb_set_frame_limit(pooled, 10), KELMMXF_NOT_AVAILABLE);
    EXPECT_TRUE(log.contains("kelmmxfb_set_frame_limit: not possible in static mode"));
    kelmmxf_builder_destroy(pooled);
    kelmmxf_static_deinit();
}

TEST(KelmmxfBuilderSettings, CreatorTextsAreOneCodeUnitPerByteAndCutAt64) {
    BuilderPtr b(kelmmxf_builder_create());
    const std::string longName(70, 'x');
    // Each byte of the text becomes one 16-bit big-endian code unit. "K" followed by the two bytes
    // C3 A9 gives 6 bytes, and the 70-character name is cut to 64 units, which is 128 bytes.
    ASSERT_EQ(kelmmxfb_creator_cstr(b.get(), "K\xC3\xA9", longName.c_str(), "", nullptr, nullptr), 0);
    EXPECT_EQ(b->company_name_length, 6u);
    const uint8_t company[6] = {0, 'K', 0, 0xC3, 0, 0xA9};
    EXPECT_EQ(std::memcmp(b->company_name, company, 6), 0);
    EXPECT_EQ(b->product_name_length, 128u);
    EXPECT_EQ(b->version_string_length, 0u);
}

TEST(KelmmxfBuilderSettings, SchemesAndPictureKeys) {
    struct Case {
        uint32_t type;
        uint32_t flags;
        uint32_t scheme;
        const kelmmxf_ul_entry* key;
        const kelmmxf_ul_entry* label;
    };
    // The user flags pick the metadata scheme. Only scheme 2 carries a data item in the package,
    // and the picture element key and the first container label follow from the picture type
    // together with the flags.
    const Case cases[] = {
        {1, 0, 0, KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_FRAME_WRAPPING, KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_CONTAINER},
        {1, KELMMXF_USER_UNCOMPRESSED_BAYER | KELMMXF_USER_RDD18_METADATA, 2,
         KELMMXF_UL_KELMRAW_UNCOMPRESSED_BAYER_PICTURE_ITEM,
         KELMMXF_UL_KELMRAW_FRAME_WRAPPED_PICTURE_TRACK_CONTAINER_LABEL},
        {4, KELMMXF_USER_RDD18_METADATA, 2, KELMMXF_UL_PRORES_PICTURE_ELEMENT, KELMMXF_UL_PRORES_ESSENCE_CONTAINER},
        {2, KELMMXF_USER_RDD18_METADATA, 1, KELMMXF_UL_MPEG_FRAME_WRAPPING, KELMMXF_UL_MPEG_ESSENCE_CONTAINER},
    };
    for (const Case& c : cases) {
        BuilderPtr b(kelmmxf_builder_create());
        ASSERT_EQ(kelmmxfb_essence_types(b.get(), c.type, 0), 0);
        ASSERT_EQ(kelmmxfb_set_user_flags(b.get(), c.flags), 0);
        EXPECT_EQ(b->metadata_scheme, c.scheme);
        EXPECT_EQ(b->cpd.data_in_package, c.scheme == 2 ? 1u : 0u);
        EXPECT_EQ(b->cpd.picture_element_key, c.key);
        EXPECT_EQ(b->cpd.container_labels[0], c.label);
    }
}

// ---------------------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------------------
TEST(KelmmxfBuilderSizes, ChannelSlots) {
    struct Case {
        kelmmxf_edit_rate rate;
        uint32_t alignment;
        uint32_t slot;
    };
    // Slot = 20-byte element header + the largest count in the sequence × 3, rounded up to the
    // alignment. 25 fps: 20 + 5760 = 5780, which rounds up to 6144. 29.97: 20 + 1602×3 = 4826,
    // which rounds up to 5120 at 512. 59.94: 20 + 801×3 = 2423.
    const Case cases[] = {{{25, 1}, 512, 6144}, {{30000, 1001}, 512, 5120}, {{30000, 1001}, 1, 4826},
                          {{60000, 1001}, 1, 2423}};
    for (const Case& c : cases) {
        kelmmxf_audio_sample_sequence s{};
        ASSERT_EQ(kelmmxf_setup_audio_sample_sequence(&s, {48000, 1}, c.rate), 0);
        EXPECT_EQ(kelmmxf_audio_channel_offset(&s, 24, c.alignment), c.slot);
    }
    kelmmxf_audio_sample_sequence s{};
    EXPECT_EQ(kelmmxf_setup_audio_sample_sequence(&s, {48000, 1}, {30000, 1001}), 0);
    EXPECT_EQ(s.words[2], 1601u);
    EXPECT_EQ(s.words[3], 5u);
    EXPECT_EQ(s.words[4], 0x15u);
    // An edit rate of 0/1 and one of 26/1 are both refused with -9.
    EXPECT_EQ(kelmmxf_setup_audio_sample_sequence(&s, {48000, 1}, {0, 1}), KELMMXF_INVALID_DATA);
    EXPECT_EQ(kelmmxf_setup_audio_sample_sequence(&s, {48000, 1}, {26, 1}), KELMMXF_INVALID_DATA);
}

TEST(KelmmxfBuilderSizes, FixedCamerarawPackageEndsWithTheSoundBlock) {
    BuilderPtr b = fixtures::mxfKelmrawBuilder(4);
    kelmmxf_cp_layout_sizes s{};
    ASSERT_EQ(kelmmxfb_cp_sizes(b.get(), &s), 0);
    // The picture of 64×32 pixels at 2 bytes each is 4096 bytes, and the sound block of 4 channels
    // × 6144 closes the 512-aligned package.
    EXPECT_EQ(s.header_length, 512u);
    EXPECT_EQ(s.picture_size, 64u * 32 * 2);
    EXPECT_EQ(s.picture_ber_size, 4u);
    EXPECT_EQ(s.video_hdr, 20u);
    EXPECT_EQ(s.sound_channel_slot, 6144u);
    EXPECT_EQ(s.sound_total, 4u * 6144);
    EXPECT_EQ(s.sound_hdr_size, 20u);
    EXPECT_EQ(s.cp_size % 512, 0u);
    EXPECT_EQ(s.sound_offset + s.sound_total, s.cp_size);
    // The sound block starts no earlier than after the 512-byte header, the picture element
    // header, the 4096 picture bytes and a 20-byte element header.
    EXPECT_GE(s.sound_offset, 512u + 20 + 4096 + 20);
    EXPECT_EQ(s.data_length, 0u);
    EXPECT_EQ(kelmmxfb_audio_bytes_per_frame(b.get()), 4u * 6144);
    EXPECT_NE(b->cpd.cp_flags & KELMMXF_CP_FLAG_MULTIPLE_MAPPINGS, 0u);
}

TEST(KelmmxfBuilderSizes, DataItemCountsInTheFixedSize) {
    fixtures::MxfBuilderPreset p;
    p.channels = 1;
    p.user_flags = KELMMXF_USER_RDD18_METADATA;
    BuilderPtr b = fixtures::mxfBuilderPreset(p);
    kelmmxf_cp_layout_sizes s{};
    ASSERT_EQ(kelmmxfb_cp_sizes(b.get(), &s), 0);
    // With RDD18 metadata a 512-byte data item follows the sound block. The fixed package size
    // counts it.
    EXPECT_EQ(s.data_length, 512u);
    EXPECT_EQ(s.sound_offset + s.sound_total + s.data_length, s.cp_size);
    EXPECT_GE(s.sound_offset, s.header_length + s.video_hdr + s.picture_size);
}

TEST(KelmmxfBuilderSizes, BodyPartitionPackLengthsAndGopSizes) {
    struct Case {
        uint32_t kag;
        uint32_t channels;
        uint32_t flags;
        uint32_t length;
    };
    // Without sound the pack is 140 bytes at KAG 1. One sound channel with RDD18 adds 32 bytes,
    // giving 172. At KAG 512 the pack length is 512.
    const Case cases[] = {{1, 0, 0, 140}, {1, 1, KELMMXF_USER_RDD18_METADATA, 172},
                          {512, 1, KELMMXF_USER_RDD18_METADATA, 512}};
    for (const Case& c : cases) {
        fixtures::MxfBuilderPreset p;
        p.kag = c.kag;
        p.channels = c.channels;
        p.user_flags = c.flags;
        BuilderPtr b = fixtures::mxfBuilderPreset(p);
        int32_t result = 1;
        HandlePtr h = create(b.get(), &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(h->write.body_partition_pack_length, c.length);
    }
    // MPEG handles take their maximum GOP size from the edit rate and always use index mode 3.
    const std::pair<kelmmxf_edit_rate, uint32_t> gops[] = {
        {{25, 1}, 12}, {{24000, 1001}, 12}, {{30000, 1001}, 15}, {{50, 1}, 25}};
    for (const auto& [rate, gop] : gops) {
        BuilderPtr b = fixtures::mxfMpegBuilder(0, rate);
        int32_t result = 1;
        HandlePtr h = create(b.get(), &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(h->write.max_gop_size, gop);
        EXPECT_EQ(h->write.index_mode, 3u);
    }
}

TEST(KelmmxfBuilderSizes, AudioHeaderAndTrailer) {
    fixtures::MxfBuilderPreset p;
    p.channels = 4;
    p.user_flags = KELMMXF_USER_ALIGN_TO_EDIT_UNIT;
    // Edit-unit alignment of 65536 makes sound_total larger than 4 slots, so the last channel's
    // trailer has to absorb the extra bytes.
    p.edit_unit_alignment = 65536;
    BuilderPtr b = fixtures::mxfBuilderPreset(p);
    uint8_t bytes[20];
    kelmmxf_out_window out{bytes, sizeof bytes};
    ASSERT_EQ(kelmmxfb_get_audio_header(b.get(), &out, 2, 0), 0);
    EXPECT_EQ(out.length, 20u);
    EXPECT_EQ(kelmmxf_check_key(bytes, KELMMXF_UL_AES3_AUDIO_FRAME_WRAPPING), 0);
    EXPECT_EQ(bytes[13], 4);
    EXPECT_EQ(bytes[15], 2);
    // 0x1680 = 5760 = 1920 samples × 3 bytes, written as a 4-byte BER length.
    const uint8_t length[4] = {0x83, 0x00, 0x16, 0x80};  // 1920 x 3
    EXPECT_EQ(std::memcmp(bytes + 16, length, 4), 0);

    kelmmxf_cp_layout_sizes s{};
    ASSERT_EQ(kelmmxfb_cp_sizes(b.get(), &s), 0);
    ASSERT_GT(s.sound_total, 4 * s.sound_channel_slot);
    for (uint32_t channel : {0u, 3u}) {
        out = {bytes, sizeof bytes};
        ASSERT_EQ(kelmmxfb_get_audio_trailer(b.get(), &out, channel, 0), 0);
        EXPECT_EQ(kelmmxf_check_key(bytes, KELMMXF_UL_KLV_FILL_ITEM), 0);
        uint64_t value = 0;
        uint8_t width = 0;
        ASSERT_EQ(kelmmxf_parse_length(bytes + 16, &value, &width), 0);
        // A channel's trailer fill ends its slot: 20 header bytes + 5760 sample bytes + 20 fill
        // header bytes + the fill value. Channel 3 also counts the three slots before it and ends
        // at sound_total.
        uint64_t end = 20 + 5760 + 20 + value;
        if (channel == 3) end += 3 * s.sound_channel_slot;
        EXPECT_EQ(end, channel == 3 ? s.sound_total : s.sound_channel_slot);
    }
    MxfLogCapture log;
    // A 19-byte window is one byte short of the 20-byte element header.
    out = {bytes, 19};
    EXPECT_EQ(kelmmxfb_get_audio_header(b.get(), &out, 0, 0), KELMMXF_NO_SPACE);
    EXPECT_TRUE(log.contains("kelmmxfb_get_audio_header: not enough space"));
    out = {bytes, 20};
    EXPECT_EQ(kelmmxfb_get_audio_header(b.get(), &out, 4, 0), KELMMXF_OUT_OF_RANGE);
    BuilderPtr silent = fixtures::mxfKelmrawBuilder(0);
    EXPECT_EQ(kelmmxfb_get_audio_trailer(silent.get(), &out, 0, 0), KELMMXF_INVALID_DATA);
    EXPECT_TRUE(log.contains("kelmmxfb_get_audio_trailer: no audio configured"));

    int32_t result = 1;
    HandlePtr h = create(b.get(), &result);
    ASSERT_EQ(result, 0);
    uint32_t size = 0;
    // The handle's wrapper writes the same 20-byte header. It refuses channel 4 of 4, as the
    // builder does.
    EXPECT_EQ(kelmmxf_write_audio_wrapper(h.get(), &size, bytes, 3, 5760), 0);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(kelmmxf_write_audio_wrapper(h.get(), &size, bytes, 4, 5760), KELMMXF_OUT_OF_RANGE);
    EXPECT_TRUE(log.contains("kelmmxf_write_audio_wrapper: channel index 4 too big (4)"));
}

TEST(KelmmxfBuilderSizes, EstimatesAndRemainingFrames) {
    BuilderPtr b = fixtures::mxfKelmrawBuilder(1);
    EXPECT_EQ(kelmmxfb_estimate_header_size(b.get()), 65536u);
    kelmmxfb_metadata_reserve(b.get(), 0, 100);
    kelmmxfb_metadata_reserve(b.get(), 8, 10);
    // Reserving type 0 for 100 and type 8 for 10 raises the estimate by 207 bytes.
    EXPECT_EQ(kelmmxfb_estimate_header_size(b.get()), 65536u + 115 + 42 + 50);
    const uint64_t frame = kelmmxfb_estimate_frame_size(b.get());
    EXPECT_GT(frame, 4096u + 6144);
    uint64_t frames = 7;
    EXPECT_EQ(kelmmxfb_get_remaining_frames(b.get(), 1000, &frames), KELMMXF_NO_SPACE);
    EXPECT_EQ(frames, 0u);
    // The space is the header estimate + 512 + exactly ten estimated frames, so the count is
    // exactly 10. 1000 bytes gives 0 frames and -12.
    const int64_t space = 65536 + 115 + 42 + 50 + 512 + 10 * static_cast<int64_t>(frame);
    EXPECT_EQ(kelmmxfb_get_remaining_frames(b.get(), space, &frames), 0);
    EXPECT_EQ(frames, 10u);
}

// ---------------------------------------------------------------------------------------
// File creation
// ---------------------------------------------------------------------------------------
TEST(KelmmxfBuilderFileCreate, Refusals) {
    MxfLogCapture log;
    int32_t result = 1;
    {
        // A builder without callbacks fails the prerequisites, and no handle is created.
        BuilderPtr b = fixtures::mxfKelmrawBuilder(0);
        b->config_flags &= ~KELMMXF_CFG_CALLBACKS;
        EXPECT_EQ(create(b.get(), &result), nullptr);
        EXPECT_EQ(result, KELMMXF_NOT_INITIALIZED);
        EXPECT_TRUE(log.contains("kelmmxf_file_create_int: prerequisites missing, could not create file"));
    }
    BuilderPtr b = fixtures::mxfKelmrawBuilder(0);
    uint8_t umid[32];
    std::memcpy(umid, fixtures::mxfTestUmid(), 32);
    // A non-zero byte 14 fails the SMPTE header check. So does a changed first byte, after byte 14
    // is restored to 0.
    umid[14] = 1;
    EXPECT_EQ(create(b.get(), &result, umid), nullptr);
    EXPECT_EQ(result, KELMMXF_INVALID_DATA);
    EXPECT_TRUE(log.contains("UMID must start with SMPTE header!"));
    umid[14] = 0;
    umid[0] = 0x07;
    EXPECT_EQ(create(b.get(), &result, umid), nullptr);
    EXPECT_EQ(result, KELMMXF_INVALID_DATA);
    // A Bayer pattern enum of 4 is rejected when the handle is created, not when it is set.
    kelmmxfb_video_bayer_pattern(b.get(), 4);
    EXPECT_EQ(create(b.get(), &result), nullptr);
    EXPECT_EQ(result, KELMMXF_INVALID_DATA);
    EXPECT_TRUE(log.contains("invalid bayer pattern enum 4"));
    // A null UMID is a bad parameter rather than invalid data.
    EXPECT_EQ(kelmmxf_file_create(b.get(), nullptr, &result), nullptr);
    EXPECT_EQ(result, KELMMXF_BAD_PARAM);
}

TEST(KelmmxfBuilderFileCreate, HandleCopiesTheBuilder) {
    BuilderPtr b = fixtures::mxfProResBuilder(4);
    // ProRes with 4 channels gives index mode 4, horizontal subsampling 2 and two container
    // labels.
    ASSERT_EQ(kelmmxfb_create_cp_template(b.get()), 0);  // gives the builder's description its template offsets
    int32_t result = 1;
    HandlePtr h = create(b.get(), &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(std::memcmp(&h->write.cpd, &b->cpd, sizeof b->cpd), 0);
    EXPECT_TRUE(h->state_flags & KELMMXF_STATE_WRITE_HANDLE);
    EXPECT_EQ(h->write.index_mode, 4u);
    EXPECT_EQ(h->write.horizontal_subsampling, 2u);
    EXPECT_EQ(h->write.container_count, 2u);
    EXPECT_EQ(h->write.sample_sequence[2], 1920u);
    EXPECT_EQ(h->write.header_buffer_size, 65536u);
    EXPECT_EQ(std::memcmp(h->write.umid, fixtures::mxfTestUmid(), 32), 0);
    // The handle shares the builder's template instead of building its own.
    EXPECT_EQ(h->cp_template, b->cp_template);
    // The builder may go first; the handle keeps its template.
    b.reset();
    // The reference count drops to 1 once the builder is freed, and the handle still holds the
    // template.
    EXPECT_EQ(h->cp_template->reference_count, 1u);
}

// ---------------------------------------------------------------------------------------
// Template
// ---------------------------------------------------------------------------------------
TEST(KelmmxfBuilderTemplate, KelmrawHeaderIsTheFixedPartAndOneFill) {
    BuilderPtr b = fixtures::mxfKelmrawBuilder(0);
    ASSERT_EQ(kelmmxfb_create_cp_template(b.get()), 0);
    const kelmmxf_cp_template& t = *b->cp_template;
    // The fixed part of the header is followed by a single fill that closes it: 164 + 16 key + 4
    // length + 328 value = 512.
    ASSERT_EQ(t.header_length, 512u);
    EXPECT_EQ(t.data_part_length, 0u);
    EXPECT_EQ(kelmmxf_check_key(t.data, KELMMXF_UL_SYSTEM_METADATA_PACK), 0);
    EXPECT_EQ(t.data[20], 0x48);
    EXPECT_EQ(t.data[21], 0x04);  // 25 fps
    EXPECT_EQ(std::memcmp(t.data + 27, KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_CONTAINER->key, 16), 0);
    EXPECT_EQ(kelmmxf_check_key(t.data + 164, KELMMXF_UL_KLV_FILL_ITEM), 0);
    uint64_t value = 0;
    uint8_t width = 0;
    ASSERT_EQ(kelmmxf_parse_length(t.data + 180, &value, &width), 0);
    EXPECT_EQ(value, 328u);
    // The fill uses a 4-byte BER length even though 328 would fit in 3 bytes.
    EXPECT_EQ(width, 4);
    EXPECT_EQ(b->cpd.offset_continuity, 25u);
    EXPECT_EQ(b->cpd.offset_user_stamp, 61u);
    EXPECT_EQ(b->cpd.offset_umid, 100u);
}

TEST(KelmmxfBuilderTemplate, ChecksumMpegAndDataParts) {
    {
        // The picture checksum capability turns the item at 164 into the checksum item. The
        // checksum value sits 32 bytes into it, and the system item's byte 20 gains 0x04.
        BuilderPtr b = fixtures::mxfKelmrawBuilder(2);
        kelmmxfb_encoder_capabilities(b.get(), KELMMXF_CAP_PICTURE_CHECKSUM);
        ASSERT_EQ(kelmmxfb_create_cp_template(b.get()), 0);
        const uint8_t* item = b->cp_template->data + 164;
        const uint8_t expected[] = {0x83, 0, 0, 16, 0xFF, 0xFF, 0, 12, 0, 0, 0, 1, 0, 0, 0, 4};
        EXPECT_EQ(std::memcmp(item + 16, expected, sizeof expected), 0);
        EXPECT_EQ(b->cpd.offset_checksum, 164u + 32);
        EXPECT_EQ(b->cp_template->data[20], 0x48 | 0x04);
    }
    {
        BuilderPtr b = fixtures::mxfMpegBuilder(0);
        ASSERT_EQ(kelmmxfb_create_cp_template(b.get()), 0);
        EXPECT_EQ(b->cp_template->data[20], 0x58);
        EXPECT_EQ(b->cp_template->data[60], 0x81);
    }
    {
        fixtures::MxfBuilderPreset p;
        p.user_flags = KELMMXF_USER_RDD18_METADATA;
        BuilderPtr b = fixtures::mxfBuilderPreset(p);
        // Type 20 reserves 8 bytes and type 22 reserves 4 bytes in the data item.
        kelmmxfb_metadata_reserve(b.get(), 20, 8);
        kelmmxfb_metadata_reserve(b.get(), 22, 4);
        ASSERT_EQ(kelmmxfb_create_cp_template(b.get()), 0);
        const kelmmxf_cp_template& t = *b->cp_template;
        ASSERT_EQ(t.data_part_length, 512u);
        EXPECT_EQ(t.data[20], 0x48 | 0x02);
        const uint8_t* d = t.data_part;
        EXPECT_EQ(kelmmxf_check_key(d, KELMMXF_UL_AUX_DATA_ESSENCE_ELEMENT), 0);
        uint64_t value = 0;
        uint8_t width = 0;
        ASSERT_EQ(kelmmxf_parse_length(d + 16, &value, &width), 0);
        // The data item is 16 + 4 + 108 = 128 bytes. Its fill, from 128 onwards, pads the data
        // part to 512.
        EXPECT_EQ(value, 36u + 28 + 44);
        EXPECT_EQ(b->cpd.offset_generation_uid, 40u);
        EXPECT_EQ(b->cpd.offset_md[2], 56u + 20);
        EXPECT_EQ(b->cpd.offset_md[0], 56u + 28 + 40);
        EXPECT_EQ(d[56 + 28 + 20], 0xE0);
        EXPECT_EQ(kelmmxf_check_key(d + 128, KELMMXF_UL_KLV_FILL_ITEM), 0);
    }
}

TEST(KelmmxfBuilderTemplate, StaticTemplateLimit) {
    ASSERT_EQ(kelmmxf_static_init(1, 240), 0);
    {
        fixtures::MxfBuilderPreset p;
        BuilderPtr b = fixtures::mxfBuilderPreset(p);
        ASSERT_TRUE(b);
        // A 9000-byte reservation pushes the template past the 8192-byte static buffer. It is
        // refused with -3.
        kelmmxfb_metadata_reserve(b.get(), 19, 9000);
        MxfLogCapture log;
        EXPECT_EQ(kelmmxfb_create_cp_template(b.get()), KELMMXF_ALLOC_FAILED);
        EXPECT_TRUE(log.contains("> max. static cp_header buffer size 8192"));
        // Reserving again replaces the earlier amount: 9000 + 100 would still exceed 8192, but 100
        // alone fits.
        kelmmxfb_metadata_reserve(b.get(), 19, 100);
        EXPECT_EQ(kelmmxfb_create_cp_template(b.get()), 0);
    }
    kelmmxf_static_deinit();
}

// ---------------------------------------------------------------------------------------
// BER writer
// ---------------------------------------------------------------------------------------
TEST(KelmmxfBuilderBer, Forms) {
    struct Case {
        uint64_t length;
        uint8_t width_in;
        int32_t code;
        std::vector<uint8_t> bytes;
    };
    // Up to 127 the short form is used, and up to 255 the form 0x81 with one byte. From 256 on the
    // form is 0x83 with three bytes, with no two-byte form, and above 0xFFFFFF it is 0x87 with
    // seven bytes.
    const Case cases[] = {
        {127, 0, 0, {0x7F}},
        {128, 0, 0, {0x81, 0x80}},
        {255, 0, 0, {0x81, 0xFF}},
        {256, 0, 0, {0x83, 0x00, 0x01, 0x00}},
        {0xFFFFFF, 0, 0, {0x83, 0xFF, 0xFF, 0xFF}},
        {0x1000000, 0, 0, {0x87, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {0x1000000, 4, -2, {}},
        {300, 5, 0, {0x84, 0x00, 0x00, 0x01, 0x2C}},
        {128, 1, -2, {}},
        {5, 3, -2, {}},
        {1ull << 56, 0, -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        uint8_t out[9] = {};
        uint8_t width = c.width_in;
        ASSERT_EQ(kelmmxf_write_ber_length(out, c.length, &width), c.code);
        if (c.code == 0) {
            ASSERT_EQ(width, c.bytes.size());
            EXPECT_EQ(std::vector<uint8_t>(out, out + width), c.bytes);
            uint64_t back = 0;
            uint8_t w = 0;
            // Every written length parses back to the same value and width.
            ASSERT_EQ(kelmmxf_parse_length(out, &back, &w), 0);
            EXPECT_EQ(back, c.length);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Per-frame structures
// ---------------------------------------------------------------------------------------
struct Walked {
    uint64_t offset;
    const uint8_t* key;
    uint64_t length;
};

// Walks the KLVs of a package from 0 to `end`; fails the test on a malformed one.
std::vector<Walked> walk(const std::vector<uint8_t>& bytes, uint64_t end) {
    std::vector<Walked> items;
    uint64_t pos = 0;
    while (pos < end) {
        uint64_t value = 0;
        uint8_t width = 0;
        EXPECT_EQ(kelmmxf_parse_length(bytes.data() + pos + 16, &value, &width), 0);
        items.push_back({pos, bytes.data() + pos, value});
        pos += 16 + width + value;
    }
    EXPECT_EQ(pos, end);
    return items;
}

// Checks that every fill item's value bytes are zero, reading them after its 16-byte key and
// 4-byte length. The buffers start as 0xEE, so a fill whose value bytes are not set to zero is
// caught.
void expectZeroFills(const std::vector<uint8_t>& bytes, const std::vector<Walked>& items) {
    for (const Walked& item : items) {
        if (kelmmxf_check_key(item.key, KELMMXF_UL_KLV_FILL_ITEM) != 0) continue;
        for (uint64_t i = 0; i < item.length; ++i)
            ASSERT_EQ(bytes[item.offset + 20 + i], 0) << "fill at " << item.offset;
    }
}

TEST(KelmmxfBuilderCp, PresetsParseBackWhereTheSizesSay) {
    struct Case {
        const char* name;
        BuilderPtr (*make)();
        uint32_t picture_length;
    };
    const Case cases[] = {
        {"kelmraw silent", [] { return fixtures::mxfKelmrawBuilder(0); }, 4096},
        {"kelmraw 1", [] { return fixtures::mxfKelmrawBuilder(1); }, 4096},
        {"kelmraw bayer 4", [] { return fixtures::mxfKelmrawBuilder(4, true); }, 4096},
        {"kelmraw 4 at 29.97", [] { return fixtures::mxfKelmrawBuilder(4, false, {30000, 1001}); }, 4096},
        {"prores 4", [] { return fixtures::mxfProResBuilder(4); }, 3000},
        {"mpeg 1 at 29.97", [] { return fixtures::mxfMpegBuilder(1, {30000, 1001}); }, 2000},
        {"mpeg silent", [] { return fixtures::mxfMpegBuilder(0); }, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuilderPtr b = c.make();
        ASSERT_TRUE(b);
        int32_t result = 1;
        HandlePtr h = create(b.get(), &result);
        ASSERT_EQ(result, 0);
        const kelmmxf_cp_description& cpd = h->write.cpd;
        std::vector<uint8_t> bytes(1 << 18, 0xEE);  // stale bytes that no fill may keep
        kelmmxf_cp_structures frame{};
        frame.header.data = bytes.data();
        frame.picture_length = c.picture_length;
        const uint32_t samples = h->write.sample_sequence[2];
        ASSERT_EQ(kelmmxf_add_cp_structures(h.get(), &frame, samples, nullptr, nullptr, nullptr), 0);
        // A cp_size of 0 means no fixed package size, so the check applies only to fixed layouts.
        if (cpd.sizes.cp_size != 0) {
            EXPECT_EQ(frame.package_end, cpd.sizes.cp_size);
        }
        const std::vector<Walked> items = walk(bytes, frame.package_end);
        expectZeroFills(bytes, items);
        ASSERT_GE(items.size(), 3u);
        EXPECT_EQ(kelmmxf_check_key(items[0].key, KELMMXF_UL_SYSTEM_METADATA_PACK), 0);
        // The item after the system item starts at byte 77 in every preset.
        EXPECT_EQ(items[1].offset, 77u);
        // The picture item starts at the header length and holds picture and offsets.
        const kelmmxf_data_range all{bytes.data(), frame.package_end};
        kelmmxf_data_range value{};
        uint8_t width = 0;
        ASSERT_EQ(kelmmxf_find_section_with_len(h.get(), &value, &width, &all, cpd.picture_element_key), 0);
        EXPECT_EQ(value.start - bytes.data(), static_cast<ptrdiff_t>(cpd.sizes.header_length + 16 + width));
        // The picture value holds the picture bytes plus the image start and end offsets.
        EXPECT_EQ(value.length, c.picture_length + cpd.image_start_offset + cpd.image_end_offset);
        const uint32_t channels = cpd.sound_channel_count;
        if (channels == 0) {
            // Without sound the package still ends on a multiple of 512.
            EXPECT_EQ(frame.package_end % 512, 0u);
            continue;
        }
        EXPECT_EQ(frame.sound_item_offset, frame.sound_offset);
        EXPECT_EQ(frame.package_end, frame.sound_offset + cpd.sizes.sound_total);
        for (uint32_t i = 0; i < channels; ++i) {
            // Each channel element starts one slot after the previous one and names the channel
            // count in byte 13 and its own index in byte 15.
            const uint8_t* element = bytes.data() + frame.sound_offset + uint64_t{i} * cpd.sizes.sound_channel_slot;
            EXPECT_EQ(kelmmxf_check_key(element, KELMMXF_UL_AES3_AUDIO_FRAME_WRAPPING), 0);
            EXPECT_EQ(element[13], channels);
            EXPECT_EQ(element[15], i);
            uint64_t length = 0;
            uint8_t w = 0;
            ASSERT_EQ(kelmmxf_parse_length(element + 16, &length, &w), 0);
            EXPECT_EQ(length, samples * 3u);
        }
    }
}

TEST(KelmmxfBuilderCp, NoFillWhereTheSpaceIsExact) {
    // KAG 1 and edit-unit alignment 1: every gap is 0, so no fill item is laid.
    fixtures::MxfBuilderPreset p;
    p.picture_type = KELMMXF_PICTURE_PRORES;
    p.channels = 2;
    p.kag = 1;
    p.edit_unit_alignment = 1;
    p.bit_depth = 10;
    BuilderPtr b = fixtures::mxfBuilderPreset(p);
    int32_t result = 1;
    HandlePtr h = create(b.get(), &result);
    ASSERT_EQ(result, 0);
    const kelmmxf_cp_description& cpd = h->write.cpd;
    // With alignments of 1 the slot is only the 20-byte header plus 1920×3 sample bytes.
    EXPECT_EQ(cpd.sizes.sound_channel_slot, 20u + 5760);
    std::vector<uint8_t> bytes(1 << 16, 0xEE);
    kelmmxf_cp_structures frame{};
    frame.header.data = bytes.data();
    frame.picture_length = 1000;
    ASSERT_EQ(kelmmxf_add_cp_structures(h.get(), &frame, 1920, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(frame.sound_offset, cpd.sizes.header_length + cpd.sizes.video_hdr + 1000);
    const std::vector<Walked> items = walk(bytes, frame.package_end);
    // Sound follows the picture directly, and only the five KLVs remain.
    ASSERT_EQ(items.size(), 2u + 1 + 2);  // system, package set, picture, two sound elements
}

TEST(KelmmxfBuilderCp, BuilderFormUsesTheCopyOutCallbackAndKeepsEncoderFills) {
    fixtures::MxfBuilderPreset p;
    p.channels = 2;
    BuilderPtr b = fixtures::mxfBuilderPreset(p);
    // A captureless lambda cannot reach a local, so the copy-out callback writes into this static
    // vector. It is refilled with 0xEE on each run.
    static std::vector<uint8_t> g_bytes;
    g_bytes.assign(1 << 16, 0xEE);
    kelmmxf_io_callbacks callbacks = fixtures::mxfWriteCallbacks();
    callbacks.cpyout = [](kelmmxf_media_buffer* buffer, uint64_t offset, const void* source, uint32_t length,
                          void*) -> int32_t {
        std::memcpy(g_bytes.data() + buffer->address + offset, source, length);
        return static_cast<int32_t>(length);
    };
    ASSERT_EQ(kelmmxfb_callbacks(b.get(), &callbacks), 0);
    kelmmxfb_encoder_capabilities(b.get(), KELMMXF_CAP_SOUND_FILL);
    kelmmxf_cp_structures frame{};
    // With address_valid set, the header is an address into the host's buffer and not a pointer.
    // Every byte therefore reaches g_bytes through cpyout, at address + offset.
    frame.header.address_valid = 1;
    frame.header.kind = 1;
    frame.picture_length = 4096;
    ASSERT_EQ(kelmmxfb_add_cp_structures(b.get(), &frame, 1920, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(kelmmxf_check_key(g_bytes.data(), KELMMXF_UL_SYSTEM_METADATA_PACK), 0);
    const uint8_t* element = g_bytes.data() + frame.sound_offset;
    EXPECT_EQ(kelmmxf_check_key(element, KELMMXF_UL_AES3_AUDIO_FRAME_WRAPPING), 0);
    // The encoder writes the channel fills: the bytes after the samples stay the host's.
    EXPECT_EQ(element[20 + 5760], 0xEE);
}

}  // namespace kelmmxf_builder_test
}  // namespace

namespace {
namespace kelmmxf_builder_test {

TEST(KelmmxfBuilderPrimer, CamerarawClipWithoutRdd18) {
    struct Case {
        const char* name;
        BuilderPtr (*make)();
        uint32_t count;
    };
    // Each preset lists a fixed number of primer entries.
    const Case cases[] = {
        {"kelmraw", [] { return fixtures::mxfKelmrawBuilder(2); }, 119},
        {"kelmraw bayer", [] { return fixtures::mxfKelmrawBuilder(0, true); }, 119},
        {"prores", [] { return fixtures::mxfProResBuilder(0); }, 120},
        {"mpeg", [] { return fixtures::mxfMpegBuilder(0); }, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuilderPtr b = c.make();
        int32_t result = 1;
        HandlePtr h = create(b.get(), &result);
        ASSERT_EQ(result, 0);
        std::vector<uint8_t> bytes(4096, 0xEE);
        kelmmxf_wbuffer buffer{bytes.data(), bytes.size()};
        const int64_t size = kelmmxf_write_primer_pack(h.get(), &buffer);
        // The pack is 16 key + 4 length + 8 batch header bytes, then 18 bytes per entry. For 119
        // entries that is 28 + 2142 = 2170.
        ASSERT_EQ(size, 28 + 18 * int64_t{c.count});
        EXPECT_EQ(buffer.pointer, bytes.data() + size);
        EXPECT_EQ(buffer.free, bytes.size() - size);
        EXPECT_EQ(kelmmxf_check_key(bytes.data(), KELMMXF_UL_PRIMER_PACK), 0);
        // Byte 23 is the low byte of the entry count, and byte 27 is the 18-byte entry length.
        EXPECT_EQ(bytes[23], c.count);
        EXPECT_EQ(bytes[27], 18);
        // Dynamic tags count up from 0x8000 in entry order.
        uint32_t expected = 0x8000;
        for (uint32_t i = 0; i < c.count; ++i) {
            const uint8_t* entry = bytes.data() + 28 + 18 * i;
            const uint32_t tag = (entry[0] << 8) | entry[1];
            if (tag >= 0x8000) {
                EXPECT_EQ(tag, expected++);
            }
        }
        EXPECT_GT(expected, 0x8000u);
        // The handle reads its own primer: a dynamic row resolves to its new tag.
        // The library's primer reader finds the first dynamic tag in the pack the handle points at.
        ASSERT_EQ(h->primer_pack, bytes.data() + 20);
        const kelmmxf_data_range primer{h->primer_pack, h->primer_pack_length};
        const uint8_t first[2] = {0x80, 0x00};
        const uint8_t* ul = nullptr;
        ASSERT_EQ(kelmmxf_find_tag_in_primerpack(&ul, first, &primer), 0);
        // The 16-byte UL follows its 2-byte tag in the entry, so the two bytes before it are the
        // tag 0x8000.
        EXPECT_EQ(ul[-2], 0x80);
        EXPECT_EQ(ul[-1], 0x00);
        std::vector<uint8_t> small(1000);
        kelmmxf_wbuffer tooSmall{small.data(), small.size()};
        h->primer_pack = nullptr;
        MxfLogCapture log;
        // 1000 bytes cannot hold the pack, so the write stops with -12 and logs which entry
        // failed.
        EXPECT_EQ(kelmmxf_write_primer_pack(h.get(), &tooSmall), KELMMXF_NO_SPACE);
        EXPECT_TRUE(log.contains("kelmmxf_write_primer_pack:4 entry of len 1864 does not fit"));
    }
}

TEST(KelmmxfBuilderPrimer, DynamicTagsStopBeforeTheMakersFixedTags) {
    uint8_t entry[18];
    // 0xDFFF is the last dynamic tag handed out. The next request finds the range used up.
    uint16_t counter = 0xDFFF;
    ASSERT_EQ(kelmmxf_add_primer_pack_entry(entry, KELMMXF_UL_KLV_FILL_ITEM, &counter), 0);
    EXPECT_EQ(entry[0], 0xDF);
    EXPECT_EQ(entry[1], 0xFF);
    MxfLogCapture log;
    EXPECT_EQ(kelmmxf_add_primer_pack_entry(entry, KELMMXF_UL_KLV_FILL_ITEM, &counter), KELMMXF_NO_SPACE);
    EXPECT_TRUE(log.contains("kelmmxf_add_primer_pack_entry: too many local tags for primer pack"));
    // A row with its own static tag keeps it.
    counter = 0xE000;
    ASSERT_EQ(kelmmxf_add_primer_pack_entry(entry, KELMMXF_UL_GENERATION_UID, &counter), 0);
    EXPECT_EQ(std::memcmp(entry, KELMMXF_UL_GENERATION_UID->local_tag, 2), 0);
}

}  // namespace kelmmxf_builder_test
}  // namespace
