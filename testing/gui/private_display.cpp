/*
 * Starts Xvfb in a forked child with -displayfd and reads the display number it chooses back
 * through a pipe. The display is published through the DISPLAY environment variable.
 * Function-local statics cache the first result, so the server is started at most once per process
 * and later calls return the same answer, success or failure.
 */
#include "testing/gui/private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace fixtures {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // With PATH unset there are no folders, so the result is false. Empty entries are skipped
    // below.
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

namespace {

std::string startXvfb() {
    using Clock = std::chrono::steady_clock;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of Xvfb; only the dup2 copy on descriptor 3 survives
    // exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        return std::string("fork: ") + std::strerror(error);
    }
    if (pid == 0) {
        // The server ends with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl, no death signal would ever come, so the child exits
        // instead.
        if (getppid() != parent) _exit(1);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        // Xvfb writes the display number it chose to descriptor 3 (dup2 clears close-on-exec).
        dup2(fds[1], 3);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr);
        // Reached only when exec fails.
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Polls in 100 ms slices until a full line arrives or 20 s pass.
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd wait{fds[0], POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) continue;
        char buffer[16];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        // EOF or a read error ends the wait early, for instance when Xvfb exits without writing a
        // number.
        if (got <= 0) break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return "Xvfb did not start";
    }
    // Xvfb writing "42\n" gives DISPLAY=":42".
    number.erase(number.find('\n'));
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return {};
}

}  // namespace

std::string startPrivateDisplay() {
    // Static initialisation runs once even under concurrent calls, and a failure string is cached
    // just as success is.
    static const std::string failure = startXvfb();
    return failure;
}

std::string xInputSkipReason() {
    if (!onPath("xdotool"))
        return "xdotool is not installed (scripts/install-deps installs it): no real X input tested";
    if (!onPath("Xvfb")) return "Xvfb is not installed (scripts/install-deps installs it): no real X input tested";
    static const std::string failure = startPrivateDisplay();
    return failure.empty() ? std::string() : "no private X server: " + failure;
}

}  // namespace fixtures
