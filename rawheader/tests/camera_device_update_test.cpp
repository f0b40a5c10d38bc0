#include "rawheader/camera_device_update.h"

#include "rawheader/camera_device.h"
#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {
namespace camera_device_update_test {

// A camera device section with every value set: timing words, the master record and one
// other record.
KelmrawHeader deviceHeader() {
    return fixtures::HeaderBuilder(0x00)
        .u32(kCameraDeviceOffset, kCameraDeviceLength)
        .text(kCameraModelOffset, kCameraModelLength, "MELDA")
        .u32(kSystemImageCreationDateOffset, 0x20190523)
        .u32(kSystemImageCreationTimeOffset, 0x14053312)
        .u32(kExposureTimeOffset, 20833)
        .u32(kShutterAngleOffset, 172800)
        .u32(kProjectFpsOffset, 25000)
        .u32(kMasterTcOffset, 0x01000000)
        .u32(kMasterTcOffset + 4, 90000)
        .u32(kMasterTcOffset + 8, 25000)
        .u32(kMasterTcOffset + 12, 0x01020304)
        .u32(kMasterTcOffset + 16, 0x02000000)
        .header();
}

// The section's entries, built in full, without the entries a selection set might strip.
MetaDataTheme strippedTheme(const KelmrawHeader& header) {
    static const std::vector<std::string> kStripped = {"Camera Model", "Shutter Angle", "Ext LTC User Info",
                                                       "Master TC Drop Frame"};
    MetaDataTheme theme;
    theme.name = "Camera Device Information";
    addCameraDeviceInformationEntries(CameraDeviceInformation(header), theme.entries, false);
    std::erase_if(theme.entries, [](const MetaDataEntry& e) {
        return std::find(kStripped.begin(), kStripped.end(), e.name) != kStripped.end();
    });
    return theme;
}

TEST(CameraDeviceUpdate, OnlyUpdatedFieldsDifferJudgesEachByteOfTheSection) {
    struct Case {
        std::size_t offset;
        bool onlyUpdated;
    };
    const Case cases[] = {
        {kCameraDeviceOffset, false},
        {kSystemImageCreationDateOffset - 1, false},
        {kSystemImageCreationDateOffset, true},
        {kSystemImageCreationTimeOffset + 3, true},
        {kSystemImageTimezoneOffsetOffset, false},
        {kExposureTimeOffset - 1, false},
        {kExposureTimeOffset, true},
        {kShutterAngleOffset + 3, true},
        {kShutterAngleOffset + 4, false},
        {kMasterTcOffset - 1, false},
        {kMasterTcOffset, true},
        {kMasterTcOffset + 8 * HeaderTimecode::kSize - 1, true},
        {kMasterTcOffset + 8 * HeaderTimecode::kSize, false},
        {kCameraDeviceOffset + kCameraDeviceLength - 1, false},
        // Bytes of other sections are not the section's.
        {kCameraDeviceOffset - 1, true},
        {kCameraDeviceOffset + kCameraDeviceLength, true},
    };
    const KelmrawHeader before = deviceHeader();
    EXPECT_TRUE(CameraDeviceUpdate::onlyUpdatedFieldsDiffer(before, before));
    for (const Case& c : cases) {
        KelmrawHeader after = before;
        after.bytes[c.offset] ^= 0x11;
        EXPECT_EQ(CameraDeviceUpdate::onlyUpdatedFieldsDiffer(before, after), c.onlyUpdated) << c.offset;
    }
}

// Frame after frame, a theme built and stripped once and then updated by one kept update is
// the theme built afresh from each frame and stripped alike.
TEST(CameraDeviceUpdate, KeptStrippedThemeFollowsFramesLikeAFreshBuild) {
    std::vector<KelmrawHeader> frames(1, deviceHeader());
    const auto next = [&frames](std::size_t offset, uint32_t value) {
        KelmrawHeader h = frames.back();
        h.setU32(offset, value);
        frames.push_back(h);
    };
    next(kExposureTimeOffset, 20000);
    next(kMasterTcOffset, 0x01000001);
    next(kMasterTcOffset + 4, 90002);
    next(kMasterTcOffset + 8, 0x80000000u | 29970);  // drop frame and time base together
    next(kSystemImageCreationTimeOffset, 0x14053400);
    next(kSystemImageCreationDateOffset, 0xFFFFFFFF);
    for (std::size_t word = 0; word < 4; ++word)  // the second record becomes unset, word by word
        next(kMasterTcOffset + HeaderTimecode::kSize + 4 * word, 0xFFFFFFFF);
    next(kMasterTcOffset + HeaderTimecode::kSize + 12, 0x0A0B0C0D);  // and set again
    next(kMasterTcOffset + 12, 0xFFFFFFFF);

    CameraDeviceUpdate kept;
    MetaDataTheme theme = strippedTheme(frames.front());
    // The same with the target vouched for as the last apply left it: only what changed since
    // is copied, and rewritten() names the entries that differ from the frame before.
    CameraDeviceUpdate keptTarget;
    MetaDataTheme target = strippedTheme(frames.front());
    for (std::size_t n = 0; n < frames.size(); ++n) {
        ASSERT_TRUE(n == 0 || CameraDeviceUpdate::onlyUpdatedFieldsDiffer(frames[n - 1], frames[n]));
        kept.apply(theme, CameraDeviceInformation(frames[n]), false, false);
        EXPECT_EQ(theme, strippedTheme(frames[n])) << "frame " << n;
        const MetaDataTheme before = target;
        keptTarget.apply(target, CameraDeviceInformation(frames[n]), false, false, n > 0);
        EXPECT_EQ(target, theme) << "frame " << n;
        std::vector<uint32_t> differing;
        for (std::size_t j = 0; j < target.entries.size(); ++j)
            if (!(target.entries[j] == before.entries[j])) differing.push_back(static_cast<uint32_t>(j));
        EXPECT_EQ(keptTarget.rewritten(), differing) << "frame " << n;
        const MetaDataEntry* master = kept.updatedEntry("Master TC");
        ASSERT_NE(master, nullptr);
        MetaDataTheme full;
        addCameraDeviceInformationEntries(CameraDeviceInformation(frames[n]), full.entries, false);
        EXPECT_EQ(*master, *full.findEntry("Master TC")) << "frame " << n;
    }
}

}  // namespace camera_device_update_test
}  // namespace
