// The folder the browsers' recording lists in Home: "clips" with a camera raw sequence with a
// gap, a whole one, single and several DPX frames, QuickTime files in both cases, a selection
// file and a link to itself; a selection file beside it. BrowserHome: the HOME those tests
// share at one fixed path, so that a path the window shows is the same in every run.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace app_test {

inline void makeBrowserFolder(const std::string& home) {
    const std::string clips = home + "/clips";
    ::mkdir(clips.c_str(), 0755);
    const auto touch = [](const std::string& path) { std::ofstream(path).close(); };
    char name[64];
    for (int n = 1; n <= 120; ++n) {
        if (n == 50) continue;
        std::snprintf(name, sizeof name, "/A001C003_%04d.krf", n);
        touch(clips + name);
    }
    for (int n = 1; n <= 3; ++n) {
        std::snprintf(name, sizeof name, "/B002C001_%04d.krf", n);
        touch(clips + name);
    }
    for (const char* file : {"/Single.dpx", "/Shot_0001.DPX", "/Shot_0002.DPX", "/Clip.mov", "/Clip.MOV", "/Notes.xml"})
        touch(clips + file);
    (void)::symlink(".", (clips + "/self").c_str());
    touch(home + "/Selection.xml");
}

// "/tmp/ferrule-browser-home", made empty, for the holder's life: the recording of the
// browsers shows a clip's folder in the page's input locator, so its path must not change
// between the run that recorded it and the runs that replay it. The holder keeps an exclusive
// lock on "/tmp/ferrule-browser-home.lock": other processes (test shards, other checkouts)
// wait for it, and whatever a run left is removed first.
class BrowserHome {
public:
    BrowserHome() {
        lock_ = ::open((kPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + kPath + ".lock");
        std::filesystem::remove_all(kPath);
        std::filesystem::create_directory(kPath);
    }
    ~BrowserHome() {
        std::error_code ignored;
        std::filesystem::remove_all(kPath, ignored);
        ::close(lock_);
    }
    BrowserHome(const BrowserHome&) = delete;
    BrowserHome& operator=(const BrowserHome&) = delete;

    const std::string& path() const { return kPath; }
    std::string file(const std::string& name) const { return kPath + "/" + name; }

private:
    inline static const std::string kPath = "/tmp/ferrule-browser-home";
    int lock_ = -1;
};

}  // namespace app_test
