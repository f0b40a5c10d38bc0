/*
 * Checks the metadata extractor's settings and helpers through a spy subclass that exposes its
 * fields and records every logged message as a (level, text) pair. The cases cover the
 * constructor's defaults, how prepareRange turns the requested first and last frame and a clip's
 * frame count into a half-open range plus an overplus when lag realignment is on, separator and
 * output-folder parsing, the LUT colour space table, the thread on which signals run, and decimal
 * digit counting. The last test counts the create attempts a run makes when many outputs share one
 * name and get copy numbers. Each case builds a fresh spy, sets options, calls the method under
 * test, then compares fields or the recorded messages.
 */
#include "extraction/metadata_extractor.h"

#include "extraction/tests/extractor_spy.h"
#include "foundation/file_utils.h"
#include "lut/lut_color_space_table.h"
#include "testing/exr_files.h"
#include "testing/frame_files.h"
#include "testing/generic_mxf_file.h"
#include "testing/header_builder.h"
#include "testing/look_frames.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/quicktime_clip_builder.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Extractor = ExtractorSpy;

// Before any setter runs, both range bounds and the audio channel mask read back as -1, which the
// range table below uses to mean "setter not called"; colour space id 0 is the REC-709 entry, as
// the table test confirms.
TEST(MetaDataExtractorTest, ConstructionSetsTheLutExportDefaults) {
    Extractor e;
    EXPECT_EQ(e.mFormatName, "iridas_cube");
    EXPECT_EQ(e.mMeshPoints, 33);
    EXPECT_FALSE(e.mColorSpaceGiven);
    EXPECT_EQ(e.mColorSpaceId, 0);
    EXPECT_FALSE(e.mWithCdl);
    EXPECT_EQ(e.mLookTargetColorSpace, "REC-709");
    EXPECT_EQ(e.mSeparator, ",");
    EXPECT_EQ(e.rangeFirst(), -1);
    EXPECT_EQ(e.rangeLast(), -1);
    EXPECT_EQ(e.audioChannelMask(), -1);
}

// One row of the prepareRange table: count is the clip's frame count passed in, first and end are
// the expected half-open range, overplus is the expected mOverplus, and logs lists the exact
// level-1 lines in order.
struct RangeCase {
    const char* what;
    int32_t rangeFirst;  // -1: setter not called
    int32_t rangeLast;   // -1: setter not called
    bool realign;
    int32_t count;
    int32_t first, end, overplus;
    std::vector<std::string> logs;
};

