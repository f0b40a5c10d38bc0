/*
 * Tests the MXF library's small helpers: edit-rate codes, offset and size alignment, calendar
 * timestamps, UUID text and generation, aligned copies into a handle's scratch buffer, byte
 * search, and frame counts as BCD timecode labels. Most tests run a table of inputs against one
 * helper. Where the helper logs, an MxfLogCapture made before the call checks the message at the
 * given level. The last test compares a full day of drop-frame labels with foundation's Timecode.
 */
#include "foundation/timecode.h"
#include "mxf/lib/kelmmxf_util.h"
#include "testing/mxf/mxf_memory_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
namespace kelmmxf_util_test {

using fixtures::MxfLogCapture;

// Unknown rates and zero denominators return 0 and log an error. The unknown rate is logged in
// thousandths: 48000/1001 is about 47.952 frames a second, so the message shows 47952.
TEST(KelmmxfRateCode, Table) {
    const struct {
        uint32_t numerator;
        uint32_t denominator;
        uint8_t code;
        const char* message;
    } cases[] = {
        {24000, 1001, 0x03, nullptr}, {24, 1, 0x02, nullptr},     {25, 1, 0x04, nullptr},
        {30000, 1001, 0x07, nullptr}, {30, 1, 0x06, nullptr},     {48, 1, 0x08, nullptr},
        {50, 1, 0x0A, nullptr},       {60000, 1001, 0x0D, nullptr}, {60, 1, 0x0C, nullptr},
        {48000, 1001, 0, "Error: kelmmxf_get_st0326_rate called with unknown rate 47952"},
        {25, 0, 0, "Error: kelmmxf_get_st0326_rate called with invalid denominator"},
    };
    for (const auto& c : cases) {
        MxfLogCapture capture(0);
        const kelmmxf_edit_rate rate{c.numerator, c.denominator};
        EXPECT_EQ(kelmmxf_get_st0326_rate(&rate), c.code) << c.numerator << "/" << c.denominator;
        if (c.message != nullptr) {
            EXPECT_TRUE(capture.contains(c.message, 0)) << c.message;
        }
    }
    MxfLogCapture capture(0);
    EXPECT_EQ(kelmmxf_get_st0326_rate(nullptr), 0);
    EXPECT_TRUE(capture.contains("Error: kelmmxf_get_st0326_rate called with zero pointer", 0));
}

TEST(KelmmxfAlign, OffsetsRoundDown) {
    const struct {
        uint64_t offset;
        uint32_t alignment;
        uint64_t aligned;
        uint32_t rest;
    } cases[] = {
        {0x100000203ull, 0x200, 0x100000200ull, 3},
        {0x100000200ull, 0x200, 0x100000200ull, 0},
        {4100, 4096, 4096, 4},
        {0x100000203ull, 0, 0x100000203ull, 0},
        {1000, 24, 1000, 0},  // no power of two: as alignment 0
    };
    for (const auto& c : cases) {
        MxfLogCapture capture(2);
        uint64_t offset = c.offset;
        // rest starts at 99 so that a case expecting 0 shows the function really wrote it. For
        // example, 0x100000203 at alignment 0x200 drops to 0x100000200 with 3 in rest, and the
        // bits above 32 are kept.
        uint32_t rest = 99;
        kelmmxf_align_offset64(&offset, c.alignment, &rest);
        EXPECT_EQ(offset, c.aligned) << c.offset << "/" << c.alignment;
        EXPECT_EQ(rest, c.rest) << c.offset << "/" << c.alignment;
        // Only a nonzero power of two is a valid alignment. 24 & 23 is 16, not 0, so 24 acts like
        // alignment 0, leaves the offset as it is, and must warn.
        const bool invalid = c.alignment == 0 || (c.alignment & (c.alignment - 1)) != 0;
        EXPECT_EQ(capture.contains("Warning: invalid alignment, probable internal error", 2), invalid);
        if (c.offset <= UINT32_MAX) {
            auto offset32 = static_cast<uint32_t>(c.offset);
            // The 32-bit variant must round the same way, and it accepts a null rest pointer.
            kelmmxf_align_offset32(&offset32, c.alignment, nullptr);
            EXPECT_EQ(offset32, c.aligned);
        }
    }
}

// Sizes round up to the alignment, and any padding added must be at least gap bytes. 492 leaves 20
// bytes before 512, enough for gap 20, while 500 leaves only 12 and so goes on to 1024. An already
// aligned 512 needs no padding and stays. 0xFFFFFFF0, which would pass 32 bits if rounded up, is
// left unchanged.
TEST(KelmmxfAlign, SizesRoundUpWithGap) {
    const struct {
        uint32_t size;
        uint32_t alignment;
        uint32_t gap;
        uint32_t aligned;
    } cases[] = {
        {492, 512, 20, 512}, {500, 512, 20, 1024}, {512, 512, 20, 512}, {1, 512, 0, 512},
        {513, 512, 0, 1024}, {100, 0, 20, 100},    {100, 48, 0, 100},   {0xFFFFFFF0u, 512, 0, 0xFFFFFFF0u},
    };
    for (const auto& c : cases) {
        MxfLogCapture capture(2);
        uint32_t size = c.size;
        kelmmxf_align_size32(&size, c.alignment, c.gap);
        EXPECT_EQ(size, c.aligned) << c.size << "/" << c.alignment << "/" << c.gap;
        uint64_t size64 = c.size;
        kelmmxf_align_size64(&size64, c.alignment, c.gap);
        // Near the 32-bit limit only the 32-bit result is compared.
        if (c.size < 0xFFFFFF00u) {
            EXPECT_EQ(size64, c.aligned) << c.size << "/" << c.alignment;
        }
    }
    MxfLogCapture capture(2);
    uint64_t size = 1000;
    kelmmxf_align_size64(&size, 0, 20);
    EXPECT_EQ(size, 1000u);
    EXPECT_TRUE(capture.contains("Warning: invalid alignment, probable internal error", 2));
}

TEST(KelmmxfTimestamp, UtcCalendarFields) {
    const struct {
        int64_t seconds;
        std::vector<uint8_t> stamp;
    } cases[] = {
        {0, {0x07, 0xB2, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {951782400, {0x07, 0xD0, 0x02, 0x1D, 0x00, 0x00, 0x00, 0x00}},  // 2000-02-29 00:00:00
        {951868799, {0x07, 0xD0, 0x02, 0x1D, 0x17, 0x3B, 0x3B, 0x00}},  // 2000-02-29 23:59:59
    };
    for (const auto& c : cases) {
        // The 0xAA fill exposes any byte the conversion leaves unwritten.
        std::vector<uint8_t> stamp(8, 0xAA);
        kelmmxf_unixtime_to_timestamp(stamp.data(), c.seconds);
        EXPECT_EQ(stamp, c.stamp) << c.seconds;
    }
    MxfLogCapture capture(0);
    std::vector<uint8_t> stamp(8, 0xAA);
    // INT64_MAX seconds has no calendar date, so the call logs an error and must leave all eight
    // bytes alone.
    kelmmxf_unixtime_to_timestamp(stamp.data(), INT64_MAX);
    EXPECT_EQ(stamp, std::vector<uint8_t>(8, 0xAA));
    EXPECT_TRUE(capture.contains("Error: kelmmxf_unixtime_to_timestamp time conversion failed", 0));
}

TEST(KelmmxfUuid, TextAndKernel) {
    uint8_t uuid[16] = {};
    const char text[] = "0123abcd-ef01-2345-6789-abcdef012345\n";
    // sizeof counts the NUL, so 37 characters go in and the trailing newline is among them. Hex
    // pairs become bytes in order with hyphens skipped: "0123abcd" gives 0x01 0x23 0xAB 0xCD.
    ASSERT_EQ(kelmmxf_uuid_from_text(text, sizeof text - 1, uuid), 0);
    EXPECT_EQ(uuid[0], 0x01);
    EXPECT_EQ(uuid[1], 0x23);
    EXPECT_EQ(uuid[2], 0xAB);
    EXPECT_EQ(uuid[3], 0xCD);
    EXPECT_EQ(uuid[15], 0x45);
    {
        MxfLogCapture capture(0);
        uint8_t partial[16] = {};
        // The 'x' at character 6 stops parsing with -9 and logs that position. Bytes parsed before
        // it stay in the output.
        EXPECT_EQ(kelmmxf_uuid_from_text("0123abxd-", 9, partial), -9);
        EXPECT_TRUE(capture.contains("Error: kelmmxf_get_uuid_linux parsing uuid failed at 6", 0));
        EXPECT_EQ(partial[2], 0xAB);
    }
    uint8_t kernel[16] = {};
    kelmmxf_get_uuid_linux(kernel);
    EXPECT_EQ(kernel[6] & 0xF0, 0x10);
}

TEST(KelmmxfCopyToScratch, AlignedWindow) {
    std::vector<uint8_t> source(3 * 4096);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i / 7);
    kelmmxf_file_t* handle = kelmmxf_alloc_handle(nullptr);
    ASSERT_EQ(kelmmxf_file_init(handle, 0, nullptr), 0);
    handle->callbacks.min_io = 4096;
    kelmmxf_media_buffer buffer{};
    buffer.data = source.data();
    uint32_t rest = 0;
    // With min_io 4096, offset 4100 rounds down to 4096, so the whole second block is copied. rest
    // is 4, the place where the request starts inside the scratch buffer.
    ASSERT_EQ(kelmmxf_copy_to_scratch_aligned(handle, &buffer, 4100, 10, &rest), 0);
    EXPECT_EQ(rest, 4u);
    EXPECT_EQ(std::memcmp(handle->scratch_data, source.data() + 4096, 4096), 0);
    {
        MxfLogCapture capture(0);
        // 131073 bytes need 33 blocks of 4096, which is 135168 bytes. That is more than the
        // 131072-byte scratch buffer, so the call returns -15. A null rest pointer gives -1.
        EXPECT_EQ(kelmmxf_copy_to_scratch_aligned(handle, &buffer, 0, 131073, &rest), -15);
        EXPECT_TRUE(capture.contains("kelmmxf_copy_to_scratch_aligned: error: read size 135168 > buffer size 131072", 0));
        EXPECT_EQ(kelmmxf_copy_to_scratch_aligned(handle, &buffer, 0, 10, nullptr), -1);
    }
    kelmmxf_close(handle);
}

TEST(KelmmxfFindBytes, Cases) {
    const uint8_t hay[] = {1, 2, 3, 1, 2, 4};
    const uint8_t needle[] = {1, 2, 4};
    // The leading 1,2 is only a partial match, so the needle is found at index 3. A haystack
    // shorter than the needle, or a null pointer for either side, gives null.
    EXPECT_EQ(kelmmxf_find_bytes(hay, 6, needle, 3), hay + 3);
    EXPECT_EQ(kelmmxf_find_bytes(hay, 5, needle, 3), nullptr);
    EXPECT_EQ(kelmmxf_find_bytes(hay, 3, hay, 3), hay);
    EXPECT_EQ(kelmmxf_find_bytes(needle, 3, hay + 3, 3), needle);
    EXPECT_EQ(kelmmxf_find_bytes(hay, 2, needle, 3), nullptr);
    EXPECT_EQ(kelmmxf_find_bytes(nullptr, 6, needle, 3), nullptr);
    EXPECT_EQ(kelmmxf_find_bytes(hay, 6, nullptr, 3), nullptr);
}

TEST(KelmmxfBcdTimecode, Examples) {
    const struct {
        uint32_t rate1000;
        int drop;
        uint32_t frame;
        uint32_t bcd;
    } cases[] = {
        {29970, 1, 1800, 0x00010002},   {29970, 1, 17982, 0x00100000}, {29970, 1, 107892, 0x01000000},
        {29970, 1, 1799, 0x00005929},   {25000, 0, 90000, 0x01000000}, {59940, 1, 3600, 0x00010004},
        {59940, 1, 35964, 0x00100000},  {29970, 1, 0, 0},              {998, 0, 100, 0},
        {999, 0, 61, 0x00010100},       {25000, 0, 24 * 90000 + 25, 0x00000100},
    };
    // At 29.97 drop-frame, frame 1800 is 00:01:00;02, because labels 00 and 01 are skipped at each
    // minute except every tenth. So 17982 frames make ten minutes. 59.94 skips four labels, giving
    // ;04 at frame 3600. Rate 998 gives 0, while 999 counts 61 frames as 00:01:01:00. At 25, 24
    // hours plus 25 frames wraps to 00:00:01:00.
    for (const auto& c : cases)
        EXPECT_EQ(kelmmxf_frames_to_bcd_timecode(c.rate1000, c.drop, c.frame), c.bcd)
            << c.rate1000 << " " << c.drop << " " << c.frame;
}

// Two BCD digits per field, frames in the lowest byte: bcdOf(1, 2, 3, 4) is 0x01020304.
uint32_t bcdOf(int hours, int minutes, int seconds, int frames) {
    auto b = [](int v) { return static_cast<uint32_t>(((v / 10) << 4) | (v % 10)); };
    return b(frames) | (b(seconds) << 8) | (b(minutes) << 16) | (b(hours) << 24);
}

// Every label of one day agrees with foundation's Timecode (test only: the library does not
// link foundation).
TEST(KelmmxfBcdTimecode, OneDayMatchesFoundationTimecode) {
    for (int rate : {29970, 59940}) {
        Timecode tc(rate, true, 0, 0, 0, 0);
        const uint32_t perDay = rate == 29970 ? 24u * 107892u : 24u * 215784u;
        uint32_t mismatches = 0;
        for (uint32_t n = 0; n < perDay; ++n) {
            tc.frames = static_cast<int>(n);
            int h = 0, m = 0, s = 0, f = 0;
            tc.toHMSF(true, h, m, s, f);
            // Every mismatch is counted, because the increment runs whenever the comparison fails.
            // Only the first five are reported.
            if (kelmmxf_frames_to_bcd_timecode(static_cast<uint32_t>(rate), 1, n) != bcdOf(h, m, s, f) && mismatches++ < 5)
                ADD_FAILURE() << rate << " frame " << n << ": " << h << ":" << m << ":" << s << ";" << f;
        }
        EXPECT_EQ(mismatches, 0u) << rate;
    }
}

}  // namespace kelmmxf_util_test
}  // namespace
