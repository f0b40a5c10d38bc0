// The built console program on OpenEXR sequences, as a user runs it.
#include "cli/tests/csv_text.h"
#include "cli/tests/program_runner.h"

#include "extraction/csv_output.h"
#include "testing/exr_files.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using cli_testing::ProgramRun;
using cli_testing::runProgram;
using cli_testing::splitAt;

using cli_testing::contains;

// Builds one frame whose time code frame field is i, so the tests expect frames 0 to 2 at
// 01:00:00:00 to 01:00:00:02. Reel, white-balance tint and lens text are the same in every frame.
fixtures::ExrFrameBuilder frame(int i) {
    fixtures::ExrFrameBuilder f;
    f.timeCode("timeCode", 1, 0, 0, i, false)
        .text("reelName", "A001")
        .intValue("com.kelm.camera.WbTintCc", -3)
        .text("lensMake", "Kelm")
        .text("lensModel", "Prime 35");
    return f;
}

class ExrConsoleRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Writes three frames as files numbered 1 to 3. The program names the table after the
        // shared prefix, so the output is A001C002_.csv (see csvPath).
        for (int i = 0; i < 3; ++i) frame(i).write(frameFile(i));
    }
    // Appends i+1 after six zeros, so frameFile(0) is ..._0000001.exr and frameFile(3) is
    // ..._0000004.exr, a fourth file in the same sequence.
    std::string frameFile(int i) const { return clip.file("A001C002_000000" + std::to_string(i + 1) + ".exr"); }
    ProgramRun extract(std::vector<std::string> options) {
        // The input folder and output folder go first, and each test's own options follow them.
        options.insert(options.begin(), {"-i", clip.path(), "-o", output.path()});
        return runProgram(options);
    }
    std::string csvPath() const { return output.file("A001C002_.csv"); }
    std::vector<std::string> csvLines() const {
        return cli_testing::crlfLines(csvPath());
    }
    // Finds the column whose header equals name and returns that line's cell in it.
    std::string cell(const std::vector<std::string>& lines, std::size_t line, const std::string& name) const {
        return cli_testing::cellUnder(lines, line, name);
    }

    fixtures::TempDir clip;
    fixtures::TempDir output;
};

// Four lines are one header plus one row per frame, and each row must have as many tab-separated
// cells as the header. The index is right-aligned to eight characters. Lens make and model are
// joined into one Lens Model cell.
TEST_F(ExrConsoleRun, WritesOneRowPerFrameTimeCodeFirst) {
    const ProgramRun run = extract({});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(contains(run.out, "Finished output (csv): " + csvPath() + "\n")) << run.out;
    const auto lines = csvLines();
    ASSERT_EQ(lines.size(), 4u);
    const auto header = splitAt(lines[0], '\t');
    EXPECT_EQ(header.at(0), "Index");
    EXPECT_EQ(header.at(1), "Master TC");
    EXPECT_EQ(header.at(2), "Reel");
    for (const std::string& line : lines) EXPECT_EQ(splitAt(line, '\t').size(), header.size()) << line;
    EXPECT_TRUE(lines[3].starts_with("       2\t01:00:00:02\tA001\t")) << lines[3];
    EXPECT_EQ(cell(lines, 1, "White Balance CC"), "-3");
    EXPECT_EQ(cell(lines, 1, "Lens Model"), "Kelm Prime 35");
    // No sidecar and no look file on this road.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(output.path()), std::filesystem::directory_iterator{}),
              1);
}

// With -k a key line starting with "---" follows the header, giving five lines. Each of its cells
// names the source attribute, even for columns the frames do not carry.
TEST_F(ExrConsoleRun, KeysAndDebugTexts) {
    ASSERT_EQ(extract({"-p", "internal", "-k"}).exitCode, 0);
    auto lines = csvLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[1].starts_with("---\ttimeCode\treelName\t")) << lines[1];
    EXPECT_EQ(cell(lines, 1, "Lens Model"), "lensModel[Make]");
    EXPECT_EQ(cell(lines, 1, "Frame Line 1A Type"), "com.kelm.camera.FrmLn1AType");

    // The first table is removed, and the -d run is then checked only on the console: a header
    // line per file with version and flags, and one Key line per attribute.
    std::filesystem::remove(csvPath());
    const ProgramRun debug = extract({"-d"});
    ASSERT_EQ(debug.exitCode, 0);
    EXPECT_TRUE(contains(debug.out, "Exr: " + frameFile(0) + " version: 2, flags 0x0\n")) << debug.out;
    EXPECT_TRUE(contains(debug.out, " Key: reelName\n")) << debug.out;
}

