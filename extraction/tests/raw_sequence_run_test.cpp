/*
 * Runs the extractor over numbered raw frame files and DPX files written into temporary folders,
 * and checks the tables, render-settings texts and XMP sidecars it writes along with its leveled
 * log. frameHeader builds each frame's header from its index, and writeFrames turns a count of
 * headers into zero-padded file names. The ten-frame table is compared with a golden file that
 * later tests reuse row by row. Other tests cover frame ranges, separators, damaged or vanished
 * frames, lens lag realignment, output and copy names, concurrent runs and links planted in the
 * output folder.
 */
#include "extraction/metadata_extractor.h"
#include "extraction/tests/csv_reading.h"
#include "extraction/tests/extractor_spy.h"

#include "testing/dpx_files.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/support/golden.h"
#include "rawheader/image_content.h"
#include "rawheader/limits.h"
#include "testing/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// The reference table of a ten-frame run (FERRULE_UPDATE_GOLDEN=1 rewrites it).
const std::string kGoldenTable = FERRULE_TEST_DATA_DIR "/raw_run_ten_frames.csv";

using Extractor = ExtractorSpy;

// Frame i of a clip: its own timecode, reel and focus distance, a scene text that needs
// quoting, and a lens lag of 2 frames.
KelmrawHeader frameHeader(int32_t i) {
    // Fields are set at fixed offsets of a header filled with 0xFF, and i enters through several
    // of them. The word at 424 packs i's two decimal digits into its low nibbles (i = 12 gives
    // 0x10000012), and 428 holds i itself. 888 holds 1000 * (i + 1), which the tests read back as
    // Lens Focus Distance, 10.000 for i = 9. Byte 989 holds the lag of 2, and the reel text cycles
    // A000, A001, A002.
    return fixtures::HeaderBuilder(0xFF)
        .prefix(3)
        .u32(16, 68)
        .u32(20, 4096)
        .u32(24, 2160)
        .u32(352, 528)
        .u32(424, 0x10000000u | static_cast<uint32_t>(i % 10) | static_cast<uint32_t>(i / 10) << 4)
        .u32(428, static_cast<uint32_t>(i))
        .u32(432, 25000)
        .u32(436, 0)
        .u32(880, 200)
        .u32(884, 1)
        .u32(888, 1000u * static_cast<uint32_t>(i + 1))
        .u8(988, 1)
        .u8(989, 2)
        .u32(1264, 552)
        .text(1272, 8, "A00" + std::to_string(i % 3))
        .text(1280, 16, "12, alt \"b\"")
        .header();
}

// Frame i with a target colour space that an XMP sidecar can name.
KelmrawHeader sidecarHeader(int32_t i) {
    KelmrawHeader header = frameHeader(i);
    header.setU32(kTargetColorSpaceOffset, 0);
    return header;
}

// Writes count frames numbered from, from + 1 and so on, as base plus a four-digit number plus
// extension: base A_ and from 1 give A_0001.krf. The first file gets header(0), so a frame's index
// is its file number minus from, and a count of 0 only makes the folder.
void writeFrames(const std::string& directory, const std::string& base, const std::string& extension,
                 int32_t from, int32_t count, KelmrawHeader (*header)(int32_t) = frameHeader) {
    ::mkdir(directory.c_str(), 0777);
    for (int32_t n = from; n < from + count; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", n);
        fixtures::writeFile(directory + "/" + base + number + extension, fixtures::rawFrameFile(header(n - from)));
    }
}


using Clip = fixtures::RunFolders;

TEST(RawSequenceRunTest, TenFramesGiveOneTable) {
    Clip clip;
    writeFrames(clip.in, "A001_C002_", ".krf", 1, 10);
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.scanAndRun(clip.in);

    // scanned is (1, 10) for this one ten-frame sequence, and (3, 3) for three single frames in
    // the last test.
    EXPECT_EQ(e.scanned, std::make_pair(1, 10));
    const std::string csv = clip.out + "/A001_C002_.csv";
    // The table takes the sequence's name without its frame number.
    EXPECT_THAT(e.writtenFiles, ElementsAre(csv));
    EXPECT_THAT(e.texts(2), ElementsAre("Finished output (csv): " + csv + "\n"));
    EXPECT_THAT(e.texts(1), Contains("Extracting: " + csv + " (10 frames)\n"));
    EXPECT_TRUE(e.texts(4).empty());

    const std::string text = readText(csv);
    fixtures::expectGolden(kGoldenTable, text);
    const std::vector<std::string> table = lines(text);
    // Header plus ten rows, each with as many cells as the header.
    ASSERT_EQ(table.size(), 11u);
    for (const std::string& row : table) EXPECT_EQ(cells(row).size(), cells(table[0]).size());
    EXPECT_EQ(cells(table[0]).at(1), "Master TC");
    EXPECT_EQ(column(table, 9, "Lens Focus Distance"), "10.000");
    EXPECT_EQ(column(table, 4, "Reel"), "A001");
    // The scene text holds a comma and quotes, so its cell is quoted with each inner quote
    // doubled.
    EXPECT_EQ(column(table, 4, "Scene"), "\"12, alt \"\"b\"\"\"");
}

