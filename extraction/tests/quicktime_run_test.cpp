/*
 * Runs the extractor over QuickTime clips built in temporary folders and checks the tables,
 * frame-line and look files it writes, together with the messages it logs. Each test builds a clip
 * from clipSpec, whose per-frame record words change with the frame index, and writes it into the
 * input folder through QtFolder::put. It then runs an ExtractorSpy, whose log, counters and fields
 * the checks read. One test rebuilds the table step by step from the reader's frames to match the
 * run's own. Another interrupts the run from a log slot on a second thread, and others damage
 * clips or make the output folder unwritable.
 */
#include "extraction/metadata_extractor.h"

#include "extraction/csv_output.h"
#include "extraction/tests/csv_reading.h"
#include "extraction/tests/extractor_spy.h"
#include "extraction/tests/kept_rows_cases.h"

#include "testing/look_atoms.h"
#include "testing/quicktime_clip_builder.h"
#include "testing/quicktime_key_builder.h"
#include "testing/temp_dir.h"
#include "quicktime/quicktime_util.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

// Prefix of the clip's metadata key names; the tests build and look up keys as P plus a suffix,
// e.g. P + "ReelName".
const std::string P = "com.kelm.camera.";



// Spec of a clip of the given number of frames, with a reel name, a frame-line XML key and a look
// XML key. The per-frame record gets four words that depend on the frame index i: frame 0 gets 1,
// 0, 1000 and 10, and frame 1 gets 2, 0, 1001 and 11, so per-frame columns can differ between
// rows.
fixtures::QtClipSpec clipSpec(uint32_t frames) {
    fixtures::QtClipSpec spec;
    spec.frameCount = frames;
    spec.keys.push_back(fixtures::qtTextKey(P + "ReelName", "A001"));
    spec.keys.push_back(fixtures::qtTextKey(P + "FramelineXml", "<framelines>\n<line/>\n</framelines>"));
    spec.keys.push_back(fixtures::qtTextKey(P + "LookFileXml", "<Look><Name>Warm</Name></Look>"));
    spec.editKvmd = [](uint32_t i, fixtures::KvmdAtomBuilder& k) {
        k.word(12, i + 1);
        k.word(204, 0);
        k.word(208, 1000 + i);
        k.word(232, 10 + i);
    };
    return spec;
}

// Test folders whose put writes a file into the input folder and returns its path, ready for
// scanAndRun.
struct QtFolder : fixtures::RunFolders {
    std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = in + "/" + name;
        fixtures::writeFile(path, bytes);
        return path;
    }
};

TEST(QuickTimeRun, OneClipGivesRowsPerFrameAndTheFrameLineFile) {
    QtFolder f;
    const std::string clip = f.put("clip.mov", fixtures::buildQuicktimeClip(clipSpec(5)).bytes);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.setSeparator(",");
    e.scanAndRun(clip);
    // The table is named after the full clip name with .csv appended, e.g. clip.mov.csv.
    const auto table = lines(readText(f.out + "/clip.mov.csv"));
    // One header line plus one row per frame, so 5 frames give 6 lines; on failure the level-4 log
    // is shown.
    ASSERT_EQ(table.size(), 6u) << e.joined(4);
    EXPECT_EQ(cells(table[0]).at(0), "Index");
    EXPECT_EQ(column(table, 0, "Reel"), "A001");
    // "Generated TC" is shown as "Master TC"; the device's master timecode follows it.
    EXPECT_EQ(column(table, 0, "Generated TC"), "<no column Generated TC>");
    EXPECT_NE(column(table, 0, "Master TC"), column(table, 1, "Master TC"));
    EXPECT_NE(column(table, 1, "Camera Pan"), column(table, 2, "Camera Pan"));
    // The frame-line key's text is written as it is, with CRLF added at the end.
    EXPECT_EQ(readText(f.out + "/clip.mov_Frameline.xml"), "<framelines>\n<line/>\n</framelines>\r\n");
    // Without look export, no file named after the look is made.
    EXPECT_FALSE(std::filesystem::exists(f.out + "/clip_Warm.xml"));
}

