/*
 * Checks addVideoLookParameterEntries. A record whose size or version is not 84 and 1 gives
 * nineteen "--" entries without hex or unit, even with debug on. A valid record shows its floats
 * with black gamma first, after any entries already present. Only a debug flag of exactly 1 adds
 * hex.
 */
#include "rawheader/video_look.h"

#include "rawheader/tests/entry_rows.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {
namespace video_look_test {

// The expected entry order; black gamma leads although the record stores the knee first.
const std::vector<std::string> kNames = {
    "Video Black Gamma",      "Video Knee",           "Video Gamma",
    "Video Saturation",       "Video Saturation Red", "Video Saturation Yellow",
    "Video Saturation Green", "Video Saturation Cyan", "Video Saturation Blue",
    "Video Saturation Magenta", "Video Slope Red",    "Video Slope Green",
    "Video Slope Blue",       "Video Gamma Red",      "Video Gamma Green",
    "Video Gamma Blue",       "Video Pedestal Red",   "Video Pedestal Green",
    "Video Pedestal Blue"};

// The smallest valid record: size 84, version 1, every float zero.
VideoLookParameters validRecord() {
    VideoLookParameters p;
    p.size = 84;
    p.version = 1;
    return p;
}

TEST(VideoLook, RecordsThatAreNotValidShowDashesWithoutHex) {
    VideoLookParameters versionTwo = validRecord();
    versionTwo.version = 2;
    VideoLookParameters wrongSize = validRecord();
    wrongSize.size = 80;
    // A default record with size 0, a wrong version, and a wrong size.
    for (const VideoLookParameters& p : {VideoLookParameters{}, versionTwo, wrongSize}) {
        std::vector<MetaDataEntry> entries;
        addVideoLookParameterEntries(p, entries, 1);
        EXPECT_EQ(entryNames(entries), kNames);
        EXPECT_EQ(entryValues(entries), std::vector<std::string>(19, "--"));
        for (const MetaDataEntry& e : entries) {
            EXPECT_TRUE(e.attributes.empty()) << e.name;
            EXPECT_TRUE(e.unit.empty()) << e.name;
        }
    }
}

TEST(VideoLook, ValidRecordShowsFloatsBlackGammaFirst) {
    VideoLookParameters p = validRecord();
    std::vector<MetaDataEntry> entries;
    addVideoLookParameterEntries(p, entries, 0);
    EXPECT_EQ(entryValues(entries), std::vector<std::string>(19, "0.000000"));

    p.knee = 85.0f;
    p.blackGamma = -2.5f;
    // An all-ones bit pattern, expected as "--" even though the record is valid.
    p.pedestalBlue = std::bit_cast<float>(0xFFFFFFFFu);
    p.saturationCyan = 1.25f;
    // A prior entry shows that the nineteen entries are appended after existing ones and do not
    // replace them.
    entries.assign(1, MetaDataEntry("Kept", "x", "", "", {}));
    addVideoLookParameterEntries(p, entries, 0);
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(entries[0].name, "Kept");
    EXPECT_EQ(valueOf(entries, "Video Black Gamma"), "-2.500000");
    EXPECT_EQ(valueOf(entries, "Video Knee"), "85.000000");
    EXPECT_EQ(valueOf(entries, "Video Saturation Cyan"), "1.250000");
    EXPECT_EQ(valueOf(entries, "Video Pedestal Blue"), "--");
    EXPECT_EQ(valueOf(entries, "Video Pedestal Green"), "0.000000");
    EXPECT_EQ(hexOf(entries, "Video Knee"), "<none>");
}

TEST(VideoLook, DebugOneAddsHexOfEachFloat) {
    VideoLookParameters p = validRecord();
    p.knee = 1.0f;
    p.pedestalBlue = std::bit_cast<float>(0xFFFFFFFFu);
    std::vector<MetaDataEntry> entries;
    addVideoLookParameterEntries(p, entries, 1);
    // 1.0f has the bit pattern 0x3F800000; its bytes are expected least significant first.
    EXPECT_EQ(hexOf(entries, "Video Knee"), "00.00.80.3F");
    EXPECT_EQ(hexOf(entries, "Video Black Gamma"), "00.00.00.00");
    EXPECT_EQ(hexOf(entries, "Video Pedestal Blue"), "FF.FF.FF.FF");

    // The flag is an int; only 1 means debug.
    entries.clear();
    addVideoLookParameterEntries(p, entries, 2);
    EXPECT_EQ(hexOf(entries, "Video Knee"), "<none>");
}

}  // namespace video_look_test
}  // namespace
