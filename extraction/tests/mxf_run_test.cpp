// The MXF road of the engine: the scan's probes of single files and folders, the camera raw
// run (table, sidecars, sound files, frames without a header) and the generic run.
#include "extraction/metadata_extractor.h"

#include "extraction/builtin_selection_sets.h"
#include "extraction/csv_output.h"
#include "extraction/tests/csv_reading.h"
#include "extraction/tests/extractor_spy.h"
#include "extraction/tests/kept_rows_cases.h"

#include "testing/frame_files.h"
#include "testing/generic_mxf_file.h"
#include "testing/header_builder.h"
#include "testing/mxf/klv_builder.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/mxf_layouts/mxf_layouts.h"
#include "testing/temp_dir.h"
#include "mxf/kelm_mxf_util.h"
#include "mxf/mxf_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A camera raw frame header with target colour space 0 (so that sidecars can be written).
Bytes clipHeader() { return fixtures::HeaderBuilder(0xFF).prefix(3).u32(188, 0).toBytes(); }

// The frame's dynamic block: exposure time 1000 + f at block offset 80.
Bytes dynamicBlock(uint32_t f) {
    // Every byte starts as 0xFF, so only the four bytes of the exposure word differ from frame to
    // frame.
    Bytes b(256, 0xFF);
    const uint32_t v = 1000 + f;
    // Stored big-endian, most significant byte first: frame 2 gives 1002, the bytes 00 00 03 EA at
    // offsets 80 to 83.
    for (int i = 0; i < 4; ++i) b[80 + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    return b;
}

// A camera raw clip with the given frame and sound channel counts, header item 0 from clipHeader
// and frame item 17 from dynamicBlock, so each frame's exposure differs.
fixtures::MxfClipOptions cameraClip(uint32_t frames, uint32_t channels) {
    fixtures::MxfClipOptions o;
    o.preset.channels = channels;
    o.frames = frames;
    o.clipItems = {{0, clipHeader()}};
    o.frameItems = {{17, dynamicBlock}};
    return o;
}

// EXPECT rather than ASSERT, so the path is returned even when the write fails and the test's own
// checks then report the missing clip.
std::string writeCameraClip(const std::string& path, uint32_t frames, uint32_t channels = 0) {
    const fixtures::MxfClipResult r = fixtures::writeMxfClip(path, cameraClip(frames, channels));
    EXPECT_EQ(r.code, 0) << path;
    return path;
}

// A generic clip of the given frame count, spaced evenly after offset 4096, whose static XML sets
// only the reel name.
std::string writeGenericClip(const std::string& path, std::size_t frames) {
    fixtures::GenericMxfLayout clip;
    clip.xml = fixtures::staticXmlDocument({{"com.kelm.camera.ReelName", "A001"}});
    clip.frames = fixtures::evenlySpacedFrames(4096, 1024, frames);
    fixtures::writeFile(path, fixtures::buildGenericMxfFile(clip));
    return path;
}

using Folder = fixtures::RunFolders;

// True only for an exact match of a whole line.
bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// rfind(prefix, 0) can only match at position 0, so this tests for a line that starts with the
// prefix.
bool hasPrefix(const std::vector<std::string>& texts, const std::string& prefix) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
}

