/*
 * Tests OpenEXR sequence runs end to end through ExtractorSpy. Each test writes numbered frames
 * into a temporary input folder with ExrClip and sets the spy's output folder and options. It then
 * either scans and runs at once, or calls scanInput and run separately so that frames can be
 * changed between listing and reading. Checks read back the CSV from the output folder and the
 * texts the spy recorded by channel, where channel 4 holds the per-frame error messages. Several
 * tests repeat one run over parsing-thread counts and compare the results, so that reading frames
 * ahead must give the same output as reading them inline.
 */
#include "extraction/metadata_extractor.h"

#include "extraction/builtin_selection_sets.h"

#include "extraction/tests/csv_reading.h"
#include "extraction/tests/extractor_spy.h"
#include "extraction/tests/strip_xml.h"

#include "testing/exr_files.h"
#include "testing/support/golden.h"
#include "testing/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;



// Builds frame i with time code hours 10 and frame field i, reel "A001" and focus 1.5 + i, so each
// row can be traced back to its frame: frame 3 gives "10:00:00:03" and focus 4.5.
fixtures::ExrFrameBuilder frame(int i) {
    fixtures::ExrFrameBuilder f;
    f.timeCode("timeCode", 10, 0, 0, i, false).text("reelName", "A001").floatValue("focus", 1.5f + i);
    return f;
}

// Parsing threads forced for a run: 2 takes the path without read-ahead (each frame read on
// the run's thread), 3 and 4 parse ahead.
constexpr int32_t kParsingThreads[] = {2, 3, 4};

// The RunFolders base supplies the input folder in and the output folder out. The CSV is named
// after the frames' common prefix "A001C002_" and written to the output folder.
struct ExrClip : fixtures::RunFolders {
    std::string frameFile(int i) const {
        char name[32];
        // Frame numbers are one-based and seven digits wide, so i = 0 gives
        // "/A001C002_0000001.exr". The name is 22 characters at most, which fits the 32-byte
        // buffer.
        std::snprintf(name, sizeof name, "/A001C002_%07d.exr", i + 1);
        return in + name;
    }
    void writeFrames(int count) const {
        for (int i = 0; i < count; ++i) frame(i).write(frameFile(i));
    }
    std::string csv() const { return out + "/A001C002_.csv"; }
};

// Four good frames give a header and four rows, with nothing in the error channel.
TEST(OpenExrRun, OneRowPerFrameWithTheElevenThemes) {
    ExrClip clip;
    clip.writeFrames(4);
    ExtractorSpy e;
    e.setOutputDirectory(clip.out);
    e.scanAndRun(clip.in);

    EXPECT_THAT(e.texts(1), Contains("Extracting: " + clip.csv() + " (4 frames)\n"));
    EXPECT_THAT(e.texts(2), ElementsAre("Finished output (csv): " + clip.csv() + "\n"));
    EXPECT_TRUE(e.texts(4).empty());
    const std::vector<std::string> table = lines(readText(clip.csv()));
    ASSERT_EQ(table.size(), 5u);
    const std::vector<std::string> header = cells(table[0]);
    // 1 index, 1 "Time Code", 116 entries and 52 frame-line entries.
    EXPECT_EQ(header.size(), 170u);
    EXPECT_EQ(header.at(1), "Master TC");
    EXPECT_EQ(header.at(2), "Reel");
    for (const std::string& row : table) EXPECT_EQ(cells(row).size(), header.size());
    // column() counts data rows from 0 after the header, so row 3 is frame 3 (focus 1.5 + 3 =
    // 4.5), while table[3] is the line of frame 2 (time code 10:00:00:02).
    EXPECT_EQ(column(table, 2, "Reel"), "A001");
    EXPECT_EQ(cells(table[3]).at(1), "10:00:00:02");
    EXPECT_EQ(column(table, 3, "Lens Focus Distance"), "4.5");
    // The index column is zero-based and right-aligned in eight characters.
    EXPECT_EQ(cells(table[4]).at(0), "       3");
}

