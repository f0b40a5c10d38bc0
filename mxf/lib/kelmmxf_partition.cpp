// Partitions, the RIP, the metadata partition and the header metadata, and generations.
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_limits.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_read_internal.h"
#include "platform/system_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace kelmmxf_detail;

namespace kelmmxf_detail {

// Shared by the entry points below. It logs the caller's name and returns KELMMXF_BAD_PARAM, which
// the caller passes straight back.
int32_t nullArgument(const char* name) {
    kelmmxf_log(0, "%s: called with 0 pointer", name);
    return KELMMXF_BAD_PARAM;
}

// Returned by the parsers that use the read-side scratch and header buffers when they are handed a
// write handle.
int32_t noReadFile(const char* name) {
    kelmmxf_log(0, "%s: file is no read file", name);
    return KELMMXF_WRONG_MODE;
}

// Reads the key check and BER length of a KLV at p without needing its value in memory. 17 bytes
// (key plus the first length byte) must be held, then the whole length field. Too few bytes give
// NOT_FOUND, a key without the four checked bytes gives NO_SMPTE_KEY, and a length the parser
// rejects gives INVALID_DATA.
int32_t klvHeaderAt(const uint8_t* p, uint64_t available, uint8_t* berWidth, uint64_t* valueLength) {
    if (available < 17) return KELMMXF_NOT_FOUND;
    if (!(p[0] == 0x06 && p[1] == 0x0E && p[2] == 0x2B && p[3] == 0x34)) return KELMMXF_NO_SMPTE_KEY;
    const uint8_t first = p[16];
    // Short form is one byte; long form is one byte plus the count in its low 7 bits, so 0x83
    // needs 4 bytes.
    const uint64_t fieldBytes = first < 0x80 ? 1 : 1 + static_cast<uint64_t>(first & 0x7F);
    // available - 16 cannot wrap because at least 17 bytes were required above.
    if (fieldBytes > available - 16) return KELMMXF_NOT_FOUND;
    uint8_t width = 0;
    const int32_t rc = kelmmxf_parse_length(p + 16, valueLength, &width);
    if (rc != KELMMXF_SUCCESS) return KELMMXF_INVALID_DATA;
    *berWidth = width;
    return KELMMXF_SUCCESS;
}

// Like klvHeaderAt, but the value must also lie within available. The subtraction is safe because
// the header check placed the whole length field inside available.
int32_t klvAt(const uint8_t* p, uint64_t available, uint8_t* berWidth, uint64_t* valueLength) {
    const int32_t rc = klvHeaderAt(p, available, berWidth, valueLength);
    if (rc != KELMMXF_SUCCESS) return rc;
    if (*valueLength > available - 16 - *berWidth) return KELMMXF_INVALID_DATA;
    return KELMMXF_SUCCESS;
}

// Returns the full size of a fill item at p (key, length field and value), or 0 when fewer than 16
// bytes are held or no fill key starts there. A fill whose length field is cut off is
// INVALID_DATA, not absent. Values above UINT32_MAX are rejected, so callers can store pack plus
// fill in 32 bits.
int64_t fillLengthAt(const uint8_t* p, uint64_t available) {
    if (available < 16 || kelmmxf_check_key(p, KELMMXF_UL_KLV_FILL_ITEM) != KELMMXF_SUCCESS) return 0;
    uint8_t ber = 0;
    uint64_t length = 0;
    const int32_t rc = klvHeaderAt(p, available, &ber, &length);
    if (rc != KELMMXF_SUCCESS) return rc == KELMMXF_NOT_FOUND ? KELMMXF_INVALID_DATA : rc;
    if (length > UINT32_MAX) return KELMMXF_INVALID_DATA;
    return static_cast<int64_t>(16 + ber + length);
}

// Reads `size` bytes at `position` into scratch, starting from the min_io boundary below it.
// `rest` receives the gap, so the wanted bytes start at scratch.data + rest. Returns how many
// wanted bytes arrived (at most size), 0 when the read ended before position, or a negative code.
// Example: min_io 512, position 1000, size 100 gives aligned 512, rest 488, total 588, read 1024.
int64_t readScratchAligned(kelmmxf_file_t* h, uint64_t position, uint64_t size, uint32_t* rest, const char* name) {
    uint64_t aligned = position;
    uint32_t r = 0;
    kelmmxf_align_offset64(&aligned, h->callbacks.min_io, &r);
    // The rest is added so the bytes before position, which the aligned read also fetches, still
    // leave `size` bytes wanted.
    uint64_t total = size + r;
    // A full scratch buffer is read from the rounded-down position.
    if (size == h->scratch_size) total = h->scratch_size;
    if (total > h->scratch_size) {
        kelmmxf_log(0, "%s:%d error: read size %lu > buffer size %lu", name, 1, static_cast<unsigned long>(total),
                    static_cast<unsigned long>(h->scratch_size));
        return KELMMXF_INTERNAL_ERROR;
    }
    kelmmxf_align_size64(&total, h->callbacks.min_io, 0);
    // Rounding up to min_io can pass the buffer size, so the read is capped. The last wanted bytes
    // may then fall short of size, which the return value reflects.
    if (total > h->scratch_size) total = h->scratch_size;
    if (aligned > static_cast<uint64_t>(INT64_MAX)) return KELMMXF_OUT_OF_RANGE;
    // Cleared before reading so a failed read leaves no stale byte count behind.
    h->scratch_held = 0;
    const int64_t got = kelmmxf_file_read(h, &h->scratch, 0, static_cast<int64_t>(aligned), total);
    if (got < 0) return got;
    h->scratch_held = static_cast<uint32_t>(got);
    *rest = r;
    if (static_cast<uint64_t>(got) <= r) return 0;
    const uint64_t wanted = static_cast<uint64_t>(got) - r;
    // The answer counts only bytes from position on. With 1024 bytes read and rest 488, up to 536
    // are available but at most size is reported.
    return static_cast<int64_t>(wanted < size ? wanted : size);
}

// True when the file has at least `length` bytes. A known size decides directly; otherwise the
// byte at length - 1 is read and must arrive. Zero length always holds.
bool fileHolds(kelmmxf_file_t* h, uint64_t length, const char* name) {
    if (length == 0) return true;
    if (knownFileSize(h) != 0) return length <= knownFileSize(h);
    uint32_t rest = 0;
    return readScratchAligned(h, length - 1, 1, &rest, name) == 1;
}

// Reads a batch header: 32-bit count, then 32-bit element length. The elements must fit the bytes
// after the 8-byte header. The product is formed in 64 bits, so 0x10000 × 0x10000 cannot wrap to
// 0.
int32_t batchHeader(const kelmmxf_data_range& value, uint32_t* count, uint32_t* elementLength) {
    if (value.length < 8) return KELMMXF_INVALID_DATA;
    *count = be32(value.start);
    *elementLength = be32(value.start + 4);
    const uint64_t need = static_cast<uint64_t>(*count) * *elementLength;
    if (need > value.length - 8) return KELMMXF_INVALID_DATA;
    return KELMMXF_SUCCESS;
}

// Looks up a set's local item by its UL through the primer, using 2-byte local tags.
int32_t findItem(kelmmxf_file_t* h, const kelmmxf_data_range& set, const kelmmxf_ul_entry* entry,
                 kelmmxf_data_range* value) {
    uint8_t width = 2;
    return kelmmxf_find_local_tag_via_key(h, value, &set, entry, &width, 1);
}

// Finds the next set with entry's key in range and also requires its value to end inside range.
// `before` is the distance from the range start to the value.
int32_t findSet(kelmmxf_file_t* h, const kelmmxf_data_range& range, const kelmmxf_ul_entry* entry,
                kelmmxf_data_range* value) {
    uint8_t ber = 0;
    const int32_t rc = kelmmxf_find_section_with_len(h, value, &ber, &range, entry);
    if (rc != KELMMXF_SUCCESS) return rc;
    const uint64_t before = static_cast<uint64_t>(value->start - range.start);
    if (value->length > range.length - before) return KELMMXF_INVALID_DATA;
    return KELMMXF_SUCCESS;
}

// Reads up to 512 bytes at a body partition and reports pack-plus-fill size, header byte count and
// index byte count. A failed read or an unparsable pack or fill gives NOT_FOUND. A header count of
// 0 succeeds at once. Otherwise the totals must neither overflow nor exceed
// KELMMXF_MAX_HEADER_METADATA or a known file size, else the lead is zeroed and INVALID_DATA
// returned.
int32_t readBodyPartitionLead(kelmmxf_file_t* h, uint64_t position, BodyPartitionLead* lead, const char* name) {
    *lead = {};
    uint32_t rest = 0;
    const int64_t got = readScratchAligned(h, position, 512, &rest, name);
    if (got < 0) return KELMMXF_NOT_FOUND;
    const uint8_t* pack = h->scratch.data + rest;
    const uint64_t held = static_cast<uint64_t>(got);
    uint8_t ber = 0;
    uint64_t length = 0;
    if (held < 16 || kelmmxf_check_key(pack, KELMMXF_UL_PARTITION_PACK_GENERIC) != KELMMXF_SUCCESS ||
        klvAt(pack, held, &ber, &length) != KELMMXF_SUCCESS || length < 88)
        return KELMMXF_NOT_FOUND;
    // A value of at least 88 bytes keeps the 64-bit reads at offsets 32 and 40 inside the pack
    // that klvAt placed within held.
    const uint8_t* v = pack + 16 + ber;
    const uint64_t packLength = 16 + ber + length;
    // held - packLength cannot wrap: klvAt already placed the whole pack inside held.
    const int64_t fill = fillLengthAt(pack + packLength, held - packLength);
    if (fill < 0) return KELMMXF_NOT_FOUND;
    // The header metadata starts this many bytes after the partition position: the pack with its
    // fill.
    lead->packAndFill = packLength + static_cast<uint64_t>(fill);
    lead->headerBytes = be64(v + 32);
    lead->indexBytes = be64(v + 40);
    if (lead->headerBytes == 0) return KELMMXF_SUCCESS;
    // Pack, fill, header metadata and index segment must lie inside the file.
    uint64_t end = 0;
    if (lead->headerBytes > KELMMXF_MAX_HEADER_METADATA || __builtin_add_overflow(position, lead->packAndFill, &end) ||
        __builtin_add_overflow(end, lead->headerBytes, &end) || __builtin_add_overflow(end, lead->indexBytes, &end) ||
        (h->file_size != 0 && end > h->file_size)) {
        kelmmxf_log(0, "%s: body partition at %llu: header byte count %llu not plausible", name,
                    static_cast<unsigned long long>(position), static_cast<unsigned long long>(lead->headerBytes));
        *lead = {};
        return KELMMXF_INVALID_DATA;
    }
    return KELMMXF_SUCCESS;
}

}  // namespace kelmmxf_detail

