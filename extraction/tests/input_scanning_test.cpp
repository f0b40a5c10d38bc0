/*
 * Drives the extractor's input scan over temporary folders and checks what it reports. Each test
 * writes frame sequences or clip-named files, runs scanInput on a spy extractor, then reads back
 * the spy's recorded events, its per-extension sequence counts and its single-clip flag. The
 * events come in a fixed order: a start, a QuickTime stage, an Mxf stage, a general scan and a
 * closing "finished <clips> <frames>" line. The tests find each stage by its header text. A later
 * scan on the same extractor replaces what the earlier one found.
 */
#include "extraction/metadata_extractor.h"
#include "extraction/tests/extractor_spy.h"

#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::StartsWith;

using Extractor = ExtractorSpy;

// Writes count identical raw frames numbered from 1001 upward, so base "A_" with count 3 gives
// A_1001, A_1002 and A_1003 with the given extension. The folder is made with a single mkdir whose
// failure is ignored, so only one level of folder is created.
void writeFrames(const std::string& directory, const std::string& base, const std::string& extension,
                 int count) {
    ::mkdir(directory.c_str(), 0777);
    const std::vector<uint8_t> frame = fixtures::rawFrameFile(fixtures::HeaderBuilder(0xFF).prefix(3).header());
    for (int n = 1; n <= count; ++n)
        fixtures::writeFile(directory + "/" + base + std::to_string(1000 + n) + extension, frame);
}

TEST(InputScanningTest, SequencesAreCountedAndASingleClipIsRecognised) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> sequences;  // "folder/base.ext", frame count
        int32_t clips, frames;
        bool singleClip;
    };
    // Side-car .krfmd sequences add to the clip and frame totals, but on their own they leave the
    // single-clip flag unset. An .exr sequence is counted per extension yet adds no clip or frame,
    // and still yields a single clip.
    const Case cases[] = {
        {"one raw sequence", {{"a/A_.krf", 10}}, 1, 10, true},
        {"a side-car sequence alone is no clip of its own", {{"a/A_.krfmd", 3}}, 1, 3, false},
        {"raw frames with their side-cars", {{"a/A_.krf", 3}, {"a/A_.krfmd", 3}}, 2, 6, true},
        {"raw and DPX", {{"a/A_.krf", 2}, {"b/B_.dpx", 4}}, 2, 6, false},
        {"compressed raw", {{"a/A_.krx", 5}}, 1, 5, true},
        {"OpenEXR is recorded but not counted", {{"a/A_.exr", 5}}, 0, 0, true},
        {"nothing to find", {}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        for (const auto& [name, count] : c.sequences) {
            const std::size_t slash = name.find('/');
            const std::size_t dot = name.rfind('.');
            // Splits each entry at its first slash and last dot. For "a/A_.krf", slash is 1 and
            // dot is 4, giving folder "a", base substr(2, 2) = "A_" and extension ".krf".
            writeFrames(dir.file(name.substr(0, slash)), name.substr(slash + 1, dot - slash - 1), name.substr(dot),
                        count);
        }
        Extractor e;
        const ErrorValue result = e.scanInput(dir.path());
        EXPECT_FALSE(result.isError) << result.message;
        // The start, the three stage headers and the finish line must all be present before the
        // fixed positions below are read.
        ASSERT_GE(e.events.size(), 5u);
        EXPECT_EQ(e.events.front(), "started");
        EXPECT_EQ(e.events[1], "1 Scanning for QuickTime ...\n");
        EXPECT_EQ(e.events[2], "1 Scanning for Mxf ...\n");
        EXPECT_EQ(e.events[3], "1 Scanning ...\n");
        EXPECT_EQ(e.events.back(), "finished " + std::to_string(c.clips) + " " + std::to_string(c.frames));
        EXPECT_EQ(e.mSingleClip, c.singleClip);
        for (const char* extension : {".krf", ".krx", ".krfmd", ".dpx", ".exr"}) {
            std::size_t expected = 0;
            // The expected count per extension is the number of listed sequences with that suffix;
            // ends_with keeps ".krf" from matching ".krfmd".
            for (const auto& [name, count] : c.sequences) expected += name.ends_with(extension) ? 1 : 0;
            EXPECT_EQ(e.sequences(extension), expected) << extension;
        }
    }
}

TEST(InputScanningTest, APathThatIsNoDirectoryGivesTheDiscoveryError) {
    fixtures::TempDir dir;
    writeFrames(dir.file("a"), "A_", ".krf", 1);
    // A path that does not exist and a path to a regular frame file both fail discovery, and
    // neither leaves a count or the single-clip flag behind.
    for (const std::string& input : {dir.file("missing"), dir.file("a/A_1001.krf")}) {
        SCOPED_TRACE(input);
        Extractor e;
        const ErrorValue result = e.scanInput(input);
        EXPECT_TRUE(result.isError);
        EXPECT_THAT(result.message, StartsWith("getSequenceList(" + input + ") failed"));
        EXPECT_EQ(e.events.back(), "finished 0 0");
        EXPECT_FALSE(e.mSingleClip);
    }
}

