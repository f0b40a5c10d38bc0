/*
 * Looks up programs on PATH and runs them as child processes, collecting their standard output and
 * standard error together through one pipe. haveTool searches the PATH entries in order. runTool
 * starts the child with posix_spawnp, reads the pipe until end of file, then waits for the child
 * and returns its exit code. runXdotool puts runTool on a separate thread and calls the caller's
 * pump on this thread until that result is ready.
 */
#include "testing/support/tools.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>

// The child gets this process's current environment, so variables changed with setenv before the
// call reach it.
extern char** environ;

namespace fixtures {

bool haveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    // A name containing a slash is a path, not a PATH lookup, so it counts as absent, as does any
    // name when PATH is unset.
    if (path == nullptr || name.empty() || name.find('/') != std::string::npos) return false;
    std::string dirs = path;
    std::size_t start = 0;
    // The `<=` lets an empty last entry after a trailing colon be searched; start then passes the
    // size and the loop ends.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry, as in "a::b" or at either end, stands for the current directory, as in
        // POSIX path search.
        std::string candidate = (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + name;
        struct stat st {};
        // Only a regular file with execute permission counts, so a directory or a plain file of
        // that name does not.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

int runTool(const std::vector<std::string>& argv, std::string& output) {
    output.clear();
    if (argv.empty()) return -1;
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, descriptors 1 and 2 both become the write end, and the original write
    // descriptor is closed so only they hold it.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    // The child is reaped only after the pipe is drained, so it never blocks on a full pipe while
    // the parent waits.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runXdotool(const std::vector<std::string>& arguments, std::string& output, const std::function<void()>& pump) {
    // env sets LC_ALL for xdotool alone, leaving this process's locale unchanged.
    std::vector<std::string> argv{"env", "LC_ALL=C.UTF-8", "xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // argv and output are captured by reference; they outlive the thread because run.get() below
    // waits for it before returning.
    std::future<int> run = std::async(std::launch::async, [&] { return runTool(argv, output); });
    while (run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) pump();
    return run.get();
}

}  // namespace fixtures
