// MXF library utilities.
#include "mxf/lib/kelmmxf_util.h"

#include "platform/byte_order.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

bool usableAlignment(uint32_t alignment) {
    // Only a nonzero power of two passes: x & (x - 1) clears the lowest set bit, leaving 0 only
    // when one bit was set. For example, 512 passes, while 0 and 768 fail.
    if (alignment != 0 && (alignment & (alignment - 1)) == 0) return true;
    kelmmxf_log(2, "Warning: invalid alignment, probable internal error");
    return false;
}

template <typename T>
void alignOffset(T* offset, uint32_t alignment, uint32_t* rest, const char* name) {
    if (offset == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", name);
        return;
    }
    // rest is zeroed before the alignment check, so an unusable alignment leaves the offset
    // unchanged and rest at 0.
    if (rest != nullptr) *rest = 0;
    if (!usableAlignment(alignment)) return;
    const T mask = static_cast<T>(alignment) - 1;
    const T cut = *offset & mask;
    if (cut == 0) return;
    // rest is how far the offset moved down. For example, offset 0x1234 with alignment 0x200 gives
    // a cut of 0x34, and the offset becomes 0x1200.
    if (rest != nullptr) *rest = static_cast<uint32_t>(cut);
    *offset -= cut;
}

template <typename T>
void alignSize(T* size, uint32_t alignment, uint32_t minimumGap, const char* name) {
    if (size == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", name);
        return;
    }
    if (!usableAlignment(alignment)) return;
    const T mask = static_cast<T>(alignment) - 1;
    // A size that is already a multiple of the alignment is returned unchanged, whatever
    // minimumGap says.
    if ((*size & mask) == 0) return;
    // Setting every bit below the alignment and then adding one rounds up to the next multiple. If
    // the or-ed value is already the type's maximum, that increment would wrap to 0, so the size
    // is left as it was.
    T result = (*size | mask);
    if (result == std::numeric_limits<T>::max()) {
        kelmmxf_log(2, "Warning: %s size %llu out of range", name, static_cast<unsigned long long>(*size));
        return;
    }
    ++result;
    // Whole alignment steps are added until the padding reaches minimumGap. For example, size 1000
    // with alignment 512 becomes 1024 (padding 24); with a minimumGap of 100 it becomes 1536.
    while (result - *size < minimumGap) {
        if (result > std::numeric_limits<T>::max() - alignment) {
            kelmmxf_log(2, "Warning: %s size %llu out of range", name, static_cast<unsigned long long>(*size));
            return;
        }
        result += alignment;
    }
    *size = result;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two decimal digits packed into one byte, tens in the high nibble: 59 gives 0x59. Only the low 8
// bits are kept, so values of 100 and above do not fit.
uint32_t bcd(uint64_t value) { return static_cast<uint32_t>((((value / 10) << 4) | (value % 10)) & 0xFF); }

}  // namespace

uint8_t kelmmxf_get_st0326_rate(const kelmmxf_edit_rate* rate) {
    static const char* const kName = "kelmmxf_get_st0326_rate";
    if (rate == nullptr) {
        kelmmxf_log(0, "Error: %s called with zero pointer", kName);
        return 0;
    }
    if (rate->denominator == 0) {
        kelmmxf_log(0, "Error: %s called with invalid denominator", kName);
        return 0;
    }
    // 32-bit arithmetic, truncating: 24000/1001 gives 23976.
    const uint32_t r = rate->numerator * 1000u / rate->denominator;
    switch (r) {
    case 23976: return 0x03;
    case 24000: return 0x02;
    case 25000: return 0x04;
    case 29970: return 0x07;
    case 30000: return 0x06;
    case 48000: return 0x08;
    case 50000: return 0x0A;
    case 59940: return 0x0D;
    case 60000: return 0x0C;
    default:
        kelmmxf_log(0, "Error: %s called with unknown rate %lu", kName, static_cast<unsigned long>(r));
        return 0;
    }
}

void kelmmxf_align_offset64(uint64_t* offset, uint32_t alignment, uint32_t* rest) {
    alignOffset(offset, alignment, rest, "kelmmxf_align_offset64");
}

void kelmmxf_align_offset32(uint32_t* offset, uint32_t alignment, uint32_t* rest) {
    alignOffset(offset, alignment, rest, "kelmmxf_align_offset32");
}

void kelmmxf_align_size32(uint32_t* size, uint32_t alignment, uint32_t minimum_gap) {
    alignSize(size, alignment, minimum_gap, "kelmmxf_align_size32");
}