// The clip stages probe the files whose whole path ends in a clip extension (case as
// written); AppleDouble files and folders, in any spelling, are skipped and logged.
TEST(InputScanningTest, ClipStagesProbeClipNamesAndSkipSpecialEntries) {
    fixtures::TempDir dir;
    // The names cover upper-case extensions, an extension not at the end, names that merely end in
    // an extension's letters, a nested folder, and AppleDouble spellings both as folders and
    // inside a file name.
    for (const char* name : {"a.mov", "b.qt", "cmov", "mov", "C.MOV", "d.mov.txt", "e.mxf", "f.MXF", "sub/h.mov",
                             "sub/x.appleDouble.mov", ".AppleDouble/g.mov", "sub/.APPLEDOUBLE/i.mxf"}) {
        const std::string path = dir.file(name);
        ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0777);
        fixtures::writeFile(path, std::vector<uint8_t>{});
    }
    Extractor e;
    e.scanInput(dir.path());
    std::vector<std::string> probedInQuickTime, probedInMxf, skipped;
    bool mxfStage = false;
    for (const std::string& event : e.events) {
        if (event.starts_with("1 Scanning for Mxf")) mxfStage = true;
        if (event.starts_with("1 File: \"")) {
            // Strips the 9-character prefix 1 File: plus quote, and the closing quote and line
            // feed, 11 characters in all. The temp folder's path is then removed, leaving names
            // such as "/a.mov".
            const std::string path = event.substr(9, event.size() - 11);
            (mxfStage ? probedInMxf : probedInQuickTime).push_back(path.substr(dir.path().size()));
        }
        // Offset 32 is the length of the skip message's prefix. Only QuickTime-stage skips are
        // kept, so each skipped entry is listed once.
        if (event.starts_with("1 Skipping special file/folder: ") && !mxfStage) skipped.push_back(event.substr(32));
    }
    std::sort(probedInQuickTime.begin(), probedInQuickTime.end());
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(probedInQuickTime, (std::vector<std::string>{"/a.mov", "/b.qt", "/cmov", "/mov", "/sub/h.mov"}));
    EXPECT_EQ(probedInMxf, (std::vector<std::string>{"/e.mxf"}));
    std::string upper = dir.path();
    // The skip messages report paths in upper case, so the expected paths are built from the
    // upper-cased temp folder.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(skipped, (std::vector<std::string>{upper + "/.APPLEDOUBLE\n", upper + "/.APPLEDOUBLE/G.MOV\n",
                                                 upper + "/SUB/.APPLEDOUBLE\n", upper + "/SUB/.APPLEDOUBLE/I.MXF\n",
                                                 upper + "/SUB/X.APPLEDOUBLE.MOV\n"}));
}

// The clip stages' walk over links and special entries, from a root given with and without a
// closing slash: a link to a folder is not walked into, a link that leads nowhere or round in
// a loop is reported and counted, a FIFO named like a clip is skipped, and the paths are the
// folder's and the name, joined by one slash.
TEST(InputScanningTest, ClipStagesWalkLinksAndSpecialEntries) {
    fixtures::TempDir dir;
    for (const char* folder : {"in", "in/sub", "elsewhere"}) ::mkdir(dir.file(folder).c_str(), 0777);
    for (const char* name : {"in/sub/a.mov", "elsewhere/b.mov"}) fixtures::writeFile(dir.file(name), std::vector<uint8_t>{});
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("in/linked").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("elsewhere/b.mov").c_str(), dir.file("in/c.mov").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", dir.file("in/broken.mov").c_str()), 0);
    ASSERT_EQ(::symlink("loop", dir.file("in/loop").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("in/fifo.mov").c_str(), 0644), 0);
    // Both roots must give the same paths, so the trailing slash is not doubled when names are
    // joined.
    for (const std::string& root : {dir.file("in"), dir.file("in") + "/"}) {
        SCOPED_TRACE(root);
        Extractor e;
        e.scanInput(root);
        std::vector<std::string> stage;
        for (const std::string& event : e.events) {
            // Only the events before the Mxf header belong to the QuickTime stage.
            if (event.starts_with("1 Scanning for Mxf")) break;
            // Keeps the probed-file lines, the lines prefixed 4 and the summary prefixed 3;
            // sorting makes the walk order irrelevant.
            if (event.starts_with("1 File: ") || event.starts_with("4 ") || event.starts_with("3 ")) stage.push_back(event);
        }
        std::sort(stage.begin(), stage.end());
        const std::string in = dir.file("in");
        // The symlinked file c.mov is probed, but b.mov is never reached through the linked
        // folder. The broken link, the self-loop and the FIFO each produce a read warning.
        EXPECT_EQ(stage, (std::vector<std::string>{
                             "1 File: \"" + in + "/c.mov\"\n",
                             "1 File: \"" + in + "/sub/a.mov\"\n",
                             "3 Entries skipped while scanning for QuickTime: 2\n",
                             "4 Cannot access: " + in + "/c.mov: failed to retrieve moov atom\n",
                             "4 Cannot access: " + in + "/sub/a.mov: failed to retrieve moov atom\n",
                             "4 Cannot read " + in + "/broken.mov: No such file or directory\n",
                             "4 Cannot read " + in + "/fifo.mov: not a regular file (skipped)\n",
                             "4 Cannot read " + in + "/loop: Too many levels of symbolic links\n",
                             "4 Failed to retrieve moov atom.\n",
                             "4 Failed to retrieve moov atom.\n",
                         }));
    }
}

TEST(InputScanningTest, ARescanReplacesWhatWasFound) {
    fixtures::TempDir dir;
    writeFrames(dir.file("a"), "A_", ".krf", 2);
    writeFrames(dir.file("b"), "B_", ".dpx", 2);
    Extractor e;
    e.scanInput(dir.path());
    EXPECT_EQ(e.sequences(".dpx"), 1u);
    e.scanInput(dir.file("a"));
    EXPECT_EQ(e.sequences(".krf"), 1u);
    EXPECT_EQ(e.sequences(".dpx"), 0u);
    EXPECT_TRUE(e.mSingleClip);
}

}  // namespace
