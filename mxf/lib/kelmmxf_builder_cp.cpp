// The content-package template, the per-frame structures copied from it into the host's
// buffers, and the creation of a write handle from a builder.
#include "mxf/lib/kelmmxf_builder.h"
#include "mxf/lib/kelmmxf_maker_write.h"

#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_limits.h"
#include "mxf/lib/kelmmxf_read.h"
#include "platform/byte_order.h"

#include <cstdlib>
#include <cstring>

namespace {

// Smallest fill item that can be written: a 16-byte key plus a 4-byte length. Any gap that needs a
// fill must be at least this large, and a gap of 1 to 19 bytes cannot be closed with a fill.
constexpr uint32_t kFillGap = 20;

// Fixed 16-byte keys and labels copied verbatim into the template and the per-frame structures.
// kUmidHeader is instead compared against the first 16 bytes of a caller's UMID in
// kelmmxf_file_create_int.
constexpr uint8_t kSystemMetadataPackKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                                0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};
constexpr uint8_t kPackageMetadataSetKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01,
                                                0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x02, 0x01};
constexpr uint8_t kChecksumItemKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                          0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x02, 0x02};
constexpr uint8_t kPictureMetadataSetKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01,
                                                0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x03, 0x00};
constexpr uint8_t kLensUnitKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                      0x0C, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00};
constexpr uint8_t kCameraUnitKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                        0x0C, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x00};
constexpr uint8_t kUdamSetKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                     0x0C, 0x02, 0x01, 0x01, 0x7F, 0x01, 0x00, 0x00};
constexpr uint8_t kUdamIdentifier[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D,
                                         0x0E, 0x17, 0x04, 0x04, 0x02, 0x03, 0x01, 0x03};
constexpr uint8_t kAuxDataElementKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                            0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x0D, 0x00};
constexpr uint8_t kGenerationUidKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02,
                                           0x05, 0x20, 0x07, 0x01, 0x08, 0x00, 0x00, 0x00};
constexpr uint8_t kMultipleMappingsLabel[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                                0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00};
constexpr uint8_t kUmidHeader[16] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                                     0x01, 0x01, 0x0D, 0x43, 0x13, 0x00, 0x00, 0x00};

// Zero bytes that every fill value is copied from.
constexpr uint32_t kZeroBlock = 1024;
constexpr uint8_t kZeros[kZeroBlock] = {};

// Returns true and logs when p is null. Callers also use it in a comma expression with nullptr,
// purely to log before returning KELMMXF_BAD_PARAM.
bool nullArgs(const char* name, const void* p) {
    if (p != nullptr) return false;
    kelmmxf_log(0, "%s: called with 0 pointer", name);
    return true;
}

// Value-returning wrapper around kelmmxf_align_size32, which updates its argument in place;
// alignment and gap are passed through unchanged.
uint32_t aligned32(uint32_t value, uint32_t alignment, uint32_t gap) {
    kelmmxf_align_size32(&value, alignment, gap);
    return value;
}

// Writes into one part of the template, refusing any field that does not fit.
struct PartWriter {
    // Start of the part inside the template buffer; the writer never touches bytes at or beyond
    // base + length.
    uint8_t* base;
    uint32_t length;
    // Write cursor relative to base. Each helper advances it only after a successful fits check,
    // so on failure it still marks the end of the last complete field.
    uint32_t pos = 0;
    // Caller's function name, used as the prefix of overflow log messages.
    const char* name;

    // Tests n <= length first, so length - n cannot wrap, and then checks against the space left.
    // This avoids overflow in pos + n. The check number identifies the failing field in the log.
    bool fits(uint32_t n, int check) {
        if (n <= length && pos <= length - n) return true;
        kelmmxf_log(0, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", name, check,
                    static_cast<unsigned long>(n), static_cast<unsigned long>(pos), static_cast<unsigned long>(length));
        return false;
    }
    // Copies n bytes and advances. An n of 0 still passes the fits check and leaves pos unchanged.
    bool bytes(const void* src, uint32_t n, int check) {
        if (!fits(n, check)) return false;
        if (n != 0) std::memcpy(base + pos, src, n);
        pos += n;
        return true;
    }
    bool zeros(uint32_t n, int check) {
        if (!fits(n, check)) return false;
        std::memset(base + pos, 0, n);
        pos += n;
        return true;
    }
    // Four-byte BER long-form length: 0x83 followed by the value big-endian in three bytes. Only
    // the low 24 bits are stored, so values must stay below 16777216.
    bool ber4(uint32_t value, int check) {
        if (!fits(4, check)) return false;
        base[pos] = 0x83;
        base[pos + 1] = static_cast<uint8_t>(value >> 16);
        base[pos + 2] = static_cast<uint8_t>(value >> 8);
        base[pos + 3] = static_cast<uint8_t>(value);
        pos += 4;
        return true;
    }
    bool be16(uint32_t value, int check) {
        if (!fits(2, check)) return false;
        platform::storeBE16(base + pos, static_cast<uint16_t>(value));
        pos += 2;
        return true;
    }
    bool be32(uint32_t value, int check) {
        if (!fits(4, check)) return false;
        platform::storeBE32(base + pos, value);
        pos += 4;
        return true;
    }
    bool byte(uint8_t value, int check) { return bytes(&value, 1, check); }
    // A fill item up to the end of the part, zero value; none when the part is full.
    bool fillToEnd(int check) {
        // Remaining space of 1 to 19 bytes cannot hold a fill key and length, so that case fails.
        // Otherwise the key, the length and the zero value end exactly at length. Example: length
        // 100, pos 60; the key takes 60..76, the BER value is 100 - 76 - 4 = 20, and 20 zero bytes
        // end at 100.
        if (pos == length) return true;
        if (length - pos < kFillGap) {
            kelmmxf_log(0, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", name, check,
                        static_cast<unsigned long>(kFillGap), static_cast<unsigned long>(pos),
                        static_cast<unsigned long>(length));
            return false;
        }
        return bytes(KELMMXF_UL_KLV_FILL_ITEM->key, 16, check) && ber4(length - pos - 4, check) &&
               zeros(length - pos, check);
    }
};

// Number of 4-byte checksum slots in the header part. It is 0 when a data part is in use or the
// checksum flag is clear; otherwise one slot for the picture and one per sound channel, each only
// if the encoder reports that capability. Example: both capabilities and 4 channels give 5.
uint32_t checksumEntries(const kelmmxf_cp_description& cpd) {
    if (cpd.data_in_package != 0 || !(cpd.cp_flags & KELMMXF_CP_FLAG_CHECKSUM)) return 0;
    uint32_t h = 0;
    if (cpd.encoder_capabilities & KELMMXF_CAP_PICTURE_CHECKSUM) h += 1;
    if (cpd.encoder_capabilities & KELMMXF_CAP_SOUND_CHECKSUM) h += cpd.sound_channel_count;
    return h;
}