void kelmmxf_align_size64(uint64_t* size, uint32_t alignment, uint32_t minimum_gap) {
    alignSize(size, alignment, minimum_gap, "kelmmxf_align_size64");
}

void kelmmxf_unixtime_to_timestamp(uint8_t* timestamp, int64_t seconds) {
    static const char* const kName = "kelmmxf_unixtime_to_timestamp";
    if (timestamp == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return;
    }
    const auto t = static_cast<std::time_t>(seconds);
    std::tm fields{};
    // The seconds must fit in time_t unchanged, and the year must fit in the 16-bit year field;
    // otherwise the timestamp bytes are left untouched.
    if (static_cast<int64_t>(t) != seconds || gmtime_r(&t, &fields) == nullptr || fields.tm_year + 1900 < 0 ||
        fields.tm_year + 1900 > 0xFFFF) {
        kelmmxf_log(0, "Error: %s time conversion failed", kName);
        return;
    }
    // The 8 bytes are a big-endian year, then month (1 to 12), day, hour, minute, second and a
    // final 0, all in UTC.
    platform::storeBE16(timestamp, static_cast<uint16_t>(fields.tm_year + 1900));
    timestamp[2] = static_cast<uint8_t>(fields.tm_mon + 1);
    timestamp[3] = static_cast<uint8_t>(fields.tm_mday);
    timestamp[4] = static_cast<uint8_t>(fields.tm_hour);
    timestamp[5] = static_cast<uint8_t>(fields.tm_min);
    timestamp[6] = static_cast<uint8_t>(fields.tm_sec);
    timestamp[7] = 0;
}

int32_t kelmmxf_uuid_from_text(const char* text, uint32_t length, uint8_t* uuid) {
    static const char* const kName = "kelmmxf_get_uuid_linux";
    if (text == nullptr || uuid == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    uint32_t p = 0;
    // One '-' is skipped before any byte pair, so both the 36-character dashed form and 32 bare
    // hex digits parse. Reading stops after 16 bytes or once 36 characters are used.
    for (int i = 0; i < 16 && p < 36; ++i) {
        if (p < length && text[p] == '-') ++p;
        // Every check stays below length, so a short text fails as a bad digit instead of being
        // read past its end.
        const int high = p < length ? hexDigit(text[p]) : -1;
        const int low = p + 1 < length ? hexDigit(text[p + 1]) : -1;
        if (high < 0 || low < 0) {
            kelmmxf_log(0, "Error: %s parsing uuid failed at %d", kName, static_cast<int>(p));
            return KELMMXF_INVALID_DATA;
        }
        uuid[i] = static_cast<uint8_t>((high << 4) | low);
        p += 2;
    }
    return KELMMXF_SUCCESS;
}

void kelmmxf_get_uuid_linux(uint8_t* uuid) {
    static const char* const kName = "kelmmxf_get_uuid_linux";
    if (uuid == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return;
    }
    std::FILE* file = std::fopen("/proc/sys/kernel/random/uuid", "r");
    if (file == nullptr) {
        kelmmxf_log(0, "Error: %s device open failed", kName);
        return;
    }
    char text[37];
    // 37 bytes: the 36-character text and the character after it. A shorter read leaves uuid
    // unchanged.
    const size_t got = std::fread(text, 1, sizeof text, file);
    std::fclose(file);
    if (got < sizeof text) {
        kelmmxf_log(0, "Error: %s device read failed", kName);
        return;
    }
    if (kelmmxf_uuid_from_text(text, sizeof text, uuid) != KELMMXF_SUCCESS) return;
    // Version 1, whatever the kernel's text said (the version nibble of byte 7 counted from 1).
    uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0F) | 0x10);
}

