// The folder the browsers' recording lists in Home: "clips" with a camera raw sequence with a
// gap, a whole one, single and several DPX frames, QuickTime files in both cases, a selection
// file and a link to itself; a selection file beside it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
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

}  // namespace app_test