// Lays out the header part of the template field by field and records in cpd the offsets that
// per-frame code later patches: continuity count, user stamp, UMID, checksum slots and the
// metadata reserves. Any field that does not fit makes the whole part fail.
bool writeHeaderPart(kelmmxf_cp_description& cpd, PartWriter& w) {
    const bool mpeg = (cpd.cp_flags & KELMMXF_CP_FLAG_MPEG) != 0;
    // The low bits of the bitmap are set from the MPEG flag, sound presence and data-part
    // presence. The same flags decide later whether the sound and data items are laid out.
    uint8_t bitmap = 0x48;
    if (mpeg) bitmap |= 0x10;
    if (cpd.sound_present) bitmap |= 0x04;
    if (cpd.data_in_package) bitmap |= 0x02;
    const kelmmxf_edit_rate rate{cpd.edit_rate_numerator, cpd.edit_rate_denominator};
    // A single container label is written. The multiple-mappings label is used whenever the flag
    // asks for it or no first container label is set.
    const uint8_t* label = (cpd.cp_flags & KELMMXF_CP_FLAG_MULTIPLE_MAPPINGS) || cpd.container_labels[0] == nullptr
                               ? kMultipleMappingsLabel
                               : cpd.container_labels[0]->key;
    // The BER value 57 covers every byte after the length field up to the end of the user-stamp
    // zeros: 1+1+1+2+2+16+17+1+16. With the part starting at 0, the continuity offset lands at 25.
    if (!(w.bytes(kSystemMetadataPackKey, 16, 1) && w.ber4(57, 2) && w.byte(bitmap, 3) &&
          w.byte(kelmmxf_get_st0326_rate(&rate), 4) && w.byte(0, 5) && w.be16(0, 6)))
        return false;
    // Offsets are relative to the start of the header part. With pos starting at 0 this is 25,
    // then the user stamp is at 61 and the UMID at 100.
    cpd.offset_continuity = w.pos;
    if (!(w.be16(0, 7) && w.bytes(label, 16, 8) && w.zeros(17, 9) && w.byte(mpeg ? 0x81 : 0x00, 10)))
        return false;
    cpd.offset_user_stamp = w.pos;
    // 67 = 1 tag byte + 2 length bytes + 64 UMID bytes, matching the following be16(64) and
    // zeros(64).
    if (!(w.zeros(16, 11) && w.bytes(kPackageMetadataSetKey, 16, 12) && w.ber4(67, 13) && w.byte(0x83, 14) &&
          w.be16(64, 15)))
        return false;
    cpd.offset_umid = w.pos;
    if (!w.zeros(64, 16)) return false;

    // Offsets are cleared first, so a value of 0 means "no such field"; addCpStructuresData skips
    // any slot whose offset is 0.
    cpd.offset_checksum = 0;
    cpd.offset_md[0] = cpd.offset_md[1] = cpd.offset_md[2] = 0;
    // Checksum and picture-metadata items go in the header only when no data part carries the
    // metadata.
    if (cpd.data_in_package == 0) {
        const uint32_t h = checksumEntries(cpd);
        if (h != 0) {
            // Item value is 12 bytes of fixed fields (two 0xFF bytes, a 16-bit length, entry
            // count, entry size 4) plus 4 bytes per entry. Example: h = 5 gives 32, and the 16-bit
            // field holds (5 + 2) * 4 = 28.
            if (!(w.bytes(kChecksumItemKey, 16, 17) && w.ber4(12 + 4 * h, 18) && w.byte(0xFF, 19) &&
                  w.byte(0xFF, 20) && w.be16((h + 2) * 4, 21) && w.be32(h, 22) && w.be32(4, 23)))
                return false;
            cpd.offset_checksum = w.pos;
            if (!w.zeros(4 * h, 24)) return false;
        }
        // Reserves 17, 18 and 19 size the dynamic-metadata, lens-unit and camera-unit payloads. A
        // reserve of 0 leaves that payload out.
        const uint32_t r17 = cpd.md_reserves[17], r18 = cpd.md_reserves[18], r19 = cpd.md_reserves[19];
        // Each unit size counts its 16-byte key and 4-byte length. The lens unit also holds the
        // dynamic payload behind a 2-byte tag and a 2-byte length when r17 is set. Example: r17 =
        // 0, r18 = 100 gives lens = 120; r19 = 50 gives camera = 70.
        const uint32_t lens = (r17 != 0 || r18 != 0) ? 20 + r18 + (r17 != 0 ? r17 + 4 : 0) : 0;
        const uint32_t camera = r19 != 0 ? 20 + r19 : 0;
        if (lens != 0 || camera != 0) {
            uint8_t key[16];
            std::memcpy(key, kPictureMetadataSetKey, 16);
            // The last key byte carries the number of units present, 1 or 2.
            key[15] = static_cast<uint8_t>((lens ? 1 : 0) + (camera ? 1 : 0));
            // Each unit adds 3 bytes (0x88 and a 16-bit length) before its own size. Example: lens
            // 120 and camera 70 give 123 + 73 = 196.
            const uint32_t value = (lens ? 3 + lens : 0) + (camera ? 3 + camera : 0);
            if (!(w.bytes(key, 16, 25) && w.ber4(value, 26))) return false;
            if (lens != 0) {
                // The unit's BER value is lens - 20: the tagged dynamic payload, if any, plus r18.
                if (!(w.byte(0x88, 27) && w.be16(lens, 28) && w.bytes(kLensUnitKey, 16, 29) &&
                      w.ber4(lens - 20, 30)))
                    return false;
                if (r17 != 0) {
                    if (!(w.bytes(KELMMXF_UL_KELM_DYNAMIC_BINARY_METADATA_WRAPPING->local_tag, 2, 31) &&
                          w.be16(r17, 32)))
                        return false;
                    // offset_md index 0 is the dynamic payload, 1 the lens unit and 2 the camera
                    // unit. The per-frame copy uses the same order.
                    cpd.offset_md[0] = w.pos;
                    if (!w.zeros(r17, 33)) return false;
                }
                cpd.offset_md[1] = w.pos;
                if (!w.zeros(r18, 34)) return false;
            }
            if (camera != 0) {
                if (!(w.byte(0x88, 35) && w.be16(camera, 36) && w.bytes(kCameraUnitKey, 16, 37) &&
                      w.ber4(r19, 38)))
                    return false;
                cpd.offset_md[2] = w.pos;
                if (!w.zeros(r19, 39)) return false;
            }
        }
    }
    // Whatever is left of headerLength becomes one fill item. The calculated header length must
    // therefore leave either exactly 0 or at least kFillGap spare bytes.
    return w.fillToEnd(40);
}

