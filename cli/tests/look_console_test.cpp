// The built console program with look export on raw and DPX sequences, as a user runs it.
#include "cli/tests/program_runner.h"

#include "testing/look_frames.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using cli_testing::ProgramRun;
using cli_testing::runProgram;

// Returns the entry names as a set, so the comparison below ignores the order in which the folder
// lists them.
std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// One input folder holds a raw sequence in its own subfolder and a one-frame DPX sequence in
// another; the run is expected to write one table per sequence and one set of look files per
// distinct look.
TEST(LookConsoleRun, LookFilesOfARawAndADpxSequence) {
    fixtures::TempDir in;
    fixtures::TempDir out;
    ::mkdir(in.file("raw").c_str(), 0777);
    ::mkdir(in.file("dpx").c_str(), 0777);
    // Looks Warm.klk, Cool, Warm.klk at frames 0, 10 and 20.
    for (int i = 0; i < 21; ++i) {
        // Names are zero-padded to four digits, B_0000 to B_0020, so the 21 frames form one
        // sequence.
        char number[8];
        std::snprintf(number, sizeof number, "%04d", i);
        // Frames 0 to 9 and frame 20 carry "Warm.klk" and frames 10 to 19 carry "Cool". The
        // expected names hold a single B__Warm set with no doubled ".klk", so the return to Warm
        // at frame 20 adds no second set.
        const std::string name = i < 10 || i >= 20 ? "Warm.klk" : "Cool";
        fixtures::writeFile(in.file("raw/B_" + std::string(number) + ".krf"),
                            fixtures::lookRawFrame(fixtures::lookWithRampLut(name)));
    }
    fixtures::writeFile(in.file("dpx/D_0000.dpx"), fixtures::lookDpxFrame(fixtures::lookWithRampLut("Warm")));

    // The three values after "Iridas" reappear in each cube file's name as "-17-REC-709-true".
    const ProgramRun run = runProgram({"-i", in.path(), "-o", out.path(), "-l", "--lutformat", "Iridas", "17",
                                       "REC-709", "true"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(filesIn(out.path()),
              (std::set<std::string>{"B_.csv", "B__Warm.klk", "B__Warm.asc.cdl",
                                     "B__Warm_iridas_cube-17-REC-709-true.cube", "B__Cool.klk", "B__Cool.asc.cdl",
                                     "B__Cool_iridas_cube-17-REC-709-true.cube", "D_.csv", "D__Warm.klk",
                                     "D__Warm.asc.cdl", "D__Warm_iridas_cube-17-REC-709-true.cube"}))
        << run.out << run.err;
    // This line is expected in standard output only.
    EXPECT_NE(run.out.find("mFormatName is iridas_cube\n"), std::string::npos) << run.out;
}

}  // namespace
