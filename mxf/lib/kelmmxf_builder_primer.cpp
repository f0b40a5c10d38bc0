// The primer pack of a header partition: the rows the header metadata may use, in groups by
// picture kind and metadata scheme, each with its static local tag or a dynamic one from 0x8000.
#include "mxf/lib/kelmmxf_builder.h"

#include "mxf/lib/kelmmxf_dictionary.h"

#include "platform/byte_order.h"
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
constexpr const char* kCamerarawGroup[] = {"ScanningDirection", "KELMRAW Bayer Pattern Descriptor",
                                           "KELM Picture Essence CRC"};
constexpr const char* kBayerGroup[] = {"ScanningDirection", "KELM RAW Bayer Pattern", "Sub Descriptors"};
constexpr const char* kProResGroup[] = {"ScanningDirection", "Picture Essence Coding Equations",
                                        "Picture Essence Color Primaries", "Sub Descriptors"};
constexpr const char* kMpegGroup[] = {"Picture Essence Active Format Descriptor"};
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

const kelmmxf_ul_entry* rowNamed(const char* name) {
    for (const kelmmxf_ul_entry& row : kelmmxf_ul_dictionary)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

struct Cursor {
    uint8_t* out;
    uint32_t count = 0;
    uint16_t counter = 0x8000;
    bool overflow = false;
};

void add(Cursor& c, const kelmmxf_ul_entry* row, const uint8_t* key) {
    uint8_t* entry = c.out + uint64_t{c.count} * 18;
    c.overflow |= kelmmxf_add_primer_pack_entry(entry, row, &c.counter) != KELMMXF_SUCCESS;
    if (key != nullptr) std::memcpy(entry + 2, key, 16);
    ++c.count;
}

template <size_t N>
bool addGroup(Cursor& c, const char* const (&names)[N]) {
    for (const char* name : names) {
        const kelmmxf_ul_entry* row = rowNamed(name);
        if (row == nullptr) {
            kelmmxf_log(0, "%s: no dictionary row \"%s\"", "kelmmxf_write_primer_pack", name);
            return false;
        }
        add(c, row, nullptr);
    }
    return true;
}

template <size_t N>
constexpr uint32_t countOf(const char* const (&)[N]) { return N; }

bool fits(const kelmmxf_wbuffer* buffer, uint64_t used, uint64_t n, int check) {
    if (used + n <= buffer->free) return true;
    kelmmxf_log(0, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", "kelmmxf_write_primer_pack", check,
                static_cast<unsigned long>(n), static_cast<unsigned long>(used), static_cast<unsigned long>(buffer->free));
    return false;
}

}  // namespace

int32_t kelmmxf_add_primer_pack_entry(uint8_t* destination, const kelmmxf_ul_entry* row, uint16_t* counter) {
    static const char* const kName = "kelmmxf_add_primer_pack_entry";
    if (destination == nullptr || row == nullptr || counter == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    const uint16_t own = static_cast<uint16_t>((row->local_tag[0] << 8) | row->local_tag[1]);
    uint16_t tag = own;
    if (own == 0 || own >= 0x8000) {
        if (*counter > 0xDFFF) {
            // Tags from 0xE000 belong to the maker's fixed items.
            kelmmxf_log(0, "%s: too many local tags for primer pack", kName);
            return KELMMXF_NO_SPACE;
        }
        tag = (*counter)++;
    }
    destination[0] = static_cast<uint8_t>(tag >> 8);
    destination[1] = static_cast<uint8_t>(tag);
    std::memcpy(destination + 2, row->key, 16);
    return KELMMXF_SUCCESS;
}

int64_t kelmmxf_write_primer_pack(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer) {
    static const char* const kName = "kelmmxf_write_primer_pack";
    if (handle == nullptr || buffer == nullptr || buffer->pointer == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    const uint32_t picture = handle->write.cpd.picture_type;
    const bool bayer = (handle->state_flags & KELMMXF_STATE_UNCOMPRESSED_BAYER) != 0;
    const uint32_t scheme = handle->write.metadata_scheme;
    if (scheme == 2 || handle->write.cpd.data_in_package) {
        kelmmxf_log(0, "%s: RDD 18 primer group not available", kName);
        return KELMMXF_NOT_IMPLEMENTED;
    }
    if (!(fits(buffer, 0, 16, 1) && fits(buffer, 0, 20, 2) && fits(buffer, 0, 28, 3) && fits(buffer, 0, 1864, 4)))
        return KELMMXF_NO_SPACE;
    uint8_t* start = buffer->pointer;
    std::memcpy(start, KELMMXF_UL_PRIMER_PACK->key, 16);
    Cursor c{start + 28};
    if (!addGroup(c, kBaseGroup)) return KELMMXF_INTERNAL_ERROR;
    uint32_t next = 0;
    switch (picture) {
    case KELMMXF_PICTURE_MPEG: next = countOf(kMpegGroup); break;
    case KELMMXF_PICTURE_KELMRAW: next = bayer ? countOf(kBayerGroup) : countOf(kCamerarawGroup); break;
    case KELMMXF_PICTURE_PRORES: next = countOf(kProResGroup); break;
    default: break;
    }
    if (!fits(buffer, 28 + uint64_t{c.count} * 18, uint64_t{next} * 18, 5)) return KELMMXF_NO_SPACE;
    bool ok = true;
    switch (picture) {
    case KELMMXF_PICTURE_MPEG: ok = addGroup(c, kMpegGroup); break;
    case KELMMXF_PICTURE_KELMRAW: ok = bayer ? addGroup(c, kBayerGroup) : addGroup(c, kCamerarawGroup); break;
    case KELMMXF_PICTURE_PRORES: ok = addGroup(c, kProResGroup); break;
    default: break;
    }
    if (!ok) return KELMMXF_INTERNAL_ERROR;
    if (scheme == 0) {
        if (!fits(buffer, 28 + uint64_t{c.count} * 18, uint64_t{countOf(kScheme0Group)} * 18, 6)) return KELMMXF_NO_SPACE;
        if (!addGroup(c, kScheme0Group)) return KELMMXF_INTERNAL_ERROR;
    }
    if (picture == KELMMXF_PICTURE_KELMRAW || picture == KELMMXF_PICTURE_PRORES) {
        if (!fits(buffer, 28 + uint64_t{c.count} * 18, 4 * 18, 7)) return KELMMXF_NO_SPACE;
        const kelmmxf_ul_entry* lut = rowNamed(bayer ? "KELM Metadata: 3D LUT" : "KELM Look 3D LUT Data");
        if (lut == nullptr) return KELMMXF_INTERNAL_ERROR;
        for (uint8_t i = 0; i < 4; ++i) {
            uint8_t key[16];
            std::memcpy(key, lut->key, 16);
            key[15] = i;
            add(c, lut, key);
        }
    }
    if (c.overflow) return KELMMXF_NO_SPACE;
    const uint64_t size = 28 + uint64_t{c.count} * 18;
    if (!fits(buffer, 0, size, 8)) return KELMMXF_NO_SPACE;
    uint8_t width = 4;
    kelmmxf_write_ber_length(start + 16, size - 20, &width);
    platform::storeBE32(start + 20, c.count);
    platform::storeBE32(start + 24, 18);
    handle->primer_pack = start + 20;
    handle->primer_pack_length = size - 20;
    buffer->pointer += size;
    buffer->free -= size;
    return static_cast<int64_t>(size);
}
