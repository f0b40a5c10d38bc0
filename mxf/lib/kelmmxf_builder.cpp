// The builder's settings and prerequisites, the sound sample sequence and the content-package
// layout worked out from the settings, with the estimates the recorder asks for.
#include "mxf/lib/kelmmxf_builder.h"
#include "mxf/lib/kelmmxf_sets.h"

#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_limits.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr uint32_t kFillGap = 20;  // a KLV fill item: 16-byte key and 4-byte length

// Logs and returns true for a null pointer, so a setter can return in one line. The form
// nullArgs(name, nullptr), code is used where several pointers are tested: it forces the message
// and then yields the code.
bool nullArgs(const char* name, const void* p) {
    if (p != nullptr) return false;
    kelmmxf_log(0, "%s: called with 0 pointer", name);
    return true;
}

// Returns the value as kelmmxf_align_size32 adjusts it in place; callers pass either kFillGap or 0
// as the gap.
uint32_t aligned32(uint32_t value, uint32_t alignment, uint32_t gap) {
    kelmmxf_align_size32(&value, alignment, gap);
    return value;
}

// 64-bit form of aligned32, for package sizes that may pass 32 bits before they are range-checked.
uint64_t aligned64(uint64_t value, uint32_t alignment, uint32_t gap) {
    kelmmxf_align_size64(&value, alignment, gap);
    return value;
}

// Each character becomes two bytes, a zero byte followed by the character's byte. "Cam" gives six
// bytes and a length of 6. Input stops after KELMMXF_CREATOR_TEXT_BYTES / 2 characters, the rest
// of the buffer stays zero, and a null text leaves length 0.
void takeText(const char* text, uint32_t* length, uint8_t* out) {
    *length = 0;
    std::memset(out, 0, KELMMXF_CREATOR_TEXT_BYTES);
    if (text == nullptr) return;
    uint32_t n = 0;
    while (text[n] != '\0' && n < KELMMXF_CREATOR_TEXT_BYTES / 2) {
        out[2 * n] = 0;
        out[2 * n + 1] = static_cast<uint8_t>(text[n]);
        ++n;
    }
    *length = 2 * n;
}

