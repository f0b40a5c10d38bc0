// Memory figures of the run benchmarks: the process's peak resident size during a run (reset
// the peak, run, read it) and the size of the table the run wrote.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace bench_memory {

// The peak resident size since `resetPeak` (VmHWM), in bytes; 0 when the system does not
// tell it.
inline uint64_t peakResident() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// Starts the peak afresh from the current resident size; false when the system does not
// let it be reset.
inline bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

// The size in bytes of the file a run wrote (0 when there is none), which is then removed so
// that the next run writes it under the same name.
inline double takeOutputBytes(const std::string& path) {
    struct stat info {};
    const double bytes = ::stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0;
    std::remove(path.c_str());
    return bytes;
}

}  // namespace bench_memory