TEST(RawSequenceRunTest, SeparatorAndRange) {
    struct Case {
        const char* what;
        std::string separator;
        int32_t rangeFirst, rangeLast;  // -1: not set
        std::vector<std::string> indexes;
    };
    // Index cells are right-aligned to eight characters. A first frame of 50 with no last frame
    // keeps only the clip's last frame, 9.
    const Case cases[] = {
        {"tab, whole clip", "tab", -1, -1,
         {"       0", "       1", "       2", "       3", "       4", "       5", "       6", "       7", "       8", "       9"}},
        {"comma, frames 2 to 5", ",", 2, 5, {"       2", "       3", "       4", "       5"}},
        {"only the last frame", ",", 9, 9, {"       9"}},
        {"a first frame past the clip takes its last", ",", 50, -1, {"       9"}},
    };
    Clip clip;
    writeFrames(clip.in, "A001_C002_", ".krf", 1, 10);
    const std::vector<std::string> golden = lines(readText(kGoldenTable));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Extractor e;
        e.setOutputDirectory(clip.out);
        e.setSeparator(c.separator);
        if (c.rangeFirst >= 0) e.setRangeFirst(c.rangeFirst);
        if (c.rangeLast >= 0) e.setRangeLast(c.rangeLast);
        e.scanAndRun(clip.in);
        const std::string csv = clip.out + "/A001_C002_.csv";
        const std::vector<std::string> table = lines(readText(csv));
        // Each case removes its table so the next case's table takes the same name instead of a
        // copy name.
        std::remove(csv.c_str());
        const char separator = c.separator == "tab" ? '\t' : ',';
        ASSERT_FALSE(table.empty());
        // The golden table is split on commas, and each case's header must match it whatever
        // separator the case uses.
        EXPECT_EQ(cells(table[0], separator), cells(golden[0]));
        std::vector<std::string> indexes;
        for (std::size_t r = 1; r < table.size(); ++r) {
            const std::vector<std::string> row = cells(table[r], separator);
            indexes.push_back(row.at(0));
            EXPECT_EQ(row, cells(golden.at(std::stoul(row.at(0)) + 1)));
        }
        EXPECT_EQ(indexes, c.indexes);
    }
}

TEST(RawSequenceRunTest, FramesThatVanishedAreReported) {
    Clip clip;
    writeFrames(clip.in, "A001_C002_", ".krf", 1, 10);
    Extractor e;
    e.setOutputDirectory(clip.out);
    // Scans first and removes two files before run(), so the scanned frame list still names them
    // when they are opened.
    e.scanInput(clip.in);
    std::remove((clip.in + "/A001_C002_0004.krf").c_str());
    std::remove((clip.in + "/A001_C002_0005.krf").c_str());
    e.run();
    // Files 0004 and 0005 hold indexes 3 and 4, so each gets one level-4 message and the rows jump
    // from 2 to 5.
    EXPECT_THAT(e.texts(4),
                ElementsAre("\nCannot open file " + clip.in +
                                "/A001_C002_0004.krf (SequenceParser-derived).\nEventually, a sequence naming problem? \n\n",
                            "\nCannot open file " + clip.in +
                                "/A001_C002_0005.krf (SequenceParser-derived).\nEventually, a sequence naming problem? \n\n"));
    const std::vector<std::string> table = lines(readText(clip.out + "/A001_C002_.csv"));
    std::vector<std::string> indexes;
    for (std::size_t r = 1; r < table.size(); ++r) indexes.push_back(cells(table[r]).at(0));
    EXPECT_THAT(indexes, ElementsAre("       0", "       1", "       2", "       5", "       6", "       7", "       8",
                                     "       9"));
}

// Names in the folder that end with the extension, sorted so results do not depend on directory
// order.
std::vector<std::string> sortedFiles(const std::string& directory, const std::string& extension) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(extension)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RawSequenceRunTest, AFrameThatIsNoRegularFileNeitherStallsNorStopsTheRun) {
    Clip clip;
    writeFrames(clip.in, "A_", ".krf", 1, 3);
    std::remove((clip.in + "/A_0002.krf").c_str());
    // A FIFO takes the place of the middle frame.
    ASSERT_EQ(::mkfifo((clip.in + "/A_0002.krf").c_str(), 0666), 0);
    Extractor e;
    e.setOutputDirectory(clip.out);
    ::alarm(60);  // a run that waits for a writer to the FIFO ends the test program
    e.scanAndRun(clip.in);
    ::alarm(0);
    // The FIFO is never opened: it is skipped at the scan, and the frames around it are read.
    EXPECT_THAT(e.texts(4), ElementsAre("Cannot read " + clip.in + "/A_0002.krf: not a regular file (skipped)\n"));
    // The FIFO counts as one skipped entry.
    EXPECT_EQ(e.skippedEntryCount(), 1u);
    std::vector<std::string> rows;
    // Rows are gathered from every table the run writes; r + 1 < size walks the data rows only,
    // and the two readable frames each show 4096.
    for (const std::string& csv : sortedFiles(clip.out, ".csv")) {
        const std::vector<std::string> table = lines(readText(clip.out + "/" + csv));
        for (std::size_t r = 0; r + 1 < table.size(); ++r) rows.push_back(column(table, r, "Image Width"));
    }
    EXPECT_THAT(rows, ElementsAre("4096", "4096"));
}