namespace {

// The partition pack at the start of `bytes`: key matched, value of at least the fixed fields
// and the essence container batch header, all inside the bytes held.
int32_t partitionPackAt(const uint8_t* bytes, uint64_t held, const kelmmxf_ul_entry* entry, uint8_t* ber,
                        uint64_t* length) {
    if (held < 16) return KELMMXF_NOT_FOUND;
    const int32_t key = kelmmxf_check_key(bytes, entry);
    // A key mismatch passes check_key's own code through, so callers can tell another key from a
    // broken pack.
    if (key != KELMMXF_SUCCESS) return key;
    const int32_t rc = klvAt(bytes, held, ber, length);
    if (rc != KELMMXF_SUCCESS) return KELMMXF_INVALID_DATA;
    // 88 bytes cover the value up to offset 80 plus the 8-byte essence container batch header that
    // kelmmxf_parse_metadata_partition_pack reads there.
    if (*length < 88) return KELMMXF_INVALID_DATA;
    return KELMMXF_SUCCESS;
}

// Drops the offset table after a failure. When static_slot is nonzero the table is left untouched.
void freePartitionTable(kelmmxf_file_t* h) {
    if (h->static_slot != 0) return;
    std::free(h->partition_offsets);
    h->partition_offsets = nullptr;
}

// With KELMMXF_OPEN_RECOVERY_ALLOWED, the partition table is replaced by the one-entry dummy and
// success is returned, so the open continues. Otherwise it logs, drops the table and returns
// `code`.
int32_t recoveryOrFail(kelmmxf_file_t* h, const char* name, int32_t code) {
    if (h->open_flags & KELMMXF_OPEN_RECOVERY_ALLOWED) {
        kelmmxf_setup_dummy_partitions(h);
        return KELMMXF_SUCCESS;
    }
    kelmmxf_log(0, "%s: recovery needed but not allowed", name);
    freePartitionTable(h);
    return code;
}

bool sameLabel(const uint8_t* label, const kelmmxf_ul_entry* entry) {
    return kelmmxf_check_key(label, entry) == KELMMXF_SUCCESS;
}

}  // namespace

// Parses the partition pack at the start of scratch, as read by kelmmxf_read_init_header. It
// stores the status, KAG size and byte counts. Key byte 14 is kept as the status and later
// compared with the footer's to choose where the metadata is read from.
int32_t kelmmxf_parse_partition_pack_header(kelmmxf_file_t* handle, const kelmmxf_ul_entry* entry) {
    static const char* const kName = "kelmmxf_parse_partition_pack_header";
    if (handle == nullptr || entry == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    uint8_t ber = 0;
    uint64_t length = 0;
    const int32_t rc = partitionPackAt(handle->scratch.data, handle->scratch_held, entry, &ber, &length);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: no valid partition pack (%d)", kName, rc);
        return rc;
    }
    const uint8_t* v = handle->scratch.data + 16 + ber;
    handle->header_partition_status = handle->scratch.data[14];
    // Value offset 4 is read as the KAG size; offsets 32 and 40 are the header and index byte
    // counts.
    handle->kag_size = be32(v + 4);
    handle->header_byte_count = be64(v + 32);
    handle->index_byte_count = be64(v + 40);
    return KELMMXF_SUCCESS;
}

