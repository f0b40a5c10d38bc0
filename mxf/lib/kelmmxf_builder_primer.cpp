// The primer pack of a header partition: the rows the header metadata may use, in groups by
// picture kind and metadata scheme, each with its static local tag or a dynamic one from 0x8000.
#include "mxf/lib/kelmmxf_builder.h"

#include "mxf/lib/kelmmxf_dictionary.h"

#include "mxf/lib/kelmmxf_sets.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <cstring>

namespace {

// Rows are named here by their dictionary names; every name in these lists occurs once in
// the dictionary, and the lookup is done once.
constexpr const char* kBaseGroup[] = {
    "Instance UID",
    "Last Modified Date",
    "Version",
    "Batch/Array of Identifications",
    "Content Storage",
    "Operational Pattern",
    "EssenceContainers",
    "DM Schemes",
    "This Generation UID",
    "Company Name",
    "Product Name",
    "Version String",
    "Product UID",
    "Modification Date",
    "Packages",
    "EssenceContainer Data",
    "Linked Package UID",
    "IndexSID",
    "BodySID",
    "Package UID",
    "Package Creation Date",
    "Package Modified Date",
    "Package Tracks",
    "Generic Track ID",
    "Generic Track Number",
    "Timeline Edit Rate",
    "Timeline Origin",
    "Generic Track Sequence",
    "Structural Component Data Definition",
    "Structural Component Duration",
    "Structural Components",
    "Rounded Timecode Base",
    "Start Timecode",
    "Drop Frame Flag",
    "Source Clip Start Position",
    "Source Clip SourcePackageID",
    "Source Clip SourceTrackID",
    "Source Package Descriptor",
    "File Descriptor Sample Rate",
    "File Descriptor Essence Container",
    "Multiple SubDescriptor UIDs",
    "File Descriptor Linked Track ID",
    "Picture Essence Signal Standard",
    "Picture Essence Frame Layout",
    "Picture Essence Stored Width",
    "Picture Essence Stored Height",
    "Picture Essence StoredF2Offset",
    "Picture Essence Sampled Width",
    "Picture Essence Sampled Height",
    "Picture Essence SampledXOffset",
    "Picture Essence SampledYOffset",
    "Picture Essence DisplayHeight",
    "Picture Essence DisplayWidth",
    "Picture Essence DisplayXOffset",
    "Picture Essence DisplayYOffset",
    "Picture Essence DisplayF2Offset",
    "Picture Essence Aspect Ratio",
    "Picture Essence Video Line Map",
    "Picture Essence Transfer Characteristic",
    "Picture Essence Image Alignment Offset",
    "Picture Essence Image Start Offset",
    "Picture Essence Image End Offset",
    "Picture Essence Field Dominance",
    "Picture Essence Coding",
    "CDCI Component Depth",
    "CDCI Horizontal Subsampling",
    "CDCI Vertical Subsampling",
    "CDCI Color Siting",
    "CDCI ReversedByteOrder",
    "CDCI PaddingBits",
    "CDCI Black Ref Level",
    "CDCI White Ref Level",
    "CDCI Color Range",
    "Single MPEG Sequence Flag",
    "Constant B Frame Flag",
    "Coded Content Type",
    "Low Delay Flag",
    "Closed GOP Flag",
    "Identical GOP Flag",
    "MPEG Video Maximum GOP Size",
    "B Picture Count",
    "Bit Rate",
    "Profile and Level",
    "Generic Sound Essence Audio Sampling Rate",
    "Generic Sound Essence Locked/Unlocked",
    "Generic Sound Essence Audio Ref Level",
    "Generic Sound Essence ChannelCount",
    "Generic Sound Essence Quantization Bits",
    "Sample Block Alignment",
    "Average Bytes Per Second",
    "Channel Status Mode",
    "Fixed Channel Status Data",
    "Index Edit Rate",
    "Index Start Position",
    "Index Duration",
    "Edit Unit Byte Count",
    "Slice Count",
    "Delta Entry Array",
    "Index Entry Array",
    "Generic Sound Essence Coding",
    "File Descriptor Container Duration",
    "isRipPresent"};
// Rows for KELMRAW picture essence when the handle does not carry
// KELMMXF_STATE_UNCOMPRESSED_BAYER. The space check for this group asks for 3 × 18 = 54 bytes.
constexpr const char* kCamerarawGroup[] = {"ScanningDirection", "KELMRAW Bayer Pattern Descriptor",
                                           "KELM Picture Essence CRC"};
// Rows for KELMRAW picture essence used instead of the group above when
// KELMMXF_STATE_UNCOMPRESSED_BAYER is set. Its pattern row and sub-descriptor row replace the
// pattern descriptor and CRC rows.
constexpr const char* kBayerGroup[] = {"ScanningDirection", "KELM RAW Bayer Pattern", "Sub Descriptors"};
// ProRes rows. The coding equations and color primaries rows are needed because kelmmxf_write_cped
// lays those items only for ProRes pictures.
constexpr const char* kProResGroup[] = {"ScanningDirection", "Picture Essence Coding Equations",
                                        "Picture Essence Color Primaries", "Sub Descriptors"};
// One extra row for MPEG pictures. A picture type not named in the switches below adds no picture
// group at all.
constexpr const char* kMpegGroup[] = {"Picture Essence Active Format Descriptor"};
// Added only when the metadata scheme is 0. The lookup fails the whole pack if any of these names
// is missing from the dictionary.
constexpr const char* kScheme0Group[] = {"KLV Fill Item",
                                         "Generation UID",
                                         "KELM Binary Metadata Wrapping (KELMRAW/MXF)",
                                         "KELM ASC CDL",
                                         "KELM Look LUT Design Data",
                                         "KELM Look Video Parameters v2",
                                         "KELM Look User LUT",
                                         "KELM Look LUT Name",
                                         "KELM Look File Information",
                                         "KELM Dynamic Binary Metadata Wrapping"};

// The RDD 18 group names rows whose names repeat, so it lists the rows themselves.
const kelmmxf_ul_entry* const kRdd18Group[] = {
    KELMMXF_UL_KLV_FILL_ITEM,
    KELMMXF_UL_GENERATION_UID,
    KELMMXF_UL_RDD_18_LENS_UNIT_METADATA_SET,
    KELMMXF_UL_RDD_18_CAMERA_UNIT_METADATA_SET,
    KELMMXF_UL_USER_DEFINED_ACQUISITION_METADATA_SET,
    KELMMXF_UL_RDD18_UDAM_SET_IDENTIFIER,
    KELMMXF_UL_DESCRIPTIVE_METADATA_FRAMEWORK,
    KELMMXF_UL_KELM_EXTENDED_RDD18_KLV_OBJECT_REFERENCE_BATCH,
    KELMMXF_UL_RDD18_LENS_METADATA_ANAMORPHIC_LENS_SQUEEZE_RATIO,
    KELMMXF_UL_RDD18_LENS_METADATA_OPTICAL_EXTENDER_MAGNIFICATION,
    KELMMXF_UL_RDD18_LENS_METADATA_LENS_DESCRIPTION,
    KELMMXF_UL_RDD18_CAMERA_METADATA_IMAGER_DIMENSION_EFFECTIVE_WIDTH,
    KELMMXF_UL_RDD18_CAMERA_METADATA_IMAGER_DIMENSION_EFFECTIVE_HEIGHT,
    KELMMXF_UL_RDD18_CAMERA_METADATA_IMAGER_READOUT_MODE,
    KELMMXF_UL_RDD18_CAMERA_METADATA_CAPTURE_GAMMA_EQUATION,
    KELMMXF_UL_RDD18_CAMERA_METADATA_CAMERA_DESCRIPTION,
    KELMMXF_UL_RDD18_CAMERA_METADATA_NEUTRAL_DENSITY_FILTER_WHEEL_SETTING,
    KELMMXF_UL_RDD18_CAMERA_UNIT_MD_ASC_CDL_V1_2,
    KELMMXF_UL_GENERIC_DATA_ESSENCE_CODING,
    KELMMXF_UL_KELM_3D_LUT,
    KELMMXF_UL_KELM_LENS_INFORMATION_SET,
    KELMMXF_UL_KELM_LOOK_VIDEO_PARAMETER_SET,
    KELMMXF_UL_KELM_EXTENDED_RDD18_POSITIONAL_METADATA_SET,
    KELMMXF_UL_KELM_IMAGING_PARAMETERS_SET,
    KELMMXF_UL_KELM_COLORIMETRIC_DATA_SET,
    KELMMXF_UL_KELM_CAMERA_DEVICE_SET,
    KELMMXF_UL_KELM_CAMERA_STATUS_SET,
    KELMMXF_UL_KELM_RECORDING_MEDIUM_INFORMATION_SET,
    KELMMXF_UL_KELM_CLIP_INFORMATION_SET,
    KELMMXF_UL_KELM_SOUND_INFORMATION_SET,
    KELMMXF_UL_KELM_FRAMELINE_INFORMATION_SET,
    KELMMXF_UL_KELM_3D_LUT_TYPE,
    KELMMXF_UL_KELM_3D_LUT_MAGIC,
    KELMMXF_UL_KELM_METADATA_VERSION_AND_FLAGS,
    KELMMXF_UL_KELM_METADATA_COLORSPACE_UL,
    KELMMXF_UL_KELM_METADATA_LUT_CHUNK_HEADER,
    KELMMXF_UL_KELM_VIDEO_PARAMETERS,
    KELMMXF_UL_KELM_METADATA_VERSION_AND_REVISION,
    KELMMXF_UL_KELM_METADATA_FILENAME,
    KELMMXF_UL_KELM_METADATA_DESIGN_DATA,
    KELMMXF_UL_KELM_METADATA_ORIGINAL_MD5_HASH,
    KELMMXF_UL_KELM_IMAGE_CHECKSUM_CRC,
    KELMMXF_UL_KELM_WHITE_BALANCE_FACTORS_RGAIN_BGAIN,
    KELMMXF_UL_KELM_IMAGE_SENSOR_DIMENSIONS_MILLIMETERS,
    KELMMXF_UL_KELM_IMAGE_SENSOR_DIMENSIONS_MICROMETERS_AND_PITCH_NANOMETERS,
    KELMMXF_UL_KELM_IMAGE_RASTERIZATION_PIXELS,
    KELMMXF_UL_KELM_COLORIMETRIC_DATA_TYPE,
    KELMMXF_UL_KELM_COLORIMETRIC_DATA_BINARY_DATA,
    KELMMXF_UL_KELM_BINARY_DATA_CRC_GENERIC,
    KELMMXF_UL_KELM_SENSOR_READOUT_OFFSET,
    KELMMXF_UL_KELM_FAMILY_NAME,
    KELMMXF_UL_KELM_MODEL_NAME,
    KELMMXF_UL_KELM_SUP_NAME,
    KELMMXF_UL_KELM_TYPE_ID,
    KELMMXF_UL_KELM_DEVICE_REVISION,
    KELMMXF_UL_KELM_DEVICE_SERIAL,
    KELMMXF_UL_KELM_FIRMWARE_VERSION,
    KELMMXF_UL_KELM_FIRMWARE_SUBVERSION_BUILD_ID,
    KELMMXF_UL_KELM_RECORDER_NAME,
    KELMMXF_UL_KELM_MEDIA_MODEL_NAME,
    KELMMXF_UL_KELM_MEDIA_MODEL_NAME_2,
    KELMMXF_UL_KELM_MEDIA_MODEL_NAME_3,
    KELMMXF_UL_KELM_CLIP_INFORMATION_CIRCLE_TAKE,
    KELMMXF_UL_KELM_REEL_NAME,
    KELMMXF_UL_KELM_SCENE_NAME,
    KELMMXF_UL_KELM_TAKE_NAME,
    KELMMXF_UL_KELM_DIRECTOR_NAME,
    KELMMXF_UL_KELM_DOP_NAME,
    KELMMXF_UL_KELM_PRODUCTION_NAME,
    KELMMXF_UL_KELM_COMPANY_NAME,
    KELMMXF_UL_KELM_NOTES,
    KELMMXF_UL_KELM_CAMERA_CLIP_NAME,
    KELMMXF_UL_KELM_SOUND_ROLL_NAME,
    KELMMXF_UL_KELM_SCENE_FILE_NAME,
    KELMMXF_UL_KELM_TAKE_FILE_NAME,
    KELMMXF_UL_KELM_SOUND_INFORMATION,
    KELMMXF_UL_KELM_FRAMELINE_RECTANGLE_V1,
    KELMMXF_UL_KELM_FRAMELINE_RECTANGLE_V1_2,
    KELMMXF_UL_KELM_FRAMELINE_RECTANGLE_V1_3,
    KELMMXF_UL_KELM_NOISE_REDUCTION,
    KELMMXF_UL_KELM_MEASUREMENT_CAMERA_HARDWARE,
    KELMMXF_UL_KELM_USER_PIXEL_MASK_ACTIVE,
    KELMMXF_UL_KELM_EXTERNAL_PACK_OBJECT_REFERENCE,
    KELMMXF_UL_KELM_WQN_LAG_TYPE,
    KELMMXF_UL_KELM_RAW_ENCODER_LAG_TYPE,
    KELMMXF_UL_KELM_RAW_ENCODER_LIMITS_LENS_FOCUS,
    KELMMXF_UL_KELM_RAW_ENCODER_LIMITS_LENS_FOCAL_LENGTH,
    KELMMXF_UL_KELM_RAW_ENCODER_LIMITS_LENS_IRIS,
    KELMMXF_UL_KELM_RAW_ENCODER_LIMITS_MOTOR_FOCUS,
    KELMMXF_UL_KELM_RAW_ENCODER_LIMITS_MOTOR_FOCAL_LENGTH,
    KELMMXF_UL_KELM_RAW_ENCODER_LIMITS_MOTOR_IRIS,
    KELMMXF_UL_KELM_ND_FILTER_TYPE,
};
// Added only when the handle carries KELMMXF_STATE_MXF_LIVE. As with the RDD 18 list, these are
// row pointers, so adding them needs no name lookup and cannot fail except through tag overflow.
const kelmmxf_ul_entry* const kLiveGroup[] = {
    KELMMXF_UL_KELM_MXF_LIVE_SEGMENT_OF_INTEREST_FLAG, KELMMXF_UL_KELM_MXF_LIVE_STREAM_GENERATION_INDEX,
    KELMMXF_UL_KELM_MXF_LIVE_PRIMARY_STREAM_FLAG, KELMMXF_UL_KELM_MXF_LIVE_STREAMING_MODE,
    KELMMXF_UL_DESCRIPTIVE_METADATA_FRAMEWORK};

// Scans the whole dictionary in order, comparing names exactly and case-sensitively. The first
// match wins, and null means no row has that name. Every call rescans, so a group of N names costs
// N full scans.
const kelmmxf_ul_entry* rowNamed(const char* name) {
    for (const kelmmxf_ul_entry& row : kelmmxf_ul_dictionary)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

// Write state of the entries being built. Entry i sits at out + i × 18 and holds a 2-byte tag
// followed by a 16-byte UL.
struct Cursor {
    uint8_t* out;
    // Entries laid so far. This includes entries whose dynamic tag could not be assigned, so later
    // entries keep their fixed positions.
    uint32_t count = 0;
    // Next dynamic local tag. kelmmxf_add_primer_pack_entry and addAdopted both draw from it, so
    // dynamic tags stay unique across every group and across adopted rows.
    uint16_t counter = 0x8000;
    // Sticky flag, set once any dynamic tag runs out. It is checked only after all groups are
    // laid, and it then refuses the whole pack.
    bool overflow = false;
};

// Lays one entry at the next slot without checking space. Each caller must run fits() for a whole
// group before adding it.
void add(Cursor& c, const kelmmxf_ul_entry* row, const uint8_t* key) {
    // The count is widened to 64 bits so that count × 18 cannot wrap in 32-bit arithmetic.
    uint8_t* entry = c.out + uint64_t{c.count} * 18;
    // On failure the slot's tag and UL are left unwritten, but count still advances. The pack is
    // then refused with KELMMXF_NO_SPACE once all groups are done.
    c.overflow |= kelmmxf_add_primer_pack_entry(entry, row, &c.counter) != KELMMXF_SUCCESS;
    // Replaces the row's UL with a variant key but keeps the tag that was just assigned. Only the
    // four 3D LUT entries pass a key.
    if (key != nullptr) std::memcpy(entry + 2, key, 16);
    ++c.count;
}

// Looks up each name and lays its entry in list order. Any dynamic tags are therefore handed out
// in the order the lists are written, starting at 0x8000 with the base group.
template <size_t N>
bool addGroup(Cursor& c, const char* const (&names)[N]) {
    for (const char* name : names) {
        const kelmmxf_ul_entry* row = rowNamed(name);
        // A missing name stops the group at once. Entries already laid stay counted, but the
        // caller returns KELMMXF_INTERNAL_ERROR and never advances the buffer, so the partial
        // entries are discarded.
        if (row == nullptr) {
            kelmmxf_log(0, "%s: no dictionary row \"%s\"", "kelmmxf_write_primer_pack", name);
            return false;
        }
        add(c, row, nullptr);
    }
    return true;
}

// Same as addGroup, but for rows held as pointers. There is no lookup, so the only way it can fail
// is tag overflow, which is recorded in c.overflow.
template <size_t N>
void addRows(Cursor& c, const kelmmxf_ul_entry* const (&rows)[N]) {
    for (const kelmmxf_ul_entry* row : rows) add(c, row, nullptr);
}

// Entries of an adopted primer pack whose UL the new pack lacks; a dynamic tag of the old pack
// is given a new one.
void addAdopted(Cursor& c, const uint8_t* entries, uint32_t count) {
    // Only the entries laid before adoption began are searched for a matching UL. Adopted entries
    // are not compared with each other.
    const uint8_t* newEntries = c.out;
    const uint32_t before = c.count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* old = entries + uint64_t{i} * 18;
        bool present = false;
        // Compares bytes 2..17 of each entry, which is the UL, and ignores the tags. The search
        // stops at the first match.
        for (uint32_t j = 0; j < before && !present; ++j) present = std::memcmp(newEntries + uint64_t{j} * 18 + 2, old + 2, 16) == 0;
        // If the new pack already lists this UL, the new pack's tag stands and the old entry is
        // dropped.
        if (present) continue;
        uint8_t* entry = c.out + uint64_t{c.count} * 18;
        // The old tag and UL are copied whole, so a static tag below 0x8000, or one from 0xE000
        // upward, carries over unchanged.
        std::memcpy(entry, old, 18);
        // A first tag byte from 0x80 to 0xDF marks a dynamic tag in 0x8000..0xDFFF. Such a tag is
        // renumbered from the shared counter so it cannot collide with tags this pack already
        // handed out. For example, old tag 0x8003 with the counter at 0x8012 becomes 0x8012, and
        // the counter moves to 0x8013.
        if (old[0] >= 0x80 && old[0] <= 0xDF) {
            // This is the same limit kelmmxf_add_primer_pack_entry applies. The entry keeps its
            // old tag, and only the overflow flag records the failure.
            if (c.counter > 0xDFFF) {
                kelmmxf_log(0, "%s: too many local tags for primer pack", "kelmmxf_add_primer_pack_entry");
                c.overflow = true;
            } else {
                const uint16_t tag = c.counter++;
                entry[0] = static_cast<uint8_t>(tag >> 8);
                entry[1] = static_cast<uint8_t>(tag);
            }
        }
        // The entry is counted even when its tag could not be renumbered, matching add().
        ++c.count;
    }
}

// The group's element count at compile time, so each space check uses the same N that the loop
// will lay.
template <size_t N>
constexpr uint32_t countOf(const kelmmxf_ul_entry* const (&)[N]) { return N; }

template <size_t N>
constexpr uint32_t countOf(const char* const (&)[N]) { return N; }

// Returns true when n more bytes after used already-laid bytes fit in the buffer's free space.
// Otherwise it logs the check number so a failure can be traced to its stage. Nothing is written
// here.
bool fits(const kelmmxf_wbuffer* buffer, uint64_t used, uint64_t n, int check) {
    if (used + n <= buffer->free) return true;
    kelmmxf_log(0, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", "kelmmxf_write_primer_pack", check,
                static_cast<unsigned long>(n), static_cast<unsigned long>(used), static_cast<unsigned long>(buffer->free));
    return false;
}

}  // namespace