TEST(RawSequenceRunTest, AHeaderThatCannotBeReadShowsUnsetValues) {
    Clip clip;
    writeFrames(clip.in, "A001_", ".krf", 1, 2);
    // The second frame is replaced by four bytes, too few for a header, which gives one read error
    // naming the file.
    fixtures::writeFile(clip.in + "/A001_0002.krf", std::vector<uint8_t>{'K', 'E', 'L', 'M'});
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.scanAndRun(clip.in);
    EXPECT_THAT(e.texts(4), ElementsAre("Error in readMetadataFromFile. (result from fread =  0) (" + clip.in +
                                        "/A001_0002.krf)\n"));
    const std::vector<std::string> table = lines(readText(clip.out + "/A001_.csv"));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(column(table, 0, "Image Width"), "4096");
    // Its row stays in the table, with -- in the header-derived columns.
    EXPECT_EQ(column(table, 1, "Image Width"), "--");
    EXPECT_EQ(column(table, 1, "Header Size"), "--");
}

TEST(RawSequenceRunTest, OutputNames) {
    Clip clip;
    // A single file without a number in a folder whose name holds "0-0".
    ::mkdir(clip.in.c_str(), 0777);
    ::mkdir((clip.in + "/2020-01").c_str(), 0777);
    // An unnumbered single file gives a table named after the file, clip.csv, even though its
    // folder name holds 0-0.
    fixtures::writeFile(clip.in + "/2020-01/clip.krf", fixtures::rawFrameFile(frameHeader(0)));
    // Single frames whose own names hold "0-0", with and without a frame number.
    ::mkdir((clip.in + "/dated").c_str(), 0777);
    // A trailing number is cut from the table name: A001_2020-01-05_0001 gives A001_2020-01-05_.
    fixtures::writeFile(clip.in + "/dated/A001_2020-01-05_0001.krf", fixtures::rawFrameFile(frameHeader(0)));
    ::mkdir((clip.in + "/dated2").c_str(), 0777);
    // Here the trailing 05 is cut as a frame number, giving still_2020-01-.
    fixtures::writeFile(clip.in + "/dated2/still_2020-01-05.krf", fixtures::rawFrameFile(frameHeader(0)));
    // take.0001 and take.0002 give take.csv.
    writeFrames(clip.in + "/take", "take.", ".krf", 1, 2);
    // The three groups with an empty base get KelmExtractorOutput names, one of them a copy name.
    writeFrames(clip.in + "/unnamed1", "", ".krf", 1, 2);
    writeFrames(clip.in + "/unnamed2", "", ".krf", 5, 1);
    writeFrames(clip.in + "/unnamed3", "", ".dpx", 1, 1);
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.scanAndRun(clip.in);
    EXPECT_TRUE(e.texts(4).empty()) << e.texts(4).front();
    std::vector<std::string> finished = e.texts(2);
    std::sort(finished.begin(), finished.end());
    EXPECT_THAT(finished, ElementsAre("Finished output (csv): " + clip.out + "/A001_2020-01-05_.csv\n",
                                      "Finished output (csv): " + clip.out + "/KelmExtractorOutput_0 copy (1).csv\n",
                                      "Finished output (csv): " + clip.out + "/KelmExtractorOutput_0.csv\n",
                                      "Finished output (csv): " + clip.out + "/KelmExtractorOutput_1.csv\n",
                                      "Finished output (csv): " + clip.out + "/clip.csv\n",
                                      "Finished output (csv): " + clip.out + "/still_2020-01-.csv\n",
                                      "Finished output (csv): " + clip.out + "/take.csv\n"));
    // Each single-frame table has a header and one row.
    for (const char* single : {"/clip.csv", "/A001_2020-01-05_.csv", "/still_2020-01-.csv"})
        EXPECT_EQ(lines(readText(clip.out + single)).size(), 2u) << single;
}

