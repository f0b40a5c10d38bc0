// The built console program on generic MXF clips (frame metadata found by its byte patterns),
// as a user runs it: a long clip costs the program its table, not every frame it holds.
#include "cli/tests/program_runner.h"

#include "testing/generic_mxf_file.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
namespace generic_mxf_console_test {

using cli_testing::ProgramRun;
using cli_testing::runProgram;

// A clip of `frames` frame items, one every 512 bytes, whose exposure changes from frame to
// frame; its static XML nests `nestedLevels` elements after its keys.
std::string writeClip(const std::string& path, uint32_t frames, std::size_t nestedLevels = 0) {
    fixtures::GenericMxfLayout clip;
    clip.xml = fixtures::staticXmlDocument(
        {{"com.kelm.camera.DynamicMetadataVersion", "3"}, {"com.kelm.camera.ReelName", "A001"}}, nestedLevels);
    const uint64_t first = (clip.xml->size() / 4096 + 1) * 4096;
    for (uint32_t i = 0; i < frames; ++i)
        clip.frames.push_back({first + 512 * uint64_t{i}, fixtures::genericMxfRecord({{92, 1000 + i}, {112, i}})});
    fixtures::writeFile(path, fixtures::buildGenericMxfFile(clip));
    return path;
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Each frame becomes its row as soon as it is found. Eight times the frames cost the program
// little resident memory each (a row of these clips is about 0.5 KiB), where holding every
// frame's themes and header until the clip's end cost about 60 KiB a frame. The peaks come
// from the same program, so what a sanitizer build adds at start appears in both and drops
// out of the difference; its quarantine of freed blocks is turned off, as it would keep up
// to its size of freed frames.
TEST(GenericMxfConsole, ALongClipCostsItsRowsNotItsFrames) {
    fixtures::TempDir dir;
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> launcher = {
        "env", "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0"};
    const uint32_t counts[] = {250, 2000};
    long peakKb[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string name = "clip" + std::to_string(counts[i]) + ".mxf";
        const std::string clip = writeClip(dir.file(name), counts[i]);
        const ProgramRun run = runProgram({"-i", clip, "-o", dir.path()}, "", launcher);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(lineCount(cli_testing::readText(dir.file(name + ".csv"))), counts[i] + 1u);
        peakKb[i] = run.peakResidentKb;
    }
    ASSERT_GT(peakKb[0], 0) << "the system does not report a child's peak resident size";
    const double perFrameKb = static_cast<double>(peakKb[1] - peakKb[0]) / (counts[1] - counts[0]);
    EXPECT_LT(perFrameKb, 8.0) << "peaks " << peakKb[0] << " KiB and " << peakKb[1] << " KiB";
}

// A clip whose static XML nests elements deeper than the XML parser may recurse (45,000
// levels ran it out of stack and ended the program) beside a good clip: the deep clip's
// document is refused, naming the clip and why, and its static keys are lost as a damaged
// document's are, its frames still tabled; the good clip is written whole, and the refused
// clip fails the run.
TEST(GenericMxfConsole, AStaticXmlNestedTooDeepFailsItsClipAndTheRunGoesOn) {
    fixtures::TempDir input;
    fixtures::TempDir output;
    const std::string deep = writeClip(input.file("a_deep.mxf"), 3, 45000);
    writeClip(input.file("b_good.mxf"), 4);
    const ProgramRun run = runProgram({"-i", input.path(), "-o", output.path()});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(cli_testing::contains(run.out,
                                      "Could not parse the XML static meta data content.\nDesc: Elements "
                                      "nested deeper than 256 levels Row: 5\n"))
        << run.out;
    EXPECT_TRUE(cli_testing::contains(
        run.out, "The static XML meta data of " + deep + " was refused: Elements nested deeper than 256 levels\n"))
        << run.out;
    const std::string good = cli_testing::readText(output.file("b_good.mxf.csv"));
    EXPECT_EQ(lineCount(good), 5u);
    EXPECT_TRUE(cli_testing::contains(good, "A001")) << good;
    const std::string refused = cli_testing::readText(output.file("a_deep.mxf.csv"));
    EXPECT_EQ(lineCount(refused), 4u);
    EXPECT_FALSE(cli_testing::contains(refused, "A001")) << refused;
}

}  // namespace generic_mxf_console_test
}  // namespace