// Used when the footer or RIP cannot be used. It forgets the footer and builds a one-entry table
// whose body partition offset is KAG size + index bytes + header bytes. KAG 512, header 3000 and
// index 0 give 3512. Previous and current partition offsets are set to the same value.
void kelmmxf_setup_dummy_partitions(kelmmxf_file_t* handle) {
    if (handle == nullptr) {
        nullArgument("kelmmxf_setup_dummy_partitions");
        return;
    }
    handle->footer_partition_status = 0;
    handle->footer_header_byte_count = 0;
    handle->footer_partition_offset = 0;  // no usable footer: the recovery sets where it goes
    // If the allocation fails, the function returns with no table; the count, offsets and dummy
    // flag stay as they were.
    if (handle->partition_offsets == nullptr) {
        handle->partition_offsets = static_cast<uint64_t*>(
            std::calloc(handle->max_partition_count == 0 ? 1 : handle->max_partition_count, sizeof(uint64_t)));
        if (handle->partition_offsets == nullptr) return;
    }
    handle->partition_count = 1;
    handle->partition_offsets[0] = handle->kag_size + handle->index_byte_count + handle->header_byte_count;
    handle->previous_partition_offset = handle->partition_offsets[0];
    handle->current_partition_offset = handle->partition_offsets[0];
    handle->state_flags |= KELMMXF_STATE_DUMMY_PARTITIONS;
}

// Builds the body partition table from the file's tail. The footer offset comes from the last 12
// bytes unless already known. The footer pack gives its header and index sizes, the RIP must
// follow them and end the file, and its middle entries become partition_offsets. An unreadable
// footer pack or RIP key falls back to dummy partitions when recovery is allowed. An unreadable
// tail returns 1, which kelmmxf_read_init_header does not treat as failure.
int32_t kelmmxf_init_partition_offsets(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_init_partition_offsets";
    if (handle == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    // min_io 0 is taken as 1 so alignment inside this function always has a nonzero unit.
    const uint32_t minIo = h->callbacks.min_io == 0 ? 1 : h->callbacks.min_io;

    // 1-2: the footer partition offset from the RIP's last entry.
    if (h->footer_partition_offset == 0) {
        // 12 bytes: the last RIP entry's 8-byte offset, followed by the pack's 4-byte length that
        // ends the file.
        uint32_t size = 12;
        kelmmxf_align_size32(&size, minIo, 0);
        if (size > h->scratch_size) {
            kelmmxf_log(0, "%s:%d error: read size %lu > buffer size %lu", kName, 2, static_cast<unsigned long>(size),
                        static_cast<unsigned long>(h->scratch_size));
            return KELMMXF_INTERNAL_ERROR;
        }
        int64_t got = 0;
        uint64_t tailAt = 0;  // where the last 12 bytes lie in the scratch buffer
        if (h->file_size != 0) {
            // A known file size under 12 bytes cannot hold the tail and ends the step with 1.
            if (h->file_size < 12) {
                kelmmxf_log(0, "error during (RIP) read (%d/%s)", EINVAL, platform::systemErrorText(EINVAL).c_str());
                return 1;
            }
            uint64_t position = h->file_size - 12;
            uint32_t rest = 0;
            kelmmxf_align_offset64(&position, minIo, &rest);
            // When the rest leaves fewer than 12 bytes in the aligned read, one more min_io unit
            // is read. For a 1030-byte file with min_io 512: position 1018 aligns to 512 with rest
            // 506, and 506 + 12 = 518 > 512, so 1024 bytes are read.
            if (static_cast<uint64_t>(rest) + 12 > size) {
                size += minIo;
                if (size > h->scratch_size) {
                    kelmmxf_log(0, "%s:%d error: read size %lu > buffer size %lu", kName, 3,
                                static_cast<unsigned long>(size), static_cast<unsigned long>(h->scratch_size));
                    return KELMMXF_INTERNAL_ERROR;
                }
            }
            got = kelmmxf_file_read(h, &h->scratch, 0, static_cast<int64_t>(position), size);
            tailAt = rest;
            // A read that stops short of the 12 tail bytes is handled like a failed read.
            if (got >= 0 && static_cast<uint64_t>(got) < tailAt + 12) got = -1;
        } else {
            // With no known file size, the position is passed as -size, and the tail is taken as
            // the last 12 bytes of what arrives.
            got = kelmmxf_file_read(h, &h->scratch, 0, -static_cast<int64_t>(size), size);
            if (got >= 12) tailAt = static_cast<uint64_t>(got) - 12;
            else got = -1;
        }
        if (got < 0) {
            const int error = errno;
            kelmmxf_log(0, "error during (RIP) read (%d/%s)", error, platform::systemErrorText(error).c_str());
            return 1;
        }
        // The footer offset is the 8 bytes just before the trailing 4-byte length.
        uint64_t footer = be64(h->scratch.data + tailAt);
        kelmmxf_log(infoLevel(h), "footer offset from RIP: 0x%016llx/%llu", static_cast<unsigned long long>(footer),
                    static_cast<unsigned long long>(footer));
        // An offset past a known end, or all ones when the size is unknown, is replaced by 0.
        if (h->file_size != 0 && footer > h->file_size) {
            kelmmxf_log(2, "footer partition offset inconsistent: %llu > %llu", static_cast<unsigned long long>(footer),
                        static_cast<unsigned long long>(h->file_size));
            footer = 0;
        } else if (h->file_size == 0 && footer == UINT64_MAX) {
            kelmmxf_log(2, "footer partition offset invalid: %llu", static_cast<unsigned long long>(footer));
            footer = 0;
        }
        h->footer_partition_offset = footer;
    }

    // 3: the table.
    if (h->partition_offsets == nullptr) {
        h->partition_offsets = static_cast<uint64_t*>(std::calloc(h->max_partition_count == 0 ? 1 : h->max_partition_count, sizeof(uint64_t)));
        if (h->partition_offsets == nullptr) {
            kelmmxf_log(0, "%s: could not alloc offset buffer", kName);
            return KELMMXF_ALLOC_FAILED;
        }
    }

    // 4-6: the footer partition pack.
    uint32_t rest = 0;
    // A whole scratch buffer is read from the footer. A result of 0 (the read ended before the
    // footer) is handled like an error.
    int64_t got = readScratchAligned(h, h->footer_partition_offset, h->scratch_size, &rest, kName);
    if (got <= 0) {
        const int error = errno;
        uint64_t aligned = h->footer_partition_offset;
        kelmmxf_align_offset64(&aligned, minIo, nullptr);
        kelmmxf_log(0, "error during read 1 (%d/%s), offset %llu/0x%llx, mio %lu", error,
                    platform::systemErrorText(error).c_str(), static_cast<unsigned long long>(aligned),
                    static_cast<unsigned long long>(aligned), static_cast<unsigned long>(minIo));
        return recoveryOrFail(h, kName, KELMMXF_INVALID_DATA);
    }
    const uint8_t* footer = h->scratch.data + rest;
    uint8_t ber = 0;
    uint64_t length = 0;
    // Any partition pack key is accepted here. On failure, recovery may turn this into success
    // with dummy partitions.
    int32_t rc = partitionPackAt(footer, static_cast<uint64_t>(got), KELMMXF_UL_PARTITION_PACK_GENERIC, &ber, &length);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(2, "%s: no partition pack key found (3)", kName);
        return recoveryOrFail(h, kName, rc == KELMMXF_NOT_FOUND ? KELMMXF_NOT_FOUND : rc);
    }
    // Key byte 14 is the footer's status; kelmmxf_read_init_header compares it with the header's.
    h->footer_partition_status = footer[14];
    const uint8_t* fv = footer + 16 + ber;
    h->footer_header_byte_count = be64(fv + 32);
    const uint64_t footerIndexBytes = be64(fv + 40);
    // The footer's metadata is marked usable only when it has header metadata and its status byte
    // is 4.
    if (h->footer_header_byte_count != 0 && h->footer_partition_status == 4) h->state_flags |= KELMMXF_STATE_FOOTER_USABLE;

    // 7-8: the RIP.
    const uint64_t packLength = 16 + ber + length;
    // got - packLength cannot wrap, since partitionPackAt placed the whole pack within got.
    const int64_t fill = fillLengthAt(footer + packLength, static_cast<uint64_t>(got) - packLength);
    if (fill < 0) {
        freePartitionTable(h);
        return KELMMXF_INVALID_DATA;
    }
    uint64_t ripPosition = 0;
    // The RIP is looked for right after the footer pack, its fill, its header metadata and its
    // index segment. Every sum is overflow-checked and must fit a signed read offset. Footer at
    // 10000, pack 120, fill 392, no header or index: RIP at 10512.
    if (__builtin_add_overflow(h->footer_partition_offset, packLength + static_cast<uint64_t>(fill), &ripPosition) ||
        __builtin_add_overflow(ripPosition, h->footer_header_byte_count, &ripPosition) ||
        __builtin_add_overflow(ripPosition, footerIndexBytes, &ripPosition) ||
        ripPosition > static_cast<uint64_t>(INT64_MAX)) {
        kelmmxf_log(0, "%s: length error in footer partition", kName);
        freePartitionTable(h);
        return KELMMXF_INVALID_DATA;
    }
    // On this second read the table is dropped on failure; recovery is not tried.
    got = readScratchAligned(h, ripPosition, h->scratch_size, &rest, kName);
    if (got < 0) {
        const int error = errno;
        kelmmxf_log(0, "error during read 2 (%d/%s)", error, platform::systemErrorText(error).c_str());
        freePartitionTable(h);
        return KELMMXF_INVALID_DATA;
    }
    // 9-11: the RIP must end the file inside the bytes read, its stated length must match.
    const uint8_t* rip = h->scratch.data + rest;
    // Fewer than 16 bytes, or another key, gets the same recovery choice as a bad footer pack.
    // Without recovery the result is NOT_FOUND or check_key's code.
    if (got < 16 || kelmmxf_check_key(rip, KELMMXF_UL_RANDOM_INDEX_PACK) != KELMMXF_SUCCESS) {
        rc = got < 16 ? KELMMXF_NOT_FOUND : kelmmxf_check_key(rip, KELMMXF_UL_RANDOM_INDEX_PACK);
        if (h->open_flags & KELMMXF_OPEN_RECOVERY_ALLOWED) {
            kelmmxf_setup_dummy_partitions(h);
            return KELMMXF_SUCCESS;
        }
        kelmmxf_log(2, "%s: no random index pack key found - recovery needed but not allowed", kName);
        freePartitionTable(h);
        return rc;
    }
    // A read that filled the whole scratch buffer may not have reached the file's end, so the RIP
    // cannot be checked to end the file.
    if (h->scratch_held >= h->scratch_size) {
        kelmmxf_log(0, "%s: can not handle such large footer partitions", kName);
        freePartitionTable(h);
        return KELMMXF_INVALID_DATA;
    }
    rc = klvAt(rip, static_cast<uint64_t>(got), &ber, &length);
    const uint64_t ripLength = 16 + static_cast<uint64_t>(ber) + length;
    // The pack must be exactly the bytes read from ripPosition on, which means it ends the file. A
    // value of at least 4 bytes leaves room for the trailing length.
    if (rc != KELMMXF_SUCCESS || length < 4 || ripLength != static_cast<uint64_t>(got)) {
        kelmmxf_log(0, "%s: random index pack does not end the file (%llu bytes read)", kName,
                    static_cast<unsigned long long>(got));
        freePartitionTable(h);
        return KELMMXF_INVALID_DATA;
    }
    // The last 4 bytes must equal the whole pack's length, key and length field included. Three
    // entries give a value of 36 + 4 = 40 and, with a 1-byte length field, 16 + 1 + 40 = 57.
    const uint32_t stated = be32(rip + ripLength - 4);
    if (stated != ripLength) {
        kelmmxf_log(0, "%s: length %lu != %lu", kName, static_cast<unsigned long>(ripLength),
                    static_cast<unsigned long>(stated));
        freePartitionTable(h);
        return KELMMXF_INVALID_DATA;
    }
    // The pack ends the file: what the open allocates later stays within it.
    h->rip_end = ripPosition + ripLength;  // ripPosition <= INT64_MAX, ripLength < 128 KiB
    // Entries are 12 bytes each, with the 8-byte offset at +4. At least two are needed (first and
    // last), and the entries between them must fit max_partition_count.
    const uint64_t entries = (length - 4) / 12;
    if ((length - 4) % 12 != 0 || entries < 2 || entries - 2 > h->max_partition_count) {
        kelmmxf_log(0, "%s: random index pack with %llu bytes of entries not usable", kName,
                    static_cast<unsigned long long>(length - 4));
        freePartitionTable(h);
        return KELMMXF_INVALID_DATA;
    }
    // 12: body partitions; the first entry (header) is not stored, the last is the footer.
    const uint8_t* e = rip + 16 + ber;
    // Entry i goes to slot i - 1. Four entries store entries 1 and 2 as two body partitions; the
    // footer offset is taken again from entry 3, replacing the one from the tail read.
    for (uint64_t i = 1; i + 1 < entries; ++i) h->partition_offsets[i - 1] = be64(e + i * 12 + 4);
    h->footer_partition_offset = be64(e + (entries - 1) * 12 + 4);
    h->partition_count = static_cast<uint32_t>(entries - 2);
    kelmmxf_log(infoLevel(h), "%s: done", kName);
    return KELMMXF_SUCCESS;
}

