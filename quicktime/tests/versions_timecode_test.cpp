/*
 * Tests the camera-model checks, the choice of metadata version, the lens key lists and the
 * timecode texts. Each reader comes from a builder clip whose static keys are read up front
 * through readerWith. readerWith also clears the owner's lines, so they show only what later calls
 * write. The timecode tests take the start from the timecode track and the rate from the
 * ProjectFps text key. They check the start and end texts and the log, and that computing leaves
 * the static keys unchanged.
 */
#include "quicktime/quicktime_util.h"

#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace {
namespace versions_timecode_test {

using fixtures::QtClipSpec;
using fixtures::QtKey;
using qt_test::openClip;
using qt_test::RecordingOwner;

// A reader whose static keys are read.
std::unique_ptr<QuicktimeUtil> readerWith(const QtClipSpec& spec, RecordingOwner* owner = nullptr) {
    auto reader = openClip(fixtures::buildQuicktimeClip(spec).bytes, owner);
    reader->readStaticKeys(false);
    // This drops the key-count line that readStaticKeys logs.
    if (owner) owner->lines.clear();
    return reader;
}

// Replaces the default spec's keys and passes no owner.
std::unique_ptr<QuicktimeUtil> readerWithKeys(std::vector<QtKey> keys) {
    QtClipSpec spec;
    spec.keys = std::move(keys);
    return readerWith(spec);
}

// Models are trimmed of blanks and tabs and upper-cased before matching. With a trailing QZ, the
// melda and tarvo checks fail while the late-generation check still holds. The PJV check accepts
// the PJV 2 model. Only the SUP model and an absent key fail every check.
TEST(CameraModels, TrimmedUpperCasedExactOrContained) {
    struct Case {
        const char* model;  // null: no CameraModel key
        bool melda, tarvo, late, pjv;
    } cases[] = {
        {"  kelm tarvo duvo \t", true, true, true, false},
        {"KELM TARVO DUVO QZ", false, false, true, false},
        {"Kelm Melda", true, false, true, false},
        {"KELM PJV 2", false, false, true, true},
        {"KELM QZ 35", false, false, true, false},
        {"KELM SUP", false, false, false, false},
        {nullptr, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model ? c.model : "(absent)");
        auto reader = readerWithKeys(c.model ? std::vector<QtKey>{fixtures::qtTextKey("com.kelm.camera.CameraModel", c.model)}
                                             : std::vector<QtKey>{});
        EXPECT_EQ(reader->isMeldaFamilyCamera(), c.melda);
        EXPECT_EQ(reader->isMeldaFamilyTarvoModel(), c.tarvo);
        EXPECT_EQ(reader->isLateGenerationCamera(), c.late);
        EXPECT_EQ(reader->isPjvCamera(), c.pjv);
    }
    auto reader = readerWithKeys({fixtures::qtTextKey("com.kelm.camera.CameraModel", "x")});
    // An empty pattern matches when given 1 and not when given 0.
    EXPECT_TRUE(reader->cameraModelMatches("", 1));
    EXPECT_FALSE(reader->cameraModelMatches("", 0));
}

// For MELDA and TARVO DUVO models only 65536 is known, giving 1. Other or missing values give 0
// with a message, and forcing has no effect: MELDA with 3, forced to 2, still gives 1. Other
// models give 1 without the key. They read a leading number after blanks and a sign, so ' +2x'
// gives 2. They reject 7 and overflowing text. A forced 2 wins over the key, and a forced 5 is
// refused.
TEST(MetadataVersions, ByFamilyKeyAndForcedVersion) {
    struct Case {
        const char* model;
        const char* version;  // null: key absent
        int32_t forced;       // -1: not forced
        int32_t expected;
        std::string err;
    } cases[] = {
        {"KELM MELDA", "65536", -1, 1, ""},
        {"KELM MELDA", "3", 2, 1, ""},
        {"KELM TARVO DUVO", "2", -1, 0, "MELDA or TARVO Duvo: Unknown metadata version 00000002\n"},
        {"KELM MELDA", nullptr, -1, 0, "MELDA or TARVO Duvo: Missing metadata version\n"},
        {"KELM QZ", nullptr, -1, 1, ""},
        {"KELM QZ", "3", -1, 3, ""},
        {"KELM QZ", " +2x", -1, 2, ""},
        {"KELM QZ", "7", -1, 0, "Unknown metadata version 7\n"},
        {"KELM QZ", "99999999999999", -1, 0, "Unknown metadata version 99999999999999\n"},
        {"KELM QZ", "3", 2, 2, ""},
        {"KELM QZ", "3", 5, 0, "Invalid forced metadata version 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + (c.version ? c.version : "(absent)") + " " + std::to_string(c.forced));
        std::vector<QtKey> keys = {fixtures::qtTextKey("com.kelm.camera.CameraModel", c.model)};
        if (c.version) keys.push_back(fixtures::qtTextKey("com.kelm.camera.DynamicMetadataVersion", c.version));
        auto reader = readerWithKeys(keys);
        if (c.forced != -1) reader->setMetadataVersion(c.forced);
        for (int call = 0; call < 2; ++call) {  // every call writes its message again
            testing::internal::CaptureStderr();
            // Each call's stderr is captured separately, so the message must appear on both calls.
            EXPECT_EQ(reader->dynamicMetadataVersion(), c.expected);
            std::fflush(stderr);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        }
    }
}

// Version 1, with only SUP selected, yields the list starting FocusAbsMin. Every other tried
// version, after SUP62 is also selected, yields the list starting WqnEncFocusMin.
TEST(LensKeySets, FollowTheForcedVersionOnly) {
    const std::string sup62First = "com.kelm.camera.WqnEncFocusMin";
    const std::string supFirst = "com.kelm.camera.FocusAbsMin";
    struct Case {
        int32_t version;
        std::string first, last;
    } cases[] = {
        {2, sup62First, "com.kelm.camera.ZvmEncIrisMax"},
        {-1, sup62First, "com.kelm.camera.ZvmEncIrisMax"},
        {1, supFirst, "com.kelm.camera.IrisMotorMax"},
        {4, sup62First, "com.kelm.camera.ZvmEncIrisMax"},
    };
    for (const Case& c : cases) {
        auto reader = readerWithKeys({});
        reader->selectLensKeySet("SUP");
        if (c.version != 1) reader->selectLensKeySet("SUP62");
        reader->setMetadataVersion(c.version);
        EXPECT_EQ(reader->lensKeys().front(), c.first) << c.version;
        EXPECT_EQ(reader->lensKeys().back(), c.last) << c.version;
    }
    auto reader = readerWithKeys({});
    // Selection is case-sensitive: a fresh reader given 'sup' lists WqnEncZoomMin third, and only
    // 'SUP' gives FocalAbsMin there.
    reader->selectLensKeySet("sup");
    EXPECT_EQ(reader->lensKeys()[2], "com.kelm.camera.WqnEncZoomMin");
    reader->selectLensKeySet("SUP");
    EXPECT_EQ(reader->lensKeys()[2], "com.kelm.camera.FocalAbsMin");
}

// One timecode case: the ProjectFps text, the start frame stored in the timecode track, the drop
// flag and field count, and the expected texts of the first and fourth frames.
struct TimecodeCase {
    const char* name;
    std::optional<std::string> fps;  // ProjectFps as a text key; nullopt: absent
    uint32_t start;
    bool drop;
    uint8_t fields;
    std::string startText;  // empty: the computation fails
    std::string endText;
};

TEST(Timecodes, StartAndPerFrameTexts) {
    // ProjectFps is in thousandths and rounds to a whole rate: 23976 gives 24, so start 24 reads
    // 00:00:01:00. Drop frame skips frames 0 and 1 of each minute, so frame 1800 at 30 reads
    // 00;01;00;02. 60000 with one field and 59940 with two both read start 54000 as 00:30:00:00,
    // that is 30 frames a second. 25 * 86400 is a full day and wraps to zero. A rate of 1000 with
    // two fields halves to 0 and fails.
    const TimecodeCase cases[] = {
        {"25 progressive", "25000", 90000, false, 1, "01:00:00:00", "01:00:00:03"},
        {"29.97 drop", "29970", 1800, true, 1, "00;01;00;02", "00;01;00;05"},
        {"29.97 drop, ten minutes", "29970", 17982, true, 1, "00;10;00;00", "00;10;00;03"},
        {"60 progressive doubles", "60000", 54000, false, 1, "00:30:00:00", "00:30:00:03"},
        {"59.94 interlaced halves", "59940", 54000, false, 2, "00:30:00:00", "00:30:00:03"},
        {"one day wraps", "25000", 25 * 86400, false, 1, "00:00:00:00", "00:00:00:03"},
        {"23.976 rounds to 24", "23976", 24, false, 1, "00:00:01:00", "00:00:01:03"},
        {"rate key absent", std::nullopt, 90000, false, 1, "", ""},
        {"rate key not a number", "fast", 90000, false, 1, "", ""},
        {"rate key with a blank", " 25000", 90000, false, 1, "", ""},
        {"rate key empty", "", 90000, false, 1, "", ""},
        {"rate 0", "0", 90000, false, 1, "", ""},
        {"rate below 1", "400", 90000, false, 1, "", ""},
        {"rate 1 halved to 0", "1000", 90000, false, 2, "", ""},
        {"rate above the limit", "2000000", 90000, false, 1, "", ""},
        {"huge float", "1e38", 90000, false, 1, "", ""},
        {"not a finite number", "nan", 90000, false, 1, "", ""},
    };
    for (const TimecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QtClipSpec spec;
        spec.keys = {};
        if (c.fps) spec.keys.push_back(fixtures::qtTextKey("com.kelm.camera.ProjectFps", *c.fps));
        spec.timecodeStart = c.start;
        spec.dropFrame = c.drop;
        spec.fieldCount = c.fields;
        spec.frameCount = 4;
        RecordingOwner owner;
        auto reader = readerWith(spec, &owner);
        // The computation must leave the static key map as it was.
        const StaticKeyMap before = reader->staticKeys();
        testing::internal::CaptureStdout();
        // Interlaced clips print INTERLACED to stdout, which is captured here.
        reader->computeTimecodes(4);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(reader->isDropFrame(), c.drop);
        EXPECT_EQ(reader->staticKeys(), before);
        // A failure logs both lines to owner.at(4) and leaves no texts.
        if (c.startText.empty()) {
            EXPECT_EQ(owner.at(4), "Failed to retrieve start timecode from moov atom.\n"
                                   "Failed to compute timecode vector, accordingly.\n");
            EXPECT_TRUE(reader->getTimecodeTexts().empty());
            continue;
        }
        EXPECT_EQ(out, c.fields == 2 ? "INTERLACED\n" : "");
        EXPECT_EQ(owner.at(4), "");
        EXPECT_EQ(owner.at(1), "StartTC   " + c.startText + " (" + std::to_string(c.start) + ")\nEndTC     " + c.endText + "\n");
        const std::vector<std::string> texts = reader->getTimecodeTexts();
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts.front(), c.startText);
        EXPECT_EQ(texts.back(), c.endText);
        // Zero-based texts start at zero with the separator of the start text: ';' for drop frame.
        EXPECT_EQ(reader->getZeroBasedTimecodeTexts().front(), c.drop ? "00;00;00;00" : "00:00:00:00");
    }
}

TEST(Timecodes, WithoutTimecodeTrackOrFieldExtension) {
    QtClipSpec spec;
    spec.timecodeTrack = false;
    RecordingOwner owner;
    auto reader = readerWith(spec, &owner);
    // With no timecode track, the failure matches that of a bad rate.
    reader->computeTimecodes(12);
    EXPECT_EQ(owner.at(4), "Failed to retrieve start timecode from moov atom.\n"
                           "Failed to compute timecode vector, accordingly.\n");

    spec = QtClipSpec{};
    spec.fieldCount = 0;
    RecordingOwner owner2;
    auto progressive = readerWith(spec, &owner2);
    // A field count of 0 logs that the scan type could not be told, yet texts are still produced,
    // starting at 01:00:00:00.
    progressive->computeTimecodes(12);
    EXPECT_EQ(owner2.at(4), "Failed to differentiate interlaced from progressive.\n");
    EXPECT_EQ(progressive->getTimecodeTexts().front(), "01:00:00:00");
}

TEST(Timecodes, SplitOfAFrameCount) {
    auto reader = readerWithKeys({});
    int32_t h = 0, tm = 0, um = 0, s = 0, f = 0;
    // 3723 seconds and 7 frames at 25 split into 1 hour, minute tens 0, minute units 2, 3 seconds
    // and 7 frames.
    ASSERT_TRUE(reader->framesToTimecode(25, 25 * 3723 + 7, h, tm, um, s, f, false));
    EXPECT_EQ((std::vector<int32_t>{h, tm, um, s, f}), (std::vector<int32_t>{1, 0, 2, 3, 7}));
    // 17982 drop frames at 30 is exactly ten minutes, so only the tens of minutes is 1.
    ASSERT_TRUE(reader->framesToTimecode(30, 17982, h, tm, um, s, f, true));
    EXPECT_EQ((std::vector<int32_t>{h, tm, um, s, f}), (std::vector<int32_t>{0, 1, 0, 0, 0}));
    // Rates of 0 and 1001 are refused.
    EXPECT_FALSE(reader->framesToTimecode(0, 5, h, tm, um, s, f, false));
    EXPECT_FALSE(reader->framesToTimecode(1001, 5, h, tm, um, s, f, false));
}

}  // namespace versions_timecode_test
}  // namespace
