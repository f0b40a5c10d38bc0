/*
 * Creates clip writer builders with every setting of an MxfBuilderPreset applied, plus three
 * wrappers for camera raw, ProRes and MPEG. Each builder gets the callbacks from
 * mxfWriteCallbacks, whose write and resize report success without storing anything. Its UUID
 * callback draws from one process-wide counter, and calling mxfResetUuidCounter restarts it, so
 * the UUIDs that follow repeat the same sequence.
 */
#include "testing/mxf/mxf_builder_presets.h"

#include "mxf/lib/kelmmxf_dictionary.h"

#include <atomic>
#include <cstring>

namespace fixtures {

namespace {
// Shared by every builder and every thread; each UUID request advances it.
std::atomic<uint32_t> g_uuidCounter{0};

// Reports the full length as written and never reads the buffer, so every write succeeds.
int64_t acceptWrite(kelmmxf_media_buffer*, uint64_t, const kelmmxf_read_position*, uint64_t length, void*,
                    kelmmxf_media_buffer*) {
    return static_cast<int64_t>(length);
}
int64_t grantResize(uint64_t requested, void*) { return static_cast<int64_t>(requested); }

constexpr uint8_t kUmid[32] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D,
                               0x43, 0x13, 0x00, 0x00, 0x00, 0x5A, 0x11, 0x22, 0x33, 0x44, 0x55,
                               0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01};
}  // namespace

void mxfDeterministicUuid(uint8_t* uuid16) {
    static constexpr uint8_t kBase[16] = {0x4B, 0x45, 0x4C, 0x4D, 0x00, 0x00, 0x10, 0x00,
                                          0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(uuid16, kBase, 16);
    // Pre-increment: the first UUID after a reset carries 1. Bytes 12 to 15 hold the count
    // big-endian, so n = 0x0102 ends the UUID with 00 00 01 02, and the count wraps to 0 after
    // 2^32 calls.
    const uint32_t n = ++g_uuidCounter;
    uuid16[12] = static_cast<uint8_t>(n >> 24);
    uuid16[13] = static_cast<uint8_t>(n >> 16);
    uuid16[14] = static_cast<uint8_t>(n >> 8);
    uuid16[15] = static_cast<uint8_t>(n);
}

void mxfResetUuidCounter() { g_uuidCounter = 0; }

kelmmxf_io_callbacks mxfWriteCallbacks() {
    kelmmxf_io_callbacks callbacks{};
    callbacks.write = acceptWrite;
    callbacks.resize = grantResize;
    callbacks.uuid = mxfDeterministicUuid;
    callbacks.min_io = 512;
    return callbacks;
}

const uint8_t* mxfTestUmid() { return kUmid; }

BuilderPtr mxfBuilderPreset(const MxfBuilderPreset& p) {
    BuilderPtr builder(kelmmxf_builder_create());
    if (!builder) return builder;
    kelmmxf_builder* b = builder.get();
    const kelmmxf_io_callbacks callbacks = mxfWriteCallbacks();
    static constexpr uint8_t kProductUid[16] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                                                0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x01};
    static constexpr uint8_t kProductVersion[8] = {0, 1, 0, 2, 0, 3, 0, 4};
    // Only the callbacks, creator and essence type settings are checked. Any nonzero result
    // returns null, and the builder is then destroyed by its deleter. The return values of the
    // setters below are not checked.
    if (kelmmxfb_callbacks(b, &callbacks) != 0 ||
        kelmmxfb_creator_cstr(b, "Kelm Test Works", "ferrule builder", "1.0.0", kProductUid, kProductVersion) != 0 ||
        kelmmxfb_essence_types(b, p.picture_type, p.channels != 0 ? KELMMXF_SOUND_AES3 : KELMMXF_SOUND_NONE) != 0)
        return nullptr;
    kelmmxfb_framerate(b, p.rate, 0, 0);
    kelmmxfb_video_container_res(b, p.width, p.height);
    kelmmxfb_video_display_res(b, p.width, p.height);
    kelmmxfb_video_bit_depth(b, p.bit_depth);
    kelmmxfb_video_aspect_ratio(b, {16, 9});
    kelmmxfb_video_encoder_alignment(b, 1, 1);
    kelmmxfb_video_scanning_direction(b, 0);
    // The Bayer pattern is set only for KELMRAW, and the average rate only for the other picture
    // types.
    if (p.picture_type == KELMMXF_PICTURE_KELMRAW) kelmmxfb_video_bayer_pattern(b, 2);
    if (p.picture_type != KELMMXF_PICTURE_KELMRAW) kelmmxfb_average_rate(b, 50000000);
    // ProRes alone also gets picture coding, transfer, primaries and coding equations labels.
    if (p.picture_type == KELMMXF_PICTURE_PRORES) {
        kelmmxfb_set_picture_coding_label(b, KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422HQ->key);
        kelmmxfb_set_transfer_characteristic_label(b, KELMMXF_UL_SMPTE_ITU_R_BT709_TRANSFER_CHARACTERISTIC->key);
        kelmmxfb_set_color_primaries_label(b, KELMMXF_UL_COLOR_PRIMARIES_SMPTE_ITU_R_BT709->key);
        kelmmxfb_set_coding_equations_label(b, KELMMXF_UL_CODING_EQUATIONS_ITU_709->key);
    }
    if (p.channels != 0) kelmmxfb_audio_params(b, p.channels, 48000, 24);
    kelmmxfb_alignment_sizes(b, p.kag, p.edit_unit_alignment);
    // The uncompressed Bayer flag is ORed into the caller's user flags: user_flags 0x08 with
    // uncompressed_bayer set gives 0x08 | KELMMXF_USER_UNCOMPRESSED_BAYER.
    const uint32_t flags = p.user_flags | (p.uncompressed_bayer ? uint32_t{KELMMXF_USER_UNCOMPRESSED_BAYER} : 0u);
    // A refused flag set also returns null.
    if (kelmmxfb_set_user_flags(b, flags) != 0) return nullptr;
    return builder;
}

// The wrappers change only the named fields; KAG and edit unit alignment 512, 64×32 and the other
// values stay at the MxfBuilderPreset defaults.
BuilderPtr mxfKelmrawBuilder(uint32_t channels, bool uncompressed_bayer, kelmmxf_edit_rate rate) {
    MxfBuilderPreset p;
    p.channels = channels;
    p.uncompressed_bayer = uncompressed_bayer;
    p.rate = rate;
    return mxfBuilderPreset(p);
}

BuilderPtr mxfProResBuilder(uint32_t channels, kelmmxf_edit_rate rate) {
    MxfBuilderPreset p;
    p.picture_type = KELMMXF_PICTURE_PRORES;
    p.channels = channels;
    p.rate = rate;
    // ProRes uses 10 bits, MPEG 8 and camera raw the default 16.
    p.bit_depth = 10;
    return mxfBuilderPreset(p);
}

BuilderPtr mxfMpegBuilder(uint32_t channels, kelmmxf_edit_rate rate) {
    MxfBuilderPreset p;
    p.picture_type = KELMMXF_PICTURE_MPEG;
    p.channels = channels;
    p.rate = rate;
    p.bit_depth = 8;
    return mxfBuilderPreset(p);
}

}  // namespace fixtures