// Lays out the data part: a generation-UID item, then optional camera, lens and UDAM sets sized by
// reserves 20, 21 and 22, then a fill to the end. It records the offsets the per-frame copy
// patches.
bool writeDataPart(kelmmxf_cp_description& cpd, PartWriter& w) {
    const uint32_t r20 = cpd.md_reserves[20], r21 = cpd.md_reserves[21], r22 = cpd.md_reserves[22];
    // 36 is the generation-UID item (16 key + 4 length + 16 value). Camera and lens add a 20-byte
    // key and length each. The UDAM set adds 40: key, length, two bytes, 16-bit length and 16-byte
    // identifier. Example: r20 = 10, r22 = 5 gives 36 + 30 + 45 = 111.
    const uint32_t content = 36 + (r20 ? r20 + 20 : 0) + (r21 ? r21 + 20 : 0) + (r22 ? r22 + 40 : 0);
    if (!(w.bytes(kAuxDataElementKey, 16, 41) && w.ber4(content, 42) && w.bytes(kGenerationUidKey, 16, 43) &&
          w.ber4(16, 44)))
        return false;
    cpd.offset_generation_uid = w.pos;
    if (!w.zeros(16, 45)) return false;
    // These are the same offset_md slots that writeHeaderPart fills. kelmmxf_create_cp_template
    // runs this part after the header part, so whenever a data part is built its offsets replace
    // the header's.
    cpd.offset_md[0] = cpd.offset_md[1] = cpd.offset_md[2] = 0;
    if (r20 != 0) {
        if (!(w.bytes(kCameraUnitKey, 16, 46) && w.ber4(r20, 47))) return false;
        // Slot 2 holds the camera set, slot 1 the lens set and slot 0 the UDAM payload.
        // addCpStructuresData matches this with reserves 22, 21 and 20 against dynamic, lens and
        // camera.
        cpd.offset_md[2] = w.pos;
        if (!w.zeros(r20, 48)) return false;
    }
    if (r21 != 0) {
        if (!(w.bytes(kLensUnitKey, 16, 49) && w.ber4(r21, 50))) return false;
        cpd.offset_md[1] = w.pos;
        if (!w.zeros(r21, 51)) return false;
    }
    if (r22 != 0) {
        // The set length r22 + 20 covers the two bytes, the 16-bit length 16 and the 16-byte
        // identifier that come before the payload.
        if (!(w.bytes(kUdamSetKey, 16, 52) && w.ber4(r22 + 20, 53) && w.byte(0xE0, 54) && w.byte(0x00, 55) &&
              w.be16(16, 56) && w.bytes(kUdamIdentifier, 16, 57)))
            return false;
        cpd.offset_md[0] = w.pos;
        if (!w.zeros(r22, 58)) return false;
    }
    return w.fillToEnd(59);
}

// Either a host copy callback with its user pointer, or a null callback meaning a direct memcpy
// into buffer->data.
struct CopyOut {
    kelmmxf_cpyout_callback callback;
    void* user;
};

int32_t copyOut(const CopyOut& out, kelmmxf_media_buffer* buffer, uint64_t offset, const void* source,
                uint32_t length) {
    // An empty copy returns 0 before any check, even for a null buffer.
    if (length == 0) return 0;
    if (out.callback != nullptr) {
        const int32_t r = out.callback(buffer, offset, source, length, out.user);
        // A negative callback result is passed back as the error. Any other result is reported as
        // the full length copied.
        return r < 0 ? r : static_cast<int32_t>(length);
    }
    // Direct copies need a mapped buffer. Buffers known only by address can be written only
    // through a callback.
    if (buffer == nullptr || buffer->data == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", "kelmmxf_cpyout");
        return KELMMXF_BAD_PARAM;
    }
    // No bounds check is made here; the caller's offset and length must lie inside the buffer.
    std::memcpy(buffer->data + offset, source, length);
    return static_cast<int32_t>(length);
}

// A fill item of `gap` bytes (key, 4-byte length, zero value) at the offset of the buffer.
int32_t copyFill(const CopyOut& out, kelmmxf_media_buffer* buffer, uint64_t offset, uint32_t gap, bool zeroValue) {
    uint8_t kl[20];
    uint8_t width = 4;
    // kelmmxf_write_filler_header gets the value length, gap - 20, and a 4-byte BER width. A
    // return of 0 is treated as failure, as is any gap below kFillGap.
    if (gap < kFillGap || kelmmxf_write_filler_header(kl, gap - kFillGap, &width) == 0) {
        kelmmxf_log(0, "%s: fill gap of %u bytes too short", "kelmmxf_add_cp_structures_data", gap);
        return KELMMXF_INTERNAL_ERROR;
    }
    int32_t r = copyOut(out, buffer, offset, kl, 20);
    if (r < 0) return r;
    // Without zeroValue only the 20-byte key and length are written and the value bytes are left
    // as they are.
    if (!zeroValue) return 0;
    // The value is zeroed in chunks of at most kZeroBlock from the fixed zero array. Example: gap
    // 2100 writes the header, then 1024, 1024 and 32 zero bytes.
    for (uint32_t done = kFillGap; done < gap;) {
        const uint32_t n = gap - done < kZeroBlock ? gap - done : kZeroBlock;
        r = copyOut(out, buffer, offset + done, kZeros, n);
        if (r < 0) return r;
        done += n;
    }
    return 0;
}

// A buffer with neither a data pointer nor a valid address is treated as unset and is then derived
// from a neighbouring buffer.
bool emptyBuffer(const kelmmxf_media_buffer& b) { return b.data == nullptr && b.address_valid == 0; }