int32_t kelmmxf_copy_to_scratch_aligned(kelmmxf_file_t* handle, const kelmmxf_media_buffer* source, uint64_t offset,
                                        uint32_t size, uint32_t* rest) {
    static const char* const kName = "kelmmxf_copy_to_scratch_aligned";
    if (handle == nullptr || source == nullptr || rest == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    // A min_io of 0 means no alignment is needed, which is treated as 1.
    const uint32_t minIo = handle->callbacks.min_io != 0 ? handle->callbacks.min_io : 1;
    uint64_t start = offset;
    uint32_t r = 0;
    // The copy starts at a min_io boundary at or below offset, and its length is padded up to a
    // whole multiple. For example, with min_io 512, offset 1000 and size 100, the start is 512 and
    // r is 488; 588 bytes round up to 1024 copied, and the wanted bytes begin at scratch + 488.
    kelmmxf_align_offset64(&start, minIo, &r);
    uint64_t n = uint64_t{size} + r;
    kelmmxf_align_size64(&n, minIo, 0);
    if (n > handle->scratch_size) {
        kelmmxf_log(0, "%s: error: read size %lu > buffer size %lu", kName, static_cast<unsigned long>(n),
                    static_cast<unsigned long>(handle->scratch_size));
        return KELMMXF_INTERNAL_ERROR;
    }
    if (handle->scratch.data == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    const int32_t copied = kelmmxf_cpyin(handle, handle->scratch.data, source, start, static_cast<uint32_t>(n));
    if (copied < 0) {
        kelmmxf_log(0, "error during cpyin (%ld/%s)", static_cast<long>(copied), kelmmxf_error_text(copied));
        return copied;
    }
    *rest = r;
    return KELMMXF_SUCCESS;
}

const uint8_t* kelmmxf_find_bytes(const uint8_t* haystack, uint32_t haystack_length, const uint8_t* needle,
                                  uint32_t needle_length) {
    if (haystack == nullptr || needle == nullptr || needle_length > haystack_length) return nullptr;
    // An empty needle matches at the very start of the haystack.
    if (needle_length == 0) return haystack;
    // glibc's memmem stays linear however many false starts the haystack holds.
    return static_cast<const uint8_t*>(memmem(haystack, haystack_length, needle, needle_length));
}

const uint8_t* kelmmxf_find_checksum_set(const uint8_t* data, uint32_t length) {
    static const uint8_t kKeyHead[15] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                         0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x02};
    if (data == nullptr) return nullptr;
    const uint8_t* const end = data + length;
    for (const uint8_t* at = data; at < end;) {
        const uint8_t* found = kelmmxf_find_bytes(at, static_cast<uint32_t>(end - at), kKeyHead, 15);
        // A match needs all 16 key bytes inside the data, so a head found within the last 15 bytes
        // ends the search.
        if (found == nullptr || end - found < 16) return nullptr;
        // Only the two accepted values of the last key byte count; any other value resumes the
        // search one byte after this match.
        if (found[15] == 0x00 || found[15] == 0x02) return found;
        at = found + 1;
    }
    return nullptr;
}

uint32_t kelmmxf_frames_to_bcd_timecode(uint32_t rate1000, int drop, uint32_t n) {
    // A rate given in thousandths is rounded to its nominal whole rate: 29970 gives 30, 59940
    // gives 60 and 25000 gives 25. Anything below about 1 frame per second gives 0, and the
    // timecode is then 0.
    const uint64_t rate = (uint64_t{rate1000} + 1) * 1001 / 1000000;
    if (rate == 0) return 0;
    // Frame numbers dropped at the start of each minute except every tenth: 2 per 30 frames
    // of nominal rate, 2 at rates that are no multiple of 30.
    const uint64_t dropped = drop == 0 ? 0 : (rate % 30 == 0 ? 2 * (rate / 30) : 2);
    // A drop-frame hour holds 54 minutes with dropped labels (all minutes but the 6 tenth ones).
    // At rate 30 that is 108000 - 108 = 107892 frames.
    const uint64_t perHour = rate * 3600 - 54 * dropped;
    const uint64_t hours = n / perHour;
    uint64_t rest = n - hours * perHour;
    if (dropped != 0) {
        const uint64_t perTenMinutes = rate * 600 - 9 * dropped;
        const uint64_t perMinute = rate * 60 - dropped;
        const uint64_t tens = rest / perTenMinutes;
        const uint64_t within = rest % perTenMinutes;
        rest += 9 * dropped * tens;
        // Drop-frame labels are added back: 18 for each complete ten minutes, plus 2 for each
        // later minute begun. For example, n = 1800 at rate 30 becomes 1802, giving 00:01:00 frame
        // 02; n = 17982 becomes 18000, giving exactly 00:10:00 frame 00.
        if (within > dropped) rest += dropped * ((within - dropped) / perMinute);
    }
    // rest now counts labels, as if no frame number were dropped.
    const uint64_t minutes = rest / (rate * 60);
    const uint64_t seconds = rest % (rate * 60) / rate;
    const uint64_t frames = rest % rate;
    // Frames sit in the low byte, then seconds, minutes and hours, each in BCD, with hours
    // wrapping at 24.
    return bcd(frames) | (bcd(seconds) << 8) | (bcd(minutes) << 16) | (bcd(hours % 24) << 24);
}