// DPX user data holding frame i's header as metadata V3. When settings is not empty, a renderer
// record follows whose length counts the settings and their closing NUL: "gain=1\nlift=0" has 13
// characters, so the length is 14.
std::vector<uint8_t> dpxFrame(int32_t i, const std::string& settings) {
    std::vector<uint8_t> after;
    if (!settings.empty()) {
        after = fixtures::rawConverterRecord("KELMRAWRENDERER", 7, static_cast<uint32_t>(settings.size() + 1),
                                             "renderer id");
        after.insert(after.end(), settings.begin(), settings.end());
        after.push_back(0);
    }
    return fixtures::dpxFile(fixtures::metadataV3UserData(frameHeader(i), after));
}

TEST(RawSequenceRunTest, DpxRenderSettings) {
    Clip clip;
    ::mkdir(clip.in.c_str(), 0777);
    // Frames 0 and 1 share settings, frame 2 changes them and frame 3 has none, so the A text
    // lists two entries, at INDEX 0 and 2. The b folder is a second sequence with its own text.
    const char* const settingsA[] = {"gain=1\nlift=0", "gain=1\nlift=0", "gain=2\nlift=0", ""};
    for (int32_t i = 0; i < 4; ++i)
        fixtures::writeFile(clip.in + "/A_000" + std::to_string(i) + ".dpx", dpxFrame(i, settingsA[i]));
    ::mkdir((clip.in + "/b").c_str(), 0777);
    fixtures::writeFile(clip.in + "/b/B_0000.dpx", dpxFrame(0, "only=b"));
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.scanAndRun(clip.in);

    EXPECT_THAT(e.texts(3), ElementsAre("Metadata not found in DPX\n"));
    EXPECT_THAT(e.texts(2), Contains("Finished (txt): " + clip.out + "/A_" + "_RenderSettings.txt\n"));
    const std::string header =
        "/* \r\n   Render settings file created by ferrule.\r\n"
        "   Settings apply at frame index INDEX (and beyond),i.e.\r\n"
        "   any subsequent entry denotes a change of render settings.\r\n";
    // Lines end with CRLF. Each entry lists its index, the record's magic, version and id, a
    // dashed rule, the settings and a blank line.
    EXPECT_EQ(readText(clip.out + "/A__RenderSettings.txt"),
              header +
                  "   Total number of disjoint settings applied to this sequence: 2\r\n*/\r\n\r\n"
                  "INDEX   :0\r\nMagic   :KELMRAWRENDERER\r\nVersion :7\r\nId      :renderer id\r\n"
                  "------------------\r\ngain=1\r\nlift=0\r\n\r\n"
                  "INDEX   :2\r\nMagic   :KELMRAWRENDERER\r\nVersion :7\r\nId      :renderer id\r\n"
                  "------------------\r\ngain=2\r\nlift=0\r\n\r\n");
    EXPECT_EQ(readText(clip.out + "/B__RenderSettings.txt"),
              header +
                  "   Total number of disjoint settings applied to this sequence: 1\r\n*/\r\n\r\n"
                  "INDEX   :0\r\nMagic   :KELMRAWRENDERER\r\nVersion :7\r\nId      :renderer id\r\n"
                  "------------------\r\nonly=b\r\n\r\n");
    // The DPX rows carry the same values as raw frames.
    const std::vector<std::string> table = lines(readText(clip.out + "/A_.csv"));
    // Row 2 shows frameHeader's 1000 * 3 as 3.000.
    EXPECT_EQ(column(table, 2, "Lens Focus Distance"), "3.000");
}

// A frame's renderer lines stop at the render settings limit, with one warning that names
// the frame; the frame itself is read whole.
TEST(RawSequenceRunTest, RenderSettingsLinesPastTheLimitAreCut) {
    Clip clip;
    const KelmrawHeader header = frameHeader(0);
    const std::string line(rawheader_limits::kMaxRenderSettingsTextBytes + 100, 'x');
    // The frame's chunks: its header, a renderer chunk holding the long line, and a second
    // renderer chunk with a short line.
    const std::vector<fixtures::DpxChunk> chunks = {
        {"KELMMETADATAV3", {header.bytes.begin(), header.bytes.end()}},
        {"KELM.RAWRENDERER", fixtures::rawRendererPayload(3, "conv", {line})},
        {"KELM.RAWRENDERER", fixtures::rawRendererPayload(3, "conv", {"more"})},
    };
    fixtures::writeFile(clip.in + "/A_0000.dpx", fixtures::dpxFile(fixtures::multiChunkUserData(chunks)));
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.scanAndRun(clip.in);
    EXPECT_TRUE(e.texts(4).empty()) << e.joined(4);
    // One level-3 warning naming the frame, and nothing at level 4.
    EXPECT_THAT(e.texts(3), ElementsAre("Render settings text cut at 1048576 bytes (" + clip.in + "/A_0000.dpx)\n"));
    const std::string text = readText(clip.out + "/A__RenderSettings.txt");
    // The text ends with the long line cut to the limit, so the second chunk's line adds no entry
    // after it.
    EXPECT_TRUE(
        text.ends_with("INDEX   :0\r\nMagic   :KELMRAWCONVERTER\r\nVersion :3\r\nId      :conv\r\n"
                       "------------------\r\n" +
                       std::string(rawheader_limits::kMaxRenderSettingsTextBytes, 'x') + "\r\n\r\n"));
    // The header chunk is still read: frame 0 shows 1.000.
    EXPECT_EQ(column(lines(readText(clip.out + "/A_.csv")), 0, "Lens Focus Distance"), "1.000");
}

