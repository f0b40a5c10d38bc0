// Tests of what an ordinary user is refused. Root passes every permission check, so under
// root such a test acts as the ordinary user 65534: in a forked child that becomes that user
// for good (runAsOrdinaryUser), or, in a process that holds a window and its X connection,
// in the whole process for a while (ActingAsOrdinaryUser). Under any other user both run as
// that user, whose permission bits apply anyway. No program of the build is started as the
// other user: the clone, the build and $TMPDIR may lie under a folder that only root may
// enter (a home folder, a `mktemp -d`), and so may the sanitizers' suppression file. What
// that user reads and writes lies in an OrdinaryUserDir, which it owns and may reach.
//
//   fixtures::OrdinaryUserDir dir;
//   const fixtures::ChildRun run = fixtures::runAsOrdinaryUser([&] {
//       std::cout << platform::replaceFileText(dir.file("x"), "text");
//       return 0;
//   });
//   EXPECT_EQ(run.out, "Permission denied");
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixtures {

inline constexpr uid_t kOrdinaryUser = 65534;
inline constexpr gid_t kOrdinaryGroup = 65534;

inline bool runsAsRoot() { return ::geteuid() == 0; }

// Whether the ordinary user may pass through every folder on the way to `folder` (by the
// permission bits: the owner's, the group's or everyone's, whichever apply to that user).
inline bool ordinaryUserMayReach(const std::string& folder) {
    std::error_code failed;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, failed);
    if (failed) return false;
    std::filesystem::path walked;
    for (const std::filesystem::path& part : canonical) {
        walked /= part;
        struct stat st {};
        if (::stat(walked.c_str(), &st) != 0) return false;
        const mode_t search = st.st_uid == kOrdinaryUser    ? S_IXUSR
                              : st.st_gid == kOrdinaryGroup ? S_IXGRP
                                                            : S_IXOTH;
        if ((st.st_mode & search) == 0) return false;
    }
    return true;
}

// Under root, gives the file, or the folder with everything in it, to the ordinary user
// (links themselves, not what they point to); does nothing under any other user.
inline void handToOrdinaryUser(const std::string& path) {
    if (!runsAsRoot()) return;
    auto give = [](const std::filesystem::path& entry) {
        if (::lchown(entry.c_str(), kOrdinaryUser, kOrdinaryGroup) != 0)
            throw std::runtime_error("cannot hand " + entry.string() +
                                     " to the ordinary user: " + std::strerror(errno));
    };
    give(path);
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) give(entry.path());
}

// A fresh folder, removed with everything in it on destruction, that the ordinary user owns
// (under root) and may reach: under $TMPDIR (or /tmp) when that user may reach it, else
// under /tmp, which every user may enter. Throws std::runtime_error when it cannot be made.
class OrdinaryUserDir {
public:
    OrdinaryUserDir() {
        const char* base = std::getenv("TMPDIR");
        std::string folder = base != nullptr && *base != '\0' ? base : "/tmp";
        if (runsAsRoot() && !ordinaryUserMayReach(folder)) folder = "/tmp";
        std::string pattern = folder + "/ferrule-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary directory in " + folder + ": " + std::strerror(errno));
        path_ = pattern;
        handToOrdinaryUser(path_);
    }
    ~OrdinaryUserDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    OrdinaryUserDir(const OrdinaryUserDir&) = delete;
    OrdinaryUserDir& operator=(const OrdinaryUserDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct ChildRun {
    int exitCode = -1;  // what the work returned; -1 when the child ended by a signal
    std::string out;    // what the child wrote to its standard output and error
};

// Runs the work in a forked child which, under root, first becomes the ordinary user (no
// supplementary groups, group and user 65534, for good) and returns what it wrote and
// returned. The child ends without the exit handlers of this program (its leak check
// included). Throws std::runtime_error where this process runs another thread: only the
// calling one would go on in the child, and a lock another thread held would never be freed.
inline ChildRun runAsOrdinaryUser(const std::function<int()>& work) {
    const auto threads = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                       std::filesystem::directory_iterator());
    if (threads != 1)
        throw std::runtime_error("runAsOrdinaryUser: the process runs " + std::to_string(threads) + " threads");
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        ::dup2(channel[1], STDOUT_FILENO);
        ::dup2(channel[1], STDERR_FILENO);
        ::close(channel[0]);
        ::close(channel[1]);
        int code = 125;
        if (runsAsRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryGroup) != 0 ||
                             ::setuid(kOrdinaryUser) != 0)) {
            std::cerr << "cannot become the ordinary user: " << std::strerror(errno);
        } else {
            try {
                code = work();
            } catch (const std::exception& e) {
                std::cerr << "the work threw: " << e.what();
                code = 126;
            }
        }
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(channel[1]);
    ChildRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n > 0) {
            run.out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// While it lives, under root, the whole process (every thread) is the ordinary user: real
// and effective user and group 65534, no supplementary groups, no powers of root. Root's
// ids stay the saved ones, through which they come back on destruction. Does nothing under
// any other user. For a process that cannot fork: a window's X connection and its GL
// driver's threads cannot be shared with a child, and a new connection as the other user
// would lack the X server's key (in a folder of root's).
class ActingAsOrdinaryUser {
public:
    ActingAsOrdinaryUser() {
        if (!runsAsRoot()) return;
        ::getresuid(&user_[0], &user_[1], &user_[2]);
        ::getresgid(&group_[0], &group_[1], &group_[2]);
        groups_.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        const int count = ::getgroups(static_cast<int>(groups_.size()), groups_.data());
        groups_.resize(static_cast<std::size_t>(std::max(count, 0)));
        dumpable_ = ::prctl(PR_GET_DUMPABLE);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOrdinaryGroup, kOrdinaryGroup, group_[2]) != 0 ||
            ::setresuid(kOrdinaryUser, kOrdinaryUser, user_[2]) != 0) {
            const std::string reason = std::strerror(errno);
            restore();
            throw std::runtime_error("cannot act as the ordinary user: " + reason);
        }
        acting_ = true;
    }
    ~ActingAsOrdinaryUser() {
        if (acting_) restore();
    }
    ActingAsOrdinaryUser(const ActingAsOrdinaryUser&) = delete;
    ActingAsOrdinaryUser& operator=(const ActingAsOrdinaryUser&) = delete;

private:
    // Going on as the wrong user would spoil every later test of the program: a failure ends it.
    void restore() {
        if (::setresuid(user_[0], user_[1], user_[2]) != 0 || ::setresgid(group_[0], group_[1], group_[2]) != 0 ||
            ::setgroups(groups_.size(), groups_.data()) != 0) {
            std::cerr << "cannot become root again: " << std::strerror(errno) << std::endl;
            std::abort();
        }
        // A change of user makes the process undumpable (no core file, no debugger): as it was.
        if (dumpable_ > 0) ::prctl(PR_SET_DUMPABLE, dumpable_);
    }

    uid_t user_[3] = {};
    gid_t group_[3] = {};
    std::vector<gid_t> groups_;
    int dumpable_ = 1;
    bool acting_ = false;
};

}  // namespace fixtures