// Every mapped attribute, a frame that is no image between two good ones, keys on: the
// whole table as a reference file (FERRULE_UPDATE_GOLDEN=1 rewrites it).
TEST(OpenExrRun, EveryAttributeTableMatchesItsReference) {
    // With keys on, the reference holds five lines: the header, the key line and one row for each
    // of the three frames, the middle one being the row of a file that is not an image.
    ExrClip clip;
    const std::vector<uint8_t> every = fixtures::everyMappedExrAttribute().bytes();
    fixtures::writeFile(clip.frameFile(0), every);
    const std::string text = "no image\n";
    fixtures::writeFile(clip.frameFile(1), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    fixtures::writeFile(clip.frameFile(2), every);
    ExtractorSpy e;
    e.setOutputDirectory(clip.out);
    e.setShowQuickTimeKeys(true);
    e.scanAndRun(clip.in);
    fixtures::expectGolden(FERRULE_TEST_DATA_DIR "/openexr_run_every_attribute.csv", readText(clip.csv()));
}

// A sequence long enough for its frames to be parsed and mapped by several threads ahead
// (or, with fewer threads, read on the run's thread): each row is the row a short sequence
// of the same frames gives, damaged frames included.
TEST(OpenExrRun, FramesMappedAheadGiveTheRowsOfTheReference) {
    ExrClip clip;
    constexpr int kFrames = 40;
    const std::vector<uint8_t> every = fixtures::everyMappedExrAttribute().bytes();
    const std::string text = "no image\n";
    for (int i = 0; i < kFrames; ++i) {
        // Frames 1, 4, …, 37 are text files, 13 in all, which is kFrames / 3 and the number of
        // errors expected below.
        if (i % 3 == 1)
            fixtures::writeFile(clip.frameFile(i),
                                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        else
            fixtures::writeFile(clip.frameFile(i), every);
    }
    const std::vector<std::string> reference =
        lines(readText(FERRULE_TEST_DATA_DIR "/openexr_run_every_attribute.csv"));
    ASSERT_EQ(reference.size(), 5u);
    // The rows without the frame number.
    const auto rest = [](const std::string& row) { return row.substr(row.find(',')); };
    for (const int32_t threads : kParsingThreads) {
        SCOPED_TRACE(std::to_string(threads) + " parsing threads");
        // Removes the previous iteration's CSV so that a run which writes nothing cannot pass by
        // rereading the old table.
        std::remove(clip.csv().c_str());
        ExtractorSpy e;
        e.setOutputDirectory(clip.out);
        e.setShowQuickTimeKeys(true);
        e.setExrParsingThreads(threads);
        e.scanAndRun(clip.in);
        EXPECT_EQ(e.texts(4).size(), static_cast<std::size_t>(kFrames / 3));
        const std::vector<std::string> table = lines(readText(clip.csv()));
        // 42 lines: the header, the key line and one row for each of the 40 frames.
        ASSERT_EQ(table.size(), static_cast<std::size_t>(kFrames + 2));
        EXPECT_EQ(table[0], reference[0]);
        EXPECT_EQ(table[1], reference[1]);
        for (int i = 0; i < kFrames; ++i)
            EXPECT_EQ(rest(table[2 + static_cast<std::size_t>(i)]), rest(reference[i % 3 == 1 ? 3 : 2]))
                << "frame " << i;
    }
}

// Frames mapped ahead leave out from the start what the selection sets strip from every
// frame: the table, the messages and the WQN borders are those of frames read on the run's
// thread, whose themes are built whole and then stripped.
TEST(OpenExrRun, SelectionSetsStripFramesMappedAheadAsFramesReadInline) {
    // Each case names a Primary selection set and, when custom is not empty, a second set named
    // Custom. Every case is run with keys off and on.
    struct Case {
        const char* what;
        std::string primary;
        std::string custom;
    };
    const Case cases[] = {
        {"the full selection", allMetadataStripSetXml, ""},
        {"the basic selection", basicMetadataStripSetXml, ""},
        {"no selection", stripXml({}), ""},
        {"the timecode the Time Code theme copies", stripXml({"Camera Device Information/Master TC"}),
         stripXml({"Time Code/Master TC"})},
        {"whole themes", stripXml({"Camera Device Information", "Frame Line Information"}),
         stripXml({"Noise Reduction Information", "Time Code"})},
        {"entries set after the attributes, from two attributes or by name",
         stripXml({"Lens Information/Lens Model", "Camera Device Information/Recorder Type",
                   "Camera Device Information/Camera Product", "Camera Device Information/System Image Creation Date",
                   "Image Content Information/WB Factor R", "Image Content Information/CDL Slope G",
                   "Image Content Information/CDL Power B"}),
         stripXml({"Frame Line Information/Frame Line File 2", "Frame Line Information/Frame Line 1A Type",
                   "Frame Line Information/Frame Line 2B Name", "Frame Line Information/Frame Line 3C V Hint"})},
        {"every entry of a theme, one by one",
         stripXml({"Noise Reduction Information/Noise Reduction Mode",
                   "Noise Reduction Information/Noise Reduction Strength",
                   "Noise Reduction Information/Noise Reduction Applied"}),
         ""},
        {"a WQN border and the entries after it",
         stripXml({"Lens Information/Lens Focus Distance", "Lens Information/Lens Focal Length"}), ""},
        {"the last WQN border", stripXml({"Lens Information/Lens Linear Iris"}), ""},
    };
    ExrClip clip;
    constexpr int kFrames = 20;
    const std::vector<uint8_t> every = fixtures::everyMappedExrAttribute().bytes();
    for (int i = 0; i < kFrames; ++i) {
        // Frames 3, 8, 13 and 18 are cut to their first 300 bytes, which gives kFrames / 5 = 4
        // error messages.
        if (i % 5 == 3)
            fixtures::writeFile(clip.frameFile(i), std::span<const uint8_t>(every.data(), 300));
        else
            fixtures::writeFile(clip.frameFile(i), every);
    }
    for (const Case& c : cases) {
        for (const bool keys : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (keys ? ", with keys" : ""));
            struct Result {
                std::string table;
                std::vector<std::string> errors;
                std::string borders;
            };
            std::vector<Result> results;
            // Two threads read each frame on the run's thread and four parse frames ahead, so
            // results[0] is the inline reference for results[1].
            for (const int32_t threads : {2, 4}) {
                std::remove(clip.csv().c_str());
                ExtractorSpy e;
                e.setOutputDirectory(clip.out);
                e.setShowQuickTimeKeys(keys);
                e.setExrParsingThreads(threads);
                e.setWqnLagRealignment(true);
                // The WQN borders are set by entry name. The cases strip these entries, or the
                // entries around them, to see how each border is resolved.
                e.setWqnSectionBorders("Lens Focus Distance", "Lens Linear Iris");
                e.addSelectionSet("Primary", e.readSelectionSetXml(c.primary, false));
                if (!c.custom.empty()) e.addSelectionSet("Custom", e.readSelectionSetXml(c.custom, false));
                e.scanAndRun(clip.in);
                // Both borders are joined into one string so a single comparison covers them.
                results.push_back({readText(clip.csv()), e.texts(4), e.wqnFirstBorder() + " | " + e.wqnLastBorder()});
            }
            EXPECT_EQ(results[1].table, results[0].table);
            EXPECT_EQ(results[1].errors, results[0].errors);
            EXPECT_EQ(results[1].borders, results[0].borders);
            EXPECT_EQ(results[0].errors.size(), static_cast<std::size_t>(kFrames / 5));
        }
    }
}

// The range is inclusive and zero-based: first 1 and last 2 give a header plus two rows, whose
// index cells keep the frames' own numbers.
TEST(OpenExrRun, RangeSelectsRows) {
    ExrClip clip;
    clip.writeFrames(5);
    ExtractorSpy e;
    e.setOutputDirectory(clip.out);
    e.setRangeFirst(1);
    e.setRangeLast(2);
    e.scanAndRun(clip.in);
    const std::vector<std::string> table = lines(readText(clip.csv()));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(cells(table[1]).at(0), "       1");
    EXPECT_EQ(cells(table[2]).at(0), "       2");
}

TEST(OpenExrRun, DamagedFramesGiveRowsOfDashesAndTheRunGoesOn) {
    ExrClip clip;
    clip.writeFrames(5);
    // Frame 0 cut inside its header, frame 2 not an image at all, frame 3 cut inside its
    // pixel data.
    const std::vector<uint8_t> first = frame(0).bytes();
    // Forty bytes leave frame 0 cut off inside its header.
    fixtures::writeFile(clip.frameFile(0), std::span<const uint8_t>(first.data(), 40));
    const std::string text = "plain text\n";
    fixtures::writeFile(clip.frameFile(2), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    fixtures::ExrFrameBuilder cut = frame(3);
    // A data window with y from 0 to 3 gives the Image Height of 4 checked below. Frame 3 keeps
    // that header but its pixel data is cut, and it is not reported as an error.
    cut.dataWindow(0, 0, 0, 3);
    fixtures::writeFile(clip.frameFile(3), cut.unfinishedBytes());

    for (const bool keys : {false, true}) {
        SCOPED_TRACE(keys ? "with keys" : "without keys");
        std::remove(clip.csv().c_str());
        ExtractorSpy e;
        e.setOutputDirectory(clip.out);
        e.setShowQuickTimeKeys(keys);
        e.scanAndRun(clip.in);
        const std::vector<std::string> errors = e.texts(4);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_THAT(errors[0], ::testing::StartsWith("Cannot read OpenEXR file " + clip.frameFile(0) + ": "));
        EXPECT_THAT(errors[1], ::testing::StartsWith("Cannot read OpenEXR file " + clip.frameFile(2) + ": "));

        const std::vector<std::string> table = lines(readText(clip.csv()));
        const std::size_t keyLines = keys ? 1 : 0;
        // The header and five rows, plus one key line when keys are on.
        ASSERT_EQ(table.size(), 6u + keyLines);
        const std::vector<std::string> header = cells(table[0]);
        EXPECT_EQ(header.size(), 170u);
        for (const std::string& row : table) EXPECT_EQ(cells(row).size(), header.size());
        if (keys) {
            // The key line's index cell is "---", which sets it apart from a frame row.
            EXPECT_EQ(cells(table[1]).at(0), "---");
            // The key line comes from the damaged first frame: the keys every frame has.
            const std::vector<std::string> keyCells = cells(table[1]);
            for (std::size_t j = 0; j < header.size(); ++j) {
                if (header[j] == "Lens Model") {
                    EXPECT_EQ(keyCells[j], "lensModel[Make]");
                }
                if (header[j] == "Frame Line 1A Type") {
                    EXPECT_EQ(keyCells[j], "com.kelm.camera.FrmLn1AType");
                }
            }
        }
        for (const std::size_t damaged : {std::size_t{0}, std::size_t{2}}) {
            const std::vector<std::string> row = cells(table[1 + keyLines + damaged]);
            // Starts at column 1 because the index column of a damaged row still holds its frame
            // number. Every other cell is "--".
            for (std::size_t j = 1; j < row.size(); ++j) EXPECT_EQ(row[j], "--") << header[j];
        }
        // The header and the rows, without the key line.
        std::vector<std::string> body{table[0]};
        // Leaves out the key line so that column() row numbers match frame numbers in both loop
        // passes.
        body.insert(body.end(), table.begin() + 1 + static_cast<std::ptrdiff_t>(keyLines), table.end());
        EXPECT_EQ(column(body, 1, "Reel"), "A001");
        EXPECT_EQ(column(body, 3, "Reel"), "A001");
        EXPECT_EQ(column(body, 3, "Image Height"), "4");
        EXPECT_EQ(column(body, 4, "Master TC"), "10:00:00:04");
    }
}

// A sequence long enough for its frames to be read ahead: every frame's row and every
// message come in frame order, a damaged or missing frame where it stands.
TEST(OpenExrRun, FramesReadAheadKeepTheirOrderRowsAndMessages) {
    ExrClip clip;
    constexpr int kFrames = 24;
    clip.writeFrames(kFrames);
    const std::vector<uint8_t> cutBytes = frame(3).bytes();
    fixtures::writeFile(clip.frameFile(3), std::span<const uint8_t>(cutBytes.data(), 40));
    const std::string text = "plain text\n";
    fixtures::writeFile(clip.frameFile(7), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    for (const int32_t threads : kParsingThreads) {
        for (const bool debug : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + " parsing threads, " + (debug ? "debug" : "no debug"));
            std::remove(clip.csv().c_str());
            // Rewritten on each pass because the previous pass deleted it after scanning.
            frame(11).write(clip.frameFile(11));
            ExtractorSpy e;
            e.setOutputDirectory(clip.out);
            e.setDebug(debug);
            e.setExrParsingThreads(threads);
            e.scanInput(clip.in);
            // Deleted after scanInput has listed it and before run reads it, so the run meets a
            // listed frame that no longer exists.
            std::remove(clip.frameFile(11).c_str());
            e.run();
            const std::vector<std::string> errors = e.texts(4);
            // One message for each of frames 3, 7 and 11, expected in frame order even when frames
            // are parsed ahead.
            ASSERT_EQ(errors.size(), 3u);
            EXPECT_THAT(errors[0], ::testing::StartsWith("Cannot read OpenEXR file " + clip.frameFile(3) + ": "));
            EXPECT_THAT(errors[1], ::testing::StartsWith("Cannot read OpenEXR file " + clip.frameFile(7) + ": "));
            EXPECT_EQ(errors[2], "\nCannot open file " + clip.frameFile(11) +
                                     " (SequenceParser-derived).\nEventually, a sequence naming problem? \n\n");
            if (debug) {
                std::vector<std::string> opened;
                for (const std::string& line : e.texts(1))
                    if (line.rfind("Exr: ", 0) == 0) opened.push_back(line);
                // 21 header lines: every frame except the two unreadable ones and the missing one.
                ASSERT_EQ(opened.size(), static_cast<std::size_t>(kFrames - 3));
                std::size_t next = 0;
                for (int i = 0; i < kFrames; ++i) {
                    if (i != 3 && i != 7 && i != 11) {
                        EXPECT_EQ(opened[next++], "Exr: " + clip.frameFile(i) + " version: 2, flags 0x0\n");
                    }
                }
            }
            const std::vector<std::string> table = lines(readText(clip.csv()));
            // 24 lines: the header and 23 rows, because the missing frame 11 gets no row while the
            // damaged frames 3 and 7 do.
            ASSERT_EQ(table.size(), static_cast<std::size_t>(kFrames));
            std::size_t row = 0;
            for (int i = 0; i < kFrames; ++i) {
                // The row counter does not move for frame 11, so later frames line up with the row
                // before theirs.
                if (i == 11) continue;
                char tc[16];
                std::snprintf(tc, sizeof tc, "10:00:00:%02d", i);
                // Debug mode adds the (empty) hex text to each value.
                EXPECT_EQ(column(table, row++, "Master TC"),
                          std::string(i == 3 || i == 7 ? "--" : tc) + (debug ? " []" : ""))
                    << "frame " << i;
            }
        }
    }
}

// A run stopped at a frame stops there and leaves no reading thread behind; below 3 parsing
// threads the run starts none.
TEST(OpenExrRun, InterruptionStopsAtTheNextFrameAndEndsTheReadAhead) {
    // The threads of the process.
    const auto threads = [] {
        // Counts the entries of /proc/self/task, so this test depends on Linux procfs.
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
        return count;
    };
    ExrClip clip;
    // More frames than are read ahead at most: the parsing threads still wait for room at frame 10.
    for (int i = 0; i < 80; ++i) frame(i % 30).write(clip.frameFile(i));
    for (const int32_t parsing : kParsingThreads) {
        SCOPED_TRACE(std::to_string(parsing) + " parsing threads");
        ExtractorSpy e;
        e.setOutputDirectory(clip.out);
        e.setExrParsingThreads(parsing);
        e.scanInput(clip.in);
        // At frame 10 the run counts the threads and waits until it is interrupted, then goes on.
        std::promise<void> atTen, asked;
        std::size_t during = 0;
        // The handler runs on the run's thread, counts the threads there, and blocks until the
        // main thread has asked for the interruption.
        e.frameIndexSignal.connect([&](const int32_t& i) {
            if (i != 10) return;
            during = threads();
            atTen.set_value();
            asked.get_future().wait();
        });
        // Counted before the run's thread starts, so the expected count below adds that thread and
        // the parsing threads.
        const std::size_t before = threads();
        bool interrupted = false;
        boost::thread run([&] {
            try {
                e.run();
            } catch (const boost::thread_interrupted&) {
                interrupted = true;
            }
        });
        atTen.get_future().wait();
        // The interruption is requested while the handler still blocks, so it is already pending
        // when the run goes on past frame 10.
        run.interrupt();
        asked.set_value();
        run.join();
        EXPECT_TRUE(interrupted);
        ASSERT_FALSE(e.indexes.empty());
        // The last index seen is 10: no frame after the interrupted one reached the signal.
        EXPECT_EQ(e.indexes.back(), 10);
        // The run's own thread, and the parsing threads where there are 3 or more.
        EXPECT_EQ(during, before + 1 + (parsing >= 3 ? static_cast<std::size_t>(parsing) : 0));
        // Back to the starting count once the run has been joined: the read-ahead threads have
        // ended.
        EXPECT_EQ(threads(), before);
        // An interrupted run leaves no CSV behind.
        EXPECT_FALSE(std::filesystem::exists(clip.csv()));
    }
}

TEST(OpenExrRun, OneFrameInAFolderWhoseNameHoldsARange) {
    ExrClip clip;
    ::mkdir((clip.in + "/2020-01").c_str(), 0777);
    frame(0).write(clip.in + "/2020-01/shot.exr");
    ExtractorSpy e;
    e.setOutputDirectory(clip.out);
    e.scanAndRun(clip.in);
    // The streamed at(0) is only evaluated when the expectation fails, that is, when the vector is
    // not empty.
    EXPECT_TRUE(e.texts(4).empty()) << e.texts(4).at(0);
    const std::vector<std::string> table = lines(readText(clip.out + "/shot.csv"));
    // The header and a single row.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(column(table, 0, "Reel"), "A001");
}

TEST(OpenExrRun, MissingFrameIsReportedAndLeftOut) {
    ExrClip clip;
    clip.writeFrames(3);
    ExtractorSpy e;
    e.setOutputDirectory(clip.out);
    e.scanInput(clip.in);
    // Deleted between scanInput and run, so the listed frame is missing when it is read.
    std::remove(clip.frameFile(1).c_str());
    e.run();
    EXPECT_THAT(e.texts(4), ElementsAre("\nCannot open file " + clip.frameFile(1) +
                                        " (SequenceParser-derived).\nEventually, a sequence naming problem? \n\n"));
    // The header and the two remaining frames: the missing frame gets no row, unlike an unreadable
    // one.
    EXPECT_EQ(lines(readText(clip.csv())).size(), 3u);
}

TEST(OpenExrRun, DebugLogsTheHeaderAndWritesNoSidecar) {
    ExrClip clip;
    clip.writeFrames(1);
    frame(1).write(clip.frameFile(1));
    ExtractorSpy e;
    e.setOutputDirectory(clip.out);
    e.setDebug(true);
    // XMP export is on, yet the debug run must leave only the CSV in the output folder.
    e.setXmpExport(true);
    e.scanAndRun(clip.in);
    const std::vector<std::string> info = e.texts(1);
    EXPECT_THAT(info, Contains("Exr: " + clip.frameFile(0) + " version: 2, flags 0x0\n"));
    EXPECT_THAT(info, Contains(" Key: reelName\n"));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(clip.out)) files.push_back(entry.path().string());
    EXPECT_THAT(files, ElementsAre(clip.csv()));
    // In debug mode each value carries its hex text in brackets, which is empty here, so the reel
    // reads "A001 []".
    EXPECT_THAT(readText(clip.csv()), HasSubstr(",A001 [],"));
}

}  // namespace