// For each shared configuration case, the run's table must equal, byte for byte, one rebuilt from
// the reader's frames with the same renames, pruning and row writing.
TEST(QuickTimeRun, RowsOfKeptCellsEqualRowsBuiltAfresh) {
    QtFolder f;
    fixtures::QtClipSpec spec = clipSpec(9);
    const auto base = spec.editKvmd;
    // The master timecode record changes every frame, another record every third, the
    // recording flags every other.
    spec.editKvmd = [base](uint32_t i, fixtures::KvmdAtomBuilder& k) {
        base(i, k);
        // For frame 4 this writes 0x10000004 and 4, then 0x10000001 (4 / 3 is 1) and 0 (4 % 2).
        k.word(112, 0x10000000 + i).word(116, i).word(128, 0x10000000 + i / 3).word(20, i % 2);
    };
    const std::string clip = f.put("clip.mov", fixtures::buildQuicktimeClip(spec).bytes);
    for (const kept_rows_cases::Case& c : kept_rows_cases::sharedCases()) {
        SCOPED_TRACE(c.what);
        // The same configuration is applied to the run's extractor and to the fresh one, so both
        // tables follow one case.
        auto configure = [&c](MetaDataExtractor& e) { kept_rows_cases::configure(e, c); };
        // Removes the previous case's table so the read below cannot pick up an older output.
        std::filesystem::remove(f.out + "/clip.mov.csv");
        ExtractorSpy e;
        configure(e);
        e.setOutputDirectory(f.out);
        e.scanAndRun(clip);

        // Every frame's themes as the driver makes them afresh, then the run's own steps.
        MetaDataExtractor fresh;
        configure(fresh);
        // Reads the same clip with the freshly configured extractor; debug follows the case and
        // lens data is switched on before extractFrames fills frames and headers.
        QuicktimeUtil reader(clip, &fresh, "", false);
        reader.debug = c.debug;
        reader.setLensDataEnabled(true);
        std::vector<MetaData> frames;
        std::vector<KelmrawHeader> headers;
        reader.extractFrames(frames, headers, false, true);
        CsvTable table;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            MetaData& themes = frames[i];
            for (MetaDataTheme& theme : themes) {
                // The device theme's Master TC takes the timecode generated from the frame number
                // the reader extracted for row i, and the Time Code theme's Generated TC is
                // renamed, matching the run's header checked in the first test.
                if (theme.name == "Camera Device Information" && theme.findEntry("Master TC") != nullptr)
                    theme.findEntry("Master TC")->value = reader.generatedTimecode(reader.extractedFrameNumbers()[i]);
                if (theme.name == "Time Code" && theme.findEntry("Generated TC") != nullptr)
                    theme.findEntry("Generated TC")->name = "Master TC";
            }
            // Pruning comes after both renames; then the row is appended with index i.
            pruneTimecodeTheme(themes);
            fresh.appendCsvRow(static_cast<int32_t>(i), themes, table);
        }
        // Written by the fresh extractor, so the separator and format follow the case's
        // configuration just as the run's table does.
        fresh.writeCsv(f.out + "/fresh.csv", table);
        const std::string kept = readText(f.out + "/clip.mov.csv");
        EXPECT_EQ(kept, readText(f.out + "/fresh.csv"));
        // Header plus 9 frames.
        EXPECT_EQ(lines(kept).size(), 10u);
        // Removed so the next case's fresh table is written under the same name.
        std::filesystem::remove(f.out + "/fresh.csv");
    }
}

// With console output on, nothing lands in the output folder, even with look export requested.
TEST(QuickTimeRun, QueryModeWritesNoFile) {
    QtFolder f;
    const std::string clip = f.put("clip.mov", fixtures::buildQuicktimeClip(clipSpec(2)).bytes);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.setConsoleOutput(true);
    e.setLookExport(true);
    // Captures stdout so the console table stays out of the test log; the captured text is not
    // checked.
    testing::internal::CaptureStdout();
    e.scanAndRun(clip);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::filesystem::is_empty(f.out));
}