// Worked rows: with no setters a 10-frame clip gives 0 to 10; last 3 without realignment gives end
// 4, one past last; with realignment the range is stretched to frame 8 and end 9, an overplus of 5
// for last 3 but only 1 for last 7, since the stretch stops before frame 9, the clip's last. A
// first of 20 is pulled back to 9, count - 1, but a first of 6 after a last of 3 is reset to 0.
TEST(MetaDataExtractorTest, PrepareRange) {
    const RangeCase cases[] = {
        {"whole clip", -1, -1, true, 10, 0, 10, 0, {"Preparing range : 0-9\n"}},
        {"overplus of five", -1, 3, true, 10, 0, 9, 5,
         {"Preparing range : 0-3\n", "Lag overplus: 0-8, actual overplus: 5\n"}},
        {"overplus stops before the last frame", -1, 7, true, 10, 0, 9, 1,
         {"Preparing range : 0-7\n", "Lag overplus: 0-8, actual overplus: 1\n"}},
        {"no overplus without realignment", -1, 3, false, 10, 0, 4, 0, {"Preparing range : 0-3\n"}},
        {"first beyond the clip", 20, -1, false, 10, 9, 10, 0, {"Preparing range : 9-9\n"}},
        {"first beyond the clip and the range", 20, 3, false, 10, 9, 4, 0,
         {"Preparing range : 9-3\n"}},
        {"first after last but inside the clip", 6, 3, false, 10, 0, 4, 0,
         {"Preparing range : 0-3\n"}},
        {"last beyond the clip", 2, 50, false, 10, 2, 10, 0, {"Preparing range : 2-9\n"}},
        {"frame 0 only", -1, 0, false, 10, 0, 1, 0, {"Preparing range : 0-0\n"}},
        {"empty clip", 5, -1, true, 0, 0, 0, 0, {"Preparing range : 0-4294967295\n"}},
        {"negative count", 0, -1, true, INT32_MIN, 0, INT32_MIN, 0,
         {"Preparing range : 0-2147483647\n"}},
        {"last frame of the largest clip", INT32_MAX, INT32_MAX, true, INT32_MAX, INT32_MAX - 1,
         INT32_MAX, 0, {"Preparing range : 2147483646-2147483646\n"}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Extractor e;
        // Setters are called only for non-negative fields, so a -1 in the table keeps the
        // constructor's default.
        if (c.rangeFirst >= 0) e.setRangeFirst(c.rangeFirst);
        if (c.rangeLast >= 0) e.setRangeLast(c.rangeLast);
        e.setWqnLagRealignment(c.realign);
        // The -7 starting values show that prepareRange writes both outputs in every case.
        int32_t first = -7, end = -7;
        e.prepareRange(&first, &end, c.count);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(end, c.end);
        // prepareRange also keeps the first frame it settled on in mActualFirst.
        EXPECT_EQ(e.mActualFirst, c.first);
        EXPECT_EQ(e.mOverplus, c.overplus);
        std::vector<std::string> logs;
        for (const auto& [level, text] : e.messages) {
            // Every message prepareRange logs is at level 1.
            EXPECT_EQ(level, 1u);
            logs.push_back(text);
        }
        EXPECT_EQ(logs, c.logs);
    }
}

// The second call, 4 frames with last 3, already covers the whole clip, so the overplus drops to 0
// instead of keeping the 5 of the first call; end is 4, one past last.
TEST(MetaDataExtractorTest, PrepareRangeResetsTheOverplusPerClip) {
    Extractor e;
    e.setRangeLast(3);
    e.setWqnLagRealignment(true);
    int32_t first = 0, end = 0;
    e.prepareRange(&first, &end, 10);
    EXPECT_EQ(e.mOverplus, 5);
    e.prepareRange(&first, &end, 4);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(e.mOverplus, 0);
}

// A negative index is stored as 0, so once a setter has run the getters no longer report -1.
TEST(MetaDataExtractorTest, RangeSettersStoreZeroForNegativeIndexes) {
    Extractor e;
    e.setRangeFirst(-5);
    e.setRangeLast(-1);
    EXPECT_EQ(e.rangeFirst(), 0);
    EXPECT_EQ(e.rangeLast(), 0);
}

// Any spelling of "tab", or a backslash followed by a lower-case t, gives a tab; otherwise only
// the first character is kept, so "\\T" keeps the backslash and ";x" keeps ";"; an empty text
// gives an empty separator.
TEST(MetaDataExtractorTest, SetSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"TAB", "\t"}, {"Tab", "\t"}, {"tab", "\t"}, {"\\t", "\t"},
        {"\\T", "\\"}, {";x", ";"},   {"|", "|"},    {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        Extractor e;
        e.setSeparator(text);
        EXPECT_EQ(e.mSeparator, expected);
    }
}

// An earlier empty separator leaves nothing behind that stops a later "tab" from giving a tab.
TEST(MetaDataExtractorTest, TabAfterAnEmptySeparatorGivesATab) {
    Extractor e;
    e.setSeparator("");
    e.setSeparator("tab");
    EXPECT_EQ(e.mSeparator, "\t");
}