TEST(RawSequenceRunTest, DpxWithoutCameraMetadataShowsUnsetValues) {
    Clip clip;
    ::mkdir(clip.in.c_str(), 0777);
    // 32 zero bytes of user data carry no camera metadata.
    fixtures::writeFile(clip.in + "/plain_0001.dpx", fixtures::dpxFile(std::vector<uint8_t>(32, 0)));
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.scanAndRun(clip.in);
    EXPECT_THAT(e.texts(3), ElementsAre("Metadata not found in DPX\n"));
    const std::vector<std::string> table = lines(readText(clip.out + "/plain_.csv"));
    EXPECT_EQ(column(table, 0, "Image Width"), "--");
    EXPECT_EQ(column(table, 0, "Version Number"), "--");
}

TEST(RawSequenceRunTest, UnwritableOutputsAreReported) {
    Clip clip;
    ::mkdir(clip.in.c_str(), 0777);
    fixtures::writeFile(clip.in + "/A_0000.dpx", dpxFrame(0, "x=1"));
    const std::string out = clip.out + "/missing";
    Extractor e;
    e.setOutputDirectory(out);
    e.scanAndRun(clip.in);
    // Both the table and the render-settings text fail with the system's error text, and no
    // finished message is logged.
    EXPECT_THAT(e.texts(4), ElementsAre("Could not write " + out + "/A_.csv: No such file or directory\n",
                                        "Could not write " + out + "/A__RenderSettings.txt: No such file or directory\n"));
    EXPECT_TRUE(e.texts(2).empty());
    EXPECT_EQ(e.outputFailureCount(), 2u);
    // The count belongs to one run.
    ::mkdir(out.c_str(), 0777);
    // Once the folder exists, a second run() writes both outputs and the failure count starts from
    // zero again.
    e.run();
    EXPECT_EQ(e.outputFailureCount(), 0u);
}

TEST(RawSequenceRunTest, AnOutputNameThatIsTakenGetsTheNextFreeName) {
    Clip clip;
    ::mkdir(clip.in.c_str(), 0777);
    fixtures::writeFile(clip.in + "/A_0000.dpx", dpxFrame(0, "x=1"));
    ::mkdir((clip.out + "/A__RenderSettings.txt").c_str(), 0777);  // a folder stands in the way
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.scanAndRun(clip.in);
    EXPECT_TRUE(e.texts(4).empty());
    // The table keeps its name, while the text takes the first free copy name, with copy (1)
    // placed before the extension.
    EXPECT_THAT(e.texts(2), ElementsAre("Finished output (csv): " + clip.out + "/A_.csv\n",
                                        "Finished (txt): " + clip.out + "/A__RenderSettings copy (1).txt\n"));
}

TEST(RawSequenceRunTest, SideCarsSwitchLookExportAndCrcOffForTheirGroupOnly) {
    Clip clip;
    writeFrames(clip.in + "/raw", "A_", ".krf", 1, 1);
    writeFrames(clip.in + "/side", "B_", ".krfmd", 1, 1);
    writeFrames(clip.in + "/compressed", "C_", ".krx", 1, 1);
    // A count of 0 only makes the dpx folder, which then gets a single DPX frame.
    writeFrames(clip.in + "/dpx", "D_", ".krf", 1, 0);
    fixtures::writeFile(clip.in + "/dpx/D_0001.dpx", dpxFrame(0, ""));
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.setLookExport(true);
    e.setCrcCheck(true);
    std::vector<std::string> seen;
    // At each Extracting message, records the first two characters of the file name after the last
    // slash and whether CRC checking is on at that moment.
    e.logSignal.connect([&](uint32_t, const std::string& text) {
        if (text.rfind("Extracting: ", 0) == 0)
            seen.push_back(text.substr(text.rfind('/') + 1, 2) + (e.isCrcCheck() ? "crc" : "-"));
    });
    e.scanAndRun(clip.in);
    // Only the .krfmd sidecar group runs with CRC off, and the setting is back on after the run.
    EXPECT_THAT(seen, ElementsAre("A_crc", "B_-", "C_crc", "D_crc"));
    EXPECT_TRUE(e.isCrcCheck());
}