TEST(QuickTimeRun, FolderWithGoodAndDamagedClips) {
    QtFolder f;
    f.put("good.mov", fixtures::buildQuicktimeClip(clipSpec(3)).bytes);
    auto broken = fixtures::buildQuicktimeClip(clipSpec(3));
    // broken.mov gets a damaged stsz atom in its first track, and empty.mov has no bytes; the run
    // must still read the good clips.
    fixtures::breakAtom(broken, "moov/trak0/mdia/minf/stbl/stsz", 3);
    f.put("broken.mov", broken.bytes);
    f.put("empty.mov", {});
    ::mkdir((f.in + "/folder.mov").c_str(), 0777);  // a folder is walked, not probed
    f.put("folder.mov/inner.qt", fixtures::buildQuicktimeClip(clipSpec(2)).bytes);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.scanAndRun(f.in);
    // 3 frames give 4 lines, and the 2-frame clip inside the folder gives 3; that table is named
    // after the inner file, not the folder.
    EXPECT_EQ(lines(readText(f.out + "/good.mov.csv")).size(), 4u);
    EXPECT_EQ(lines(readText(f.out + "/inner.qt.csv")).size(), 3u);
    // At least one input is reported at level 4 as not accessible.
    EXPECT_NE(e.joined(4).find("Cannot access: "), std::string::npos);
}

TEST(QuickTimeRun, LookXmlWithLookExport) {
    QtFolder f;
    const std::string clip = f.put("clip.mov", fixtures::buildQuicktimeClip(clipSpec(1)).bytes);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.setLookExport(true);
    e.scanAndRun(clip);
    // Either the rebuilt look XML is written, or the parser's refusal is logged.
    const bool written = std::filesystem::exists(f.out + "/clip_Warm.xml");
    EXPECT_TRUE(written || e.joined(4).find("Look XML of ") != std::string::npos) << e.joined(4);
}

// A clip's look XML with an element of 1,000 attributes (the parser would compare each with
// every earlier one: 160,000 took over a minute) is refused before it is parsed, with the
// look XML's usual message, and the rest of the clip's outputs are written.
TEST(QuickTimeRun, LookXmlOfTooManyAttributesIsRefused) {
    QtFolder f;
    fixtures::QtClipSpec spec = clipSpec(2);
    std::string look = "<kdicam>\n<SOPNode";
    // Puts 1,000 attributes, a0 to a999, on one element, far past the 64 named in the expected
    // message.
    for (int i = 0; i < 1000; ++i) look += " a" + std::to_string(i) + "=\"v\"";
    look += "/></kdicam>";
    for (fixtures::QtKey& key : spec.keys)
        if (key.name == P + "LookFileXml") key = fixtures::qtTextKey(P + "LookFileXml", look);
    const std::string clip = f.put("clip.mov", fixtures::buildQuicktimeClip(spec).bytes);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.setLookExport(true);
    e.scanAndRun(clip);
    // The refusal names the clip path and the element's line and column. No look file is written,
    // yet the table still has its header and 2 rows.
    EXPECT_NE(e.joined(4).find("Look XML of " + clip +
                               " not written: Malformed XML in prepareXmlRoot: More than 64 attributes in one "
                               "element At line 2, col 1\n"),
              std::string::npos)
        << e.joined(4);
    EXPECT_FALSE(std::filesystem::exists(f.out + "/clip_Warm.xml"));
    EXPECT_EQ(lines(readText(f.out + "/clip.mov.csv")).size(), 3u);
}

// The LUT export's target colour space is each clip's own: the display name of its LUT key
// (never the debug form), "--" for a clip without one, whatever came before.
TEST(QuickTimeRun, LookTargetColorSpacePerClip) {
    QtFolder f;
    auto late = clipSpec(2);
    // Only late.mov gets a LUT key; with debug on, its colour space is still expected in its
    // display form REC-709.
    late.keys.push_back(fixtures::qtLutWithCdlKey(true, "rec1886"));
    const std::string withLut = f.put("late.mov", fixtures::buildQuicktimeClip(late).bytes);
    auto early = clipSpec(2);
    for (fixtures::QtKey& key : early.keys)
        if (key.name == P + "CameraModel") key = fixtures::qtTextKey(key.name, fixtures::kQtEarlyModel);
    const std::string plain = f.put("early.mov", fixtures::buildQuicktimeClip(early).bytes);
    ExtractorSpy e;
    e.setOutputDirectory(f.out);
    e.setDebug(true);
    // Both clips go through processQuickTimeFile in turn on one extractor, so the second check
    // shows the value is set again for a clip without a LUT key rather than kept from the first.
    e.processQuickTimeFile(withLut);
    EXPECT_EQ(e.mLookTargetColorSpace, "REC-709");
    e.processQuickTimeFile(plain);
    EXPECT_EQ(e.mLookTargetColorSpace, "--");
}