// A "/cygdrive/<letter>/" prefix becomes "<letter>:/"; any other path is stored unchanged.
TEST(MetaDataExtractorTest, SetOutputDirectoryTurnsCygdrivePaths) {
    Extractor e;
    e.setOutputDirectory("/cygdrive/d/out");
    EXPECT_EQ(e.mOutputDirectory, "d:/out");
    e.setOutputDirectory("/tmp/out");
    EXPECT_EQ(e.mOutputDirectory, "/tmp/out");
}

// The name list is sorted by bytes, while the ids follow the table's own order: id 0 is REC-709
// and id 3 is P3-D65; id 7, past the seven entries, gives an empty name.
TEST(MetaDataExtractorTest, LutColorSpaceNamesInByteOrder) {
    Extractor e;
    const std::vector<std::string> expected{"P3-D60",       "P3-D65",      "P3-DCI", "REC-2020",
                                            "REC-2100-HLG", "REC-2100-PQ", "REC-709"};
    EXPECT_EQ(e.getLutColorSpaceNames(), expected);
    EXPECT_EQ(e.lutColorSpaceName(0), "REC-709");
    EXPECT_EQ(e.lutColorSpaceName(3), "P3-D65");
    EXPECT_EQ(e.lutColorSpaceName(7), "");
}

// An unknown name finds no id and falls back to 0; the lower-case "rec-709" also yields 0.
// Afterwards the table still has seven entries and id 0 is still REC-709, so failed lookups add
// nothing.
TEST(MetaDataExtractorTest, UnknownColorSpaceFallsBackWithoutChangingTheTable) {
    EXPECT_FALSE(findLutColorSpaceId("--").has_value());
    EXPECT_EQ(lutColorSpaceIdOrDefault("--"), 0);
    EXPECT_EQ(lutColorSpaceIdOrDefault("rec-709"), 0);
    EXPECT_EQ(lutColorSpaceIdOrDefault("REC-2100-HLG"), 6);
    Extractor e;
    EXPECT_EQ(e.getLutColorSpaceNames().size(), 7u);
    EXPECT_EQ(e.lutColorSpaceName(0), "REC-709");
}

// Handlers are connected on the test thread and fired from a worker; each must run on the worker
// before the firing call returns, not be queued for another thread.
TEST(MetaDataExtractorTest, SignalsRunTheirHandlersOnTheCallingThread) {
    Extractor e;
    std::thread::id logThread, frameThread;
    int32_t frame = -1;
    e.logSignal.connect([&](uint32_t, const std::string&) { logThread = std::this_thread::get_id(); });
    e.frameIndexSignal.connect([&](const int32_t& index) {
        frameThread = std::this_thread::get_id();
        frame = index;
    });
    std::thread::id worker;
    std::thread([&] {
        worker = std::this_thread::get_id();
        // The calls go through the base interface reference, so the extractor's own log and
        // reportFrameIndex are the ones reached from it.
        MetaDataInterface& owner = e;
        owner.log(3, "warning\n");
        EXPECT_EQ(logThread, worker);  // already delivered when log returns
        int32_t index = 42;
        owner.reportFrameIndex(&index);
        EXPECT_EQ(frame, 42);
    }).join();
    // Checked after join, so frameThread holds what the handler wrote on the worker.
    EXPECT_EQ(frameThread, worker);
    // The spy records the logged line besides passing it to the handler, so exactly one message is
    // kept.
    ASSERT_EQ(e.messages.size(), 1u);
    EXPECT_EQ(e.messages[0], std::make_pair(3u, std::string("warning\n")));
}

// The plain interface ignores the incoming 5 and 5 and gives the whole clip, 0 to the count of 12.
TEST(MetaDataExtractorTest, OwnerInterfaceDefaultsGiveTheWholeClip) {
    MetaDataInterface plain;
    int32_t first = 5, end = 5;
    plain.prepareRange(&first, &end, 12);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 12);
}