TEST(RawSequenceRunTest, LensColumnsAreRealignedByTheRecordedLag) {
    Clip clip;
    writeFrames(clip.in, "A_", ".krf", 1, 10);
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.setWqnLagRealignment(true);
    e.setRangeLast(5);  // frames 0-5, and up to 5 more for the lag
    e.scanAndRun(clip.in);
    const std::vector<std::string> table = lines(readText(clip.out + "/A_.csv"));
    // Header plus rows 0 to 5.
    ASSERT_EQ(table.size(), 7u);
    for (std::size_t r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        // With a lag of 2, row r shows frame r + 2's focus distance 1000 * (r + 3): row 0 gives
        // 3.000 instead of 1.000. The lag column reads 0 once realigned, and Master TC stays that
        // of row r in the golden table.
        EXPECT_EQ(column(table, r, "Lens Focus Distance"), std::to_string(r + 3) + ".000");
        EXPECT_EQ(column(table, r, "Wqn Lag Value"), "0");
        EXPECT_EQ(column(table, r, "Master TC"), column(lines(readText(kGoldenTable)), r, "Master TC"));
    }
}

TEST(RawSequenceRunTest, SelectionSetsStripColumns) {
    Clip clip;
    writeFrames(clip.in, "A_", ".krf", 1, 2);
    Extractor e;
    e.setOutputDirectory(clip.out);
    // Two selection sets; by the checks below, the table keeps Scene but has neither Reel nor
    // Sound Roll.
    e.addSelectionSet("Primary", {MetaDataTheme{"Sound Information", {}, {}}});
    e.addSelectionSet("Custom", {MetaDataTheme{"Clip Information", {MetaDataEntry("Reel", "", "", "", {})}, {}}});
    e.scanAndRun(clip.in);
    const std::vector<std::string> header = cells(lines(readText(clip.out + "/A_.csv")).at(0));
    EXPECT_THAT(header, Contains("Scene"));
    EXPECT_THAT(header, ::testing::Not(Contains("Reel")));
    EXPECT_THAT(header, ::testing::Not(Contains("Sound Roll")));
}


// A frame that cannot be read whole shows nothing of it, gets no sidecar, and leaves every
// other row with the header's columns and each value under its own name: a first frame of
// 0 bytes used to give a header one column short over every later row.
TEST(RawSequenceRunTest, DamagedFramesShowNothingAndMoveNoColumn) {
    Clip clip;
    // The same five frames written whole into a separate folder give the reference table.
    const std::string cleanIn = clip.dir.file("clean");
    writeFrames(cleanIn, "A_", ".krf", 1, 5, sidecarHeader);
    writeFrames(clip.in, "A_", ".krf", 1, 5, sidecarHeader);
    // Frame 0 becomes an empty file, and frame 2 is cut to 925 bytes.
    fixtures::writeFile(clip.in + "/A_0001.krf", {});
    std::vector<uint8_t> cut = fixtures::rawFrameFile(sidecarHeader(2));
    cut.resize(925);
    fixtures::writeFile(clip.in + "/A_0003.krf", cut);

    Extractor clean;
    clean.setOutputDirectory(clip.dir.path());
    clean.scanAndRun(cleanIn);
    const std::vector<std::string> reference = lines(readText(clip.dir.file("A_.csv")));

    // Runs once with a sidecar per frame and once with a sidecar for the first frame only.
    for (const bool firstOnly : {false, true}) {
        SCOPED_TRACE(firstOnly ? "one sidecar" : "a sidecar per frame");
        fixtures::TempDir out;
        Extractor e;
        e.setOutputDirectory(out.path());
        e.setXmpExport(true);
        e.setXmpFirstFrameOnly(firstOnly);
        e.scanAndRun(clip.in);
        // One level-4 message for each damaged frame.
        EXPECT_EQ(e.texts(4).size(), 2u) << e.joined(4);
        const std::vector<std::string> table = lines(readText(out.file("A_.csv")));
        ASSERT_EQ(table.size(), 6u);
        const std::vector<std::string> header = cells(table[0]);
        for (const std::string& row : table) EXPECT_EQ(cells(row).size(), header.size()) << row;
        // Each column of the clean table by name (the n-th column of a name to the n-th).
        const std::vector<std::string> cleanHeader = cells(reference[0]);
        std::vector<std::size_t> where;
        // Finds each clean column in the damaged header by name and occurrence. For the second
        // column named X in the clean header, nth is 1, and the loop passes over the first X in
        // the damaged header before stopping.
        for (std::size_t j = 0; j < cleanHeader.size(); ++j) {
            const auto nth = std::count(cleanHeader.begin(), cleanHeader.begin() + j, cleanHeader[j]);
            auto at = header.begin();
            for (auto n = nth; at != header.end(); ++at)
                if (*at == cleanHeader[j] && n-- == 0) break;
            ASSERT_NE(at, header.end()) << cleanHeader[j];
            where.push_back(static_cast<std::size_t>(at - header.begin()));
        }
        // Readable rows 1, 3 and 4 match the clean table cell by cell; r + 1 skips the header
        // line.
        for (std::size_t r : {1u, 3u, 4u}) {
            const std::vector<std::string> cleanRow = cells(reference[r + 1]);
            const std::vector<std::string> row = cells(table[r + 1]);
            for (std::size_t j = 0; j < cleanHeader.size(); ++j)
                EXPECT_EQ(row[where[j]], cleanRow[j]) << "row " << r << ", " << cleanHeader[j];
        }
        // Damaged rows show -- in the named columns.
        for (std::size_t r : {0u, 2u}) {
            for (const char* name : {"Image Width", "Header Size", "Reel", "Lens Focus Distance"})
                EXPECT_EQ(column(table, r, name), "--") << "row " << r << ", " << name;
        }
        if (firstOnly) {
            // The first-only sidecar goes to frame 1, the first frame read whole, and per-frame
            // sidecars leave out frames 0 and 2.
            EXPECT_THAT(sortedFiles(out.path(), ".xmp"), ElementsAre("A__1.xmp"));
        } else {
            EXPECT_THAT(sortedFiles(out.path(), ".xmp"), ElementsAre("A__1.xmp", "A__3.xmp", "A__4.xmp"));
        }
    }
}