// A later-generation clip's look keys give its look file, ASC CDL file and LUT.
struct ClipLookCase {
    const char* what;
    std::string model = fixtures::kQtLateModel;
    // Value of the look name key: nullopt leaves the key out, and an empty string writes an empty
    // name.
    std::optional<std::string> lookName = std::string("Warm");
    std::optional<std::size_t> designDataSize = std::nullopt;  // a "lut_design_data" key of that size
    std::string fileName = "Warm";              // the look name in the output names; "" for none
    bool userLut = true;
    std::string error = {};                     // the level-4 text expected, if any
};

TEST(QuickTimeRun, LookFilesOfALaterGenerationClip) {
    namespace looks = fixtures::looks;
    // Each case lists fields in declaration order, and omitted trailing fields keep their
    // defaults. The first case therefore uses the late model, the name Warm, no design data and no
    // expected error.
    const ClipLookCase cases[] = {
        {"a look with a user LUT"},
        {"an empty look name", fixtures::kQtLateModel, std::string(), {}, "_MISSING_LOOKFILE_NAME_"},
        {"no look name", fixtures::kQtLateModel, std::nullopt, {}, ""},
        {"an earlier camera", fixtures::kQtEarlyModel, std::string("Warm"), {}, ""},
        {"design data shorter than its key", fixtures::kQtLateModel, std::string("Warm"), 10, "Warm", true,
         "QuickTime key com.kelm.camera.look.lut_design_data ignored: its value holds 10 bytes, 64 needed.\n"},
    };
    for (const ClipLookCase& c : cases) {
        SCOPED_TRACE(c.what);
        QtFolder f;
        auto spec = clipSpec(1);
        for (fixtures::QtKey& key : spec.keys)
            if (key.name == P + "CameraModel") key = fixtures::qtTextKey(key.name, c.model);
        if (c.lookName) spec.keys.push_back(fixtures::qtTextKey(P + "look.name", *c.lookName));
        // Default CDL with only the red slope changed to 1.5, checked later in the .asc.cdl text.
        looks::CdlParameters cdl = looks::defaultCdlParameters();
        cdl[1] = 1.5f;  // slope red
        spec.keys.push_back(fixtures::qtRawKey("com.apple.proapps.color.asc-cdl", 0, looks::ascCdlAtom(cdl)));
        const looks::Lut3dAtomSpec lut;
        spec.keys.push_back(fixtures::qtRawKey(P + "look.lut3d", 0, looks::lut3dAtom(lut)));
        if (c.designDataSize)
            spec.keys.push_back(
                fixtures::qtRawKey(P + "look.lut_design_data", 0, std::vector<uint8_t>(*c.designDataSize, 7)));
        const std::string clip = f.put("clip.mov", fixtures::buildQuicktimeClip(spec).bytes);
        ExtractorSpy e;
        e.setOutputDirectory(f.out);
        e.setLookExport(true);
        // Three mesh points, which show up as the 3 in the cube file's name below.
        e.mMeshPoints = 3;
        e.scanAndRun(clip);

        // Outputs are named clip.mov_ plus the look name. For the cases without files, fileName is
        // empty and none of the three paths exists.
        const std::string base = f.out + "/clip.mov_" + c.fileName;
        EXPECT_EQ(std::filesystem::exists(base + ".klk"), !c.fileName.empty());
        EXPECT_EQ(std::filesystem::exists(base + ".asc.cdl"), !c.fileName.empty());
        EXPECT_EQ(std::filesystem::exists(base + "_iridas_cube-3-REC-709-false.cube"), !c.fileName.empty());
        // Keeps the level-4 messages other than those about the custom 3D LUT and the look XML,
        // which these cases do not pin down. What remains must be exactly the case's error, or
        // nothing.
        const std::vector<std::string> errors = [&] {
            std::vector<std::string> out;
            for (const auto& [level, text] : e.messages)
                if (level == 4 && text.find("Custom 3D LUT") == std::string::npos &&
                    text.rfind("Look XML of ", 0) != 0)
                    out.push_back(text);
            return out;
        }();
        EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        // Cases without outputs have nothing more to check.
        if (c.fileName.empty()) continue;
        EXPECT_NE(readText(base + ".asc.cdl").find("<Slope> 1.5 1 1 </Slope>"), std::string::npos);
        // The user-LUT notice must appear at level 1 as this exact line.
        EXPECT_NE(std::find(e.messages.begin(), e.messages.end(),
                            std::make_pair(uint32_t{1}, std::string("KLF2 - CIC has User 3D LUT\n"))),
                  e.messages.end());
        EXPECT_EQ(e.outputFailureCount(), 0u);
    }
}