// Layout sizes round to the edit-unit alignment when the package is aligned per edit unit,
// otherwise to the KAG.
uint32_t sizesAlignment(const kelmmxf_cp_description& cpd) {
    return (cpd.cp_flags & KELMMXF_CP_FLAG_ALIGN_EDIT_UNIT) ? cpd.edit_unit_alignment : cpd.kag;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Builder and settings
// ---------------------------------------------------------------------------------------
kelmmxf_builder* kelmmxf_builder_create() {
    // Defaults are a KAG of 512 in both builder and description, one picture item, a partition
    // duration of 10 seconds and a sound rate denominator of 1. Only the CREATED bit is set, so
    // kelmmxfb_check_prerequisites fails until creator, frame rate and essence types are given.
    kelmmxf_builder* builder = kelmmxf_alloc_builder();
    if (builder == nullptr) {
        kelmmxf_log(0, "%s: could not allocate builder", "kelmmxf_builder_create");
        return nullptr;
    }
    builder->config_flags = KELMMXF_CFG_CREATED;
    builder->kag = 512;
    builder->cpd.kag = 512;
    builder->cpd.picture_item_count = 1;
    builder->partition_duration = 10;
    builder->sound_rate_denominator = 1;
    return builder;
}

int32_t kelmmxfb_alignment_sizes(kelmmxf_builder* builder, uint32_t kag, uint32_t edit_unit_alignment) {
    if (nullArgs("kelmmxfb_alignment_sizes", builder)) return KELMMXF_BAD_PARAM;
    // The KAG is kept twice. cpd.kag drives the layout and sound slot sizes, while builder->kag is
    // used by the remaining-frames count and the body frame calculation, so both change together.
    builder->kag = kag;
    builder->cpd.kag = kag;
    builder->cpd.edit_unit_alignment = edit_unit_alignment;
    builder->config_flags |= KELMMXF_CFG_ALIGNMENT;
    return KELMMXF_SUCCESS;
}

void kelmmxfb_average_rate(kelmmxf_builder* builder, uint64_t bits_per_second) {
    if (nullArgs("kelmmxfb_average_rate", builder)) return;
    // Read only by kelmmxfb_estimate_frame_size, for pictures other than raw, where it is divided
    // by the edit rate to give bits per frame.
    builder->average_rate = bits_per_second;
    builder->config_flags |= KELMMXF_CFG_AVERAGE_RATE;
}

int32_t kelmmxfb_creator_cstr(kelmmxf_builder* builder, const char* company, const char* product,
                              const char* version, const uint8_t* product_uid16, const uint8_t* product_version8) {
    if (nullArgs("kelmmxfb_creator_cstr", builder)) return KELMMXF_BAD_PARAM;
    // Each call replaces all creator fields. The texts are rewritten, and a null UID or version
    // leaves zeros, not the previous value.
    takeText(company, &builder->company_name_length, builder->company_name);
    takeText(product, &builder->product_name_length, builder->product_name);
    takeText(version, &builder->version_string_length, builder->version_string);
    std::memset(builder->product_uid, 0, sizeof builder->product_uid);
    std::memset(builder->product_version, 0, sizeof builder->product_version);
    if (product_uid16 != nullptr) std::memcpy(builder->product_uid, product_uid16, 16);
    if (product_version8 != nullptr) std::memcpy(builder->product_version, product_version8, 8);
    builder->config_flags |= KELMMXF_CFG_CREATOR;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxfb_metadata_scheme_select(kelmmxf_builder* builder) {
    if (nullArgs("kelmmxfb_metadata_scheme_select", builder)) return KELMMXF_BAD_PARAM;
    // The scheme is 1 for MPEG, 2 for raw or ProRes with the RDD18 user flag, and 0 otherwise;
    // only scheme 2 puts a data item in the package. kelmmxfb_essence_types and
    // kelmmxfb_set_user_flags both call this, so the result reflects both settings in either
    // order.
    const uint32_t type = builder->cpd.picture_type;
    uint32_t scheme = 0;
    if (type == KELMMXF_PICTURE_MPEG)
        scheme = 1;
    else if ((type == KELMMXF_PICTURE_KELMRAW || type == KELMMXF_PICTURE_PRORES) &&
             (builder->user_flags & KELMMXF_USER_RDD18_METADATA))
        scheme = 2;
    builder->metadata_scheme = scheme;
    builder->cpd.data_item_count = scheme == 2 ? 1 : 0;
    builder->cpd.data_in_package = scheme == 2 ? 1 : 0;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxfb_essence_types(kelmmxf_builder* builder, uint32_t picture_type, uint32_t sound_type) {
    static const char* const kName = "kelmmxfb_essence_types";
    if (nullArgs(kName, builder)) return KELMMXF_BAD_PARAM;
    if (picture_type != KELMMXF_PICTURE_KELMRAW && picture_type != KELMMXF_PICTURE_MPEG &&
        picture_type != KELMMXF_PICTURE_PRORES) {
        kelmmxf_log(0, "%s: invalid picture essence container", kName);
        return KELMMXF_OUT_OF_RANGE;
    }
    // New essence types clear the sound type, sizes and template bits together with the bits in
    // 0x3FE0, so the layout must be computed again. A template held by a static slot is kept; any
    // other is released.
    builder->config_flags &= ~(KELMMXF_CFG_SOUND_TYPE | 0x3FE0u | KELMMXF_CFG_SIZES | KELMMXF_CFG_TEMPLATE);
    if (builder->cp_template != nullptr && builder->static_slot == 0) {
        kelmmxf_cp_template_release(builder->cp_template);
        builder->cp_template = nullptr;
    }
    kelmmxf_cp_description& cpd = builder->cpd;
    cpd.sound_type = sound_type;
    // AES3 is the only accepted sound. It fills container label slot 1 and the sound element key
    // that the reading side checks.
    if (sound_type == KELMMXF_SOUND_AES3) {
        cpd.sound_present = 1;
        cpd.container_labels[1] = KELMMXF_UL_SMPTE_AES_AUDIO_STREAM_FRAME_WRAPPED_TRACK;
        cpd.sound_element_key = KELMMXF_UL_AES3_AUDIO_FRAME_WRAPPING;
        builder->config_flags |= KELMMXF_CFG_SOUND_TYPE;
    } else {
        // For any other sound type the sound fields are emptied first. An unknown type then
        // returns KELMMXF_OUT_OF_RANGE with the picture type unchanged and no ESSENCE_TYPES bit,
        // and the bits cleared above stay cleared.
        cpd.sound_present = 0;
        cpd.sound_channel_count = 0;
        cpd.container_labels[1] = nullptr;
        cpd.sound_element_key = nullptr;
        if (sound_type != KELMMXF_SOUND_NONE) {
            kelmmxf_log(0, "%s: invalid sound essence container", kName);
            return KELMMXF_OUT_OF_RANGE;
        }
    }
    cpd.picture_type = picture_type;
    // MPEG always gets an 8-bit depth, and kelmmxfb_video_bit_depth enforces the same, so the two
    // calls can come in either order.
    if (picture_type == KELMMXF_PICTURE_MPEG) builder->bit_depth = 8;
    builder->config_flags |= KELMMXF_CFG_ESSENCE_TYPES;
    // Scheme and wrapping key depend on the new picture type, so both are derived again. The
    // scheme call's result is not needed because builder is known non-null here.
    kelmmxfb_metadata_scheme_select(builder);
    kelmmxf_cp_data_set_video_wrapping_key(&cpd, (builder->user_flags & KELMMXF_USER_UNCOMPRESSED_BAYER) != 0);
    return KELMMXF_SUCCESS;
}

void kelmmxfb_framerate(kelmmxf_builder* builder, kelmmxf_edit_rate rate, uint32_t frame_layout, uint32_t drop_frame) {
    if (nullArgs("kelmmxfb_framerate", builder)) return;
    builder->cpd.edit_rate_numerator = rate.numerator;
    builder->cpd.edit_rate_denominator = rate.denominator;
    builder->frame_layout = frame_layout;
    builder->drop_frame = drop_frame;
    builder->config_flags |= KELMMXF_CFG_FRAMERATE;
}

void kelmmxfb_video_bit_depth(kelmmxf_builder* builder, uint32_t bits) {
    if (nullArgs("kelmmxfb_video_bit_depth", builder)) return;
    builder->bit_depth = builder->cpd.picture_type == KELMMXF_PICTURE_MPEG ? 8 : bits;
    builder->config_flags |= KELMMXF_CFG_BIT_DEPTH;
}

void kelmmxfb_video_container_res(kelmmxf_builder* builder, uint32_t width, uint32_t height) {
    if (nullArgs("kelmmxfb_video_container_res", builder)) return;
    builder->stored_width = width;
    builder->stored_height = height;
    builder->config_flags |= KELMMXF_CFG_CONTAINER_RES;
}

void kelmmxfb_video_sensor_res(kelmmxf_builder* builder, uint32_t width, uint32_t height) {
    if (nullArgs("kelmmxfb_video_sensor_res", builder)) return;
    builder->sampled_width = width;
    builder->sampled_height = height;
    builder->config_flags |= KELMMXF_CFG_SENSOR_RES;
}

void kelmmxfb_video_sensor_offset(kelmmxf_builder* builder, uint32_t x, uint32_t y) {
    if (nullArgs("kelmmxfb_video_sensor_offset", builder)) return;
    // Sensor offsets, like display offsets, set no configuration bit, so
    // kelmmxfb_check_prerequisites never requires them.
    builder->sampled_x_offset = x;
    builder->sampled_y_offset = y;
}

void kelmmxfb_video_display_res(kelmmxf_builder* builder, uint32_t width, uint32_t height) {
    if (nullArgs("kelmmxfb_video_display_res", builder)) return;
    builder->display_width = width;
    builder->display_height = height;
    builder->config_flags |= KELMMXF_CFG_DISPLAY_RES;
}

void kelmmxfb_video_display_offset(kelmmxf_builder* builder, uint32_t x, uint32_t y) {
    if (nullArgs("kelmmxfb_video_display_offset", builder)) return;
    builder->display_x_offset = x;
    builder->display_y_offset = y;
}

void kelmmxfb_video_aspect_ratio(kelmmxf_builder* builder, kelmmxf_edit_rate ratio) {
    if (nullArgs("kelmmxfb_video_aspect_ratio", builder)) return;
    builder->aspect_numerator = ratio.numerator;
    builder->aspect_denominator = ratio.denominator;
    builder->config_flags |= KELMMXF_CFG_ASPECT_RATIO;
}

int32_t kelmmxfb_encoder_capabilities(kelmmxf_builder* builder, uint32_t capabilities) {
    if (nullArgs("kelmmxfb_encoder_capabilities", builder)) return KELMMXF_BAD_PARAM;
    builder->cpd.encoder_capabilities = capabilities;
    // The checksum flag follows the capabilities on every call. kelmmxfb_cp_data_calculate derives
    // it again from the same capabilities.
    if (capabilities & (KELMMXF_CAP_PICTURE_CHECKSUM | KELMMXF_CAP_SOUND_CHECKSUM))
        builder->cpd.cp_flags |= KELMMXF_CP_FLAG_CHECKSUM;
    else
        builder->cpd.cp_flags &= ~KELMMXF_CP_FLAG_CHECKSUM;
    return KELMMXF_SUCCESS;
}

void kelmmxfb_video_encoder_alignment(kelmmxf_builder* builder, uint32_t start_alignment, uint32_t end_alignment) {
    if (nullArgs("kelmmxfb_video_encoder_alignment", builder)) return;
    builder->cpd.encoder_start_alignment = start_alignment;
    builder->cpd.encoder_end_alignment = end_alignment;
    // Picture-essence alignment needs ProRes with a start alignment above 1. If the picture type
    // is set only later, kelmmxfb_cp_data_calculate sets the flag at that point.
    if (builder->cpd.picture_type == KELMMXF_PICTURE_PRORES && start_alignment > 1)
        builder->cpd.cp_flags |= KELMMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV;
    else
        builder->cpd.cp_flags &= ~KELMMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV;
    builder->config_flags |= KELMMXF_CFG_ENCODER_ALIGNMENT;
}

void kelmmxfb_video_bayer_pattern(kelmmxf_builder* builder, uint32_t pattern) {
    static const char* const kName = "kelmmxfb_video_bayer_pattern";
    if (nullArgs(kName, builder)) return;
    // An out-of-range pattern is logged but still stored and marked as set.
    if (pattern > 3) kelmmxf_log(0, "%s: invalid bayer pattern enum %u", kName, pattern);
    builder->bayer_pattern = static_cast<int32_t>(pattern);
    builder->config_flags |= KELMMXF_CFG_BAYER_PATTERN;
}

void kelmmxfb_video_scanning_direction(kelmmxf_builder* builder, uint32_t direction) {
    if (nullArgs("kelmmxfb_video_scanning_direction", builder)) return;
    builder->scanning_direction = direction;
    builder->config_flags |= KELMMXF_CFG_SCANNING_DIRECTION;
}

void kelmmxfb_metadata_reserve(kelmmxf_builder* builder, uint32_t type, uint32_t size) {
    static const char* const kName = "kelmmxfb_metadata_reserve";
    if (nullArgs(kName, builder)) return;
    // Reserves are indexed by type. Indices 0 to 16 feed the header size estimate, 17 to 19 the
    // lens and camera elements of the package header, and 20 to 22 the data item. Other indices
    // are logged and ignored.
    if (type >= KELMMXF_MD_RESERVE_COUNT) {
        kelmmxf_log(0, "%s: called with invalid type %lu", kName, static_cast<unsigned long>(type));
        return;
    }
    builder->cpd.md_reserves[type] = size;
}

void kelmmxfb_audio_params(kelmmxf_builder* builder, uint32_t channels, uint32_t sample_rate, uint32_t bits) {
    if (nullArgs("kelmmxfb_audio_params", builder)) return;
    // The sample rate is kept as an integer rate over 1. The bit depth is stored in both builder
    // and description.
    builder->cpd.sound_channel_count = channels;
    builder->sound_rate_numerator = sample_rate;
    builder->sound_rate_denominator = 1;
    builder->sound_bits = bits;
    builder->cpd.sound_bits = bits;
    builder->config_flags |= KELMMXF_CFG_AUDIO_PARAMS;
}

int32_t kelmmxfb_callbacks(kelmmxf_builder* builder, const kelmmxf_io_callbacks* callbacks) {
    static const char* const kName = "kelmmxfb_callbacks";
    if (builder == nullptr || callbacks == nullptr) return nullArgs(kName, nullptr), KELMMXF_BAD_PARAM;
    // Write and UUID callbacks are required, and an allocation callback only with its release.
    // Everything is checked before the builder's copy is touched.
    if (callbacks->write == nullptr || callbacks->uuid == nullptr) {
        kelmmxf_log(0, "%s: called with (void*) 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    if (callbacks->media_alloc != nullptr && callbacks->media_release == nullptr) {
        kelmmxf_log(0, "%s: release callback needed when alloc callback is given", kName);
        return KELMMXF_BAD_PARAM;
    }
    kelmmxf_io_callbacks& own = builder->callbacks;
    // The copy starts from a zeroed struct, so any member not copied below is reset, not kept from
    // an earlier call.
    own = kelmmxf_io_callbacks{};
    own.write = callbacks->write;
    own.resize = callbacks->resize;
    own.media_alloc = callbacks->media_alloc;
    own.media_release = callbacks->media_release;
    own.uuid = callbacks->uuid;
    own.cpyout = callbacks->cpyout;
    own.user = callbacks->user;
    own.min_io = callbacks->min_io;
    builder->config_flags |= KELMMXF_CFG_CALLBACKS;
    return KELMMXF_SUCCESS;
}

namespace {
int32_t setLabel(kelmmxf_builder* builder, const uint8_t* label, const uint8_t** field, uint32_t bit,
                 const char* name) {
    // Only the pointer is stored, not the 16 bytes, so the label must stay valid while the builder
    // uses it. Callers pass a null field when builder is null, so nothing is dereferenced before
    // this check.
    if (builder == nullptr || label == nullptr) return nullArgs(name, nullptr), KELMMXF_BAD_PARAM;
    *field = label;
    builder->config_flags |= bit;
    return KELMMXF_SUCCESS;
}
}  // namespace

int32_t kelmmxfb_set_picture_coding_label(kelmmxf_builder* builder, const uint8_t* label16) {
    return setLabel(builder, label16, builder ? &builder->picture_coding_label : nullptr, KELMMXF_CFG_PICTURE_CODING,
                    "kelmmxfb_set_picture_coding_label");
}
int32_t kelmmxfb_set_transfer_characteristic_label(kelmmxf_builder* builder, const uint8_t* label16) {
    return setLabel(builder, label16, builder ? &builder->transfer_characteristic_label : nullptr,
                    KELMMXF_CFG_TRANSFER, "kelmmxfb_set_transfer_characteristic_label");
}
int32_t kelmmxfb_set_color_primaries_label(kelmmxf_builder* builder, const uint8_t* label16) {
    return setLabel(builder, label16, builder ? &builder->color_primaries_label : nullptr, KELMMXF_CFG_PRIMARIES,
                    "kelmmxfb_set_color_primaries_label");
}
int32_t kelmmxfb_set_coding_equations_label(kelmmxf_builder* builder, const uint8_t* label16) {
    return setLabel(builder, label16, builder ? &builder->coding_equations_label : nullptr, KELMMXF_CFG_EQUATIONS,
                    "kelmmxfb_set_coding_equations_label");
}

int32_t kelmmxfb_set_partition_duration(kelmmxf_builder* builder, uint32_t seconds) {
    if (nullArgs("kelmmxfb_set_partition_duration", builder)) return KELMMXF_BAD_PARAM;
    builder->partition_duration = seconds;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxfb_set_frame_limit(kelmmxf_builder* builder, uint64_t frames) {
    static const char* const kName = "kelmmxfb_set_frame_limit";
    if (nullArgs(kName, builder)) return KELMMXF_BAD_PARAM;
    if (kelmmxf_is_static()) {
        kelmmxf_log(0, "%s: not possible in static mode", kName);
        return KELMMXF_NOT_AVAILABLE;
    }
    builder->frame_limit = frames;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxfb_set_user_flags(kelmmxf_builder* builder, uint32_t flags) {
    static const char* const kName = "kelmmxfb_set_user_flags";
    if (nullArgs(kName, builder)) return KELMMXF_BAD_PARAM;
    // On this conflict the previous user flags stay in place.
    if ((flags & KELMMXF_USER_INDEX_IN_HEADER) && (flags & KELMMXF_USER_PURE_LINEAR_WRITE)) {
        kelmmxf_log(0, "%s: can not combine \"index in header\" and \"pure linear write\" flags", kName);
        return KELMMXF_INVALID_DATA;
    }
    // Replaces all user flags at once. The wrapping key and the metadata scheme depend on them, so
    // both are derived again.
    builder->user_flags = flags;
    kelmmxf_cp_data_set_video_wrapping_key(&builder->cpd, (flags & KELMMXF_USER_UNCOMPRESSED_BAYER) != 0);
    kelmmxfb_metadata_scheme_select(builder);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxfb_check_prerequisites(kelmmxf_builder* builder) {
    static const char* const kName = "kelmmxfb_check_prerequisites";
    if (nullArgs(kName, builder)) return KELMMXF_BAD_PARAM;
    const uint32_t cfg = builder->config_flags;
    // Checks run in order: the basic bits, sound parameters when a sound type is set, essence
    // types, then a set of configuration bits per picture type that must all be present. An
    // unknown picture type returns KELMMXF_INVALID_DATA without a message.
    const uint32_t basic = KELMMXF_CFG_CREATED | KELMMXF_CFG_CREATOR | KELMMXF_CFG_FRAMERATE;
    if ((cfg & basic) != basic) {
        kelmmxf_log(0, "%s: basic configuration missing", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    if ((cfg & KELMMXF_CFG_SOUND_TYPE) && !(cfg & KELMMXF_CFG_AUDIO_PARAMS)) {
        kelmmxf_log(0, "%s: audio type set but no parameters configured", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    if (!(cfg & KELMMXF_CFG_ESSENCE_TYPES)) {
        kelmmxf_log(0, "%s: video not configured", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    uint32_t mask = 0;
    switch (builder->cpd.picture_type) {
    case KELMMXF_PICTURE_KELMRAW: mask = 0x3E40; break;
    case KELMMXF_PICTURE_MPEG: mask = 0x10F40; break;
    case KELMMXF_PICTURE_PRORES: mask = 0x1F2F40; break;
    default: return KELMMXF_INVALID_DATA;
    }
    if ((cfg & mask) != mask) {
        kelmmxf_log(0, "%s: 0x%08lx != 0x%08lx", kName, static_cast<unsigned long>(cfg & mask),
                    static_cast<unsigned long>(mask));
        return KELMMXF_NOT_INITIALIZED;
    }
    // Everything below divides by these terms or works in 32 bits.
    const kelmmxf_cp_description& cpd = builder->cpd;
    if (cpd.edit_rate_numerator == 0 || cpd.edit_rate_denominator == 0) {
        kelmmxf_log(0, "%s: invalid edit rate %u/%u", kName, cpd.edit_rate_numerator, cpd.edit_rate_denominator);
        return KELMMXF_INVALID_DATA;
    }
    // Sound rates matter only for AES3 with channels, because only then is a sample sequence built
    // from them.
    if (cpd.sound_type == KELMMXF_SOUND_AES3 && cpd.sound_channel_count != 0 &&
        (builder->sound_rate_numerator == 0 || builder->sound_rate_denominator == 0)) {
        kelmmxf_log(0, "%s: invalid sound sample rate %u/%u", kName, builder->sound_rate_numerator,
                    builder->sound_rate_denominator);
        return KELMMXF_INVALID_DATA;
    }
    if (cpd.picture_type == KELMMXF_PICTURE_KELMRAW) {
        // Raw picture bytes must stay at least 0x1000000 below 0xFFFFFFFF. E.g. 4096 × 2160 × 16 /
        // 8 = 17,694,720 bytes passes.
        const uint64_t bytes = uint64_t{builder->stored_width} * builder->stored_height * builder->bit_depth / 8;
        if (bytes > 0xFFFFFFFFull - 0x1000000ull) {
            kelmmxf_log(0, "%s: picture size %llu too big", kName, static_cast<unsigned long long>(bytes));
            return KELMMXF_INVALID_DATA;
        }
    }
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Sound sample sequence
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_setup_audio_sample_sequence(kelmmxf_audio_sample_sequence* sequence, kelmmxf_edit_rate sample_rate,
                                            kelmmxf_edit_rate edit_rate) {
    static const char* const kName = "kelmmxf_setup_audio_sample_sequence";
    if (nullArgs(kName, sequence)) return KELMMXF_BAD_PARAM;
    // The smallest count is sample numerator × edit denominator / (sample denominator × edit
    // numerator). 48000/1 at 25/1 gives 1920; at 30000/1001 it gives 48048000 / 30000 = 1601,
    // rounded down.
    const uint64_t divisor = uint64_t{sample_rate.denominator} * edit_rate.numerator;
    if (divisor == 0 || edit_rate.denominator == 0) {
        kelmmxf_log(0, "%s: invalid rate %u/%u at %u/%u", kName, sample_rate.numerator, sample_rate.denominator,
                    edit_rate.numerator, edit_rate.denominator);
        return KELMMXF_INVALID_DATA;
    }
    const uint64_t least = uint64_t{sample_rate.numerator} * edit_rate.denominator / divisor;
    // The edit rate in thousandths picks the case: 25/1 gives 25000 and 24000/1001 gives 23976.
    // The listed constant-count rates keep length and mask 0, 29970 and 59940 get a five-frame
    // sequence, and any other rate is rejected.
    const uint64_t code = uint64_t{edit_rate.numerator} * 1000 / edit_rate.denominator;
    uint32_t length = 0;
    uint32_t mask = 0;
    switch (code) {
    case 23976: case 24000: case 25000: case 30000: case 48000: case 50000: break;
    case 29970: length = 5; mask = 0x15; break;
    case 59940: length = 5; mask = 0x1B; break;
    default:
        kelmmxf_log(0, "%s: no sample sequence for edit rate %u/%u", kName, edit_rate.numerator,
                    edit_rate.denominator);
        return KELMMXF_INVALID_DATA;
    }
    sequence->words[0] = 0;
    sequence->words[1] = 0;
    sequence->words[2] = static_cast<uint32_t>(least);
    sequence->words[3] = length;
    sequence->words[4] = mask;
    return KELMMXF_SUCCESS;
}

uint32_t kelmmxf_audio_channel_offset(const kelmmxf_audio_sample_sequence* sequence, uint32_t bits,
                                      uint32_t alignment) {
    if (sequence == nullptr) {
        kelmmxf_log(0, "%s: called with zero pointer", "kelmmxf_audio_channel_offset");
        return 0;
    }
    // A slot is sized for the largest frame, the smallest count plus one whenever a sequence
    // exists, plus kFillGap. E.g. 1601 + 1 = 1602 samples at 24 bits give 4806 + 20 = 4826 bytes
    // before alignment. The product is taken in 32 bits.
    const uint32_t samples = sequence->words[2] + (sequence->words[3] != 0 ? 1 : 0);
    return aligned32(bits * samples / 8 + kFillGap, alignment, kFillGap);
}

// ---------------------------------------------------------------------------------------
// Content-package layout
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_cp_data_set_video_wrapping_key(kelmmxf_cp_description* cpd, int uncompressed_bayer) {
    if (nullArgs("kelmmxf_cp_data_set_video_wrapping_key", cpd)) return KELMMXF_BAD_PARAM;
    // The uncompressed-Bayer choice matters only for raw pictures. Any picture type other than raw
    // or ProRes gets the MPEG key and label.
    switch (cpd->picture_type) {
    case KELMMXF_PICTURE_KELMRAW:
        if (uncompressed_bayer) {
            cpd->picture_element_key = KELMMXF_UL_KELMRAW_UNCOMPRESSED_BAYER_PICTURE_ITEM;
            cpd->container_labels[0] = KELMMXF_UL_KELMRAW_FRAME_WRAPPED_PICTURE_TRACK_CONTAINER_LABEL;
        } else {
            cpd->picture_element_key = KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_FRAME_WRAPPING;
            cpd->container_labels[0] = KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_CONTAINER;
        }
        break;
    case KELMMXF_PICTURE_PRORES:
        cpd->picture_element_key = KELMMXF_UL_PRORES_PICTURE_ELEMENT;
        cpd->container_labels[0] = KELMMXF_UL_PRORES_ESSENCE_CONTAINER;
        break;
    default:
        cpd->picture_element_key = KELMMXF_UL_MPEG_FRAME_WRAPPING;
        cpd->container_labels[0] = KELMMXF_UL_MPEG_ESSENCE_CONTAINER;
        break;
    }
    return KELMMXF_SUCCESS;
}

namespace {
uint32_t checksumEntries(const kelmmxf_cp_description& cpd) {
    // No entries when the package has a data item or the checksum flag is off. Otherwise there is
    // one entry for the picture and one per sound channel, e.g. both capabilities with 4 channels
    // give 5.
    if (cpd.data_in_package != 0 || !(cpd.cp_flags & KELMMXF_CP_FLAG_CHECKSUM)) return 0;
    uint32_t h = 0;
    if (cpd.encoder_capabilities & KELMMXF_CAP_PICTURE_CHECKSUM) h += 1;
    if (cpd.encoder_capabilities & KELMMXF_CAP_SOUND_CHECKSUM) h += cpd.sound_channel_count;
    return h;
}
uint32_t lensElementLength(const kelmmxf_cp_description& cpd) {
    const uint32_t r17 = cpd.md_reserves[17], r18 = cpd.md_reserves[18];
    // Zero unless reserve 17 or 18 is set. E.g. reserves 10 and 30 give 20 + 30 + 10 + 4 = 64.
    if (r17 == 0 && r18 == 0) return 0;
    return 20 + r18 + (r17 != 0 ? r17 + 4 : 0);
}
uint32_t cameraElementLength(const kelmmxf_cp_description& cpd) {
    // 20 bytes plus reserve 19, or nothing when that reserve is 0.
    return cpd.md_reserves[19] != 0 ? 20 + cpd.md_reserves[19] : 0;
}
}  // namespace

uint32_t kelmmxf_calculate_cp_header_length(const kelmmxf_cp_description* cpd) {
    static const char* const kName = "kelmmxf_calculate_cp_header_length";
    // A return of 0 signals an error; kelmmxfb_cp_data_calculate treats it as
    // KELMMXF_INVALID_DATA.
    if (nullArgs(kName, cpd)) return 0;
    uint32_t alignment = sizesAlignment(*cpd);
    uint32_t videoHdr = 0;
    // In picture-essence alignment mode the picture's key and length (sizes.video_hdr) count into
    // the aligned span. The alignment is raised to at least the encoder start alignment, which
    // must divide it evenly.
    if (cpd->cp_flags & KELMMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV) {
        videoHdr = cpd->sizes.video_hdr;
        if (videoHdr == 0) {
            kelmmxf_log(0,
                        "%s: when KELMMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV is used, sizes.video_hdr has to be "
                        "set first",
                        kName);
            return 0;
        }
        if (alignment < cpd->encoder_start_alignment) alignment = cpd->encoder_start_alignment;
        if (cpd->encoder_start_alignment == 0 || alignment % cpd->encoder_start_alignment != 0) {
            kelmmxf_log(0, "%s: alignment_size and encoder_start_alignment do not match (%u, %u)", kName, alignment,
                        cpd->encoder_start_alignment);
            return 0;
        }
    }
    // The base is 164 bytes. Without a data item, checksums add 32 + 4 per entry, and lens and
    // camera elements add 20 plus 3 and their length each. E.g. 5 checksum entries alone give 164
    // + 32 + 20 = 216.
    uint32_t content = 164;
    if (cpd->data_in_package == 0) {
        const uint32_t h = checksumEntries(*cpd);
        if (h != 0) content += 32 + 4 * h;
        const uint32_t lens = lensElementLength(*cpd), camera = cameraElementLength(*cpd);
        if (lens != 0 || camera != 0) content += 20 + (lens ? 3 + lens : 0) + (camera ? 3 + camera : 0);
    }
    // The sum of videoHdr and header is aligned, then videoHdr is taken back out, so the header
    // alone is returned.
    return aligned32(videoHdr + content, alignment, kFillGap) - videoHdr;
}

uint32_t kelmmxf_calculate_cp_data_length(const kelmmxf_cp_description* cpd) {
    if (nullArgs("kelmmxf_calculate_cp_data_length", cpd)) return 0;
    if (cpd->data_in_package == 0) return 0;
    // 56 base bytes; reserves 20 and 21 add 20 more each, and reserve 22 adds 40 more. E.g. only
    // reserve 20 at 100 gives 176 before alignment.
    uint32_t length = 56;
    if (cpd->md_reserves[20] != 0) length += cpd->md_reserves[20] + 20;
    if (cpd->md_reserves[21] != 0) length += cpd->md_reserves[21] + 20;
    if (cpd->md_reserves[22] != 0) length += cpd->md_reserves[22] + 40;
    return aligned32(length, sizesAlignment(*cpd), kFillGap);
}

int32_t kelmmxfb_cp_data_calculate(kelmmxf_builder* builder) {
    static const char* const kName = "kelmmxfb_cp_data_calculate";
    if (nullArgs(kName, builder)) return KELMMXF_BAD_PARAM;
    const int32_t ready = kelmmxfb_check_prerequisites(builder);
    if (ready != KELMMXF_SUCCESS) return ready;
    kelmmxf_cp_description& cpd = builder->cpd;
    kelmmxf_cp_layout_sizes& sizes = cpd.sizes;
    // Sizes restart from zero on each call, so nothing from an earlier layout survives.
    sizes = kelmmxf_cp_layout_sizes{};

    // The edit-unit, picture-essence alignment and MPEG flags are only added here, never cleared.
    // The checksum flag follows the capabilities both ways.
    if (builder->user_flags & KELMMXF_USER_ALIGN_TO_EDIT_UNIT) cpd.cp_flags |= KELMMXF_CP_FLAG_ALIGN_EDIT_UNIT;
    if (cpd.picture_type == KELMMXF_PICTURE_PRORES && cpd.encoder_start_alignment > 1)
        cpd.cp_flags |= KELMMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV;
    if (cpd.picture_type == KELMMXF_PICTURE_MPEG) cpd.cp_flags |= KELMMXF_CP_FLAG_MPEG;
    if (cpd.encoder_capabilities & (KELMMXF_CAP_PICTURE_CHECKSUM | KELMMXF_CAP_SOUND_CHECKSUM))
        cpd.cp_flags |= KELMMXF_CP_FLAG_CHECKSUM;
    else
        cpd.cp_flags &= ~KELMMXF_CP_FLAG_CHECKSUM;
    if (cpd.sound_channel_count != 0) cpd.sound_present = 1;

    // An encoder alignment of 0 means none.
    const uint32_t startAlign = cpd.encoder_start_alignment != 0 ? cpd.encoder_start_alignment : 1;
    const uint32_t endAlign = cpd.encoder_end_alignment != 0 ? cpd.encoder_end_alignment : 1;
    if (cpd.picture_type == KELMMXF_PICTURE_KELMRAW) {
        sizes.picture_size = static_cast<uint32_t>(uint64_t{builder->stored_width} * builder->stored_height *
                                                   builder->bit_depth / 8);
        // The BER width leaves room for the picture plus twice the start-alignment padding and is
        // never below 4. E.g. 4096 × 2160 × 12 / 8 = 13,271,040 bytes needs 4, being under
        // 0xFFFFFF. Other picture types use 4 for MPEG and 5 otherwise.
        uint8_t width = kelmmxf_minimum_ber_field_length(uint64_t{sizes.picture_size} + 2ull * (startAlign - 1));
        sizes.picture_ber_size = width < 4 ? 4 : width;
    } else {
        sizes.picture_ber_size = cpd.picture_type == KELMMXF_PICTURE_MPEG ? 4 : 5;
    }
    // video_hdr is the picture's 16-byte key plus its BER length.
    sizes.video_hdr = 16 + sizes.picture_ber_size;

    // In alignment mode the header length reads sizes.video_hdr, so it must be computed after it.
    sizes.header_length = kelmmxf_calculate_cp_header_length(&cpd);
    if (sizes.header_length == 0) return KELMMXF_INVALID_DATA;
    cpd.image_start_offset = 0;
    cpd.image_end_offset = 0;
    // Outside picture-essence alignment mode, the gap from the end of header and picture
    // key-length to the next start-alignment boundary is kept in image_start_offset and counted
    // into video_hdr.
    if (!(cpd.cp_flags & KELMMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV)) {
        const uint32_t end = sizes.header_length + sizes.video_hdr;
        const uint32_t padded = aligned32(end, startAlign, 0);
        cpd.image_start_offset = padded - end;
        sizes.video_hdr += cpd.image_start_offset;
    }

    if (cpd.sound_type == KELMMXF_SOUND_AES3 && cpd.sound_channel_count != 0) {
        kelmmxf_audio_sample_sequence sequence{};
        const int32_t code = kelmmxf_setup_audio_sample_sequence(
            &sequence, {builder->sound_rate_numerator, builder->sound_rate_denominator},
            {cpd.edit_rate_numerator, cpd.edit_rate_denominator});
        if (code != KELMMXF_SUCCESS) return code;
        // Each channel gets a slot sized for its largest frame. E.g. 4 channels of 6144 bytes give
        // 24576, which must stay 0x1000000 below 0xFFFFFFFF.
        sizes.sound_channel_slot = kelmmxf_audio_channel_offset(&sequence, builder->sound_bits, cpd.kag);
        const uint64_t total = uint64_t{cpd.sound_channel_count} * sizes.sound_channel_slot;
        if (total > 0xFFFFFFFFull - 0x1000000ull) {
            kelmmxf_log(0, "%s: sound block of %llu bytes too big", kName, static_cast<unsigned long long>(total));
            return KELMMXF_INVALID_DATA;
        }
        sizes.sound_total = static_cast<uint32_t>(total);
        if (cpd.cp_flags & KELMMXF_CP_FLAG_ALIGN_EDIT_UNIT)
            sizes.sound_total = aligned32(sizes.sound_total, cpd.edit_unit_alignment, 0);
        sizes.sound_hdr_size = 20;
    }

    // Only scheme 2 has a data item, so only it gets a data length.
    sizes.data_length = builder->metadata_scheme == 2 ? kelmmxf_calculate_cp_data_length(&cpd) : 0;

    if (cpd.picture_type == KELMMXF_PICTURE_KELMRAW) {
        // The data item counts in the fixed size, so the sound block never reaches into the picture.
        const uint64_t e = uint64_t{sizes.picture_size} + sizes.header_length + sizes.video_hdr;
        // The picture end is padded to the end alignment (image_end_offset), then to the KAG with
        // fill room, and the whole package to the edit-unit alignment. Sound and data sit at the
        // package's end, data last, e.g. 10,000,000 − 176 − 24576 gives a sound offset of
        // 9,975,248.
        const uint64_t ePadded = aligned64(e, endAlign, 0);
        cpd.image_end_offset = static_cast<uint32_t>(ePadded - e);
        const uint64_t x = aligned64(ePadded, cpd.kag, kFillGap);
        const uint64_t z = aligned64(x + sizes.sound_total + sizes.data_length, cpd.edit_unit_alignment, kFillGap);
        if (z > 0xFFFFFFFFull) {
            kelmmxf_log(0, "%s: content package of %llu bytes too big", kName, static_cast<unsigned long long>(z));
            return KELMMXF_INVALID_DATA;
        }
        sizes.cp_size = static_cast<uint32_t>(z);
        if (sizes.sound_total != 0)
            sizes.sound_offset = sizes.cp_size - sizes.data_length - sizes.sound_total;
        else
            sizes.sound_hdr_size = 0;
    } else {
        // For other picture types picture_size and cp_size stay 0.
        sizes.picture_size = 0;
    }

    // Sound, a data item or the generic container user flag each mark the package as having
    // several mappings.
    if (cpd.sound_present || cpd.data_in_package || (builder->user_flags & KELMMXF_USER_GENERIC_CONTAINER))
        cpd.cp_flags |= KELMMXF_CP_FLAG_MULTIPLE_MAPPINGS;
    else
        cpd.cp_flags &= ~KELMMXF_CP_FLAG_MULTIPLE_MAPPINGS;
    // The SIZES bit lets kelmmxfb_cp_sizes, the frame size estimate and the audio trailer reuse
    // this layout; kelmmxfb_essence_types clears it.
    builder->config_flags |= KELMMXF_CFG_SIZES;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxfb_cp_sizes(kelmmxf_builder* builder, kelmmxf_cp_layout_sizes* out) {
    if (builder == nullptr || out == nullptr) return nullArgs("kelmmxfb_cp_sizes", nullptr), KELMMXF_BAD_PARAM;
    // The layout is computed on first request and reused after that.
    if (!(builder->config_flags & KELMMXF_CFG_SIZES)) {
        const int32_t code = kelmmxfb_cp_data_calculate(builder);
        if (code != KELMMXF_SUCCESS) return code;
    }
    *out = builder->cpd.sizes;
    return KELMMXF_SUCCESS;
}

uint64_t kelmmxfb_estimate_header_size(kelmmxf_builder* builder) {
    if (nullArgs("kelmmxfb_estimate_header_size", builder)) return 0;
    const uint32_t* r = builder->cpd.md_reserves;
    uint64_t estimate = 0;
    // Scheme 2 counts reserves 9 to 12 and 13 to 16 in two groups, each with its own overhead per
    // item and per group. Other schemes count reserves 0 to 7 at 15 each plus 42. E.g. scheme 0
    // with only reserve 0 at 100 gives 115 + 42 + 65536 = 65693.
    if (builder->metadata_scheme == 2) {
        uint64_t a = 0, e = 0;
        for (uint32_t i : {9u, 10u, 12u})
            if (r[i] != 0) a += uint64_t{r[i]} + 39;
        if (r[11] != 0) a += uint64_t{r[11]} + 61;
        for (uint32_t i : {13u, 14u, 16u})
            if (r[i] != 0) e += uint64_t{r[i]} + 35;
        if (r[15] != 0) e += uint64_t{r[15]} + 55;
        estimate = (a != 0 ? a + 98 : 0) + (e != 0 ? e + 40 : 0);
    } else {
        for (uint32_t i = 0; i <= 7; ++i)
            if (r[i] != 0) estimate += uint64_t{r[i]} + 15;
        if (estimate != 0) estimate += 42;
    }
    if (r[8] != 0) estimate += uint64_t{r[8]} + 40;
    estimate += 65536;
    // History bytes are counted only when a history pointer, length and count are all present.
    if (builder->history != nullptr && builder->history_length != 0 && builder->history_count != 0)
        estimate += builder->history_length;
    return estimate;
}

uint32_t kelmmxfb_audio_bytes_per_frame(kelmmxf_builder* builder) {
    if (nullArgs("kelmmxfb_audio_bytes_per_frame", builder)) return 0;
    const kelmmxf_cp_description& cpd = builder->cpd;
    // Zero means no AES3 sound, no valid sample sequence or a total above 32 bits. The arithmetic
    // mirrors sound_total in kelmmxfb_cp_data_calculate, but without its 0x1000000 margin.
    if (cpd.sound_channel_count == 0 || cpd.sound_type != KELMMXF_SOUND_AES3) return 0;
    kelmmxf_audio_sample_sequence sequence{};
    if (kelmmxf_setup_audio_sample_sequence(&sequence, {builder->sound_rate_numerator, builder->sound_rate_denominator},
                                            {cpd.edit_rate_numerator, cpd.edit_rate_denominator}) != 0)
        return 0;
    const uint64_t bytes =
        uint64_t{cpd.sound_channel_count} * kelmmxf_audio_channel_offset(&sequence, builder->sound_bits, cpd.kag);
    if (bytes > 0xFFFFFFFFull) return 0;
    uint32_t total = static_cast<uint32_t>(bytes);
    if (cpd.cp_flags & KELMMXF_CP_FLAG_ALIGN_EDIT_UNIT) total = aligned32(total, cpd.edit_unit_alignment, 0);
    return total;
}

uint64_t kelmmxfb_estimate_frame_size(kelmmxf_builder* builder) {
    static const char* const kName = "kelmmxfb_estimate_frame_size";
    if (nullArgs(kName, builder)) return 0;
    if (kelmmxfb_check_prerequisites(builder) != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: called too early", kName);
        return 0;
    }
    if (!(builder->config_flags & KELMMXF_CFG_SIZES) && kelmmxfb_cp_data_calculate(builder) != KELMMXF_SUCCESS)
        return 0;
    const kelmmxf_cp_description& cpd = builder->cpd;
    uint64_t bits = 0;
    // Raw pictures are sized from width × height × depth; others from the average rate per edit
    // unit. E.g. 200,000,000 bits per second at 25/1 give 8,000,000 bits, i.e. 1,000,000 bytes.
    if (cpd.picture_type == KELMMXF_PICTURE_KELMRAW)
        bits = uint64_t{builder->stored_width} * builder->stored_height * builder->bit_depth;
    else
        bits = builder->average_rate * cpd.edit_rate_denominator / cpd.edit_rate_numerator;
    // The estimate is package header plus 20 bytes for the picture's key and length, start-aligned
    // unless in picture-essence alignment mode. It is then end-aligned after the picture bytes,
    // sound is added, and the result is edit-unit aligned with fill room.
    uint64_t s = uint64_t{cpd.sizes.header_length} + 20;
    if (!(cpd.cp_flags & KELMMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV))
        s = aligned64(s, cpd.encoder_start_alignment != 0 ? cpd.encoder_start_alignment : 1, 0);
    s = aligned64(s + bits / 8, cpd.encoder_end_alignment != 0 ? cpd.encoder_end_alignment : 1, 0);
    s += kelmmxfb_audio_bytes_per_frame(builder);
    return aligned64(s, cpd.edit_unit_alignment, kFillGap);
}

int32_t kelmmxfb_get_remaining_frames(kelmmxf_builder* builder, int64_t available, uint64_t* out) {
    static const char* const kName = "kelmmxfb_get_remaining_frames";
    if (builder == nullptr || out == nullptr) return nullArgs(kName, nullptr), KELMMXF_BAD_PARAM;
    const int32_t ready = kelmmxfb_check_prerequisites(builder);
    if (ready != KELMMXF_SUCCESS) return ready;
    // The header estimate is taken once, and a second time for pure linear writes. A negative
    // remainder reports 0 frames with KELMMXF_NO_SPACE.
    const auto header = static_cast<int64_t>(kelmmxfb_estimate_header_size(builder));
    int64_t rest = available - header;
    if (builder->user_flags & KELMMXF_USER_PURE_LINEAR_WRITE) rest -= header;
    if (rest < 0) {
        *out = 0;
        return KELMMXF_NO_SPACE;
    }
    // For raw pictures the count is a plain division after one KAG is set aside. E.g.
    // 1,000,000,000 − 65,693 − 512 = 999,933,795 bytes at 13,300,000 per frame gives 75. Other
    // types go to kelmmxf_calc_body_frames_from_size with the partition duration and a ProRes
    // flag.
    if (builder->cpd.picture_type == KELMMXF_PICTURE_KELMRAW) {
        rest -= builder->kag;
        const uint64_t frame = kelmmxfb_estimate_frame_size(builder);
        if (rest < 0 || frame == 0) {
            *out = 0;
            return KELMMXF_NO_SPACE;
        }
        *out = static_cast<uint64_t>(rest) / frame;
        return KELMMXF_SUCCESS;
    }
    return kelmmxf_calc_body_frames_from_size(&builder->cpd, builder->kag, static_cast<uint64_t>(rest),
                                              kelmmxfb_estimate_frame_size(builder), builder->partition_duration,
                                              builder->cpd.picture_type == KELMMXF_PICTURE_PRORES, out);
}

namespace {
// Shared checks for the sound header and trailer: at least 20 output bytes, AES3 sound with
// channels, a channel in range and a valid sample sequence. itemLength is the channel's sample
// bytes for one frame, with the extra sample only when plus_one is set and a sequence exists, e.g.
// 1920 × 24 / 8 = 5760.
int32_t audioWindow(kelmmxf_builder* builder, kelmmxf_out_window* out, uint32_t channel, int plus_one,
                    const char* name, uint32_t* itemLength) {
    if (builder == nullptr || out == nullptr || out->data == nullptr) return nullArgs(name, nullptr), KELMMXF_BAD_PARAM;
    const int32_t ready = kelmmxfb_check_prerequisites(builder);
    if (ready != KELMMXF_SUCCESS) return ready;
    if (out->length < 20) {
        kelmmxf_log(0, "%s: not enough space", name);
        return KELMMXF_NO_SPACE;
    }
    const kelmmxf_cp_description& cpd = builder->cpd;
    if (cpd.sound_type != KELMMXF_SOUND_AES3 || cpd.sound_channel_count == 0) {
        kelmmxf_log(0, "%s: no audio configured", name);
        return KELMMXF_INVALID_DATA;
    }
    if (channel >= cpd.sound_channel_count) {
        kelmmxf_log(0, "%s: channel index %u too big (%lu)", name, channel,
                    static_cast<unsigned long>(cpd.sound_channel_count));
        return KELMMXF_OUT_OF_RANGE;
    }
    kelmmxf_audio_sample_sequence sequence{};
    const int32_t code = kelmmxf_setup_audio_sample_sequence(
        &sequence, {builder->sound_rate_numerator, builder->sound_rate_denominator},
        {cpd.edit_rate_numerator, cpd.edit_rate_denominator});
    if (code != KELMMXF_SUCCESS) return code;
    const uint32_t samples = sequence.words[2] + ((plus_one && sequence.words[3] != 0) ? 1 : 0);
    *itemLength = samples * builder->sound_bits / 8;
    return KELMMXF_SUCCESS;
}
}  // namespace

int32_t kelmmxfb_get_audio_header(kelmmxf_builder* builder, kelmmxf_out_window* out, uint32_t channel, int plus_one) {
    static const char* const kName = "kelmmxfb_get_audio_header";
    uint32_t item = 0;
    const int32_t code = audioWindow(builder, out, channel, plus_one, kName, &item);
    if (code != KELMMXF_SUCCESS) return code;
    // The AES3 key with byte 13 set to the channel count and byte 15 to the channel index, both
    // cut to 8 bits, then a 4-byte BER length at 16. That is 20 bytes in all; e.g. 5760 gives 83
    // 00 16 80.
    std::memcpy(out->data, KELMMXF_UL_AES3_AUDIO_FRAME_WRAPPING->key, 16);
    out->data[13] = static_cast<uint8_t>(builder->cpd.sound_channel_count);
    out->data[15] = static_cast<uint8_t>(channel);
    uint8_t width = 4;
    const int32_t ber = kelmmxf_write_ber_length(out->data + 16, item, &width);
    if (ber != KELMMXF_SUCCESS) return ber;
    out->length = 20;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxfb_get_audio_trailer(kelmmxf_builder* builder, kelmmxf_out_window* out, uint32_t channel, int plus_one) {
    static const char* const kName = "kelmmxfb_get_audio_trailer";
    uint32_t item = 0;
    const int32_t code = audioWindow(builder, out, channel, plus_one, kName, &item);
    if (code != KELMMXF_SUCCESS) return code;
    if (!(builder->config_flags & KELMMXF_CFG_SIZES)) {
        const int32_t sizes = kelmmxfb_cp_data_calculate(builder);
        if (sizes != KELMMXF_SUCCESS) return sizes;
    }
    const kelmmxf_cp_description& cpd = builder->cpd;
    // The fill takes what the slot leaves after the sound item's 20-byte key-length, its samples
    // and the fill's own 20-byte key-length. E.g. slot 6144 with 5760 sample bytes gives 344. The
    // last channel also takes the edit-unit padding of sound_total beyond channels × slot.
    int64_t length = int64_t{cpd.sizes.sound_channel_slot} - (int64_t{item} + 40);
    if (channel + 1 == cpd.sound_channel_count)
        length += int64_t{cpd.sizes.sound_total} - int64_t{cpd.sound_channel_count} * cpd.sizes.sound_channel_slot;
    if (length < 0) {
        kelmmxf_log(0, "%s: invalid length %lld", kName, static_cast<long long>(length));
        return KELMMXF_OUT_OF_RANGE;
    }
    uint8_t width = 4;
    // The forced width of 4 keeps the fill header at 20 bytes, so a fill length above 0xFFFFFF
    // fails.
    if (kelmmxf_write_filler_header(out->data, static_cast<uint64_t>(length), &width) == 0)
        return KELMMXF_OUT_OF_RANGE;
    out->length = 20;
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// BER lengths and fill items
// ---------------------------------------------------------------------------------------
uint8_t kelmmxf_minimum_ber_field_length(uint64_t length) {
    // The width counts the first byte: short form up to 127, otherwise 2, 4 or 8 bytes; 3, 5, 6
    // and 7 are never chosen. E.g. 300 needs 4. Lengths above 56 bits return 0.
    if (length <= 127) return 1;
    if (length <= 255) return 2;
    if (length <= 0xFFFFFF) return 4;
    if (length <= 0xFFFFFFFFFFFFFFull) return 8;
    kelmmxf_log(0, "%s: invalid length %llu", "kelmmxf_minimum_ber_field_length",
                static_cast<unsigned long long>(length));
    return 0;
}

int32_t kelmmxf_write_ber_length(uint8_t* destination, uint64_t length, uint8_t* width) {
    static const char* const kName = "kelmmxf_write_ber_length";
    if (destination == nullptr || width == nullptr) return nullArgs(kName, nullptr), KELMMXF_BAD_PARAM;
    // A width of 0 asks for the minimum, which is written back through width; any other value is
    // used as given.
    if (*width == 0) {
        *width = kelmmxf_minimum_ber_field_length(length);
        if (*width == 0) return KELMMXF_OUT_OF_RANGE;
    }
    const uint8_t w = *width;
    if (w > 8) {
        kelmmxf_log(0, "%s: invalid field length %u", kName, w);
        return KELMMXF_OUT_OF_RANGE;
    }
    // A w-byte long form holds w − 1 length bytes, e.g. width 4 allows up to 0xFFFFFF.
    const uint64_t largest = w == 1 ? 127 : (w == 9 ? ~0ull : (1ull << (8 * (w - 1))) - 1);
    if (length > largest) {
        kelmmxf_log(0, "%s: invalid length %llu", kName, static_cast<unsigned long long>(length));
        return KELMMXF_OUT_OF_RANGE;
    }
    // Only widths 1, 2, 4, 5 and 8 are written; any other logs and fails after storing only the
    // first byte.
    switch (w) {
    case 1: destination[0] = static_cast<uint8_t>(length); return KELMMXF_SUCCESS;
    case 2: case 4: case 5: case 8: break;
    default:
        destination[0] = static_cast<uint8_t>(0x80 + w - 1);
        kelmmxf_log(0, "%s: invalid field length %u", kName, w);
        return KELMMXF_OUT_OF_RANGE;
    }
    // The first byte is 0x80 plus the count of bytes that follow, then the length comes
    // big-endian. E.g. 5760 at width 4 gives 83 00 16 80.
    destination[0] = static_cast<uint8_t>(0x80 + w - 1);
    for (uint8_t i = 1; i < w; ++i) destination[i] = static_cast<uint8_t>(length >> (8 * (w - 1 - i)));
    return KELMMXF_SUCCESS;
}

// Returns the header's byte count, 16 for the fill key plus the BER width (20 with width 4), or 0
// on any failure, so callers can test it as a flag.
uint32_t kelmmxf_write_filler_header(uint8_t* destination, uint64_t value_length, uint8_t* width) {
    if (destination == nullptr || width == nullptr) return nullArgs("kelmmxf_write_filler_header", nullptr), 0;
    std::memcpy(destination, KELMMXF_UL_KLV_FILL_ITEM->key, 16);
    if (kelmmxf_write_ber_length(destination + 16, value_length, width) != KELMMXF_SUCCESS) return 0;
    return 16u + *width;
}