// Each path is scanned alone: the camera clip counts as one single clip of 10 frames; the generic
// clip is refused by the camera raw probe at level 4 and found by the DNxHD probe; the text file,
// the unfinalized clip and the missing file give no clip.
TEST(MxfScan, ProbesRecordEachKindOfFile) {
    Folder f;
    const std::string camera = writeCameraClip(f.in + "/camera.mxf", 10);
    const std::string generic = writeGenericClip(f.in + "/generic.mxf", 4);
    fixtures::writeFile(f.in + "/text.mxf", Bytes{'n', 'o', ' ', 'c', 'l', 'i', 'p'});
    fixtures::MxfClipOptions open = cameraClip(3, 0);
    // The clip is left unfinalized, and the case below expects no clip and no frames from it.
    open.finalize = false;
    fixtures::writeMxfClip(f.in + "/open.mxf", open);

    // level1 and level4 hold prefixes, each expected at the start of some line logged at that
    // level.
    struct Case {
        std::string path;
        int32_t clips, frames;
        bool single;
        std::vector<std::string> level1, level4;  // prefixes of expected lines
    };
    const Case cases[] = {
        {camera, 1, 10, true, {"Single Mxf file: \"" + camera + "\"\n", "Detected KELMRAW frames: 10\n"}, {}},
        {generic, 1, 3, true, {"Mxf probing DNxHD: 3 frames\n"}, {"Mxf probing KELMRAW: " + generic}},
        {f.in + "/text.mxf", 0, 0, false, {"Mxf probing DNxHD: 0 frames\n"}, {"Mxf probing KELMRAW: "}},
        {f.in + "/open.mxf", 0, 0, false, {"Mxf probing DNxHD: "}, {"Mxf probing KELMRAW: "}},
        // A name that ends in "mxf" is probed even when it is missing; nothing else is scanned.
        {f.in + "/missing.mxf", 0, 0, false, {"Single Mxf file: "}, {"Mxf probing KELMRAW: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ExtractorSpy e;
        // Scanning never reports an error here, not even for a text file or a missing path.
        const ErrorValue result = e.scanInput(c.path);
        EXPECT_FALSE(result.isError) << result.message;
        // scanned holds the (clips, frames) pair the spy recorded from the scan.
        EXPECT_EQ(e.scanned, std::make_pair(c.clips, c.frames));
        EXPECT_EQ(e.mSingleClip, c.single);
        for (const std::string& line : c.level1) EXPECT_TRUE(hasPrefix(e.texts(1), line)) << line << e.joined(1);
        for (const std::string& line : c.level4) EXPECT_TRUE(hasPrefix(e.texts(4), line)) << line << e.joined(4);
        // A single-file scan never logs the line of a folder walk.
        EXPECT_FALSE(has(e.texts(1), "Scanning ...\n"));
    }
}

// A folder whose name ends in ".mxf" is walked as a folder: both scan lines appear, and its camera
// clip, generic clip and raw frame sequence are all counted and run.
TEST(MxfScan, AFolderNamedLikeAClipIsWalkedWithTheOtherKinds) {
    Folder f;
    const std::string folder = f.in + "/x.mxf";
    ::mkdir(folder.c_str(), 0777);
    writeCameraClip(folder + "/a.mxf", 10);
    writeGenericClip(folder + "/b.mxf", 3);
    const Bytes frame = fixtures::rawFrameFile(fixtures::HeaderBuilder(0xFF).prefix(3).header());
    // Two frames, A_1001 and A_1002, form one sequence whose table is A_.csv.
    for (int n = 1; n <= 2; ++n) fixtures::writeFile(folder + "/A_" + std::to_string(1000 + n) + ".krf", frame);

    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.scanInput(folder);
    EXPECT_TRUE(has(e.texts(1), "Scanning for Mxf ...\n")) << e.joined(1);
    EXPECT_TRUE(has(e.texts(1), "Scanning ...\n"));
    EXPECT_EQ(e.scanned, std::make_pair(3, 14));  // the generic count is an estimate
    EXPECT_FALSE(e.mSingleClip);
    e.run();
    // Each clip's table takes the clip's file name plus ".csv"; the sequence's table takes the
    // frame names' common stem.
    EXPECT_EQ(fixtures::sortedFileNames(f.out), (std::vector<std::string>{"A_.csv", "a.mxf.csv", "b.mxf.csv"})) << e.joined(4);
    // The drivers' order: raw sequences, generic MXF, camera raw MXF.
    const auto pos = [&](const std::string& prefix) {
        return std::find_if(e.events.begin(), e.events.end(),
                            [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }) -
               e.events.begin();
    };
    EXPECT_LT(pos("1 Extracting: "), pos("1 Processing Mxf ... "));
    EXPECT_LT(pos("1 Processing Mxf ... "), pos("1 Processing KELMRAW Mxf: "));
}

// Four sound channels give four .wav files numbered 00 to 03, XMP export gives one sidecar per
// frame, and the table has a header line plus one row per frame, 11 lines for 10 frames.
TEST(MxfRun, CameraClipGivesRowsSidecarsAndSoundFiles) {
    Folder f;
    const std::string clip = writeCameraClip(f.in + "/clip.mxf", 10, 4);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.setXmpExport(true);
    e.setAudioExport(true);
    e.scanAndRun(clip);
    EXPECT_EQ(e.joined(4), "");
    EXPECT_TRUE(has(e.texts(1), "Processing KELMRAW Mxf: " + clip + "\n"));
    EXPECT_EQ(e.failedInputCount(), 0u);
    EXPECT_TRUE(has(e.texts(2), "Extracting Audio ...\n"));
    const auto table = lines(readText(f.out + "/clip.mxf.csv"));
    ASSERT_EQ(table.size(), 11u);
    // Frame numbers are right-aligned to a width of eight.
    EXPECT_EQ(cells(table[1]).at(0), "       0");
    EXPECT_EQ(column(table, 9, "Recording Codec"), "MXF/KELMRAW");
    // Adjacent rows differ because each frame's exposure word differs.
    EXPECT_NE(table[1], table[2]);
    std::vector<std::string> expected{"clip.mxf.00.wav", "clip.mxf.01.wav", "clip.mxf.02.wav", "clip.mxf.03.wav",
                                      "clip.mxf.csv"};
    // i from 0 to 9 gives "clip.mxf_00.xmp" to "clip.mxf_09.xmp"; the list is sorted to match
    // sortedFileNames.
    for (int i = 0; i < 10; ++i) expected.push_back("clip.mxf_0" + std::to_string(i) + ".xmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fixtures::sortedFileNames(f.out), expected);
    EXPECT_EQ(e.framesReadCount(), 10u);
    EXPECT_EQ(e.outputFailureCount(), 0u);
}

// A range of 3 to 5 on a 12-frame clip gives a header plus three rows numbered 3, 4 and 5; mask
// 0x2 names channel 1 only while the clip has a single channel, and no .wav appears; the CRC check
// adds exactly one level-3 message.
TEST(MxfRun, RangeAndChannelMaskAndCrcNotice) {
    Folder f;
    const std::string clip = writeCameraClip(f.in + "/one.mxf", 12, 1);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.setRangeFirst(3);
    e.setRangeLast(5);
    e.setAudioExport(true);
    e.setAudioChannelMask(0x2);
    e.setCrcCheck(true);
    e.scanAndRun(clip);
    const auto table = lines(readText(f.out + "/one.mxf.csv"));
    ASSERT_EQ(table.size(), 4u) << e.joined(4);
    EXPECT_EQ(cells(table[1]).at(0), "       3");
    EXPECT_EQ(cells(table[3]).at(0), "       5");
    EXPECT_EQ(fixtures::sortedFileNames(f.out), std::vector<std::string>{"one.mxf.csv"});
    EXPECT_EQ(e.texts(3).size(), 1u) << e.joined(3);
}

// Frames of another writer's clip are read whole but carry no camera metadata: unset values,
// no sidecar, a notice, and no failure.
TEST(MxfRun, FramesWithoutCameraMetadataShowUnsetValuesAndGetNoSidecar) {
    // The preset is reset to the builder's defaults with a ProRes picture, and no clip or frame
    // items are given, so no frame carries a camera header.
    Folder f;
    fixtures::MxfClipOptions o;
    o.preset = fixtures::MxfBuilderPreset{};
    o.preset.picture_type = KELMMXF_PICTURE_PRORES;
    o.frames = 6;
    ASSERT_EQ(fixtures::writeMxfClip(f.in + "/p.mxf", o).code, 0);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.setXmpExport(true);
    e.scanAndRun(f.in + "/p.mxf");
    EXPECT_TRUE(has(e.texts(1), "Processing ProRes Mxf: " + f.in + "/p.mxf\n")) << e.joined(1);
    EXPECT_TRUE(e.texts(4).empty()) << e.joined(4);
    // All six frames are counted in one notice; none is unread, and the table still has a header
    // plus six rows.
    EXPECT_TRUE(has(e.texts(3), "Frames without camera metadata in " + f.in + "/p.mxf: 6\n")) << e.joined(3);
    EXPECT_EQ(e.failedInputCount(), 0u);
    const auto table = lines(readText(f.out + "/p.mxf.csv"));
    ASSERT_EQ(table.size(), 7u);
    // XMP export is on, yet no sidecar is written for such frames.
    EXPECT_EQ(fixtures::sortedFileNames(f.out), std::vector<std::string>{"p.mxf.csv"});
    EXPECT_EQ(e.framesUnreadCount(), 0u);
    EXPECT_EQ(e.framesReadCount(), 6u);
}

// The handler throws once, on the first clip's "Processing KELMRAW Mxf:" line; the run catches it,
// logs the exception text with the clip's path at level 4, counts one failed input, and still
// writes the other clip's table, one file in all.
TEST(MxfRun, AFailingClipIsReportedAndTheNextOneIsWritten) {
    Folder f;
    writeCameraClip(f.in + "/a.mxf", 3);
    writeCameraClip(f.in + "/b.mxf", 3);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    bool thrown = false;
    e.logSignal.connect([&](uint32_t, const std::string& text) {
        if (!thrown && text.rfind("Processing KELMRAW Mxf: ", 0) == 0) {
            thrown = true;
            throw std::runtime_error("injected");
        }
    });
    e.scanAndRun(f.in);
    EXPECT_TRUE(hasPrefix(e.texts(4), "Failed to process KELMRAW Mxf:\ninjected (" + f.in + "/")) << e.joined(4);
    EXPECT_EQ(e.failedInputCount(), 1u);
    EXPECT_EQ(fixtures::sortedFileNames(f.out).size(), 1u);
}

TEST(MxfRun, DamagedClipsAmongGoodOnesAreReported) {
    Folder f;
    const std::string good = writeCameraClip(f.in + "/good.mxf", 10);
    Bytes bytes = fixtures::readFile(good);
    // The cut copy keeps only the first half of the good clip's bytes; the cast to long is for the
    // iterator arithmetic.
    fixtures::writeFile(f.in + "/cut.mxf", Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
    // Flip bytes inside the content packages (after the header partition).
    Bytes flipped = bytes;
    // Every 97th byte of the middle third is inverted, leaving the start and end of the file as
    // written.
    for (std::size_t i = flipped.size() / 3; i < flipped.size() * 2 / 3; i += 97) flipped[i] ^= 0xFF;
    fixtures::writeFile(f.in + "/flipped.mxf", flipped);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.setXmpExport(true);
    e.scanAndRun(f.in);
    const auto written = fixtures::sortedFileNames(f.out);
    EXPECT_TRUE(std::count(written.begin(), written.end(), "good.mxf.csv") == 1) << e.joined(4);
    // The good clip's table still has its header and ten rows whatever happens to the damaged
    // ones.
    EXPECT_EQ(lines(readText(f.out + "/good.mxf.csv")).size(), 11u);
    // The cut copy is refused by the probe, with the library's reason, and counted as a
    // camera raw clip that could not be opened; the flipped one reports its frame without a
    // header.
    EXPECT_TRUE(hasPrefix(e.texts(4), "Mxf probing KELMRAW: " + f.in + "/cut.mxf : ")) << e.joined(4);
    // The cut clip's probe line must carry a reason other than the "Success" text.
    EXPECT_FALSE(has(e.texts(4), "Mxf probing KELMRAW: " + f.in + "/cut.mxf : Success. No KELMRAW.\n"));
    EXPECT_TRUE(hasPrefix(e.texts(4), f.in + "/cut.mxf looks like a camera raw MXF clip that the MXF library could "
                                             "not open: "))
        << e.joined(4);
    EXPECT_EQ(e.failedInputCount(), 1u);
    EXPECT_TRUE(hasPrefix(e.texts(4), "Failed to retrieve header of frame ")) << e.joined(4);
    EXPECT_TRUE(has(e.texts(4), "Frames without a header in " + f.in + "/flipped.mxf: 1\n")) << e.joined(4);
    // The flipped clip still gets a header plus all ten rows, although one frame has no header.
    EXPECT_EQ(lines(readText(f.out + "/flipped.mxf.csv")).size(), 11u);
}

// A clip whose header states more frames than the file holds gets a row for each frame the
// file holds, the table of the clip as it was written, and one message naming both counts;
// a clip the file holds whole gets no message.
TEST(MxfRun, RowsOnlyForTheFramesTheFileHolds) {
    // A stated duration far beyond the four or three frames each file holds.
    constexpr uint64_t kMillion = 1000000;
    // A layout clip of 4 frames; `stated` changes what its header states.
    const auto layout = [](std::function<void(fixtures::LayoutOptions&)> base,
                           std::function<void(fixtures::LayoutOptions&)> stated) {
        // Returns the clip's bytes: whole builds the four-frame layout as is, otherwise stated
        // first rewrites what the header claims.
        return [=](bool whole) {
            fixtures::LayoutOptions o;
            o.frames = 4;
            o.pictureBytes = 64;
            base(o);
            if (!whole) stated(o);
            return fixtures::buildLayout(o).bytes;
        };
    };
    const auto constantSize = [](fixtures::LayoutOptions& o) { o.constantSize = true; };
    const auto indexArrays = [](fixtures::LayoutOptions&) {};
    // The camera raw clip of the clip writer (constant edit unit size), its timecode
    // components' Duration set to `stated`.
    const auto cameraClip = [](uint64_t stated) {
        return [=](bool whole) {
            // The temporary folder is removed when the lambda returns, so the bytes are read into
            // memory first.
            fixtures::TempDir dir;
            Bytes bytes = fixtures::readFile(writeCameraClip(dir.file("clip.mxf"), 3));
            if (!whole)
                EXPECT_GT(fixtures::klv::setLocalItems(bytes, fixtures::klv::kTimecodeComponentKey, 0x0202,
                                                       fixtures::klv::bigEndian(stated, 8)),
                          0);
            return bytes;
        };
    };
    const struct {
        const char* name;
        std::function<Bytes(bool whole)> clip;
        int32_t frames;
        uint64_t stated;
    } cases[] = {
        {"constant size", layout(constantSize, [](fixtures::LayoutOptions& o) { o.timecodeDuration = kMillion; }), 4,
         kMillion},
        {"index arrays, Index Duration as stated",
         layout(indexArrays, [](fixtures::LayoutOptions& o) { o.timecodeDuration = o.indexDuration = kMillion; }), 4,
         kMillion},
        {"index arrays, Index Duration 0",
         layout(indexArrays,
                [](fixtures::LayoutOptions& o) {
                    o.timecodeDuration = kMillion;
                    o.indexDuration = 0;
                }),
         4, kMillion},
        {"camera clip, Duration beyond the file", cameraClip(kMillion), 3, kMillion},
        {"camera clip, Duration 2^31 - 1", cameraClip(INT32_MAX), 3, INT32_MAX},
        {"camera clip as written", cameraClip(3), 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tables[2];
        // Each case runs twice, once on the clip as written and once with the stated header, and
        // both tables are kept.
        for (const bool whole : {true, false}) {
            Folder f;
            const std::string clip = f.in + "/clip.mxf";
            fixtures::writeFile(clip, c.clip(whole));
            ExtractorSpy e;
            e.setOutputDirectory(f.out);
            e.scanAndRun(clip);
            EXPECT_EQ(e.scanned, std::make_pair(1, c.frames));
            // Worked: "constant size" with the stated header gives 1000000 > 4, so one level-4
            // line names both counts; "camera clip as written" states 3 against 3 and logs nothing
            // in either run.
            const uint64_t stated = whole ? c.frames : c.stated;
            std::vector<std::string> level4;
            if (stated > static_cast<uint64_t>(c.frames))
                level4.push_back("The header of " + clip + " states " + std::to_string(stated) +
                                 " frames, the file holds " + std::to_string(c.frames) + "\n");
            EXPECT_EQ(e.texts(4), level4);
            EXPECT_EQ(e.framesReadCount(), static_cast<uint32_t>(c.frames));
            EXPECT_EQ(e.framesUnreadCount(), 0u);
            EXPECT_EQ(e.failedInputCount(), 0u);
            tables[whole ? 0 : 1] = readText(f.out + "/clip.mxf.csv");
        }
        EXPECT_EQ(lines(tables[0]).size(), static_cast<std::size_t>(c.frames) + 1);
        // The stated header changes no byte of the table.
        EXPECT_EQ(tables[1], tables[0]);
    }
}

// A frame whose index entry cannot be loaded is unread, not a frame without camera metadata.
TEST(MxfRun, AFrameWhoseIndexEntryIsMissingIsUnread) {
    // Six frames, two per partition, no sound, with metadata in the footer too; cutting the last
    // entry of index segment 1 leaves frame 3 without a loadable header, as the messages below
    // show.
    Folder f;
    fixtures::LayoutOptions o;
    o.frames = 6;
    o.framesPerPartition = 2;
    o.pictureBytes = 64;
    o.sound = false;
    o.footerMetadata = true;
    Bytes bytes = fixtures::buildLayout(o).bytes;
    ASSERT_TRUE(fixtures::cutLastIndexEntry(bytes, 1));
    const std::string clip = f.in + "/gap.mxf";
    fixtures::writeFile(clip, bytes);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.scanAndRun(clip);
    EXPECT_EQ(e.texts(4), (std::vector<std::string>{"Failed to retrieve header of frame 3: Not available\n",
                                                    "Frames without a header in " + clip + ": 1\n"}));
    // The other five frames are read but carry no camera metadata.
    EXPECT_TRUE(has(e.texts(3), "Frames without camera metadata in " + clip + ": 5\n")) << e.joined(3);
    EXPECT_EQ(e.framesReadCount(), 5u);
    EXPECT_EQ(e.framesUnreadCount(), 1u);
    // The unread frame still has a row: a header plus six rows.
    EXPECT_EQ(lines(readText(f.out + "/gap.mxf.csv")).size(), 7u);
}

// The range of 2 to 3 is set but the generic run ignores it: all five frames are written, numbered
// 0 to 4.
TEST(MxfRun, GenericClipNumbersRowsFromZeroWhateverTheRange) {
    Folder f;
    const std::string clip = writeGenericClip(f.in + "/g.mxf", 5);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.setRangeFirst(2);
    e.setRangeLast(3);
    e.scanAndRun(clip);
    EXPECT_TRUE(has(e.texts(1), "Processing Mxf ... \n"));
    const auto table = lines(readText(f.out + "/g.mxf.csv"));
    ASSERT_EQ(table.size(), 6u) << e.joined(4);
    EXPECT_EQ(cells(table[1]).at(0), "       0");
    EXPECT_EQ(cells(table[5]).at(0), "       4");
    // Reel comes from the ReelName key in the clip's static XML.
    EXPECT_EQ(column(table, 0, "Reel"), "A001");
}

// A generic clip whose exposure (record word 92), master timecode (word 112) and focus
// distance (word 176) change from frame to frame, with static keys that override entries.
std::string writeChangingGenericClip(const std::string& path, uint32_t frames) {
    fixtures::GenericMxfLayout clip;
    clip.xml = fixtures::staticXmlDocument({{"com.kelm.camera.DynamicMetadataVersion", "3"},
                                            {"com.kelm.camera.ReelName", "A001"},
                                            {"com.kelm.camera.ProjectFps", "25000"},
                                            {"com.kelm.camera.CameraModel", "TARVO Duvo QZ"},
                                            {"com.kelm.camera.TimeZone", "+01:00"},
                                            {"com.kelm.camera.LookFileBurnedIn", "on"},
                                            {"com.kelm.camera.EyeIndex", "Left"}});
    // Frame i sits at 4096 + 512 * i; focus distance 2500 + i / 3 stays the same for frames 0 to
    // 2, is 2501 for 3 to 5 and 2502 for frame 6.
    for (uint32_t i = 0; i < frames; ++i)
        clip.frames.push_back(
            {4096 + 512 * uint64_t{i}, fixtures::genericMxfRecord({{92, 1000 + i}, {112, i}, {176, 2500 + i / 3}})});
    fixtures::writeFile(path, fixtures::buildGenericMxfFile(clip));
    return path;
}

// The generic run makes each frame's row as soon as the reader has found the frame, leaving
// out of its themes what the selection sets strip: its table equals the one made from the
// frames the reader collects whole, whatever the sets strip (entries with overrides, tagged
// ones), with QuickTime keys shown or not, and its progress signals come in the order they
// came when the rows were made after the scan.
TEST(MxfRun, GenericClipRowsMadeAsFramesAreFoundEqualRowsOfTheCollectedFrames) {
    // Expected signals for seven frames: the reader's one-based frame signals 1 to 7, then twice a
    // "rows done" followed by 0 to 6, then two more "rows done", 25 in all.
    Folder f;
    const uint32_t frames = 7;
    const std::string clip = writeChangingGenericClip(f.in + "/g.mxf", frames);
    std::vector<std::string> expectedSignals;
    for (uint32_t i = 1; i <= frames; ++i) expectedSignals.push_back(std::to_string(i));  // the reader's
    for (int pass = 0; pass < 2; ++pass) {  // the rows made, then the rows written
        expectedSignals.push_back("rows done");
        for (uint32_t i = 0; i < frames; ++i) expectedSignals.push_back(std::to_string(i));
    }
    expectedSignals.insert(expectedSignals.end(), {"rows done", "rows done"});

    std::vector<kept_rows_cases::Case> cases = kept_rows_cases::sharedCases();
    // The shared cases plus one whose strip set removes entries that the static keys override and
    // others that carry tags.
    cases.push_back({"entries with overrides and tags stripped", basicMetadataStripSetXml,
                     "<a><MetaDataStripSet><MetaDataTheme name='Camera Device Information'>"
                     "<MetaDataEntry name='Camera Family'/><MetaDataEntry name='System Image Timezone Offset'/>"
                     "</MetaDataTheme><MetaDataTheme name='Clip Information'><MetaDataEntry name='Reel'/>"
                     "</MetaDataTheme><MetaDataTheme name='VFX Information'><MetaDataEntry name='3D Eye Info'/>"
                     "</MetaDataTheme><MetaDataTheme name='Image Content Information'>"
                     "<MetaDataEntry name='Look Burned In'/></MetaDataTheme></MetaDataStripSet></a>",
                     false, ","});
    // Each case runs twice: even runs without QuickTime keys, odd runs with them.
    for (std::size_t run = 0; run < 2 * cases.size(); ++run) {
        const kept_rows_cases::Case& c = cases[run / 2];
        const bool keys = run % 2 == 1;
        SCOPED_TRACE(std::string(c.what) + (keys ? ", QuickTime keys" : ""));
        // The previous table is removed so the run writes g.mxf.csv itself rather than a
        // copy-numbered name.
        std::filesystem::remove(f.out + "/g.mxf.csv");
        ExtractorSpy e;
        kept_rows_cases::configure(e, c);
        e.setShowQuickTimeKeys(keys);
        e.setOutputDirectory(f.out);
        e.scanInput(clip);
        e.messages.clear();  // the camera raw reader's refusal
        std::vector<std::string> signals;
        // Connected after the scan, so only the run's signals are recorded.
        e.frameIndexSignal.connect([&signals](const int32_t& i) { signals.push_back(std::to_string(i)); });
        e.clipRowsDoneSignal.connect([&signals] { signals.push_back("rows done"); });
        e.run();
        ASSERT_EQ(e.joined(4), "");
        EXPECT_EQ(signals, expectedSignals);
        EXPECT_EQ(e.framesReadCount(), frames);

        // A second extractor builds the same table from frames the MXF reader collects in one
        // pass: timecode pruned, one row per frame, then written.
        MetaDataExtractor fresh;
        kept_rows_cases::configure(fresh, c);
        fresh.setShowQuickTimeKeys(keys);
        // Stripping a WQN border moves it: the run's borders end where the collected frames'
        // strips move them from where a run starts them.
        fresh.setWqnSectionBorders("Lens Focus Distance", "Lens Linear Iris");
        MxfUtil reader(clip, &fresh);
        reader.setLensDataEnabled(true);
        reader.setShowQuickTimeKeys(keys);
        std::vector<MetaData> collected;
        std::vector<KelmrawHeader> headers;
        reader.extractFrames(collected, headers, true);
        // The reader must give exactly one entry per frame in the clip.
        ASSERT_EQ(collected.size(), frames);
        CsvTable table;
        for (uint32_t i = 0; i < frames; ++i) {
            pruneTimecodeTheme(collected[i]);
            fresh.appendCsvRow(static_cast<int32_t>(i), collected[i], table);
        }
        fresh.writeCsv(f.out + "/fresh.csv", table);
        const std::string made = readText(f.out + "/g.mxf.csv");
        EXPECT_EQ(made, readText(f.out + "/fresh.csv"));
        // Both roads must leave the WQN borders in the same place.
        EXPECT_EQ(e.wqnFirstBorder(), fresh.wqnFirstBorder());
        EXPECT_EQ(e.wqnLastBorder(), fresh.wqnLastBorder());
        // A header line plus one row per frame, plus the keys' row when keys are shown: 8 or 9
        // lines.
        EXPECT_EQ(lines(made).size(), frames + (keys ? 2 : 1));  // the keys' row under the names
        std::filesystem::remove(f.out + "/fresh.csv");
    }
}


// Maker clip items of a look: a LUT item (key 0) of the older layout with N^3 x 3 entries,
// and the video parameters (19 words).
void putBig(Bytes& to, uint64_t v, int width) {
    // Appends width bytes of v, most significant first: putBig(b, 88, 4) appends 00 00 00 58.
    for (int i = width - 1; i >= 0; --i) to.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Nine fixed fields, 28 bytes in all, the last two being n and the text's length, then the text
// zero-padded to a multiple of four, then n^3 x 3 two-byte entries.
Bytes lutItem(uint16_t n, const std::string& text) {
    Bytes b;
    for (const auto& [v, w] : std::vector<std::pair<uint64_t, int>>{
             {1, 4}, {2, 4}, {3, 2}, {4, 2}, {4095, 4}, {5, 4}, {6, 4}, {n, 2}, {text.size(), 2}})
        putBig(b, v, w);
    b.insert(b.end(), text.begin(), text.end());
    // Since the fixed fields take 28 bytes, (size + 31) & ~3 equals 28 plus the text's length
    // rounded up to four: the 36-character colour space text gives 64 and needs no padding.
    b.resize((text.size() + 31) & ~std::size_t{3}, 0);
    // For n = 5 that is 5 * 5 * 5 * 3 = 375 entries, the i-th being 7 * i kept to 16 bits.
    for (uint64_t i = 0; i < uint64_t{n} * n * n * 3; ++i) putBig(b, (7 * i) & 0xFFFF, 2);
    return b;
}

// 4 + 2 + 2 + 19 * 4 + 2 + 2 = 88 bytes, the same 88 the first word holds.
Bytes videoParamsItem() {
    Bytes b;
    putBig(b, 88, 4);
    putBig(b, 1, 2);
    putBig(b, 2, 2);
    for (uint32_t i = 0; i < 19; ++i) putBig(b, 0x3F800000u, 4);
    putBig(b, 0, 2);
    b.insert(b.end(), {0, 0});
    return b;
}

TEST(MxfRun, LookExportWritesTheLookFilesNamedAfterTheLook) {
    struct Case {
        const char* name;
        bool lut, video, lookExport;
        std::vector<std::string> level4;  // exact lines
        bool files, userLut;
    };
    const Case cases[] = {
        // The video parameter block takes the place of a user LUT in the core.
        {"LUT and video parameters", true, true, true, {}, true, false},
        {"LUT only", true, false, true, {}, true, true},
        {"no LUT", false, false, true, {"KLF2 - No Look found\n"}, false, false},
        {"LUT without -l", true, true, false, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        fixtures::MxfClipOptions o = cameraClip(3, 0);
        // Fixed-width text at 204 names the look; the CDL checks below show 252 read as saturation
        // 0.5, 256 to 264 as slope 1.5 1 1, and 268 to 276 as offset 0.125 0 0.
        o.clipItems = {{0, fixtures::HeaderBuilder(0xFF)
                               .prefix(3)
                               .u32(188, 0)
                               .text(204, 32, "Warm.klk")
                               .f32(252, 0.5f)
                               .f32(256, 1.5f)
                               .f32(260, 1.0f)
                               .f32(264, 1.0f)
                               .f32(268, 0.125f)
                               .f32(272, 0.0f)
                               .f32(276, 0.0f)
                               .f32(280, 1.25f)
                               .f32(284, 1.0f)
                               .f32(288, 1.0f)
                               .toBytes()}};
        if (c.video) o.clipItems.push_back({1, videoParamsItem()});
        // A five-point LUT under key 3, its colour space text ending in "rec1886" as the
        // ColorSpace message reports.
        if (c.lut) o.clipItems.push_back({3, lutItem(5, "com.apple.proapps.colorspace.rec1886")});
        const fixtures::MxfClipResult written = fixtures::writeMxfClip(f.in + "/clip.mxf", o);
        ASSERT_EQ(written.code, 0);
        ASSERT_EQ(written.makerCode, 0);

        ExtractorSpy e;
        e.setOutputDirectory(f.out);
        e.setLookExport(c.lookExport);
        e.scanAndRun(f.in + "/clip.mxf");
        EXPECT_EQ(e.texts(4), c.level4) << e.joined(4);
        EXPECT_EQ(e.outputFailureCount(), 0u);
        const std::vector<std::string> files = fixtures::sortedFileNames(f.out);
        // Without a LUT, or without look export, only the table is written.
        if (!c.files) {
            EXPECT_EQ(files, std::vector<std::string>{"clip.mxf.csv"}) << e.joined(2);
            continue;
        }
        // The user LUT message appears only when no video parameter item is present.
        EXPECT_EQ(has(e.texts(2), "KLF2 - CIC has User 3D Lut\n"), c.userLut) << e.joined(2);
        EXPECT_TRUE(has(e.texts(2), "KLF2 - ColorSpace: rec1886\n")) << e.joined(2);
        ASSERT_EQ(files.size(), 4u) << ::testing::PrintToString(files);
        EXPECT_EQ(files[0], "clip.mxf.csv");
        EXPECT_EQ(files[1], "clip.mxf_Warm.asc.cdl");
        EXPECT_EQ(files[2], "clip.mxf_Warm.klk");
        // The LUT file's name carries the default format, iridas_cube, and mesh size, 33, checked
        // in the construction test.
        EXPECT_EQ(files[3].rfind("clip.mxf_Warm_iridas_cube-33-", 0), 0u) << files[3];
        const std::string cdl = readText(f.out + "/clip.mxf_Warm.asc.cdl");
        EXPECT_NE(cdl.find("<Slope> 1.5 1 1 </Slope>"), std::string::npos) << cdl;
        EXPECT_NE(cdl.find("<Offset> 0.125 0 0 </Offset>"), std::string::npos) << cdl;
        EXPECT_NE(cdl.find("<Saturation> 0.5 </Saturation>"), std::string::npos) << cdl;
    }
}

// The run keeps a frame's themes and cells for the next frame where the header bytes they
// come from did not change; its table must equal one built afresh for every frame (themes,
// selection sets, timecode pruning, row), whatever the sets strip and whichever sections
// change from frame to frame.
TEST(MxfRun, RowsOfKeptThemesEqualRowsBuiltAfresh) {
    // Thirteen frames whose header item starts from 0x00 bytes with a few words and texts set; the
    // frame items vary the words so that sections change at different rates.
    Folder f;
    fixtures::MxfClipOptions o;
    o.frames = 13;
    o.clipItems = {{0, fixtures::HeaderBuilder(0x00)
                           .prefix(3)
                           .u32(188, 0)
                           .u32(352, 528)
                           .u32(420, 25)
                           .text(760, 20, "MELDA")
                           .u32(880, 200)
                           .u32(1264, 552)
                           .text(1272, 8, "A001")
                           .toBytes()}};
    // Exposure (camera device) changes every frame, the lens focus every third frame, the
    // tilt (VFX) and a white balance word (image content) every other and every fourth.
    o.frameItems = {{17, [](uint32_t frame) {
                         Bytes b(256, 0xFF);
                         auto be32 = [&b](std::size_t at, uint32_t v) {
                             for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
                         };
                         be32(80, 1000 + frame);
                         be32(164, 1500 + frame / 3);
                         // Worked: frame 5 gives exposure 1005, focus 1501, tilt 95 and white
                         // balance 5700; even frames put 0xFFFFFFFF in the tilt word.
                         be32(224, frame % 2 == 0 ? 0xFFFFFFFFu : 90 + frame);
                         be32(232, 5600 + frame / 4 * 100);
                         return b;
                     }}};
    const std::string clip = f.in + "/clip.mxf";
    ASSERT_EQ(fixtures::writeMxfClip(clip, o).code, 0);

    // Strips Lens Linear Iris, the entry both extractors below take as the last WQN border.
    const std::string borderAway =
        "<a><MetaDataStripSet><MetaDataTheme name='Lens Information'><MetaDataEntry name='Lens Linear Iris'/>"
        "</MetaDataTheme></MetaDataStripSet></a>";
    std::vector<kept_rows_cases::Case> cases = kept_rows_cases::sharedCases();
    cases.push_back({"a WQN border stripped", "", borderAway, false, ","});
    for (const kept_rows_cases::Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both extractors get the same case settings and WQN borders, so their tables differ only
        // in how rows are built.
        auto configure = [&c](MetaDataExtractor& e) {
            kept_rows_cases::configure(e, c);
            e.setWqnSectionBorders("Lens Focus Distance", "Lens Linear Iris");
        };
        // The previous table is removed so this run's table takes the plain name instead of a copy
        // number.
        std::filesystem::remove(f.out + "/clip.mxf.csv");
        ExtractorSpy e;
        configure(e);
        e.setOutputDirectory(f.out);
        e.scanAndRun(clip);
        ASSERT_EQ(e.joined(4), "");

        MetaDataExtractor fresh;
        configure(fresh);
        KelmMxfUtil reader(clip, &fresh);
        CsvTable table;
        for (uint32_t i = 0; i < o.frames; ++i) {
            KelmrawHeader header;
            // The header starts as all 0xFF before frameHeader fills it, and 0 must come back for
            // each frame.
            header.bytes.fill(0xFF);
            ASSERT_EQ(reader.frameHeader(i, &header), 0);
            MetaData themes;
            reader.fillFrameEntries(header, themes, i);
            // The three selection sets are applied in this order before pruning, as the run does
            // for each frame.
            for (const char* set : {"Primary", "Custom", "UnwantedForTarvoDuvo"}) fresh.applySelectionSet(themes, set);
            pruneTimecodeTheme(themes);
            fresh.appendCsvRow(static_cast<int32_t>(i), themes, table);
        }
        fresh.writeCsv(f.out + "/fresh.csv", table);
        const std::string kept = readText(f.out + "/clip.mxf.csv");
        EXPECT_EQ(kept, readText(f.out + "/fresh.csv"));
        // More than the 13 rows, so the table has its header line as well.
        EXPECT_GT(lines(kept).size(), 13u);
        std::filesystem::remove(f.out + "/fresh.csv");
    }
}

}  // namespace