// -q prints the chosen columns of frames 1 to 2 on the console and writes no table file.
TEST_F(ExrConsoleRun, QueryPrintsTheChosenColumns) {
    const ProgramRun run = extract({"-q", "Reel", "-r", "1-2"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_FALSE(std::filesystem::exists(csvPath()));
    EXPECT_TRUE(contains(run.out, "Reel")) << run.out;
    EXPECT_TRUE(contains(run.out, "A001")) << run.out;
    EXPECT_FALSE(contains(run.out, "Camera Tilt")) << run.out;
}

// Frame 0 is cut to 60 bytes, and frame 1 holds only its header with a four-line data window (rows
// 0 to 3). A plain text file is added as frameFile(3). Both unreadable files are logged, yet the
// run exits 0 and keeps one row for each of the four files.
TEST_F(ExrConsoleRun, DamagedFramesAreLoggedAndKeepTheirRows) {
    const std::vector<uint8_t> whole = frame(0).bytes();
    fixtures::writeFile(frameFile(0), std::span<const uint8_t>(whole.data(), 60));
    fixtures::ExrFrameBuilder cut = frame(1);
    cut.dataWindow(0, 0, 0, 3);
    fixtures::writeFile(frameFile(1), cut.unfinishedBytes());
    const std::string text = "hello\n";
    fixtures::writeFile(frameFile(3), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));

    const ProgramRun run = extract({});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(contains(run.out, "Cannot read OpenEXR file " + frameFile(0) + ": ")) << run.out;
    EXPECT_TRUE(contains(run.out, "Cannot read OpenEXR file " + frameFile(3) + ": ")) << run.out;
    const auto lines = csvLines();
    ASSERT_EQ(lines.size(), 5u);
    const auto header = splitAt(lines[0], '\t');
    EXPECT_EQ(header.at(1), "Master TC");
    // Rows 1 and 4 are the unreadable files. j starts at 1 because Index is still filled, and
    // every other cell must be "--".
    for (const std::size_t damaged : {std::size_t{1}, std::size_t{4}}) {
        const auto row = splitAt(lines[damaged], '\t');
        ASSERT_EQ(row.size(), header.size());
        for (std::size_t j = 1; j < row.size(); ++j) EXPECT_EQ(row[j], "--") << header[j];
    }
    EXPECT_EQ(cell(lines, 2, "Reel"), "A001");
    // Frame 1 still reports its metadata, and its height is 4 from the data window rows 0 to 3.
    EXPECT_EQ(cell(lines, 2, "Image Height"), "4");
    EXPECT_EQ(cell(lines, 3, "Master TC"), "01:00:00:02");
}

// A single frame whose folder name looks like a date: the table is named after the file stem,
// shot.csv. Its one row has index 0 and time code 01:00:00:00.
TEST(ExrConsole, OneFrameInADatedFolder) {
    fixtures::TempDir clip;
    fixtures::TempDir output;
    ::mkdir(clip.file("2020-01").c_str(), 0777);
    frame(0).write(clip.file("2020-01/shot.exr"));
    const ProgramRun run = runProgram({"-i", clip.path(), "-o", output.path()});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_FALSE(contains(run.out, "Cannot")) << run.out;
    std::istringstream in(cli_testing::readText(output.file("shot.csv")));
    std::vector<std::string> lines;
    // Lines are split with getline rather than crlfLines, so only their count and the start of the
    // row are checked.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with("       0\t01:00:00:00\tA001\t")) << lines[1];
}

}  // namespace