// Fills one frame's structures in order: system item from the template, picture key and length, a
// fill up to the sound, per-channel sound keys and fills, and the data part. It also sets frame
// fields such as sound_offset and package_end. The first copy error stops the sequence and is
// returned.
int32_t addCpStructuresData(const kelmmxf_cp_description& cpd, const kelmmxf_cp_template& tpl, const CopyOut& out,
                            kelmmxf_cp_structures* frame, uint32_t samples, const void* lens, const void* camera,
                            const void* dynamic) {
    const kelmmxf_cp_layout_sizes& sizes = cpd.sizes;
    const uint32_t headerLength = sizes.header_length;
    int32_t r = 0;
    // Without a system item the header is not copied, but headerLength is still used as the base
    // for the picture.
    if (!(cpd.cp_flags & KELMMXF_CP_FLAG_NO_SYSTEM_ITEM)) {
        r = copyOut(out, &frame->header, 0, tpl.data, static_cast<uint32_t>(tpl.header_length));
        if (r < 0) return r;
        // Header metadata is patched only when the data part does not carry it, matching where
        // writeHeaderPart placed the reserves.
        if (cpd.data_in_package != 1) {
            const void* sources[3] = {dynamic, lens, camera};
            const uint32_t reserves[3] = {cpd.md_reserves[17], cpd.md_reserves[18], cpd.md_reserves[19]};
            for (int i = 0; i < 3; ++i) {
                // A missing source, zero reserve or zero offset skips that payload and leaves the
                // template's zeros in place.
                if (sources[i] == nullptr || reserves[i] == 0 || cpd.offset_md[i] == 0) continue;
                r = copyOut(out, &frame->header, cpd.offset_md[i], sources[i], reserves[i]);
                if (r < 0) return r;
            }
        }
    }
    // A picture_length of 0 means the host did not give one, so the description's default size is
    // used.
    if (frame->picture_length == 0) frame->picture_length = cpd.default_picture_size;
    // An unset picture buffer is derived from the header buffer at headerLength, making picture
    // offsets continue the header.
    if (emptyBuffer(frame->picture)) kelmmxf_media_buffer_offset(&frame->picture, &frame->header, headerLength);

    // Picture key and length.
    uint8_t kl[24];
    std::memcpy(kl, cpd.picture_element_key->key, 16);
    // The BER width is fixed per layout so every frame has the same key-plus-length size. kl holds
    // 16 + 8 bytes, hence the limit of 8.
    uint8_t width = static_cast<uint8_t>(sizes.picture_ber_size);
    // The picture item's length includes the start and end offsets around the image. It is
    // computed in 64 bits so large pictures are caught by the BER writer rather than wrapping.
    const uint64_t pictureItem =
        uint64_t{frame->picture_length} + cpd.image_start_offset + cpd.image_end_offset;
    if (width > 8 || kelmmxf_write_ber_length(kl + 16, pictureItem, &width) != KELMMXF_SUCCESS)
        return KELMMXF_OUT_OF_RANGE;
    // With the alignment flag the picture KL sits at the end of the header buffer, so the picture
    // buffer begins with essence. Otherwise the KL is the first thing in the picture buffer.
    if (cpd.cp_flags & KELMMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV)
        r = copyOut(out, &frame->header, headerLength, kl, 16u + width);
    else
        r = copyOut(out, &frame->picture, 0, kl, 16u + width);
    if (r < 0) return r;

    // h is the absolute end of the picture item: header, picture, end offset and the picture KL
    // size in video_hdr. Results above 32 bits are rejected.
    const uint64_t h64 = uint64_t{headerLength} + frame->picture_length + cpd.image_end_offset + sizes.video_hdr;
    if (h64 > 0xFFFFFFFFull) return KELMMXF_OUT_OF_RANGE;
    const auto h = static_cast<uint32_t>(h64);
    // When the encoder writes its own sound fills, only the per-channel keys are written here.
    const bool ownFills = (cpd.encoder_capabilities & KELMMXF_CAP_SOUND_FILL) != 0;
    if (cpd.sound_present && cpd.sound_channel_count != 0) {
        // sound_offset is where the sound block starts. It comes from the fixed package size or
        // from aligning the package end.
        kelmmxf_frame_audio_offset_from_cpd(&cpd, frame);
        frame->sound_item_offset = frame->sound_offset;
        // The only other cases are a gap of exactly 0 or a gap that copyFill can write. A gap of 1
        // to 19 bytes makes copyFill fail with an internal error.
        if (frame->sound_offset < h) return KELMMXF_OUT_OF_RANGE;  // the picture is larger than the package
        if (frame->sound_offset != h) {
            // The fill offset is h - headerLength because the picture buffer starts at
            // headerLength.
            r = copyFill(out, &frame->picture, h - headerLength, frame->sound_offset - h, true);
            if (r < 0) return r;
        }
        // An unset sound buffer is placed inside the picture buffer at the sound's offset relative
        // to that buffer.
        if (emptyBuffer(frame->sound))
            kelmmxf_media_buffer_offset(&frame->sound, &frame->picture, frame->sound_offset - headerLength);
        const uint32_t slot = sizes.sound_channel_slot;
        const uint32_t channels = cpd.sound_channel_count;
        // Bytes per channel for this frame. Example: 1920 samples at 24 bits give 5760.
        const uint32_t item = samples * cpd.sound_bits / 8;
        for (uint32_t i = 0; i < channels; ++i) {
            const uint64_t at = uint64_t{i} * slot;
            // Each channel starts at a fixed slot offset. Its key carries the channel count at
            // byte 13 and the channel index at byte 15, and its length is always 4 bytes, so the
            // KL is 20 bytes.
            if (!(cpd.encoder_capabilities & KELMMXF_CAP_SOUND_KL)) {
                std::memcpy(kl, KELMMXF_UL_AES3_AUDIO_FRAME_WRAPPING->key, 16);
                kl[13] = static_cast<uint8_t>(channels);
                kl[15] = static_cast<uint8_t>(i);
                uint8_t w4 = 4;
                if (kelmmxf_write_ber_length(kl + 16, item, &w4) != KELMMXF_SUCCESS) return KELMMXF_OUT_OF_RANGE;
                r = copyOut(out, &frame->sound, at, kl, 20);
                if (r < 0) return r;
            }
            // A fill is written only when at least 1 byte would remain after key and samples. Any
            // remainder must reach kFillGap, or copyFill fails.
            if (!ownFills && uint64_t{item} + 20 < slot) {
                uint64_t gap = uint64_t{slot} - item - 20;
                // The last channel's fill also absorbs the room sound_total leaves beyond all
                // slots. Example: slot 6000, item 5760 and 2 channels with sound_total 12100 give
                // 220 for channel 0 and 320 for channel 1.
                if (i + 1 == channels) gap += uint64_t{sizes.sound_total} - uint64_t{slot} * channels;
                r = copyFill(out, &frame->sound, at + 20 + item, static_cast<uint32_t>(gap), true);
                if (r < 0) return r;
            }
        }
        // package_end is absolute: the start of the sound plus its whole block; the data length is
        // added below.
        frame->package_end = sizes.sound_total + frame->sound_offset;
    } else {
        // Without sound the package ends at h aligned to the edit-unit alignment, and the sound
        // item offset is set to that end too.
        const uint32_t end = aligned32(h, cpd.edit_unit_alignment, kFillGap);
        frame->package_end = end;
        frame->sound_item_offset = end;
        if (end != h) {
            r = copyFill(out, &frame->picture, h - headerLength, end - h, true);
            if (r < 0) return r;
        }
    }
    // The data length comes from the layout, not from the host, so package_end always covers the
    // data part.
    frame->data_length = sizes.data_length;
    frame->package_end += frame->data_length;
    if (frame->data_length != 0 && cpd.data_in_package == 1) {
        // A length mismatch is only logged; the template's data part is still copied with its own
        // length.
        if (tpl.data_part_length != frame->data_length)
            kelmmxf_log(0, "%s: buffer size mismatch, %lu != %lu", "kelmmxf_add_cp_structures_data",
                        static_cast<unsigned long>(tpl.data_part_length),
                        static_cast<unsigned long>(frame->data_length));
        r = copyOut(out, &frame->data, 0, tpl.data_part, static_cast<uint32_t>(tpl.data_part_length));
        if (r < 0) return r;
        const void* sources[3] = {dynamic, lens, camera};
        // The data-part slot order is UDAM, lens, camera, so the dynamic payload goes into the
        // UDAM set here.
        const uint32_t reserves[3] = {cpd.md_reserves[22], cpd.md_reserves[21], cpd.md_reserves[20]};
        for (int i = 0; i < 3; ++i) {
            if (sources[i] == nullptr || reserves[i] == 0 || cpd.offset_md[i] == 0) continue;
            r = copyOut(out, &frame->data, cpd.offset_md[i], sources[i], reserves[i]);
            if (r < 0) return r;
        }
    }
    return KELMMXF_SUCCESS;
}

}  // namespace