// Parses the partition pack left in scratch by kelmmxf_read_init_header, from the header or the
// footer. It takes the sizes, picks picture, sound and data element keys from the essence
// container batch, and derives the skip from the pack to the header metadata. It fails with
// NOT_SUPPORTED when no picture element key is set afterwards.
int32_t kelmmxf_parse_metadata_partition_pack(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_parse_metadata_partition_pack";
    if (handle == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    // These two are reset on every call. Picture and sound keys are not reset, and a key already
    // set keeps later labels from replacing it.
    h->frame_wrapped_data_items = 0;
    h->metadata_scheme = 0;
    const uint8_t* pack = h->scratch.data;
    const uint64_t held = h->scratch_held;
    uint8_t ber = 0;
    uint64_t length = 0;
    int32_t rc = partitionPackAt(pack, held, KELMMXF_UL_PARTITION_PACK_GENERIC, &ber, &length);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: no valid partition pack (%d)", kName, rc);
        return rc;
    }
    const uint8_t* v = pack + 16 + ber;
    h->kag_size = be32(v + 4);
    h->header_byte_count = be64(v + 32);
    h->index_byte_count = be64(v + 40);
    // When key byte 13 is 2 and no footer offset is known, value offset 24 supplies it.
    if (pack[13] == 0x02 && h->footer_partition_offset == 0) h->footer_partition_offset = be64(v + 24);

    // The batch starts at value offset 80 and runs to the end of the pack's value.
    const kelmmxf_data_range batch{v + 80, length - 80};
    uint32_t count = 0;
    uint32_t elementLength = 0;
    rc = batchHeader(batch, &count, &elementLength);
    // 1 to 4 labels of exactly 16 bytes each are accepted; batchHeader already placed them inside
    // the pack.
    if (rc != KELMMXF_SUCCESS || count < 1 || count > 4 || elementLength != 16) {
        kelmmxf_log(0, "%s: error setting up essence containers %d", kName, static_cast<int>(count));
        return KELMMXF_INVALID_DATA;
    }
    h->recognised_container_count = 0;
    const bool other = (h->open_flags & KELMMXF_OPEN_OTHER_ESSENCE) != 0;
    // Labels are matched in order. The multiple-mappings label only sets a flag. The first
    // recognised picture label fixes all four picture fields, with MPEG and ProRes only under
    // KELMMXF_OPEN_OTHER_ESSENCE. The first AES3 label fixes the sound fields. A data label sets
    // the data key and replaces an earlier one. Unknown labels are skipped and not counted.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* label = batch.start + 8 + i * 16;
        if (sameLabel(label, KELMMXF_UL_SMPTE_GENERIC_ESSENCE_MULTIPLE_DATA_MAPPINGS_TRACK)) {
            kelmmxf_log(4, "%s: multiple mappings signalled", kName);
            h->state_flags |= KELMMXF_STATE_MULTIPLE_MAPPINGS;
            continue;
        }
        if (h->picture_element_key == nullptr) {
            bool found = true;
            if (sameLabel(label, KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_CONTAINER)) {
                h->picture_essence_type = KELMMXF_ESSENCE_KELMRAW;
                h->picture_container_label = KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_CONTAINER;
                h->picture_element_key = KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_FRAME_WRAPPING;
                h->picture_descriptor_key = KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_DESCRIPTOR;
                kelmmxf_log(4, "%s: detected KELMRAW picture essence", kName);
            } else if (sameLabel(label, KELMMXF_UL_KELMRAW_FRAME_WRAPPED_PICTURE_TRACK_CONTAINER_LABEL)) {
                // Camera raw in the uncompressed Bayer wrapping: its own picture item key and a
                // CDCI descriptor with the Bayer sub-descriptor.
                h->picture_essence_type = KELMMXF_ESSENCE_KELMRAW;
                h->picture_container_label = KELMMXF_UL_KELMRAW_FRAME_WRAPPED_PICTURE_TRACK_CONTAINER_LABEL;
                h->picture_element_key = KELMMXF_UL_KELMRAW_UNCOMPRESSED_BAYER_PICTURE_ITEM;
                h->picture_descriptor_key = KELMMXF_UL_CDCI_PICTURE_ESSENCE_DESCRIPTOR;
                h->state_flags |= KELMMXF_STATE_UNCOMPRESSED_BAYER;
                kelmmxf_log(4, "%s: detected KELMRAW picture essence (uncompressed Bayer wrapping)", kName);
            } else if (other && sameLabel(label, KELMMXF_UL_MPEG_ESSENCE_CONTAINER)) {
                h->picture_essence_type = KELMMXF_ESSENCE_MPEG;
                h->picture_container_label = KELMMXF_UL_MPEG_ESSENCE_CONTAINER;
                h->picture_element_key = KELMMXF_UL_MPEG_FRAME_WRAPPING;
                h->picture_descriptor_key = KELMMXF_UL_MPEG_PICTURE_ESSENCE_DESCRIPTOR;
                kelmmxf_log(4, "%s: detected MPEG picture essence", kName);
            } else if (other && sameLabel(label, KELMMXF_UL_PRORES_ESSENCE_CONTAINER)) {
                h->picture_essence_type = KELMMXF_ESSENCE_PRORES;
                h->picture_container_label = KELMMXF_UL_PRORES_ESSENCE_CONTAINER;
                h->picture_element_key = KELMMXF_UL_PRORES_PICTURE_ELEMENT;
                h->picture_descriptor_key = KELMMXF_UL_CDCI_PICTURE_ESSENCE_DESCRIPTOR;
                kelmmxf_log(4, "%s: detected ProRes picture essence", kName);
            } else {
                found = false;
            }
            if (found) {
                ++h->recognised_container_count;
                continue;
            }
        }
        // Once sound keys are set, a further AES3 label is neither taken nor counted.
        if (h->sound_element_key == nullptr && sameLabel(label, KELMMXF_UL_SMPTE_AES_AUDIO_STREAM_FRAME_WRAPPED_TRACK)) {
            h->sound_essence_type = KELMMXF_ESSENCE_AES3;
            h->sound_container_label = KELMMXF_UL_SMPTE_AES_AUDIO_STREAM_FRAME_WRAPPED_TRACK;
            h->sound_element_key = KELMMXF_UL_AES3_AUDIO_FRAME_WRAPPING;
            h->sound_descriptor_key = KELMMXF_UL_AES3_SOUND_ESSENCE_DESCRIPTOR;
            kelmmxf_log(4, "%s: detected AES3 sound essence", kName);
            ++h->recognised_container_count;
            continue;
        }
        // Data labels are checked even when a picture or sound key is already present.
        if (sameLabel(label, KELMMXF_UL_AUX_DATA_ESSENCE_CONTAINER)) {
            h->data_element_key = KELMMXF_UL_AUX_DATA_ESSENCE_ELEMENT;
            h->frame_wrapped_data_items = 1;
            ++h->recognised_container_count;
            kelmmxf_log(4, "%s: detected KELM RDD18 frame-wrapped essence (generic keys)", kName);
        } else if (sameLabel(label, KELMMXF_UL_KELM_RDD18_FRAME_WRAPPED_TRACK_CONTAINER_LABEL)) {
            h->data_element_key = KELMMXF_UL_KELM_RDD18_FRAME_WRAPPED_UNIVERSAL_SET;
            h->frame_wrapped_data_items = 1;
            ++h->recognised_container_count;
            kelmmxf_log(4, "%s: detected KELM RDD18 frame-wrapped essence", kName);
        }
    }
    if (h->picture_element_key == nullptr) {
        kelmmxf_log(0, "%s: can not handle video essence", kName);
        return KELMMXF_NOT_SUPPORTED;
    }

    // A header byte count beyond the file (or a named limit) would size a huge buffer.
    if ((knownFileSize(h) != 0 && h->header_byte_count > knownFileSize(h)) ||
        h->header_byte_count > KELMMXF_MAX_HEADER_METADATA) {
        kelmmxf_log(0, "%s: header byte count %llu not plausible", kName,
                    static_cast<unsigned long long>(h->header_byte_count));
        return KELMMXF_INVALID_DATA;
    }
    const uint64_t packLength = 16 + ber + length;
    // A pack that ends exactly at the bytes held leaves 0 bytes, which counts as no fill.
    const int64_t fill = fillLengthAt(pack + packLength, held > packLength ? held - packLength : 0);
    if (fill < 0) {
        kelmmxf_log(0, "%s: invalid fill item after partition pack", kName);
        return KELMMXF_INVALID_DATA;
    }
    // partition_pack_skip is the distance from the pack's key to the header metadata: pack plus
    // fill, or without fill the pack alone. A KAG above 1 replaces that, so a 120-byte pack with
    // KAG 512 gives 512.
    if (fill > 0) {
        h->partition_pack_skip = static_cast<uint32_t>(packLength + static_cast<uint64_t>(fill));
    } else {
        h->partition_pack_skip = static_cast<uint32_t>(packLength);
        if (h->kag_size > 1) {
            kelmmxf_log(2, "%s: guessing partition_pack_skip from KAG", kName);
            h->partition_pack_skip = h->kag_size;
        }
    }
    // Also without a fill the size covers the pack and the header metadata.
    h->header_md_size = h->partition_pack_skip + h->header_byte_count;
    // Rounded up to min_io. kelmmxf_read_init_header later recomputes it with the alignment rest
    // in front.
    kelmmxf_align_size64(&h->header_md_size, h->callbacks.min_io, 0);
    if (fill > 0) kelmmxf_log(4, "%s: done", kName);
    return KELMMXF_SUCCESS;
}

