/*
 * Spawns programs with posix_spawnp, which searches PATH, passes argv directly and hands down the
 * current environment. startDetached spawns the program and gives the child to a detached thread
 * that waits on it, so the child is reaped. runAndCapture points the child's standard output at a
 * pipe, reads until end of file and only then waits for the exit status. Both go through spawn,
 * which rejects an empty argv and builds the error text from the spawn result.
 */
#include "platform/gui/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform::gui {

namespace {

// The pointers borrow from the strings in argv, so the vector is valid only while argv lives
// unchanged; exec-style calls need the trailing null.
std::vector<char*> argumentVector(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

bool spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions, pid_t& pid,
           std::string& error) {
    if (argv.empty()) {
        error = "no program given";
        return false;
    }
    std::vector<char*> args = argumentVector(argv);
    const int result = posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ);
    if (result != 0) {
        // posix_spawnp returns the error number instead of setting errno, so the text comes from
        // result.
        error = argv[0] + ": " + std::strerror(result);
        return false;
    }
    return true;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal gives -1, as does a failed wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool startDetached(const std::vector<std::string>& argv, std::string& error) {
    pid_t pid = 0;
    if (!spawn(argv, nullptr, pid, error)) return false;
    std::thread([pid] { waitFor(pid); }).detach();
    return true;
}

bool runAndCapture(const std::vector<std::string>& argv, std::string& output, int& exitStatus, std::string& error) {
    int fds[2];
    // The copy that adddup2 makes on standard output does not carry O_CLOEXEC, so the child keeps
    // only that copy of the pipe.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = 0;
    const bool started = spawn(argv, &actions, pid, error);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must close here, or the read loop never sees end of file while the
    // parent itself holds a writer.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return false;
    }
    output.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    // The wait comes after the pipe is drained; waiting first could block forever on a child that
    // fills the pipe.
    exitStatus = waitFor(pid);
    return true;
}

}  // namespace platform::gui
