// The generic MXF reader's byte scans: bytes handed out from the scan buffer, and the records
// the frame scan hands over, wherever they lie against the buffer's ends.
#include "mxf/mxf_scan.h"

#include "testing/generic_mxf_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {
namespace mxf_scan_test {

std::vector<uint8_t> countingBytes(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

// The scanner's buffer is 64 bytes here; a search from `searchFrom` fills it from there.
TEST(MxfScanBytesAt, BytesInsideAndOutsideTheBufferAreTheClipBytes) {
    const std::vector<uint8_t> bytes = countingBytes(1000);
    struct Row {
        const char* name;
        uint64_t offset;
        std::size_t length;
        std::size_t expectedLength;
    };
    const Row rows[] = {
        {"inside the buffer", 110, 40, 40},
        {"the whole buffer", 100, 64, 64},
        {"across the buffer's end", 150, 30, 30},
        {"before the buffer", 20, 30, 30},
        {"cut at the clip's end", 980, 30, 20},
        {"past the clip's end", 1000, 30, 0},
        {"far past the clip's end", UINT64_MAX - 10, 30, 0},
    };
    const uint8_t absent[] = {0xAB, 0xCD, 0xEF, 0x01};
    for (const Row& row : rows) {
        mxfscan::MemoryClipBytes clip(bytes);
        mxfscan::PatternScanner scanner(clip, {}, 64);
        EXPECT_FALSE(scanner.find(absent, 100, 101)) << row.name;
        std::vector<uint8_t> spare(row.length, 0x5A);
        const auto got = scanner.bytesAt(row.offset, row.length, spare);
        ASSERT_EQ(got.size(), row.expectedLength) << row.name;
        EXPECT_TRUE(
            std::equal(got.begin(), got.end(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(row.offset, bytes.size()))))
            << row.name;
    }
}

// Items at a spacing that is no divisor of the buffer's size, over more than two buffers:
// records lie inside buffers, across their ends and, for the last item, across the clip's end.
TEST(MxfScanFrameItems, RecordsAreTheClipBytesAfterEachPattern) {
    fixtures::GenericMxfLayout layout;
    const std::size_t count = (2 * mxfscan::kScanBufferSize + 4096) / 1279;
    layout.frames = fixtures::evenlySpacedFrames(64, 1279, count);
    layout.cutLastItem = 100;
    const std::vector<uint8_t> bytes = fixtures::buildGenericMxfFile(layout);
    mxfscan::MemoryClipBytes clip(bytes);

    std::size_t visited = 0;
    mxfscan::scanFrameItems(clip, [&](const mxfscan::FrameItem& item) {
        const uint64_t recordAt = item.patternOffset + mxfscan::kItemPattern.size() + mxfscan::kRecordGap;
        EXPECT_EQ(item.keyOffset, layout.frames[visited].offset);
        const std::size_t expected = std::min<uint64_t>(mxfscan::kRecordReadSize, bytes.size() - recordAt);
        EXPECT_EQ(item.record.size(), expected) << "frame " << visited;
        EXPECT_TRUE(
            std::equal(item.record.begin(), item.record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(recordAt)))
            << "frame " << visited;
        ++visited;
        return true;
    });
    EXPECT_EQ(visited, count);
}

}  // namespace mxf_scan_test
}  // namespace