// Reads the file's metadata in sequence. It parses the header partition pack from 512 aligned
// bytes after the run-in, builds the partition table, picks header or footer metadata, and parses
// that partition's pack. It then reads the whole header metadata into header_md and parses it.
// Each step relies on the scratch contents and handle fields left by the step before.
int32_t kelmmxf_read_init_header(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_read_init_header";
    if (handle == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    uint32_t size = 512;
    kelmmxf_align_size32(&size, h->callbacks.min_io, 0);
    if (size > h->scratch_size) {
        kelmmxf_log(0, "%s:%d error: read size %lu > buffer size %lu", kName, 1, static_cast<unsigned long>(size),
                    static_cast<unsigned long>(h->scratch_size));
        return KELMMXF_INTERNAL_ERROR;
    }
    // The size is fetched once when unknown; later plausibility checks use it only when nonzero.
    if (h->file_size == 0) kelmmxf_file_attribs_get(h);
    int64_t got = kelmmxf_file_read(h, &h->scratch, 0, static_cast<int64_t>(h->run_in), size);
    if (got < 0) return KELMMXF_READ_FAILED;
    h->scratch_held = static_cast<uint32_t>(got);
    int32_t rc = kelmmxf_parse_partition_pack_header(h, KELMMXF_UL_HEADER_PARTITION_PACK);
    if (rc != KELMMXF_SUCCESS) return rc;
    rc = kelmmxf_init_partition_offsets(h);
    // Only negative results stop the open; 1 from an unreadable RIP tail lets it continue.
    if (rc < 0) {
        kelmmxf_log(0, "%s: could not initialize partition offsets", kName);
        return rc;
    }
    uint64_t position = h->run_in;
    // The footer wins when it was marked usable and its status is at least the header's, so equal
    // status also picks the footer.
    if (h->header_partition_status <= h->footer_partition_status && (h->state_flags & KELMMXF_STATE_FOOTER_USABLE)) {
        kelmmxf_log(infoLevel(h), "%s: using metadata from footer partition (stat %u/%u)", kName,
                    h->header_partition_status, h->footer_partition_status);
        h->state_flags |= KELMMXF_STATE_HEADER_FROM_FOOTER;
        position = h->footer_partition_offset;
    } else {
        kelmmxf_log(infoLevel(h), "%s: using metadata from header partition (stat %u/%u)", kName,
                    h->header_partition_status, h->footer_partition_status);
    }
    kelmmxf_log(infoLevel(h), "%s: read %lu@0x%llx", kName, static_cast<unsigned long>(size),
                static_cast<unsigned long long>(position));
    if (position > static_cast<uint64_t>(INT64_MAX)) return KELMMXF_INVALID_DATA;
    got = kelmmxf_file_read(h, &h->scratch, 0, static_cast<int64_t>(position), size);
    if (got < 0) return KELMMXF_READ_FAILED;
    h->scratch_held = static_cast<uint32_t>(got);
    rc = kelmmxf_parse_metadata_partition_pack(h);
    if (rc != KELMMXF_SUCCESS) return rc;

    // Reading starts at the min_io boundary below position. alignment_remainder is where the
    // partition pack begins inside header_md.
    uint64_t aligned = position;
    uint32_t rest = 0;
    kelmmxf_align_offset64(&aligned, h->callbacks.min_io, &rest);
    h->alignment_remainder = rest;
    uint64_t total = rest + h->header_md_size;
    kelmmxf_align_size64(&total, h->callbacks.min_io, 0);
    // The aligned size must fit the 32-bit allocation and is kept under half of its range.
    if (total > UINT32_MAX / 2) {
        kelmmxf_log(0, "%s: could not allocate header buffer", kName);
        return KELMMXF_INVALID_DATA;
    }
    // Without a known size the file must hold as many bytes as the header metadata states
    // before its buffer is allocated (the check above, where the size is known).
    if (!fileHolds(h, h->header_byte_count, kName)) {
        kelmmxf_log(0, "%s: header byte count %llu not plausible", kName,
                    static_cast<unsigned long long>(h->header_byte_count));
        return KELMMXF_INVALID_DATA;
    }
    h->header_md_size = total;
    // The allocator returns how many bytes it gave. Fewer than total counts as failure, and any
    // buffer it did give is released.
    const int32_t provided = kelmmxf_media_alloc(h, &h->header_md, static_cast<uint32_t>(total));
    if (provided < 0 || static_cast<uint64_t>(provided) < total || h->header_md.data == nullptr) {
        kelmmxf_log(0, "%s: could not allocate header buffer", kName);
        if (h->header_md.data != nullptr) kelmmxf_media_release(h, &h->header_md);
        return KELMMXF_ALLOC_FAILED;
    }
    got = kelmmxf_file_read(h, &h->header_md, 0, static_cast<int64_t>(aligned), total);
    if (got < 0) return KELMMXF_READ_FAILED;
    // Only the bytes the read returned are parsed.
    uint64_t available = static_cast<uint64_t>(got) > rest ? static_cast<uint64_t>(got) - rest : 0;
    const uint64_t wanted = static_cast<uint64_t>(h->partition_pack_skip) + h->header_byte_count;
    h->header_md_range.start = h->header_md.data + rest;
    h->header_md_range.length = wanted < available ? wanted : available;
    rc = kelmmxf_parse_header(h);
    kelmmxf_log(4, "%s: done (res %d)", kName, rc);
    return rc;
}

// Parses the header metadata in a fixed order. The primer pack comes first, since later lookups
// resolve local tags through it. Then the preface yields the content storage UID, the content
// package is set up from it, and the picture descriptor is parsed. The sound descriptor follows
// only when a sound container was recognised.
int32_t kelmmxf_parse_header(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_parse_header";
    if (handle == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    int32_t rc = kelmmxf_find_primer_pack(handle);
    if (rc != KELMMXF_SUCCESS) return rc;
    uint8_t contentStorage[16] = {};
    rc = kelmmxf_parse_preface(handle, contentStorage);
    if (rc != KELMMXF_SUCCESS) return rc;
    rc = kelmmxf_init_cp(handle, contentStorage);
    if (rc != KELMMXF_SUCCESS) return rc;
    rc = kelmmxf_parse_picture_essence_descriptor(handle);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: parsing picture essence descriptor failed (%ld)", kName, static_cast<long>(rc));
        return rc;
    }
    if (handle->sound_descriptor_key != nullptr) {
        rc = kelmmxf_parse_sound_essence_descriptor(handle);
        // Only a negative sound result fails the header, whereas the picture descriptor must
        // return exactly success.
        if (rc < 0) {
            kelmmxf_log(0, "%s: parsing sound essence descriptor failed (%ld)", kName, static_cast<long>(rc));
            return rc;
        }
    }
    return KELMMXF_SUCCESS;
}

// Finds the Preface set in header_md_range. It records the Identifications batch and copies out
// the 16-byte content storage reference. It sets metadata_scheme to 2 when the DM Schemes batch
// lists the extended RDD18 framework label. Missing identifications or content storage are errors;
// missing DM Schemes is not.
int32_t kelmmxf_parse_preface(kelmmxf_file_t* handle, uint8_t* content_storage) {
    static const char* const kName = "kelmmxf_parse_preface";
    if (handle == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_data_range set{};
    int32_t rc = findSet(handle, handle->header_md_range, KELMMXF_UL_PREFACE_SET, &set);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(2, "%s: error in preface set", kName);
        return rc;
    }
    kelmmxf_data_range value{};
    rc = findItem(handle, set, KELMMXF_UL_BATCH_ARRAY_OF_IDENTIFICATIONS, &value);
    uint32_t count = 0;
    uint32_t elementLength = 0;
    // A found batch whose header or elements do not fit the item is INVALID_DATA.
    if (rc == KELMMXF_SUCCESS && batchHeader(value, &count, &elementLength) != KELMMXF_SUCCESS) rc = KELMMXF_INVALID_DATA;
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(2, "%s: no identifications in preface set", kName);
        return rc;
    }
    // The pointer and length refer into header_md, and the generation functions below read the
    // batch through them.
    handle->identifications = value.start;
    handle->identifications_length = value.length;
    rc = findItem(handle, set, KELMMXF_UL_CONTENT_STORAGE, &value);
    if (rc == KELMMXF_SUCCESS && value.length != 16) rc = KELMMXF_INVALID_DATA;
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(2, "%s: no content storage reference in preface set", kName);
        return rc;
    }
    if (content_storage != nullptr) std::memcpy(content_storage, value.start, 16);
    if (findItem(handle, set, KELMMXF_UL_DM_SCHEMES, &value) == KELMMXF_SUCCESS) {
        kelmmxf_log(4, "%s: DM Schemes batch found", kName);
        // Elements under 16 bytes cannot hold a label. Longer ones are compared on their first 16
        // bytes, stepping by the element length.
        if (batchHeader(value, &count, &elementLength) != KELMMXF_SUCCESS || (count != 0 && elementLength < 16)) {
            kelmmxf_log(0, "%s: invalid DM Schemes batch", kName);
            return KELMMXF_INVALID_DATA;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* label = value.start + 8 + static_cast<uint64_t>(i) * elementLength;
            if (sameLabel(label, KELMMXF_UL_KELM_EXTENDED_RDD18_BASED_DESCRIPTIVE_METADATA_FRAMEWORK_LABEL)) {
                kelmmxf_log(4, "detected KELM RDD18-based DM Scheme");
                handle->metadata_scheme = 2;
            }
        }
    }
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Generations
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_get_number_of_identifications(kelmmxf_file_t* handle, uint32_t* count) {
    // Reads the count of the recorded Identifications batch, whose elements must be 16-byte UIDs.
    // A handle without a parsed preface gets BAD_PARAM.
    static const char* const kName = "kelmmxf_get_number_of_identifications";
    if (handle == nullptr || count == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    if (handle->identifications == nullptr) return nullArgument(kName);
    uint32_t n = 0;
    uint32_t elementLength = 0;
    const kelmmxf_data_range value{handle->identifications, handle->identifications_length};
    if (batchHeader(value, &n, &elementLength) != KELMMXF_SUCCESS || elementLength != 16) {
        kelmmxf_log(0, "%s detected wrong identification length %lu", kName, static_cast<unsigned long>(elementLength));
        return KELMMXF_INVALID_DATA;
    }
    *count = n;
    return KELMMXF_SUCCESS;
}

// -1 selects the last generation, so 3 identifications give 2. An index at or above the count is
// OUT_OF_RANGE. The comparison is done in 64 bits so the signed index and the unsigned count
// compare as numbers.
int32_t kelmmxf_set_active_generation_index(kelmmxf_file_t* handle, int32_t index) {
    static const char* const kName = "kelmmxf_set_active_generation_index";
    if (handle == nullptr || handle->header_md.data == nullptr || handle->identifications == nullptr)
        return nullArgument(kName);
    uint32_t count = 0;
    const int32_t rc = kelmmxf_get_number_of_identifications(handle, &count);
    if (rc != KELMMXF_SUCCESS) return rc;
    if (static_cast<int64_t>(index) >= static_cast<int64_t>(count)) return KELMMXF_OUT_OF_RANGE;
    handle->active_generation_index = index == -1 ? static_cast<int32_t>(count) - 1 : index;
    return KELMMXF_SUCCESS;
}

// Takes the wanted Instance UID from the Identifications batch, then walks the Identification sets
// of the header metadata until one carries it. It returns a pointer (into header_md) to that set's
// This Generation UID and, on request, the set. Any negative index means the last generation. If
// the sets run out first, the search's error is returned.
int32_t kelmmxf_find_generation_uid_by_index(kelmmxf_file_t* handle, const uint8_t** generation_uid,
                                             kelmmxf_data_range* identification, int32_t index) {
    static const char* const kName = "kelmmxf_find_generation_uid_by_index";
    if (handle == nullptr || generation_uid == nullptr || handle->identifications == nullptr) return nullArgument(kName);
    uint32_t count = 0;
    int32_t rc = kelmmxf_get_number_of_identifications(handle, &count);
    if (rc != KELMMXF_SUCCESS) return rc;
    if (count == 0) return KELMMXF_NOT_FOUND;
    uint32_t wanted = 0;
    if (index < 0) {
        wanted = count - 1;
    } else if (static_cast<uint32_t>(index) >= count) {
        kelmmxf_log(0, "%s index requested %ld, count %lu", kName, static_cast<long>(index), static_cast<unsigned long>(count));
        return KELMMXF_OUT_OF_RANGE;
    } else {
        wanted = static_cast<uint32_t>(index);
    }
    const uint8_t* tag = nullptr;
    // A lookup error other than NOT_FOUND stops the search before any set is read.
    rc = kelmmxf_get_local_tag(handle, &tag, KELMMXF_UL_INSTANCE_UID, 1);
    if (rc != KELMMXF_SUCCESS && rc != KELMMXF_NOT_FOUND) {
        kelmmxf_log(0, "%s: error getting instance uid local tag", kName);
        return rc;
    }
    // The batch has an 8-byte header and then 16 bytes per UID: index 2 is read at offset 40.
    const uint8_t* uid = handle->identifications + 8 + static_cast<uint64_t>(wanted) * 16;
    kelmmxf_data_range range = handle->header_md_range;
    for (;;) {
        kelmmxf_data_range set{};
        uint8_t ber = 0;
        rc = kelmmxf_find_section_with_len(handle, &set, &ber, &range, KELMMXF_UL_IDENTIFICATION_SET);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(2, "%s: identification set error", kName);
            return rc;
        }
        const uint64_t before = static_cast<uint64_t>(set.start - range.start);
        if (set.length > range.length - before) {
            kelmmxf_log(0, "%s: length error, %llu > %llu", kName, static_cast<unsigned long long>(set.length),
                        static_cast<unsigned long long>(range.length - before));
            return KELMMXF_INVALID_DATA;
        }
        kelmmxf_data_range value{};
        rc = findItem(handle, set, KELMMXF_UL_INSTANCE_UID, &value);
        // An Instance UID shorter than 16 bytes cannot be compared and makes the set invalid.
        if (rc == KELMMXF_SUCCESS && value.length < 16) rc = KELMMXF_INVALID_DATA;
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(2, "%s: no instance UID in identification set", kName);
            return rc;
        }
        if (std::memcmp(value.start, uid, 16) == 0) {
            if (identification != nullptr) *identification = set;
            rc = findItem(handle, set, KELMMXF_UL_THIS_GENERATION_UID, &value);
            if (rc == KELMMXF_SUCCESS && value.length < 16) rc = KELMMXF_INVALID_DATA;
            if (rc != KELMMXF_SUCCESS) {
                kelmmxf_log(2, "%s: no this generation uid in identification set", kName);
                return rc;
            }
            *generation_uid = value.start;
            return KELMMXF_SUCCESS;
        }
        // Skips past this set so the next search starts after it.
        const uint64_t used = before + set.length;
        range.start += used;
        range.length -= used;
    }
}

