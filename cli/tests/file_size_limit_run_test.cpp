// The built console program under a file-size limit (`ulimit -f`, here prlimit): a write
// past the limit fails like a write to a full disk instead of ending the program by SIGXFSZ,
// so the writer removes its partial file. For the table, the XMP sidecars, the WAV files and
// a LUT: the run exits 1 and names the failure, every output larger than the limit is gone
// (none is left under its final name half written), and every other output is whole.
#include "cli/tests/program_runner.h"
#include "testing/demo_clip.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/quicktime_clip_builder.h"
#include "testing/quicktime_key_builder.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {
namespace file_size_limit_run_test {

namespace fs = std::filesystem;

// Every file of a folder with its bytes.
std::map<std::string, std::string> folderFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = cli_testing::readText(entry.path().string());
    return files;
}

TEST(FileSizeLimitRun, AWriteOverTheLimitFailsTheRunAndLeavesOnlyWholeFiles) {
    FERRULE_REQUIRE_TOOL("prlimit");
    fixtures::TempDir dir;
    const std::string raw = dir.file("raw");
    fs::create_directory(raw);
    fixtures::writeDemoClip(raw, 5);
    const std::string clip = dir.file("clip.mxf");
    ASSERT_EQ(fixtures::writeMxfClip(clip, fixtures::cameraRawClip(20, 2)).code, 0);
    const std::string look = dir.file("look.mov");
    fixtures::writeFile(look, fixtures::qtLateGenerationLookClip(3, "Warm"));
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        const char* failing;  // the outputs the limit is set below
    } kinds[] = {
        {"table", {"-i", raw}, ".csv"},
        {"sidecars", {"-i", raw, "-e"}, ".xmp"},
        {"sound", {"-i", clip, "-a"}, ".wav"},
        {"LUT", {"-i", look, "-l"}, ".cube"},
    };
    int n = 0;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.label);
        const std::string whole = dir.file("whole" + std::to_string(n));
        const std::string limited = dir.file("limited" + std::to_string(n++));
        fs::create_directory(whole);
        fs::create_directory(limited);
        std::vector<std::string> arguments = kind.arguments;
        arguments.insert(arguments.end(), {"-o", whole});
        ASSERT_EQ(cli_testing::runProgram(arguments).exitCode, 0);
        const std::map<std::string, std::string> reference = folderFiles(whole);
        // One byte below the smallest output of the kind.
        std::size_t limit = SIZE_MAX;
        for (const auto& [name, bytes] : reference)
            if (name.find(kind.failing) != std::string::npos) limit = std::min(limit, bytes.size() - 1);
        ASSERT_NE(limit, SIZE_MAX);

        arguments = kind.arguments;
        arguments.insert(arguments.end(), {"-o", limited});
        const cli_testing::ProgramRun run =
            cli_testing::runProgram(arguments, "", {"prlimit", "--fsize=" + std::to_string(limit)});
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find("File too large"), std::string::npos) << run.out << run.err;
        const std::map<std::string, std::string> left = folderFiles(limited);
        for (const auto& [name, bytes] : reference) {
            if (bytes.size() > limit) {
                EXPECT_EQ(left.count(name), 0u) << name << " is left";
            } else {
                ASSERT_EQ(left.count(name), 1u) << name << " is missing";
                EXPECT_EQ(left.at(name), bytes) << name;
            }
        }
        for (const auto& [name, bytes] : left) EXPECT_EQ(reference.count(name), 1u) << name << " is no output";
    }
}

}  // namespace file_size_limit_run_test
}  // namespace