// Builds one 18-byte primer entry: a big-endian tag, then the row's 16-byte UL. It returns
// KELMMXF_BAD_PARAM for null pointers and KELMMXF_NO_SPACE when the dynamic tags are used up.
int32_t kelmmxf_add_primer_pack_entry(uint8_t* destination, const kelmmxf_ul_entry* row, uint16_t* counter) {
    static const char* const kName = "kelmmxf_add_primer_pack_entry";
    if (destination == nullptr || row == nullptr || counter == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    // The row's own tag, assembled big-endian from its two bytes.
    const uint16_t own = static_cast<uint16_t>((row->local_tag[0] << 8) | row->local_tag[1]);
    uint16_t tag = own;
    // A row with no static tag (zero), or with a tag of 0x8000 and above, takes the next dynamic
    // tag. A static tag such as 0x3C0A is used as is and leaves the counter alone.
    if (own == 0 || own >= 0x8000) {
        // When the counter is past 0xDFFF, both the destination and the counter are left
        // untouched.
        if (*counter > 0xDFFF) {
            // Tags from 0xE000 belong to the maker's fixed items.
            kelmmxf_log(0, "%s: too many local tags for primer pack", kName);
            return KELMMXF_NO_SPACE;
        }
        // For example, a counter at 0x8000 gives tag 0x8000 and leaves 0x8001 for the next row.
        tag = (*counter)++;
    }
    destination[0] = static_cast<uint8_t>(tag >> 8);
    destination[1] = static_cast<uint8_t>(tag);
    std::memcpy(destination + 2, row->key, 16);
    return KELMMXF_SUCCESS;
}

// Lays the primer pack at buffer->pointer: a 16-byte key, a 4-byte BER length, the entry count,
// the entry length 18, and then the entries. Returns the bytes laid or a negative code. On every
// failure path the buffer's pointer and free count stay unchanged, although bytes behind the
// pointer may already have been written.
int64_t kelmmxf_write_primer_pack(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer) {
    static const char* const kName = "kelmmxf_write_primer_pack";
    if (handle == nullptr || buffer == nullptr || buffer->pointer == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    const kelmmxf_write_state& w = handle->write;
    // The picture type, the Bayer flag and the metadata scheme decide which groups follow the base
    // group.
    const uint32_t picture = w.cpd.picture_type;
    const bool bayer = (handle->state_flags & KELMMXF_STATE_UNCOMPRESSED_BAYER) != 0;
    const uint32_t scheme = w.metadata_scheme;
    if (handle->primer_pack != nullptr) {
        // A rewrite of the header keeps the pack already in the header buffer.
        const uint64_t existing = 28 + uint64_t{platform::loadBE32(handle->primer_pack)} * 18;
        if (!fits(buffer, 0, existing, 9)) return KELMMXF_NO_SPACE;
        // Only skips over the bytes and rewrites nothing. The buffer must therefore already hold
        // the earlier pack at exactly this position.
        buffer->pointer += existing;
        buffer->free -= existing;
        return static_cast<int64_t>(existing);
    }
    // 1864 is the 28-byte head plus the 102 base rows at 18 bytes each. The smaller checks only
    // carry their own check numbers into the log.
    if (!(fits(buffer, 0, 16, 1) && fits(buffer, 0, 20, 2) && fits(buffer, 0, 28, 3) && fits(buffer, 0, 1864, 4)))
        return KELMMXF_NO_SPACE;
    uint8_t* start = buffer->pointer;
    // The key is written first. The length, count and entry length are filled in at the end, once
    // the number of entries is known.
    std::memcpy(start, KELMMXF_UL_PRIMER_PACK->key, 16);
    // Entries start right after the 28-byte head, and the tag counter starts at 0x8000.
    Cursor c{start + 28};
    if (!addGroup(c, kBaseGroup)) return KELMMXF_INTERNAL_ERROR;
    // The group's size is found first so the space check runs before any of its entries are laid.
    // For example, the ProRes group needs 4 × 18 = 72 bytes.
    uint32_t next = 0;
    switch (picture) {
    case KELMMXF_PICTURE_MPEG: next = countOf(kMpegGroup); break;
    case KELMMXF_PICTURE_KELMRAW: next = bayer ? countOf(kBayerGroup) : countOf(kCamerarawGroup); break;
    case KELMMXF_PICTURE_PRORES: next = countOf(kProResGroup); break;
    default: break;
    }
    // The used value is the head plus every entry so far, so each check measures the whole pack as
    // it grows.
    if (!fits(buffer, 28 + uint64_t{c.count} * 18, uint64_t{next} * 18, 5)) return KELMMXF_NO_SPACE;
    bool ok = true;
    switch (picture) {
    case KELMMXF_PICTURE_MPEG: ok = addGroup(c, kMpegGroup); break;
    case KELMMXF_PICTURE_KELMRAW: ok = bayer ? addGroup(c, kBayerGroup) : addGroup(c, kCamerarawGroup); break;
    case KELMMXF_PICTURE_PRORES: ok = addGroup(c, kProResGroup); break;
    default: break;
    }
    if (!ok) return KELMMXF_INTERNAL_ERROR;
    // Scheme 0 adds the maker rows. The other schemes skip this group; scheme 2 instead takes the
    // RDD 18 rows below.
    if (scheme == 0) {
        if (!fits(buffer, 28 + uint64_t{c.count} * 18, uint64_t{countOf(kScheme0Group)} * 18, 6)) return KELMMXF_NO_SPACE;
        if (!addGroup(c, kScheme0Group)) return KELMMXF_INTERNAL_ERROR;
    }
    // Four 3D LUT entries share one dictionary row. Each copies that row's UL and sets its last
    // byte to 0, 1, 2 or 3, so the four ULs differ only there.
    if (picture == KELMMXF_PICTURE_KELMRAW || picture == KELMMXF_PICTURE_PRORES) {
        if (!fits(buffer, 28 + uint64_t{c.count} * 18, 4 * 18, 7)) return KELMMXF_NO_SPACE;
        // The Bayer flag chooses which row name is looked up. A missing row fails the whole pack
        // with KELMMXF_INTERNAL_ERROR.
        const kelmmxf_ul_entry* lut = rowNamed(bayer ? "KELM Metadata: 3D LUT" : "KELM Look 3D LUT Data");
        if (lut == nullptr) return KELMMXF_INTERNAL_ERROR;
        for (uint8_t i = 0; i < 4; ++i) {
            uint8_t key[16];
            std::memcpy(key, lut->key, 16);
            key[15] = i;
            add(c, lut, key);
        }
    }
    // The RDD 18 rows are added for scheme 2, and also whenever the description says data is
    // carried in the package.
    if (scheme == 2 || w.cpd.data_in_package) {
        if (!fits(buffer, 28 + uint64_t{c.count} * 18, uint64_t{countOf(kRdd18Group)} * 18, 10)) return KELMMXF_NO_SPACE;
        addRows(c, kRdd18Group);
    }
    // Live rows follow the RDD 18 rows, so their dynamic tags come after those.
    if (handle->state_flags & KELMMXF_STATE_MXF_LIVE) {
        if (!fits(buffer, 28 + uint64_t{c.count} * 18, uint64_t{countOf(kLiveGroup)} * 18, 11)) return KELMMXF_NO_SPACE;
        addRows(c, kLiveGroup);
    }
    // Rows from an adopted earlier pack are appended only when generations were adopted and the
    // history flags a primer. Rows whose UL is already listed are dropped.
    const uint32_t generations = kelmmxf_adopted_generation_count(handle);
    if (generations != 0 && w.history_primer_flag != 0) {
        // The old pack's batch follows the generation records.
        const uint64_t at = uint64_t{generations} * 52;
        uint32_t count = 0;
        // If the batch head does not lie inside the history, count stays 0 and nothing is adopted,
        // although the space check below still runs with zero bytes.
        if (at + 8 <= w.history_length && w.history_primer_length >= 8) {
            count = platform::loadBE32(w.history + at);
            const uint32_t length = platform::loadBE32(w.history + at + 4);
            // Bytes available to entries: the smaller of the declared primer length and what
            // remains of the history, less the 8-byte head. Both terms are at least 8 here, so the
            // result cannot go below zero.
            const uint64_t held = std::min<uint64_t>(w.history_primer_length, w.history_length - at) - 8;
            // Entries must be 18 bytes each and must all fit inside the held bytes. Otherwise the
            // whole pack fails with KELMMXF_INVALID_DATA.
            if (length != 18 || uint64_t{count} * 18 > held) {
                kelmmxf_log(0, "%s: invalid adopted primer pack", kName);
                return KELMMXF_INVALID_DATA;
            }
        }
        if (!fits(buffer, 28 + uint64_t{c.count} * 18, uint64_t{count} * 18, 12)) return KELMMXF_NO_SPACE;
        // The adopted entries start after the batch's count and length words.
        addAdopted(c, w.history + at + 8, count);
    }
    // Checked only here, after every group, so one tag overflow anywhere refuses the pack without
    // advancing the buffer.
    if (c.overflow) return KELMMXF_NO_SPACE;
    const uint64_t size = 28 + uint64_t{c.count} * 18;
    // Rechecks the final size from zero before anything is committed.
    if (!fits(buffer, 0, size, 8)) return KELMMXF_NO_SPACE;
    uint8_t width = 4;
    // The length covers everything after the key and the length field itself. For example, 110
    // entries give a size of 2008 and a length of 1988, written in 4 bytes.
    kelmmxf_write_ber_length(start + 16, size - 20, &width);
    platform::storeBE32(start + 20, c.count);
    platform::storeBE32(start + 24, 18);
    // Stores the address of the count field. The rewrite branch reads the count from it, and
    // primer_pack_length covers the count, the entry length and the entries.
    handle->primer_pack = start + 20;
    handle->primer_pack_length = size - 20;
    buffer->pointer += size;
    buffer->free -= size;
    return static_cast<int64_t>(size);
}