namespace {

// Walks the sets of the entry's key; `matches` says whether a set's item equals one wanted
// UID. Sets without the item are remembered; the last one is the answer when no set matches.
int32_t findSetByUid(kelmmxf_file_t* h, const char* name, kelmmxf_data_range* value, uint8_t* ber_width,
                     const kelmmxf_data_range* range, const kelmmxf_ul_entry* entry, const kelmmxf_ul_entry* item,
                     uint32_t count, const uint8_t* uids) {
    if (range->length == 0) return KELMMXF_NOT_FOUND;
    kelmmxf_data_range rest = *range;
    bool haveCandidate = false;
    kelmmxf_data_range candidate{};
    uint8_t candidateBer = 0;
    for (;;) {
        kelmmxf_data_range set{};
        uint8_t ber = 0;
        int32_t rc = kelmmxf_find_section_with_len(h, &set, &ber, &rest, entry);
        if (rc != KELMMXF_SUCCESS) {
            if (rc == KELMMXF_NOT_FOUND && haveCandidate) break;
            return rc;
        }
        // The key sits before the value, ahead of its BER length field. The top three bits of key
        // byte 5 give the width passed to the tag search: 0x00, 0x20, 0x40 and 0x60 give 0, 1, 2
        // and 4.
        const uint8_t* key = set.start - ber - 16;
        const uint8_t coding = key[5] & 0xE0;
        uint8_t width = 0;
        switch (coding) {
            case 0x00: width = 0; break;
            case 0x20: width = 1; break;
            case 0x40: width = 2; break;
            case 0x60: width = 4; break;
            default: return KELMMXF_INVALID_DATA;
        }
        const uint64_t before = static_cast<uint64_t>(set.start - rest.start);
        // A set running past the remaining range is INVALID_DATA, even if a candidate was already
        // found.
        if (set.length > rest.length - before) {
            kelmmxf_log(0, "%s: length error, %llu > %llu", name, static_cast<unsigned long long>(set.length),
                        static_cast<unsigned long long>(rest.length - before));
            return KELMMXF_INVALID_DATA;
        }
        kelmmxf_data_range found{};
        uint8_t w = width;
        rc = kelmmxf_find_local_tag_via_key(h, &found, &set, item, &w, 1);
        if (rc == KELMMXF_SUCCESS) {
            // An item under 16 bytes never matches, and such a set does not become a candidate
            // either.
            if (found.length >= 16) {
                for (uint32_t i = 0; i < count; ++i) {
                    if (std::memcmp(found.start, uids + static_cast<uint64_t>(i) * 16, 16) == 0) {
                        *value = set;
                        *ber_width = ber;
                        return KELMMXF_SUCCESS;
                    }
                }
            }
        } else if (rc == KELMMXF_NOT_FOUND) {
            // A later set without the item replaces an earlier candidate, so the last one wins.
            haveCandidate = true;
            candidate = set;
            candidateBer = ber;
        } else {
            kelmmxf_log(0, "%s: parse error within section", name);
            return rc;
        }
        const uint64_t used = before + set.length;
        rest.start += used;
        rest.length -= used;
        // The walk ends when the range is used up; a NOT_FOUND from the search also ends it when a
        // candidate exists.
        if (rest.length == 0) break;
    }
    if (!haveCandidate) return KELMMXF_NOT_FOUND;
    *value = candidate;
    *ber_width = candidateBer;
    return KELMMXF_SUCCESS;
}

}  // namespace

