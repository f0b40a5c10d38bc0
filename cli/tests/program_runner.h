// Runs the built console program as a child process and collects what it printed.
//
//   ProgramRun run = runProgram({"-v"});
//   EXPECT_EQ(run.exitCode, 0);
//   EXPECT_EQ(run.out, "Version 4.4.0.0 \n");
#pragma once

#include "testing/temp_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace cli_testing {

struct ProgramRun {
    int exitCode = -1;  // as a shell sees it (0 to 255); -1 when the program did not exit
    std::string out;
    std::string err;
    long peakResidentKb = 0;  // the program's peak resident set size (ru_maxrss), in KiB
};

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline std::string readText(const std::string& path) {
    const auto bytes = fixtures::readFile(path);
    return {bytes.begin(), bytes.end()};
}

// Runs FERRULE_CMD_PATH with the arguments; with a working directory when one is given,
// and through a launcher (a program, found on the PATH, and its arguments, e.g. one that
// changes the user or sets a limit) when one is given.
inline ProgramRun runProgram(const std::vector<std::string>& arguments,
                             const std::string& workingDirectory = "",
                             const std::vector<std::string>& launcher = {}) {
    fixtures::TempDir capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    std::vector<std::string> args = launcher;
    args.push_back(FERRULE_CMD_PATH);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " FERRULE_CMD_PATH);

    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    }
    ProgramRun run;
    run.peakResidentKb = usage.ru_maxrss;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = readText(outPath);
    run.err = readText(errPath);
    return run;
}

}  // namespace cli_testing
