// CPU time for the GUI benchmarks, beside their wall time: the calling thread's (the drawing
// thread: what the code itself spends) and the whole process's (with the GL driver's own
// rasterising threads), in milliseconds.
#pragma once

#include <time.h>

namespace bench_cpu {

inline double cpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double threadMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }
inline double processMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace bench_cpu
