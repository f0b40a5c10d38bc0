/*
 * Produces unfinalised clips through the clip writer, reads them back cut a little after the last
 * package, and maps their layout by walking KLVs with a local length decoder. partitionPackOffsets
 * and packageEnd both stop at the first position without a valid key and length, so the zero tail
 * ends the walk. A process-wide atomic limit lets a test shrink large media allocations made
 * through limitedMediaAlloc.
 */
#include "testing/mxf/mxf_unfinished_clips.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fixtures {

namespace {

std::atomic<uint32_t> grantLimit{0};

// The KLV at `at`: its whole length, or 0 when no key or length is there.
uint64_t klvLength(const std::vector<uint8_t>& b, uint64_t at) {
    // A KLV needs 16 key bytes and at least one length byte, hence 17, and its key must open with
    // the four fixed bytes.
    if (at + 17 > b.size() || !(b[at] == 0x06 && b[at + 1] == 0x0E && b[at + 2] == 0x2B && b[at + 3] == 0x34)) return 0;
    const uint8_t first = b[at + 16];
    uint64_t length = first;
    uint64_t width = 1;
    // Example: length byte 0x83 means three more length bytes, so the width is 4. Bytes 00 01 00
    // give length 256 and a whole KLV of 16 + 4 + 256 = 276.
    if (first >= 0x80) {
        width = 1 + (first & 0x7F);
        // A width above 9 would need more than eight value bytes, which do not fit the 64-bit
        // length.
        if (width > 9 || at + 16 + width > b.size()) return 0;
        length = 0;
        for (uint64_t i = 1; i < width; ++i) length = (length << 8) | b[at + 16 + i];
    }
    return 16 + width + length;
}

}  // namespace

UnfinishedClip unfinishedClip(const std::string& path, MxfClipOptions options) {
    options.finalize = false;
    UnfinishedClip clip;
    clip.written = writeMxfClip(path, options);
    clip.code = clip.written.code;
    // The writer grows the file far ahead of the data; a part of that zero tail is kept.
    uint64_t keep = UINT64_MAX;
    // Example: a last package at 10,000,000 keeps the first 14,194,304 bytes. With no packages the
    // whole file is read.
    if (!clip.written.packagePositions.empty()) keep = clip.written.packagePositions.back() + 4 * 1024 * 1024;
    std::ifstream in(path, std::ios::binary);
    std::istreambuf_iterator<char> it(in);
    for (uint64_t n = 0; n < keep && it != std::istreambuf_iterator<char>(); ++n, ++it)
        clip.bytes.push_back(static_cast<uint8_t>(*it));
    clip.partitions = partitionPackOffsets(clip.bytes);
    if (!clip.written.packagePositions.empty())
        clip.dataEnd = packageEnd(clip, static_cast<uint32_t>(clip.written.packagePositions.size() - 1));
    return clip;
}

std::vector<uint8_t> cutAt(const std::vector<uint8_t>& bytes, uint64_t length) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(length, bytes.size())));
}

std::vector<uint64_t> partitionPackOffsets(const std::vector<uint8_t>& bytes) {
    std::vector<uint64_t> found;
    uint64_t at = 0;
    for (;;) {
        const uint64_t n = klvLength(bytes, at);
        if (n == 0) break;
        if (bytes[at + 4] == 0x02 && bytes[at + 5] == 0x05 && bytes[at + 8] == 0x0D && bytes[at + 9] == 0x01 &&
            bytes[at + 10] == 0x02 && bytes[at + 11] == 0x01 && bytes[at + 12] == 0x01 &&
            (bytes[at + 13] >= 0x02 && bytes[at + 13] <= 0x04))
            found.push_back(at);
        // Every KLV is skipped by its full length, so keys inside another KLV's value are never
        // examined.
        at += n;
    }
    return found;
}

uint64_t packageEnd(const UnfinishedClip& clip, uint32_t frame) {
    // Walk the package's items up to the next package or partition pack.
    const std::vector<uint8_t>& b = clip.bytes;
    uint64_t at = clip.written.packagePositions.at(frame);
    // The walk is bounded by the next package's position, or by the end of the bytes for the last
    // package.
    const uint64_t next = frame + 1 < clip.written.packagePositions.size() ? clip.written.packagePositions[frame + 1]
                                                                           : b.size();
    uint64_t end = at;
    while (at < next) {
        const uint64_t n = klvLength(b, at);
        if (n == 0) break;
        // This pack test compares only bytes 4, 5, 10 and 12 of the key, fewer than
        // partitionPackOffsets checks.
        const bool partition = b[at + 4] == 0x02 && b[at + 5] == 0x05 && b[at + 12] == 0x01 && b[at + 10] == 0x02;
        // A pack at the package's own position is stepped over, so a position that points at a
        // pack still covers the items after it.
        if (partition && at != clip.written.packagePositions[frame]) break;
        at += n;
        end = at;
    }
    // If the first KLV cannot be decoded, the end stays at the package's position.
    return end;
}

void setMediaGrantLimit(uint32_t limit) { grantLimit = limit; }

int32_t limitedMediaAlloc(kelmmxf_media_buffer* buffer, uint32_t size) {
    const uint32_t limit = grantLimit;
    // Example: with limit 1000, a 5000-byte or a 1000-byte request is granted 999 bytes, and a
    // 999-byte request gets all 999.
    const uint32_t n = limit != 0 && size >= limit ? limit - 1 : size;
    // A zero-byte grant still allocates one byte, so a null pointer means only a failed
    // allocation; 0 is still reported.
    buffer->data = static_cast<uint8_t*>(std::calloc(n == 0 ? 1 : n, 1));
    buffer->address_valid = 0;
    // The granted count, not the requested size, is returned, and that is where callers see the
    // shortfall.
    return buffer->data != nullptr ? static_cast<int32_t>(n) : KELMMXF_ALLOC_FAILED;
}

void limitedMediaRelease(kelmmxf_media_buffer* buffer) {
    // This pairs with the calloc in limitedMediaAlloc. The pointer is nulled so that a second
    // release frees nothing.
    std::free(buffer->data);
    buffer->data = nullptr;
}

}  // namespace fixtures
