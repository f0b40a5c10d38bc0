#include "qt_test_support.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

namespace {
namespace frame_driver_test {

using fixtures::qtTextKey;
using qt_test::RecordingOwner;

const std::string P = "com.kelm.camera.";

// An owner that removes named themes in its "Primary" set and gives a chosen range.
class Owner : public RecordingOwner {
public:
    void applySelectionSet(std::vector<MetaDataTheme>& themes, const std::string& name) override {
        sets.push_back(name);
        if (name != "Primary") return;
        std::erase_if(themes, [&](const MetaDataTheme& t) {
            return std::find(removed.begin(), removed.end(), t.name) != removed.end();
        });
    }
    void prepareRange(int32_t* first, int32_t* end, int32_t count) override {
        *first = std::min(rangeFirst, count);
        *end = count;
    }
    void reportFrameIndex(int32_t* index) override { reported.push_back(*index); }
    std::vector<std::string> removed;
    std::vector<std::string> sets;
    std::vector<int32_t> reported;
    int32_t rangeFirst = 0;
};

const MetaDataTheme* theme(const MetaData& themes, const std::string& name) {
    for (const auto& t : themes)
        if (t.name == name) return &t;
    return nullptr;
}
std::string value(const MetaData& themes, const std::string& t, const std::string& e) {
    const MetaDataTheme* found = theme(themes, t);
    if (found == nullptr) return "<no theme>";
    const MetaDataEntry* entry = found->findEntry(e);
    return entry == nullptr ? "<no entry>" : entry->value;
}

// Frame i's kvmd: flags, GPS latitude word and the lens words change with the frame.
fixtures::QtClipSpec changingSpec(uint32_t frames) {
    fixtures::QtClipSpec spec;
    spec.frameCount = frames;
    spec.keys.push_back(qtTextKey(P + "DynamicMetadataVersion", "2"));
    spec.editKvmd = [](uint32_t i, fixtures::KvmdAtomBuilder& k) {
        k.word(12, (i + 1) | (i == 1 ? (1u << 29) | (1u << 31) : 0u));
        k.word(180, 50000 + i * 1000);  // focal length, thousandths of a millimetre
        k.word(176, 2500);
        k.word(184, 0xFFFFFFFFu);
        k.word(204, 0);          // GPS latitude hemisphere
        k.word(208, 1000 + i);   // GPS latitude
        k.word(232, 100 + i);    // pan
    };
    return spec;
}

TEST(FrameDriver, FirstFrameBuiltLaterFramesPatched) {
    const auto clip = fixtures::buildQuicktimeClip(changingSpec(4));
    Owner owner;
    auto reader = qt_test::openClip(clip.bytes, &owner);
    reader->setLensDataEnabled(true);
    std::vector<MetaData> themes;
    std::vector<KelmrawHeader> headers;
    reader->extractFrames(themes, headers, false, true);
    ASSERT_EQ(themes.size(), 4u);
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(themes[0].front().name, "Time Code");
    EXPECT_EQ(owner.sets, (std::vector<std::string>{"Primary", "Custom"}));
    EXPECT_EQ(owner.reported, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(value(themes[0], "Time Code", "Recording Flags"), "");
    EXPECT_EQ(value(themes[1], "Time Code", "Recording Flags"), " PREREC RUN");
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(headers[i].u32(1088), 1000 + i);
        EXPECT_EQ(headers[i].u32(352 + 72 + 12), 0xFFFFFFFFu);
    }
    EXPECT_NE(value(themes[0], "Time Code", "Generated TC"), value(themes[1], "Time Code", "Generated TC"));
    EXPECT_NE(value(themes[0], "Lens Information", "Lens Focal Length"),
              value(themes[2], "Lens Information", "Lens Focal Length"));
    // Position and pan change per frame too.
    EXPECT_NE(value(themes[0], "VFX Information", "Camera Pan"), value(themes[3], "VFX Information", "Camera Pan"));
    EXPECT_NE(value(themes[1], "VFX Information", "GPS Latitude"),
              value(themes[2], "VFX Information", "GPS Latitude"));
}

TEST(FrameDriver, RangeStartsLaterAndTimecodesFollowFrameNumbers) {
    const auto clip = fixtures::buildQuicktimeClip(changingSpec(6));
    Owner owner;
    owner.rangeFirst = 2;
    auto reader = qt_test::openClip(clip.bytes, &owner);
    std::vector<MetaData> themes;
    std::vector<KelmrawHeader> headers;
    reader->extractFrames(themes, headers, false, true);
    ASSERT_EQ(themes.size(), 4u);
    const auto texts = reader->getTimecodeTexts();
    for (std::size_t n = 0; n < 4; ++n)
        EXPECT_EQ(value(themes[n], "Time Code", "Generated TC"), texts.at(n + 2));
}

TEST(FrameDriver, RemovedThemesAreSkippedSilently) {
    const auto clip = fixtures::buildQuicktimeClip(changingSpec(3));
    Owner owner;
    owner.removed = {"Lens Information", "Time Code", "VFX Information"};
    auto reader = qt_test::openClip(clip.bytes, &owner);
    reader->setLensDataEnabled(true);
    std::vector<MetaData> themes;
    std::vector<KelmrawHeader> headers;
    reader->extractFrames(themes, headers, false, true);
    ASSERT_EQ(themes.size(), 3u);
    EXPECT_EQ(owner.all().find("Could not find"), std::string::npos);
    EXPECT_EQ(theme(themes[2], "Lens Information"), nullptr);
}

TEST(FrameDriver, WithoutTimecodeTrackFramesShowDashes) {
    auto spec = changingSpec(3);
    spec.timecodeTrack = false;
    const auto clip = fixtures::buildQuicktimeClip(spec);
    Owner owner;
    auto reader = qt_test::openClip(clip.bytes, &owner);
    std::vector<MetaData> themes;
    std::vector<KelmrawHeader> headers;
    reader->extractFrames(themes, headers, false, true);
    ASSERT_EQ(themes.size(), 3u);
    EXPECT_EQ(value(themes[2], "Time Code", "Generated TC"), "--");
}

TEST(FrameDriver, ListedFramesAndMissingOnes) {
    const auto clip = fixtures::buildQuicktimeClip(changingSpec(5));
    Owner owner;
    auto reader = qt_test::openClip(clip.bytes, &owner);
    std::vector<KelmrawHeader> headers;
    testing::internal::CaptureStderr();
    reader->extractListedFrameHeaders({3, 1, 40}, headers, false, true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("icpf entry with key 41 not found\n"), std::string::npos);
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0].u32(1088), 1001u);  // frame 2 first
    EXPECT_EQ(headers[1].u32(1088), 1003u);
    EXPECT_EQ(headers[2].u32(1088), 1001u);  // not visited: a copy of the first
    EXPECT_EQ(owner.reported, (std::vector<int32_t>{2, 4}));
}

