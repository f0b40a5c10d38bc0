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
// frame.
std::string writeClip(const std::string& path, uint32_t frames) {
    fixtures::GenericMxfLayout clip;
    clip.xml = fixtures::staticXmlDocument(
        {{"com.kelm.camera.DynamicMetadataVersion", "3"}, {"com.kelm.camera.ReelName", "A001"}});
    for (uint32_t i = 0; i < frames; ++i)
        clip.frames.push_back({4096 + 512 * uint64_t{i}, fixtures::genericMxfRecord({{92, 1000 + i}, {112, i}})});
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

}  // namespace generic_mxf_console_test
}  // namespace