// Builds the template that every frame copies: the header part at the start of record->data, then
// the data part right behind it. It also stores the patch offsets in cpd, so the same cpd must be
// used later with this template.
int32_t kelmmxf_create_cp_template(kelmmxf_cp_description* cpd, kelmmxf_cp_template* record) {
    static const char* const kName = "kelmmxf_create_cp_template";
    // Either pointer being null is logged and rejected before anything is allocated.
    if (cpd == nullptr || record == nullptr) return nullArgs(kName, nullptr), KELMMXF_BAD_PARAM;
    const uint32_t headerLength = kelmmxf_calculate_cp_header_length(cpd);
    if (headerLength == 0) return KELMMXF_INVALID_DATA;
    const uint32_t dataLength = kelmmxf_calculate_cp_data_length(cpd);
    // With the picture-alignment flag the allocation also covers video_hdr, the bytes the picture
    // KL needs when it follows the header.
    const uint64_t size = uint64_t{headerLength} + dataLength +
                          ((cpd->cp_flags & KELMMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV) ? cpd->sizes.video_hdr : 0);
    // In static mode the caller's preallocated data buffer is reused and must hold the whole size.
    // record->length is not updated on this path.
    if (kelmmxf_is_static()) {
        if (size > KELMMXF_STATIC_TEMPLATE_SIZE || record->data == nullptr) {
            kelmmxf_log(0, "%s: %lu > max. static cp_header buffer size %lu", kName, static_cast<unsigned long>(size),
                        static_cast<unsigned long>(KELMMXF_STATIC_TEMPLATE_SIZE));
            return KELMMXF_ALLOC_FAILED;
        }
    } else {
        // Any previous template buffer is freed and replaced. On allocation failure the length is
        // set to 0 so it never describes a null buffer.
        std::free(record->data);
        record->data = static_cast<uint8_t*>(std::calloc(1, size));
        record->length = record->data != nullptr ? static_cast<uint32_t>(size) : 0;
        if (record->data == nullptr) {
            kelmmxf_log(0, "%s: alloc of %lu bytes for cp_header buffer failed", kName, static_cast<unsigned long>(size));
            return KELMMXF_ALLOC_FAILED;
        }
    }
    // Clears the buffer again because a reused static buffer may still hold an earlier template.
    std::memset(record->data, 0, size);
    record->header_length = headerLength;
    record->data_part_length = dataLength;
    // The data part follows the header directly and is written by its own writer with its own
    // bounds.
    record->data_part = record->data + headerLength;
    PartWriter header{record->data, headerLength, 0, kName};
    if (!writeHeaderPart(*cpd, header)) return KELMMXF_NO_SPACE;
    // No data part is written when its calculated length is 0, and the header part's offset_md
    // values then stay in effect.
    if (dataLength != 0) {
        PartWriter data{record->data_part, dataLength, 0, kName};
        if (!writeDataPart(*cpd, data)) return KELMMXF_NO_SPACE;
    }
    return KELMMXF_SUCCESS;
}

// Creates or rebuilds the builder's template, computing layout sizes first if they are not yet
// set. The record is allocated once and reused by later calls.
int32_t kelmmxfb_create_cp_template(kelmmxf_builder* builder) {
    static const char* const kName = "kelmmxfb_create_cp_template";
    if (nullArgs(kName, builder)) return KELMMXF_BAD_PARAM;
    if (!(builder->config_flags & KELMMXF_CFG_SIZES)) {
        const int32_t code = kelmmxfb_cp_data_calculate(builder);
        if (code != KELMMXF_SUCCESS) return code;
    }
    if (builder->cp_template == nullptr) {
        builder->cp_template = kelmmxf_cp_template_alloc();
        if (builder->cp_template == nullptr) {
            kelmmxf_log(0, "%s: could not allocate template record", kName);
            return KELMMXF_ALLOC_FAILED;
        }
    }
    // kelmmxf_create_cp_template also records patch offsets in builder->cpd, which
    // kelmmxfb_add_cp_structures reads later.
    const int32_t code = kelmmxf_create_cp_template(&builder->cpd, builder->cp_template);
    if (code != KELMMXF_SUCCESS) return code;
    // The flag lets kelmmxfb_add_cp_structures skip rebuilding the template on later frames.
    builder->config_flags |= KELMMXF_CFG_TEMPLATE;
    return KELMMXF_SUCCESS;
}

// Public copy entry that routes through the handle's copy callback, or through a direct memcpy
// when none is set.
int32_t kelmmxf_cpyout(kelmmxf_file_t* handle, kelmmxf_media_buffer* buffer, uint64_t offset, const void* source,
                       uint32_t length) {
    if (handle == nullptr || buffer == nullptr || source == nullptr)
        return nullArgs("kelmmxf_cpyout", nullptr), KELMMXF_BAD_PARAM;
    return copyOut({handle->callbacks.cpyout, handle->callbacks.user}, buffer, offset, source, length);
}