// Zero counts as one digit, and UINT64_MAX, the largest input, has 20.
TEST(MetaDataExtractorTest, CountDecimalDigits) {
    const std::pair<uint64_t, uint32_t> cases[] = {
        {0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {999999, 6}, {UINT64_MAX, 20}};
    for (const auto& [value, digits] : cases) EXPECT_EQ(countDecimalDigits(value), digits) << value;
}

namespace metadata_extractor_test {

// Inputs whose outputs share one name: kOutputs of them, each in a folder of its own where
// the outputs are tables of clips or sequences of one name.
constexpr int kOutputs = 12;

// Makes the folder run.in/k and returns its path; the mkdir result is not checked, so an existing
// folder is reused. Each input sits in a folder of its own, so all of them produce an output of
// the same name.
std::string inputFolder(const fixtures::RunFolders& run, int k) {
    const std::string path = run.in + "/" + std::to_string(k);
    ::mkdir(path.c_str(), 0777);
    return path;
}

// Writes a one-frame sequence, A_0001.krf, into each of the kOutputs folders; each one gives a
// table named A_.csv.
void writeRawSequences(const fixtures::RunFolders& run) {
    for (int k = 0; k < kOutputs; ++k)
        fixtures::writeFile(inputFolder(run, k) + "/A_0001.krf",
                            fixtures::rawFrameFile(fixtures::HeaderBuilder(0xFF).prefix(3).header()));
}

// One sequence whose every frame holds an XML look of its own, all named "Dup".
void writeXmlLookFrames(const fixtures::RunFolders& run) {
    // All frames go into one folder as A_0000 to A_0011, the four-digit index coming from the
    // snprintf format.
    for (int k = 0; k < kOutputs; ++k) {
        fixtures::FrameLook look;
        look.name = "Dup";
        look.productId = 2;  // outside the family: no look change, only the XML look
        look.colorProcessingVersion = 4;
        // The slope grows by 0.125 per frame, frame 3 getting 1.375, so every frame holds a
        // different look under the same name.
        look.slope = {1.0f + 0.125f * static_cast<float>(k), 1.0f, 1.0f};
        look.block = fixtures::patternLut(3);
        char name[32];
        std::snprintf(name, sizeof name, "/A_%04d.krf", k);
        fixtures::writeFile(run.in + name, fixtures::lookRawFrame(look));
    }
}

// The same OpenEXR frame, carrying one reelName text attribute, is written into each folder under
// one file name.
void writeExrSequences(const fixtures::RunFolders& run) {
    fixtures::ExrFrameBuilder frame;
    frame.text("reelName", "A001");
    for (int k = 0; k < kOutputs; ++k) frame.write(inputFolder(run, k) + "/A001C002_0000001.exr");
}

// The clip bytes are built once and the same bytes are written as clip.mov into each folder.
void writeQuickTimeClips(const fixtures::RunFolders& run) {
    fixtures::QtClipSpec spec;
    spec.frameCount = 2;
    spec.keys = {fixtures::qtU32Key("com.kelm.camera.ProjectFps", 25000),
                 fixtures::qtTextKey("com.kelm.camera.ReelName", "A001")};
    const std::vector<uint8_t> clip = fixtures::buildQuicktimeClip(spec).bytes;
    for (int k = 0; k < kOutputs; ++k) fixtures::writeFile(inputFolder(run, k) + "/clip.mov", clip);
}

// A two-frame camera raw clip with header item 0 and a frame item 17 of all 0xFF bytes. The ASSERT
// inside this void helper returns only from the helper, so a failed write does not stop the test.
void writeCameraRawMxfClips(const fixtures::RunFolders& run) {
    fixtures::MxfClipOptions clip = fixtures::cameraRawClip(2, 0);
    clip.clipItems = {{0, fixtures::HeaderBuilder(0xFF).prefix(3).toBytes()}};
    clip.frameItems = {{17, [](uint32_t) { return std::vector<uint8_t>(256, 0xFF); }}};  // the dynamic block
    for (int k = 0; k < kOutputs; ++k)
        ASSERT_EQ(fixtures::writeMxfClip(inputFolder(run, k) + "/clip.mxf", clip).code, 0);
}

// A generic clip with a static XML document and two evenly spaced frames, built once and copied
// into each folder.
void writeGenericMxfClips(const fixtures::RunFolders& run) {
    fixtures::GenericMxfLayout layout;
    layout.xml = fixtures::staticXmlDocument({{"com.kelm.camera.ReelName", "A001"}});
    layout.frames = fixtures::evenlySpacedFrames(4096, 1024, 2);
    const std::vector<uint8_t> clip = fixtures::buildGenericMxfFile(layout);
    for (int k = 0; k < kOutputs; ++k) fixtures::writeFile(inputFolder(run, k) + "/clip.mxf", clip);
}

// Many outputs of one name in a run: each after the first costs two create attempts (the
// copy number the run gave the name last, found taken, and the next), whichever road writes
// it, so that the k-th costs what the second did. A search from the name itself for each
// would try k names for the k-th and cost the square of the count over the run.
TEST(MetaDataExtractorTest, ARunsOutputsOfOneNameCostTwoOpensEachAfterTheFirst) {
    // One output road: the outputs share stem + suffix, others are the run's outputs of other
    // names, lookExport turns on look export, and write lays out the inputs.
    struct Case {
        const char* what;
        std::string stem, suffix;      // the name the outputs share: stem + suffix
        std::set<std::string> others;  // the run's other outputs, each a name of its own
        bool lookExport;
        void (*write)(const fixtures::RunFolders&);
    };
    // The XML look case also writes A_.csv, the sequence's own table, counted among the others.
    const Case cases[] = {
        {"camera raw tables of one-frame sequences", "A_", ".csv", {}, false, writeRawSequences},
        {"XML looks of one name in one sequence", "A__Dup", ".xml", {"A_.csv"}, true, writeXmlLookFrames},
        {"OpenEXR tables of one-frame sequences", "A001C002_", ".csv", {}, false, writeExrSequences},
        {"QuickTime tables", "clip.mov", ".csv", {}, false, writeQuickTimeClips},
        {"camera raw MXF tables", "clip.mxf", ".csv", {}, false, writeCameraRawMxfClips},
        {"generic MXF tables", "clip.mxf", ".csv", {}, false, writeGenericMxfClips},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh RunFolders per case, so the output folder starts empty and every name taken
        // comes from this run.
        const fixtures::RunFolders run;
        c.write(run);
        Extractor e;
        e.setOutputDirectory(run.out);
        e.setLookExport(c.lookExport);
        e.scanInput(run.in);
        e.messages.clear();  // the scan's probes of the generic clips say what they are not
        // triesMade is a running count, so the run's cost is taken as the difference around run().
        const uint64_t before = foundation::CopyNumbers::triesMade();
        e.run();
        const uint64_t opens = foundation::CopyNumbers::triesMade() - before;
        EXPECT_TRUE(e.texts(4).empty()) << e.joined(4);

        std::set<std::string> expected = c.others;
        expected.insert(c.stem + c.suffix);
        // Expected names: the bare name, then " copy (1)" up to " copy (11)" before the suffix,
        // e.g. "A_ copy (11).csv".
        for (int k = 1; k < kOutputs; ++k) expected.insert(c.stem + " copy (" + std::to_string(k) + ")" + c.suffix);
        std::set<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(run.out))
            written.insert(entry.path().filename().string());
        EXPECT_EQ(written, expected);
        // Worked: for the raw case 0 + 1 + 2 * 11 = 23 create attempts; the XML look case adds one
        // for A_.csv, 24.
        EXPECT_EQ(opens, c.others.size() + 1 + 2 * (kOutputs - 1));
    }
}

}  // namespace metadata_extractor_test

}  // namespace