// The lag is the one that the frames read agree on: one frame's damaged lag byte does not
// re-time the lens data of every other frame.
TEST(RawSequenceRunTest, OneFramesLagDoesNotMoveTheLensData) {
    Clip clip;
    writeFrames(clip.in, "A_", ".krf", 1, 10);
    for (const char* name : {"/A_0005.krf", "/A_0006.krf"}) {
        // name[6] is the file's last digit, so A_0005 gets frameHeader(4) and A_0006 gets
        // frameHeader(5), each with byte 989 set to 87.
        KelmrawHeader header = frameHeader(name[6] - '1');
        header.bytes[989] = 87;
        fixtures::writeFile(clip.in + name, fixtures::rawFrameFile(header));
    }
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.setWqnLagRealignment(true);
    e.setRangeLast(5);
    e.scanAndRun(clip.in);
    // Two of the nine frames read disagree, so the value most frames share, 2, is used and the
    // rows match the earlier realignment test.
    EXPECT_THAT(e.texts(3), ElementsAre("2 of 9 frames disagree on the Wqn Lag Value; using the value of the most "
                                        "frames: 2\n"));
    const std::vector<std::string> table = lines(readText(clip.out + "/A_.csv"));
    ASSERT_EQ(table.size(), 7u);
    for (std::size_t r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(column(table, r, "Lens Focus Distance"), std::to_string(r + 3) + ".000");
        EXPECT_EQ(column(table, r, "Wqn Lag Value"), "0");
    }
}

// The same clip in two folders, and a second run into the same folder: every table and
// every sidecar is kept, the sidecars under the base of their table.
TEST(RawSequenceRunTest, SidecarsTakeTheUniqueBaseOfTheirTable) {
    Clip clip;
    writeFrames(clip.in + "/a", "A_", ".krf", 1, 2, sidecarHeader);
    writeFrames(clip.in + "/b", "A_", ".krf", 1, 2, sidecarHeader);
    // Two runs over two folders of the same clip give four tables, from A_.csv to copy (3). Each
    // frame's sidecar is named after its own table's base plus _0 or _1.
    for (int run = 0; run < 2; ++run) {
        Extractor e;
        e.setOutputDirectory(clip.out);
        e.setXmpExport(true);
        e.scanAndRun(clip.in);
        EXPECT_TRUE(e.texts(4).empty()) << e.joined(4);
    }
    EXPECT_THAT(sortedFiles(clip.out, ".csv"),
                ElementsAre("A_ copy (1).csv", "A_ copy (2).csv", "A_ copy (3).csv", "A_.csv"));
    EXPECT_THAT(sortedFiles(clip.out, ".xmp"),
                ElementsAre("A_ copy (1)_0.xmp", "A_ copy (1)_1.xmp", "A_ copy (2)_0.xmp", "A_ copy (2)_1.xmp",
                            "A_ copy (3)_0.xmp", "A_ copy (3)_1.xmp", "A__0.xmp", "A__1.xmp"));
}

// One engine run again, as the GUI does, after the user removed tables of the first run:
// each run searches the copy names from the name itself, so the removed names are given again.
TEST(RawSequenceRunTest, EachRunSearchesTheCopyNamesAfresh) {
    Clip clip;
    for (const char* folder : {"/a", "/b", "/c"}) writeFrames(clip.in + folder, "A_", ".krf", 1, 1);
    // A foreign file holds copy (1) before the first run, so the three tables get A_, copy (2) and
    // copy (3).
    fixtures::writeFile(clip.out + "/A_ copy (1).csv", std::vector<uint8_t>{'o'});
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.scanAndRun(clip.in);
    EXPECT_THAT(sortedFiles(clip.out, ".csv"),
                ElementsAre("A_ copy (1).csv", "A_ copy (2).csv", "A_ copy (3).csv", "A_.csv"));
    ::unlink((clip.out + "/A_.csv").c_str());
    ::unlink((clip.out + "/A_ copy (2).csv").c_str());
    // The second run searches from A_ again: its three tables take the freed A_ and copy (2), then
    // copy (4). The old copy (1) keeps its one byte.
    e.run();
    EXPECT_TRUE(e.texts(4).empty()) << e.joined(4);
    EXPECT_THAT(sortedFiles(clip.out, ".csv"),
                ElementsAre("A_ copy (1).csv", "A_ copy (2).csv", "A_ copy (3).csv", "A_ copy (4).csv", "A_.csv"));
    EXPECT_EQ(readText(clip.out + "/A_ copy (1).csv"), "o");
}

