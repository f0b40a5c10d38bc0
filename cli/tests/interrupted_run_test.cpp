// The built console program stopped by SIGINT or SIGTERM while it writes each kind of output
// (the table created first, the XMP sidecars, the WAV files, a QuickTime clip's table and its
// look outputs): whenever the signal comes, every file left in the output folder is whole
// (byte for byte the file of a run that was not stopped), nothing is left in $TMPDIR, a
// stopped program has said so in its log (standard output, a file here) and ends by the
// signal, and the outputs after the one being written when the signal came are not made.
#include "testing/demo_clip.h"
#include "testing/header_builder.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/quicktime_clip_builder.h"
#include "testing/quicktime_key_builder.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Ended {
    int status = 0;
    std::string log;  // what the program printed
};

// Runs the program with TMPDIR set to tmp; once a file whose name ends in `watch` is in
// `output` (or the program has ended), sends the signal and waits for the end.
Ended runAndSignal(const std::vector<std::string>& arguments, const std::string& output, const std::string& watch,
                   int signal, const std::string& tmp) {
    fixtures::TempDir capture;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, capture.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, capture.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = {FERRULE_CMD_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"TMPDIR=" + tmp};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start the program");

    Ended ended;
    const auto printed = [&] {
        for (const char* name : {"out", "err"}) {
            const auto bytes = fixtures::readFile(capture.file(name));
            ended.log.append(bytes.begin(), bytes.end());
        }
        return ended;
    };
    for (;;) {
        const pid_t done = ::waitpid(pid, &ended.status, WNOHANG);
        if (done == pid) return printed();  // ended before the file came: nothing to stop
        bool seen = false;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(output, ec)) {
            const std::string name = entry.path().filename().string();
            seen = seen || (name.size() >= watch.size() && name.compare(name.size() - watch.size(), watch.size(), watch) == 0);
        }
        if (seen) break;
        ::usleep(200);
    }
    ::kill(pid, signal);
    while (::waitpid(pid, &ended.status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return printed();
}

std::string contents(const fs::path& path) {
    const auto bytes = fixtures::readFile(path.string());
    return {bytes.begin(), bytes.end()};
}

TEST(InterruptedRun, LeavesOnlyWholeFilesAndEndsByTheSignal) {
    fixtures::TempDir dir;
    const std::string raw = dir.file("raw");
    fs::create_directory(raw);
    fixtures::writeDemoClip(raw, 400);
    const std::string clip = dir.file("clip.mxf");
    fixtures::MxfClipOptions options = fixtures::cameraRawClip(400, 8);
    options.clipItems = {{0, fixtures::HeaderBuilder(0xFF).prefix(3).u32(188, 0).toBytes()}};
    options.frameItems = {{17, [](uint32_t f) {
                               std::vector<uint8_t> b(256, 0xFF);
                               b[80] = b[81] = 0;
                               b[82] = static_cast<uint8_t>(f >> 8);
                               b[83] = static_cast<uint8_t>(f);
                               return b;
                           }}};
    ASSERT_EQ(fixtures::writeMxfClip(clip, options).code, 0);
    const std::string movie = dir.file("movie.mov");
    fixtures::QtClipSpec spec;
    spec.frameCount = 4000;
    fixtures::writeFile(movie, fixtures::buildQuicktimeClip(spec).bytes);
    const std::string look = dir.file("look.mov");
    fixtures::writeFile(look, fixtures::qtLateGenerationLookClip(3, "Warm"));
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        const char* watch;
        const char* notAfter;  // outputs made after the watched one, never left by a stopped run
    } kinds[] = {
        {"table", {"-i", raw}, ".csv", ""},
        {"sidecars", {"-i", raw, "-e"}, ".xmp", ""},
        {"sound", {"-i", clip, "-a"}, ".wav", ""},
        {"QuickTime table", {"-i", movie}, ".csv", ""},
        // The LUT (sampled, then baked) comes after the look file.
        {"QuickTime look", {"-i", look, "-l", "--lutformat", "Iridas", "65", "REC-709", "false"}, ".klk", ".cube"},
    };
    int n = 0;
    for (const auto& kind : kinds) {
        // The outputs of a run that is not stopped.
        const std::string whole = dir.file("whole" + std::to_string(n));
        fs::create_directory(whole);
        std::vector<std::string> arguments = kind.arguments;
        arguments.insert(arguments.end(), {"-o", whole});
        const std::string wholeTmp = dir.file("wholetmp" + std::to_string(n));
        fs::create_directory(wholeTmp);
        const Ended reference = runAndSignal(arguments, whole, "never", 0, wholeTmp);
        ASSERT_TRUE(WIFEXITED(reference.status) && WEXITSTATUS(reference.status) == 0) << kind.label << "\n"
                                                                                     << reference.log;

        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(kind.label) + (signal == SIGINT ? " SIGINT" : " SIGTERM"));
            const std::string output = dir.file("out" + std::to_string(n));
            const std::string tmp = dir.file("tmp" + std::to_string(n++));
            fs::create_directory(output);
            fs::create_directory(tmp);
            arguments = kind.arguments;
            arguments.insert(arguments.end(), {"-o", output});
            const Ended ended = runAndSignal(arguments, output, kind.watch, signal, tmp);
            if (WIFSIGNALED(ended.status)) {
                EXPECT_EQ(WTERMSIG(ended.status), signal);
                EXPECT_NE(ended.log.find(std::string("Interrupted by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                         ": the run stopped, and the files it had not finished were removed.\n"),
                          std::string::npos)
                    << ended.log;
                for (const auto& entry : fs::directory_iterator(output)) {
                    const std::string name = entry.path().filename().string();
                    EXPECT_TRUE(*kind.notAfter == '\0' || name.find(kind.notAfter) == std::string::npos) << name;
                }
            } else {
                // The program was done before the signal came.
                EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.log;
            }
            for (const auto& entry : fs::directory_iterator(output)) {
                const fs::path reference = fs::path(whole) / entry.path().filename();
                ASSERT_TRUE(fs::exists(reference)) << entry.path();
                EXPECT_EQ(contents(entry.path()), contents(reference)) << entry.path();
            }
            EXPECT_TRUE(fs::is_empty(tmp));
        }
    }
}

}  // namespace