// Sets frame->sound_offset, the absolute position of the sound block. With a fixed package size
// the sound sits just before the data part. Example: cp_size 200000, data 1000, sound 24000 gives
// 175000.
int32_t kelmmxf_frame_audio_offset_from_cpd(const kelmmxf_cp_description* cpd, kelmmxf_cp_structures* frame) {
    if (cpd == nullptr || frame == nullptr)
        return nullArgs("kelmmxf_frame_audio_offset_from_cpd", nullptr), KELMMXF_BAD_PARAM;
    const kelmmxf_cp_layout_sizes& s = cpd->sizes;
    if (s.cp_size != 0) {
        frame->sound_offset = s.cp_size - s.data_length - s.sound_total;
    } else {
        // Without a fixed size, the end of picture plus sound is aligned and the sound block is
        // placed against that aligned end, so any alignment fill falls between picture and sound.
        const uint32_t end = s.header_length + s.video_hdr + frame->picture_length + cpd->image_end_offset + s.sound_total;
        frame->sound_offset = aligned32(end, cpd->edit_unit_alignment, kFillGap) - s.sound_total;
    }
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_frame_audio_offset(kelmmxf_file_t* handle, kelmmxf_cp_structures* frame) {
    if (handle == nullptr || frame == nullptr) return nullArgs("kelmmxf_frame_audio_offset", nullptr), KELMMXF_BAD_PARAM;
    return kelmmxf_frame_audio_offset_from_cpd(&handle->write.cpd, frame);
}

// Per-frame entry for a write handle. It uses the cpd copy held in the handle, whose offsets were
// set when the handle's template was built.
int32_t kelmmxf_add_cp_structures(kelmmxf_file_t* handle, kelmmxf_cp_structures* frame, uint32_t samples,
                                  const void* lens_unit, const void* camera_unit, const void* dynamic_md) {
    static const char* const kName = "kelmmxf_add_cp_structures";
    if (handle == nullptr || frame == nullptr) return nullArgs(kName, nullptr), KELMMXF_BAD_PARAM;
    // Read handles and handles without a template are rejected.
    if (!(handle->state_flags & KELMMXF_STATE_WRITE_HANDLE) || handle->cp_template == nullptr) {
        kelmmxf_log(0, "%s: file is no write file", kName);
        return KELMMXF_WRONG_MODE;
    }
    return addCpStructuresData(handle->write.cpd, *handle->cp_template,
                               {handle->callbacks.cpyout, handle->callbacks.user}, frame, samples, lens_unit,
                               camera_unit, dynamic_md);
}

// Per-frame entry for a builder. If sizes or template are missing, both are built first, so the
// first call may allocate.
int32_t kelmmxfb_add_cp_structures(kelmmxf_builder* builder, kelmmxf_cp_structures* frame, uint32_t samples,
                                   const void* lens_unit, const void* camera_unit, const void* dynamic_md) {
    static const char* const kName = "kelmmxfb_add_cp_structures";
    if (builder == nullptr || frame == nullptr) return nullArgs(kName, nullptr), KELMMXF_BAD_PARAM;
    if (!(builder->config_flags & KELMMXF_CFG_SIZES) || !(builder->config_flags & KELMMXF_CFG_TEMPLATE)) {
        const int32_t code = kelmmxfb_create_cp_template(builder);
        if (code != KELMMXF_SUCCESS) return code;
    }
    return addCpStructuresData(builder->cpd, *builder->cp_template, {builder->callbacks.cpyout, builder->callbacks.user},
                               frame, samples, lens_unit, camera_unit, dynamic_md);
}

// Writes the 20-byte key and length for one sound channel into out20, in the same form as the
// per-frame sound keys. *size is set to 20 only on success.
int32_t kelmmxf_write_audio_wrapper(kelmmxf_file_t* handle, uint32_t* size, uint8_t* out20, uint8_t channel,
                                    uint64_t length) {
    static const char* const kName = "kelmmxf_write_audio_wrapper";
    if (handle == nullptr || size == nullptr || out20 == nullptr) return nullArgs(kName, nullptr), KELMMXF_BAD_PARAM;
    const kelmmxf_cp_description& cpd = handle->write.cpd;
    // Channel indices run from 0 to sound_channel_count - 1.
    if (channel >= cpd.sound_channel_count) {
        kelmmxf_log(0, "%s: channel index %u too big (%lu)", kName, channel,
                    static_cast<unsigned long>(cpd.sound_channel_count));
        return KELMMXF_OUT_OF_RANGE;
    }
    std::memcpy(out20, KELMMXF_UL_AES3_AUDIO_FRAME_WRAPPING->key, 16);
    out20[13] = static_cast<uint8_t>(cpd.sound_channel_count);
    out20[15] = channel;
    uint8_t width = 4;
    // The length must fit a 4-byte BER field, or the error from kelmmxf_write_ber_length is
    // returned.
    const int32_t code = kelmmxf_write_ber_length(out20 + 16, length, &width);
    if (code != KELMMXF_SUCCESS) return code;
    *size = 20;
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Write handle creation
// ---------------------------------------------------------------------------------------
namespace {
// Common failure exit: it stores the code, closes the partly built handle, and returns null for
// the caller to pass on.
kelmmxf_file_t* failCreate(kelmmxf_file_t* handle, int32_t* result, int32_t code) {
    *result = code;
    kelmmxf_close(handle);
    return nullptr;
}
}  // namespace

// Non-streaming form of kelmmxf_file_create_int.
kelmmxf_file_t* kelmmxf_file_create(kelmmxf_builder* builder, const uint8_t* umid32, int32_t* result) {
    return kelmmxf_file_create_int(builder, umid32, result, 0);
}

// Validates the builder, then creates a write handle. It copies callbacks, geometry, identity
// strings and the content-package description from the builder and builds the handle's template.
// Each failure after allocation closes the handle. On return *result holds the code, or
// KELMMXF_BAD_PARAM if only result is non-null.
kelmmxf_file_t* kelmmxf_file_create_int(kelmmxf_builder* builder, const uint8_t* umid32, int32_t* result,
                                        int streaming) {
    static const char* const kName = "kelmmxf_file_create_int";
    if (builder == nullptr || umid32 == nullptr || result == nullptr) {
        kelmmxf_log(0, "%s: called with (void*) 0 pointer", kName);
        if (result != nullptr) *result = KELMMXF_BAD_PARAM;
        return nullptr;
    }
    // Picture types other than 1, 2 and 4 are refused here, before any allocation.
    const uint32_t type = builder->cpd.picture_type;
    if ((type != 1 && type != 2 && type != 4) || !(builder->config_flags & KELMMXF_CFG_CALLBACKS) ||
        kelmmxfb_check_prerequisites(builder) != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: prerequisites missing, could not create file", kName);
        *result = KELMMXF_NOT_INITIALIZED;
        return nullptr;
    }
    // Only the first 16 of the 32 UMID bytes are checked; all 32 are copied later.
    if (std::memcmp(umid32, kUmidHeader, 16) != 0) {
        kelmmxf_log(0, "%s: UMID must start with SMPTE header!", kName);
        *result = KELMMXF_INVALID_DATA;
        return nullptr;
    }
    // Bayer pattern values must lie in 0..3.
    if (builder->bayer_pattern < 0 || builder->bayer_pattern > 3) {
        kelmmxf_log(0, "%s: invalid bayer pattern enum %u", kName, static_cast<uint32_t>(builder->bayer_pattern));
        *result = KELMMXF_INVALID_DATA;
        return nullptr;
    }
    kelmmxf_file_t* handle = kelmmxf_alloc_handle(nullptr);
    if (handle == nullptr) {
        kelmmxf_log(0, "%s: could not allocate kelmmxf_file_t object", kName);
        *result = KELMMXF_ALLOC_FAILED;
        return nullptr;
    }
    // The release callback must be in place before anything is allocated through the host.
    handle->callbacks.media_alloc = builder->callbacks.media_alloc;
    handle->callbacks.media_release = builder->callbacks.media_release;
    handle->callbacks.user = builder->callbacks.user;
    handle->state_flags = KELMMXF_STATE_WRITE_HANDLE;
    // Initialisation allocates through the host callback, which is why the alloc and release
    // callbacks and user pointer are copied first.
    int32_t code = kelmmxf_file_init(handle, 0, builder->callbacks.media_alloc);
    if (code != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: could not initialize kelmmxf_file_t object", kName);
        return failCreate(handle, result, code);
    }
    // Builder user flags are mapped onto handle state flags. user is also read again in the
    // picture switch.
    const uint32_t user = builder->user_flags;
    if (user & KELMMXF_USER_PURE_LINEAR_WRITE) handle->state_flags |= KELMMXF_STATE_PURE_LINEAR_WRITE;
    if (user & KELMMXF_USER_UNCOMPRESSED_BAYER) handle->state_flags |= KELMMXF_STATE_UNCOMPRESSED_BAYER;
    if (user & KELMMXF_USER_GENERIC_CONTAINER) handle->state_flags |= KELMMXF_STATE_MULTIPLE_MAPPINGS_LABEL;
    handle->body_sid = 1;
    handle->index_sid = 2;
    kelmmxf_write_state& w = handle->write;
    w.index_mode = 2;
    handle->callbacks.write = builder->callbacks.write;
    handle->callbacks.resize = builder->callbacks.resize;
    handle->callbacks.uuid = builder->callbacks.uuid;
    handle->callbacks.cpyout = builder->callbacks.cpyout;
    // A min_io of 0 from the builder becomes 1.
    handle->callbacks.min_io = builder->callbacks.min_io != 0 ? builder->callbacks.min_io : 1;
    w.average_rate = builder->average_rate;
    w.metadata_scheme = builder->metadata_scheme;
    w.frame_limit = builder->frame_limit;
    w.partition_duration = builder->partition_duration;
    // Streaming sets both stream flags and replaces any partition duration above 3 with 1.
    if (streaming) {
        handle->state_flags |= KELMMXF_STATE_STREAM | KELMMXF_STATE_MXF_LIVE;
        if (w.partition_duration > 3) w.partition_duration = 1;
    }

    // The layout is always recalculated, so sizes match the current builder settings whatever the
    // sizes flag says.
    code = kelmmxfb_cp_data_calculate(builder);
    if (code != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: unable to set up content package (%d)", kName, code);
        return failCreate(handle, result, code);
    }
    // Streaming adds room for repeated header content: 63 bytes plus an index segment, aligned
    // with a 20-byte minimum fill.
    uint64_t headerSize = kelmmxfb_estimate_header_size(builder);
    if (streaming) {
        // Room for the body partitions that repeat the header with their index segment.
        const kelmmxf_index_description d{builder->cpd.sound_channel_count, builder->cpd.picture_item_count,
                                          builder->cpd.data_item_count, builder->cpd.cp_flags};
        uint64_t extra = 63 + uint64_t{kelmmxf_index_segment_size(&d, 0)};
        kelmmxf_align_size64(&extra, builder->cpd.edit_unit_alignment, 20);
        headerSize += extra;
    }
    // The header buffer size must fit 32 bits, and the host must return exactly the requested
    // size.
    if (headerSize > 0xFFFFFFFFull ||
        kelmmxf_media_alloc(handle, &w.header_buffer, static_cast<uint32_t>(headerSize)) !=
            static_cast<int32_t>(headerSize)) {
        kelmmxf_log(0, "%s: header buffer alloc failed (needed %lu bytes)", kName, static_cast<unsigned long>(headerSize));
        return failCreate(handle, result, KELMMXF_ALLOC_FAILED);
    }
    w.header_buffer_size = static_cast<uint32_t>(headerSize);
    w.header_window = w.header_buffer.data;
    w.header_window_length = w.header_buffer_size;

    handle->kag_size = builder->kag;
    w.body_kag = builder->kag;
    const kelmmxf_cp_description& bcpd = builder->cpd;
    // 140 bytes base, plus 16 each when sound or a data part is present, then aligned to the KAG.
    uint32_t packLength = 140 + (bcpd.sound_present ? 16 : 0) + (bcpd.data_in_package ? 16 : 0);
    kelmmxf_align_size32(&packLength, builder->kag, 20);
    w.body_partition_pack_length = packLength;

    // Resolutions the host did not set default to the stored size, and the builder itself is
    // updated with these defaults.
    if (!(builder->config_flags & KELMMXF_CFG_SENSOR_RES)) {
        builder->sampled_width = builder->stored_width;
        builder->sampled_height = builder->stored_height;
    }
    if (!(builder->config_flags & KELMMXF_CFG_DISPLAY_RES)) {
        builder->display_width = builder->stored_width;
        builder->display_height = builder->stored_height;
    }
    w.stored_width = builder->stored_width;
    w.stored_height = builder->stored_height;
    w.sampled_width = builder->sampled_width;
    w.sampled_height = builder->sampled_height;
    w.sampled_x_offset = builder->sampled_x_offset;
    w.sampled_y_offset = builder->sampled_y_offset;
    w.display_width = builder->display_width;
    w.display_height = builder->display_height;
    w.display_x_offset = builder->display_x_offset;
    w.display_y_offset = builder->display_y_offset;
    w.aspect_numerator = builder->aspect_numerator;
    w.aspect_denominator = builder->aspect_denominator;
    w.drop_frame = builder->drop_frame;
    w.bayer_pattern = static_cast<uint32_t>(builder->bayer_pattern);
    w.bit_depth = builder->bit_depth;
    w.frame_layout = builder->frame_layout;
    w.scanning_direction = builder->scanning_direction;
    std::memcpy(w.umid, umid32, 32);
    w.company_name_length = builder->company_name_length;
    w.product_name_length = builder->product_name_length;
    w.version_string_length = builder->version_string_length;
    std::memcpy(w.company_name, builder->company_name, sizeof w.company_name);
    std::memcpy(w.product_name, builder->product_name, sizeof w.product_name);
    std::memcpy(w.version_string, builder->version_string, sizeof w.version_string);
    std::memcpy(w.product_uid, builder->product_uid, 16);
    std::memcpy(w.product_version, builder->product_version, 8);

    // The builder's cpd is copied only after this step, so the handle keeps its own description
    // that later changes cannot reach.
    code = kelmmxf_copy_adopted_history(handle, builder);
    if (code != KELMMXF_SUCCESS) return failCreate(handle, result, code);
    w.frame_size_estimate = kelmmxfb_estimate_frame_size(builder);
    w.cpd = builder->cpd;
    kelmmxf_cp_description& cpd = w.cpd;

    uint32_t containers = 0;
    // Sound needs a sample sequence for the audio and edit rates, and only AES3 sound is accepted.
    if (cpd.sound_present) {
        w.sound_rate_numerator = builder->sound_rate_numerator;
        w.sound_rate_denominator = builder->sound_rate_denominator;
        kelmmxf_audio_sample_sequence sequence{};
        // On failure the handle is closed before the sound type is checked.
        code = kelmmxf_setup_audio_sample_sequence(&sequence, {w.sound_rate_numerator, w.sound_rate_denominator},
                                                   {cpd.edit_rate_numerator, cpd.edit_rate_denominator});
        if (code != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: unable to set up audio sample sequence (%d)", kName, code);
            return failCreate(handle, result, code);
        }
        std::memcpy(w.sample_sequence, sequence.words, sizeof w.sample_sequence);
        if (cpd.sound_type != KELMMXF_SOUND_AES3) {
            kelmmxf_log(0, "%s: invalid audio container type", kName);
            return failCreate(handle, result, KELMMXF_INVALID_DATA);
        }
        w.sound_descriptor = KELMMXF_UL_AES3_SOUND_ESSENCE_DESCRIPTOR;
        containers = 1;
    }
    // Each picture type picks its descriptor, coding and index mode. Any other type closes the
    // handle as invalid data.
    switch (cpd.picture_type) {
    case KELMMXF_PICTURE_KELMRAW:
        // Index-in-header is only honoured for this picture type.
        if (user & KELMMXF_USER_INDEX_IN_HEADER) w.index_mode = 1;
        if (user & KELMMXF_USER_UNCOMPRESSED_BAYER) {
            w.picture_descriptor = KELMMXF_UL_CDCI_PICTURE_ESSENCE_DESCRIPTOR;
            w.picture_sub_descriptor = KELMMXF_UL_KELM_RAW_BAYER_PICTURE_SUB_DESCRIPTOR;
            w.picture_coding = KELMMXF_UL_KELMRAW_UNCOMPRESSED_BAYER_PICTURE_CODING;
        } else {
            w.picture_descriptor = KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_DESCRIPTOR;
            w.picture_coding = KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_CODING;
        }
        break;
    case KELMMXF_PICTURE_PRORES: {
        w.keep_index_entries = 1;
        w.index_mode = 4;
        w.picture_descriptor = KELMMXF_UL_CDCI_PICTURE_ESSENCE_DESCRIPTOR;
        w.picture_coding_label = builder->picture_coding_label;
        w.transfer_characteristic = builder->transfer_characteristic_label;
        w.color_primaries = builder->color_primaries_label;
        w.coding_equations = builder->coding_equations_label;
        // kelmmxf_check_key returning 0 is taken as a match. Either of the two listed coding
        // labels gives horizontal subsampling 1, any other label gives 2.
        const bool full = kelmmxf_check_key(builder->picture_coding_label, KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_4444) ==
                              0 ||
                          kelmmxf_check_key(builder->picture_coding_label,
                                            KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_4444XQ) == 0;
        w.horizontal_subsampling = full ? 1 : 2;
        break;
    }
    case KELMMXF_PICTURE_MPEG:
        w.keep_index_entries = 1;
        w.index_mode = 3;
        w.picture_descriptor = KELMMXF_UL_MPEG_PICTURE_ESSENCE_DESCRIPTOR;
        w.picture_coding = KELMMXF_UL_PICTURE_ESSENCE_CODING_422P_HL_LONG_GOP_HD420_1920X1080_50M_HD422_1280X720_50M;
        w.horizontal_subsampling = 2;
        // Half the edit rate rounded up slightly. Example: 25/1 gives (25000 + 1) * 1001 / 1000000
        // = 25, halved to 12; 30000/1001 gives 29971 * 1001 / 1000000 = 30, halved to 15.
        w.max_gop_size = static_cast<uint32_t>(
            ((uint64_t{cpd.edit_rate_numerator} * 1000 / cpd.edit_rate_denominator + 1) * 1001 / 1000000) / 2);
        break;
    default:
        kelmmxf_log(0, "%s: invalid video container type", kName);
        return failCreate(handle, result, KELMMXF_INVALID_DATA);
    }
    // The picture counts as a container. With sound the count is now 2, without it 1.
    containers += 1;
    // Scheme 2 adds the aux-data container label at the next free index and sets the data element
    // key in the handle's cpd only.
    if (w.metadata_scheme == 2) {
        cpd.container_labels[containers++] = KELMMXF_UL_AUX_DATA_ESSENCE_CONTAINER;
        cpd.data_element_key = KELMMXF_UL_KELM_RDD18_FRAME_WRAPPED_UNIVERSAL_SET;
    }
    w.container_count = containers;

    // The builder's template is shared by bumping its reference count, or a new record is
    // allocated if the builder has none.
    handle->cp_template = builder->cp_template;
    if (handle->cp_template != nullptr) {
        ++handle->cp_template->reference_count;
    } else {
        handle->cp_template = kelmmxf_cp_template_alloc();
        if (handle->cp_template == nullptr) return failCreate(handle, result, KELMMXF_ALLOC_FAILED);
    }
    // The template is built from the handle's cpd, which may differ from the builder's in
    // container labels and data key. The patch offsets land in w.cpd, where
    // kelmmxf_add_cp_structures reads them.
    code = kelmmxf_create_cp_template(&cpd, handle->cp_template);
    if (code != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: error creating content package template (%d)", kName, code);
        return failCreate(handle, result, code);
    }
    *result = KELMMXF_SUCCESS;
    return handle;
}