// Finds the set with entry's key whose Generation UID equals generation_uid. When none matches, it
// falls back to the last such set that has no Generation UID item.
int32_t kelmmxf_find_section_of_generation_with_len(kelmmxf_file_t* handle, kelmmxf_data_range* value,
                                                    uint8_t* ber_width, const kelmmxf_data_range* range,
                                                    const kelmmxf_ul_entry* entry, const uint8_t* generation_uid) {
    static const char* const kName = "kelmmxf_find_section_of_generation_with_len";
    if (handle == nullptr || value == nullptr || ber_width == nullptr || range == nullptr || entry == nullptr ||
        generation_uid == nullptr)
        return nullArgument(kName);
    return findSetByUid(handle, kName, value, ber_width, range, entry, KELMMXF_UL_GENERATION_UID, 1, generation_uid);
}

// Resolves the active generation index to its This Generation UID, so a negative index selects the
// last generation.
int32_t kelmmxf_find_section_of_active_generation_with_len(kelmmxf_file_t* handle, kelmmxf_data_range* value,
                                                           uint8_t* ber_width, const kelmmxf_data_range* range,
                                                           const kelmmxf_ul_entry* entry) {
    static const char* const kName = "kelmmxf_find_section_of_active_generation_with_len";
    if (handle == nullptr || value == nullptr || ber_width == nullptr || range == nullptr || entry == nullptr)
        return nullArgument(kName);
    const uint8_t* uid = nullptr;
    const int32_t rc = kelmmxf_find_generation_uid_by_index(handle, &uid, nullptr, handle->active_generation_index);
    if (rc != KELMMXF_SUCCESS) return rc;
    return kelmmxf_find_section_of_generation_with_len(handle, value, ber_width, range, entry, uid);
}

// Finds the set whose Instance UID equals any of `count` 16-byte UIDs. With count 0, only the
// fallback set without an Instance UID can be returned.
int32_t kelmmxf_find_section_of_instance_with_len(kelmmxf_file_t* handle, kelmmxf_data_range* value,
                                                  uint8_t* ber_width, const kelmmxf_data_range* range,
                                                  const kelmmxf_ul_entry* entry, uint32_t count,
                                                  const uint8_t* instance_uids) {
    static const char* const kName = "kelmmxf_find_section_of_instance_with_len";
    if (handle == nullptr || value == nullptr || ber_width == nullptr || range == nullptr || entry == nullptr ||
        instance_uids == nullptr)
        return nullArgument(kName);
    return findSetByUid(handle, kName, value, ber_width, range, entry, KELMMXF_UL_INSTANCE_UID, count, instance_uids);
}