// Runs at the same time into one folder keep every table, each under a name of its own.
TEST(RawSequenceRunTest, ConcurrentRunsIntoOneFolderKeepEveryTable) {
    Clip clip;
    writeFrames(clip.in, "A_", ".krf", 1, 1);
    constexpr int kRuns = 32;
    std::vector<std::vector<std::string>> finished(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i) {
        // 32 runs on their own threads, each with its own extractor, all writing the same
        // one-frame table into one folder.
        threads.emplace_back([&, i] {
            Extractor e;
            e.setOutputDirectory(clip.out);
            e.scanAndRun(clip.in);
            finished[i] = e.texts(2);
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> reported;
    for (const std::vector<std::string>& texts : finished) reported.insert(texts.begin(), texts.end());
    // A distinct finished message per run means a distinct file name for each; every table has a
    // header and one row.
    EXPECT_EQ(reported.size(), std::size_t{kRuns});
    EXPECT_EQ(sortedFiles(clip.out, ".csv").size(), std::size_t{kRuns});
    for (const std::string& name : sortedFiles(clip.out, ".csv"))
        EXPECT_EQ(lines(readText(clip.out + "/" + name)).size(), 2u) << name;
}

// Links planted in the output folder are never written through.
TEST(RawSequenceRunTest, PlantedLinksAreNotFollowed) {
    Clip clip;
    writeFrames(clip.in, "A_", ".krf", 1, 1, sidecarHeader);
    const std::string victim = clip.dir.file("victim");
    fixtures::writeFile(victim, std::vector<uint8_t>{'k', 'e', 'e', 'p'});
    // A_.csv is a link to a file outside the output folder, and the sidecar name of the next base
    // links to a path that does not exist.
    ASSERT_EQ(::symlink(victim.c_str(), (clip.out + "/A_.csv").c_str()), 0);
    ASSERT_EQ(::symlink(clip.dir.file("made").c_str(), (clip.out + "/A_ copy (1)_0.xmp").c_str()), 0);
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.setXmpExport(true);
    e.scanAndRun(clip.in);
    EXPECT_TRUE(e.texts(4).empty()) << e.joined(4);
    EXPECT_EQ(readText(victim), "keep");
    EXPECT_FALSE(std::filesystem::exists(clip.dir.file("made")));
    EXPECT_EQ(lines(readText(clip.out + "/A_ copy (1).csv")).size(), 2u);
    // The table passes over the linked A_.csv and takes copy (1). Its sidecar passes over the
    // linked name and takes copy (1) copy (1)_0.xmp, so the victim keeps its bytes and the link
    // target is never created.
    EXPECT_THAT(sortedFiles(clip.out, ".xmp"), ElementsAre("A_ copy (1) copy (1)_0.xmp", "A_ copy (1)_0.xmp"));
}

// A single frame without a number is a file of that name, whatever it holds.
TEST(RawSequenceRunTest, ASingleFrameNameIsALiteralName) {
    Clip clip;
    // Names with @ and # where a frame number could be, each in a folder of its own.
    for (const char* name : {"/at/clip@.krf", "/hash/take#.krf", "/both/a#@b.dpx"}) {
        const std::string path = clip.in + name;
        ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0777);
        fixtures::writeFile(path, std::string(name).ends_with(".dpx") ? dpxFrame(0, "") : fixtures::rawFrameFile(frameHeader(0)));
    }
    Extractor e;
    e.setOutputDirectory(clip.out);
    e.scanAndRun(clip.in);
    EXPECT_TRUE(e.texts(4).empty()) << e.joined(4);
    // Three groups of one frame each, all read, each giving a table named after its file.
    EXPECT_EQ(e.scanned, std::make_pair(3, 3));
    EXPECT_EQ(e.framesReadCount(), 3u);
    for (const char* csv : {"/clip@.csv", "/take#.csv", "/a#@b.csv"}) {
        const std::vector<std::string> table = lines(readText(clip.out + csv));
        ASSERT_EQ(table.size(), 2u) << csv;
        EXPECT_EQ(column(table, 0, "Image Width"), "4096") << csv;
    }
}

}  // namespace