TEST(FrameDriver, MeldaLagBytesAndCleanUpSet) {
    fixtures::QtClipSpec spec;
    spec.frameCount = 2;
    spec.keys = {qtTextKey(P + "CameraModel", "KELM MELDA"), qtTextKey(P + "DynamicMetadataVersion", "3")};
    spec.editKvmd = [](uint32_t i, fixtures::KvmdAtomBuilder& k) {
        k.word(200, 0x0000FF00u | (7 + i));  // type in the least significant byte, value 255
    };
    const auto clip = fixtures::buildQuicktimeClip(spec);
    Owner owner;
    auto reader = qt_test::openClip(clip.bytes, &owner);
    reader->setLensDataEnabled(true);
    std::vector<MetaData> themes;
    std::vector<KelmrawHeader> headers;
    reader->extractFrames(themes, headers, false, true);
    ASSERT_EQ(themes.size(), 2u);
    EXPECT_EQ(owner.sets.back(), "UnwantedForMelda");
    EXPECT_EQ(value(themes[0], "Lens Information", "Wqn Lag Type"), "7");
    EXPECT_EQ(value(themes[1], "Lens Information", "Wqn Lag Type"), "8");
    EXPECT_EQ(value(themes[0], "Lens Information", "Wqn Lag Value"), "--");
}

// The kept movie atoms, each padded to a file of 3 MB as a clip, with the debug log on: their
// tables once placed millions of frames at offset 0, inside such a file. The scan counts five
// frames, the run gives five and no more, and the log stays small and says why.
TEST(FrameDriver, KeptMovieAtomsGiveTheFramesTheScanCounts) {
    for (const char* file : {"qt_moov_fuzz_timeout_21a0.mov", "qt_uniform_stsz_4m_moov.bin"}) {
        std::vector<uint8_t> bytes =
            fixtures::readFile(std::string(FERRULE_SOURCE_DIR "/fuzz/quicktime/inputs/moov/") + file);
        ASSERT_FALSE(bytes.empty()) << file;
        bytes.resize(3 << 20);
        Owner owner;
        auto reader = qt_test::openClip(bytes, &owner);
        reader->debug = true;
        EXPECT_EQ(reader->getFrameCount(), 5) << file;
        std::size_t frames = 0;
        reader->extractFramesStreamed(
            false, true, [&frames](QuicktimeUtil::FrameOut& out) { frames = std::max(frames, out.count); });
        EXPECT_EQ(frames, 5u) << file;
        EXPECT_LE(owner.reported.size(), 5u) << file;
        const std::string log = owner.all();
        EXPECT_NE(log.find("3:Sample-to-chunk table promises more samples than the time-to-sample table counts (5): "
                           "frames past 5 ignored.\n"),
                  std::string::npos)
            << file;
        EXPECT_LT(log.size(), 16384u) << file << "\n" << log;
    }
}

}  // namespace frame_driver_test
}  // namespace