// An interruption (SIGINT or SIGTERM in the console) that comes after a clip's table or one of
// its look outputs stops the run before the next output: the outputs after it are not made,
// while the table and look file written before stay whole.
TEST(QuickTimeRun, AnInterruptionStopsTheClipsOutputsAtTheNextOne) {
    // Each case names the log line prefix that triggers the interruption and the sorted file names
    // expected afterwards in the output folder.
    const struct {
        const char* after;  // the log line after which the run is interrupted
        std::vector<std::string> written;
    } cases[] = {
        {"Finished output (csv): ", {"clip.mov.csv"}},
        {"KLF2 - Finished Look File: ", {"clip.mov.csv", "clip.mov_Warm.klk"}},
        {"KLF2 - Finished ASC CDL file: ", {"clip.mov.csv", "clip.mov_Warm.asc.cdl", "clip.mov_Warm.klk"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        QtFolder f;
        auto spec = clipSpec(3);
        fixtures::addQtLateGenerationLook(spec, "Warm");
        const std::string clip = f.put("clip.mov", fixtures::buildQuicktimeClip(spec).bytes);
        ExtractorSpy e;
        e.setOutputDirectory(f.out);
        e.setLookExport(true);
        e.mMeshPoints = 3;
        bool interrupted = false;
        std::promise<void> connected;
        // The worker waits on the future so scanAndRun starts only after the log slot is
        // connected, and no log line can go by unseen.
        boost::thread worker([&, ready = connected.get_future()] {
            ready.wait();
            try {
                e.scanAndRun(clip);
            } catch (const boost::thread_interrupted&) {
                interrupted = true;
            }
        });
        // The slot runs as each line is logged during scanAndRun. The first line starting with
        // c.after asks boost to interrupt the worker, which then throws boost::thread_interrupted
        // at its next interruption point.
        e.logSignal.connect([&](uint32_t, const std::string& text) {
            if (text.rfind(c.after, 0) == 0) worker.interrupt();
        });
        connected.set_value();
        // interrupted is read only after join, once the worker has ended.
        worker.join();
        EXPECT_TRUE(interrupted);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(f.out))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        // The sorted listing puts clip.mov_Warm.asc.cdl before clip.mov_Warm.klk, as the third
        // case lists them; no case expects a cube file.
        EXPECT_EQ(names, c.written);
        // The table written before the interruption keeps its header and 3 rows.
        EXPECT_EQ(lines(readText(f.out + "/clip.mov.csv")).size(), 4u);
    }
}

// An output folder that does not exist makes the writes fail; each failure is counted and logged
// with the system's error text.
TEST(QuickTimeRun, OutputsThatCannotBeWrittenAreCounted) {
    QtFolder f;
    const std::string clip = f.put("clip.mov", fixtures::buildQuicktimeClip(clipSpec(1)).bytes);
    ExtractorSpy e;
    e.setOutputDirectory(f.out + "/missing");
    e.scanAndRun(clip);
    // The table and the frame-line file.
    EXPECT_EQ(e.outputFailureCount(), 2u) << e.joined(4);
    EXPECT_NE(e.joined(4).find("_Frameline.xml: No such file or directory"), std::string::npos) << e.joined(4);
}

}  // namespace
