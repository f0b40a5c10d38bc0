// Damage sweep over a generic MXF clip: truncated copies and copies with bytes flipped in a
// sliding window go through the document read, the frame scan with its mapping and the
// frame count. The only claims: a result for each, no crash, no hang, a document no longer
// than its stated length, and as many headers as frames.
#include "mxf/mxf_scan.h"
#include "mxf/mxf_util.h"
#include "testing/generic_mxf_file.h"

#include <gtest/gtest.h>

namespace {

constexpr std::size_t kXmlAt = 30;
const uint64_t kItemOffsets[] = {512, 1024, 512 + 1024 + 250};

std::vector<uint8_t> sampleClip() {
    fixtures::GenericMxfLayout layout;
    layout.junkPrefix = 30;
    layout.xml = fixtures::staticXmlDocument({{"com.kelm.camera.DynamicMetadataVersion", "3"},
                                              {"com.kelm.camera.ReelName", "A001"},
                                              {"com.kelm.camera.FramelineRect1A.Left", "7"}});
    for (uint64_t at : kItemOffsets) layout.frames.push_back({at, fixtures::genericMxfRecord({{20, 1}})});
    return fixtures::buildGenericMxfFile(layout);
}

// The XML key, its length and document; each item's key, length, pattern, gap and record.
std::vector<std::size_t> boundaries(std::size_t size) {
    std::vector<std::size_t> b = {0, kXmlAt, kXmlAt + 16, kXmlAt + 20, size};
    for (uint64_t at : kItemOffsets)
        for (std::size_t part : {0, 16, 20, 47, 59, 315}) b.push_back(at + part);
    return b;
}

// Every byte within a few bytes of a boundary, and a sample of the rest.
bool worthDamaging(std::size_t at, std::size_t size, std::size_t reach) {
    if (at % 37 == 0) return true;
    for (std::size_t b : boundaries(size))
        if (at + reach >= b && at <= b + reach) return true;
    return false;
}

void readAll(const std::vector<uint8_t>& bytes, const std::string& what) {
    mxfscan::MemoryClipBytes clip(bytes);
    if (auto xml = mxfscan::findStaticXml(clip)) {
        EXPECT_LE(xml->document.size(), xml->length) << what;
    }
    MxfUtil reader("", nullptr);
    reader.setLensDataEnabled(true);
    std::vector<MetaData> frames;
    std::vector<KelmrawHeader> headers;
    reader.extractFrames(clip, frames, headers, true);
    EXPECT_EQ(frames.size(), headers.size()) << what;
    EXPECT_LE(frames.size(), 3u) << what;
    reader.countFrames(clip);
}

TEST(MxfUtilDamage, IntactClipGivesThreeFrames) {
    const auto bytes = sampleClip();
    mxfscan::MemoryClipBytes clip(bytes);
    MxfUtil reader("", nullptr);
    std::vector<MetaData> frames;
    std::vector<KelmrawHeader> headers;
    reader.extractFrames(clip, frames, headers, true);
    EXPECT_EQ(headers.size(), 3u);
    EXPECT_EQ(reader.getStaticKeys().size(), 3u);
}

TEST(MxfUtilDamage, TruncatedAtEveryLength) {
    const auto bytes = sampleClip();
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        if (!worthDamaging(n, bytes.size(), 3)) continue;
        readAll(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)),
                "truncated to " + std::to_string(n));
    }
}

TEST(MxfUtilDamage, FlippedBytes) {
    const auto bytes = sampleClip();
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (!worthDamaging(at, bytes.size(), 6)) continue;
        auto damaged = bytes;
        for (std::size_t i = 0; i < 4; ++i) damaged[at + i] ^= 0xFF;
        readAll(damaged, "flipped at " + std::to_string(at));
    }
}

}  // namespace
